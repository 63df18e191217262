#pragma once
#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <functional>

struct GlassChipOptions {
    QString label;
    bool dark = false;
    bool selected = false;
    QColor accent = QColor::fromRgba(0xFF10B981);
    QString icon;
    std::function<void()> onTap;  // without it the chip does not react
    double fontSize = 11;
    QMarginsF padding{12, 7, 12, 7};
};

// A pill chip of the retail look; selected chips are filled with the accent.
class GlassChip : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    explicit GlassChip(const GlassChipOptions& o, QWidget* parent = nullptr);
    void setOptions(const GlassChipOptions& o);
    const GlassChipOptions& options() const { return _o; }
    QString text() const { return _o.label; }
    QColor textColor() const;
    // A chip that answers taps shows where it is: its edge stands out at 3:1
    // from the panel around it; a chip that only tells keeps a faint edge.
    QColor edgeColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    GlassChipOptions _o;
};
