#pragma once
#include <QList>
#include <QRect>

class QWidget;

// A widget that paints tap targets of its own (cards on a canvas) says where
// they lie, in its own coordinates, so that messages keep off them too.
class PaintedTapTargets {
public:
    virtual ~PaintedTapTargets() = default;
    virtual QList<QRect> tapTargets() const = 0;
};

// Where a window's controls and texts lie: what a message shown over the
// window keeps clear of.
namespace controlareas {

// A widget with this property set counts as a control (a figure that must stay in sight).
inline constexpr const char* kKeepClearProperty = "floatingMessageKeepsClear";

// Whether `w` answers a tap or takes typing: buttons, fields, lists, whatever
// shows the pointing hand.
bool isControl(const QWidget* w);
// Where the controls that `top` shows lie in `host`, enabled or not:
// buttons, fields, lists, whatever answers a tap with the pointing hand and
// the tap targets a widget paints (PaintedTapTargets); with `within`, only
// those that meet it.
QList<QRect> controls(const QWidget* host, const QWidget* top, const QRect& within = QRect());
// Where the texts (labels) shown in `top` lie, in `host`'s coordinates.
QList<QRect> texts(const QWidget* host, const QWidget* top);

}  // namespace controlareas
