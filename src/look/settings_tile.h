#pragma once
#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The colours and margin a home drawer gives its settings tiles.
struct SettingsTileStyle {
    QColor accent;
    QColor title;
    QColor subtitle;
    QColor border;
    bool dark = false;
    QMarginsF margin{4, 6, 4, 6};
};

// The rounded card of a drawer settings tile with its header row: an icon in
// a tinted square, a title over a one-line subtitle, and room at the right.
class SettingsTile : public QWidget {
    Q_OBJECT
public:
    SettingsTile(const SettingsTileStyle& s, const QString& icon, const QString& title, QWidget* parent = nullptr);
    const SettingsTileStyle& style() const { return _s; }
    void setSubtitle(const QString& text);
    QString subtitle() const;
    void setHeaderIcon(const QString& icon);
    // The body under the header.
    QVBoxLayout* body() const { return _body; }
    // Adds `w` at the header's right end.
    void addHeaderTrailing(QWidget* w);
    void setBottomPadding(double design);

protected:
    void paintEvent(QPaintEvent*) override;
    // Lengths and fonts at the current display scale; called again whenever the
    // scale changes, so a tile that stays open while it is used keeps in step.
    virtual void applyMetrics();

private:
    SettingsTileStyle _s;
    QVBoxLayout* _outer;
    QVBoxLayout* _body;
    class IconView* _icon;
    QWidget* _square;
    QLabel* _title;
    QLabel* _subtitle;
    class QHBoxLayout* _header;
    QVBoxLayout* _texts;
    double _bottomPadding = 12;
};
