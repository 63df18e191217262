#pragma once
#include "look/navigator.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

// The barrier of a dialog that blurs the page beneath it: the route's content
// is this pane, as large as the navigator, which paints what lies beneath
// blurred (taken once when shown or resized) and tinted, and holds the dialog
// in its middle. A tap on the pane outside the dialog closes the route when it
// is dismissible.
class BlurBarrier : public QWidget {
    Q_OBJECT
public:
    BlurBarrier(QWidget* dialog, const QColor& tint, double sigma, bool dismissible, QMargins insets = {},
                QWidget* parent = nullptr);

    QWidget* dialog() const { return _dialog; }
    QColor tint() const { return _tint; }
    double sigma() const { return _sigma; }
    bool dismissible() const { return _dismissible; }
    // Where the dialog rests (centred, within the insets).
    QRect dialogGeometry() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

    // Pushes `dialog` over `context`'s navigator behind such a barrier; an invalid future without a navigator.
    static RouteFuture push(QWidget* context, QWidget* dialog, const QColor& tint, double sigma, bool dismissible,
                            const QString& name, QMargins insets = {});

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void place();
    QPointer<QWidget> _dialog;
    QColor _tint;
    double _sigma;
    bool _dismissible;
    QMargins _insets;
    QImage _blurred;  // what lies beneath, blurred; taken again after a resize
};
