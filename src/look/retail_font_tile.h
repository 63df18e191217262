#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QVariantAnimation;
class QVBoxLayout;

// The retail drawer's tile that shows the chosen retail font and, expanded,
// lists the ten families, each previewed in its own face. Starts collapsed;
// choosing a row keeps it open.
class RetailFontTile : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QColor accent;
        QColor titleColor;
        QColor subtitleColor;
        QColor borderColor;
        bool dark = false;
    };
    static constexpr quint32 kAccent = 0xFF10B981;  // every accent of the tile

    explicit RetailFontTile(const Settings& settings, QWidget* parent = nullptr);

    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    // The header's tap target and the rows (for tests and keyboard focus).
    QAbstractButton* header() const { return _header; }
    QList<QAbstractButton*> rows() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();

    Settings _s;
    bool _expanded = false;
    QAbstractButton* _header = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    QVariantAnimation* _turn = nullptr;    // chevron, 220 ms linear
    QVariantAnimation* _height = nullptr;  // body, 260 ms ease-out cubic
    double _chevron = 0;                   // 0 collapsed, 0.5 turned
};
