#pragma once
#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <limits>

// The frame of a retail dialog: a clipped rounded box (radius 26) with the
// look's fill and border around one child. `width` is the box's width
// in design pixels (infinity or the largest double: as wide as the space allows); `insetPadding`
// is kept free at the screen edges.
class GlassDialogShell : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFill = std::numeric_limits<double>::infinity();

    GlassDialogShell(QWidget* child, bool dark, double width, const QMarginsF& insetPadding, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    bool isDark() const { return _dark; }
    QRectF boxRect() const;
    // The panel's fill, opaque: a widget laid well inside the box (clear of
    // its rounded corners and border) that fills itself with it looks the
    // same, and what it repaints then stops at it, not at the screen beneath.
    static QColor panelColour(bool dark);
    QSize sizeHint() const override;
    // Only a child whose height follows its width makes the shell do so (a
    // layout asks the shell's own layout, which then answers for the child).
    bool hasHeightForWidth() const override { return _child && _child->hasHeightForWidth(); }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<QWidget> _child;
    bool _dark;
    double _width;
    QMarginsF _inset;
};
