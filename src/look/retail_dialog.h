#pragma once
#include "look/navigator.h"

#include <QColor>
#include <QPointer>
#include <QTransform>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

// The retail dialogs' transition: fades in while sliding sideways a fraction
// of the dialog's width and settling from a scale of 0.985. A dialog from the
// right enters from the right and leaves to the left; any other enters from
// the left and leaves to the right.
class RetailSideSlide {
public:
    static constexpr int kFromRightMs = 300;
    static constexpr int kPlainMs = 380;
    static double offsetFraction(bool fromRight) { return fromRight ? 0.10 : 0.14; }

    static Transition transition(bool fromRight);
    // The drawn state at animation value v (0..1) while opening or closing.
    struct Frame {
        double opacity;
        double shift;  // horizontal, in widths of the child
        double scale;
    };
    static Frame frame(double v, bool closing, bool fromRight, double offsetFraction);
    static QTransform transform(const Frame& f, const QRectF& area);
};

struct RetailDialogOptions {
    std::optional<QColor> barrierColor;  // black at 54 % when absent
    bool barrierDismissible = true;
    bool fromRight = false;
    // When set, the content is kept under this widget as the dialog closes.
    QPointer<QWidget> keepContentIn;
};

// Opens `content` as a dialog route on the root navigator (the caller's own
// when it has no root) with the retail transition; the future completes with
// the value the dialog is closed with (invalid when dismissed).
RouteFuture showRetailDialog(QWidget* context, QWidget* content, const RetailDialogOptions& o = {});
// Lays `content` out and draws it as showRetailDialog would, and makes the
// pictures its opening draws into, ahead of it (Navigator::prepareFor).
void prepareRetailDialog(QWidget* context, QWidget* content, const RetailDialogOptions& o = {});
// Closes the dialog that encloses `context` with `result`, only while it is the top route.
bool popOnce(const QWidget* context, const QVariant& result = {});
