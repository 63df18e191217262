#pragma once
#include "core/key_burst.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

// A field that takes money or a quantity takes what the cashier types, never
// a scanner's burst (keyburst's rule), however the burst ends. As soon as a
// burst is known for a scan (its kSlowEnterMinLength-th fast key, or a
// shorter one's fast Enter) the field gets back the text it had before the
// burst (as an edit, so what listens to the field hears it), the burst's
// later keys go no further, nor does its ending (Enter or Tab, at any delay
// up to kEndWithinMs; none at all is an ending too), and a note under the
// field says why. An ended burst's code goes to `onCode` (the sale screen
// adds its product), else nowhere. A person's typing, at any speed a person
// types, is never touched. One guard per field, made by `guard`; one over a
// whole form (`guardArea`) for a burst that reaches no field at all.
class ScanRefusal : public QObject {
    Q_OBJECT
public:
    enum class Kind { Amount, Quantity, Payment };
    static constexpr int kEndWithinMs = 2000;
    static constexpr int kNoteMs = 4000;

    static ScanRefusal* guard(QLineEdit* field, Kind kind = Kind::Amount,
                              std::function<void(const QString&)> onCode = {});
    // A guard over a form taking a payment (the checkout): while `active`
    // answers true, a burst whose keys reach a part of `area` that takes no
    // text (a button, or nothing focused) goes nowhere, its ending (Enter at
    // any delay up to kEndWithinMs, Tab) presses nothing, and `place` says why
    // (note(Kind::Payment)). A field with a guard of its own keeps it.
    static ScanRefusal* guardArea(QWidget* area, QLabel* place, std::function<bool()> active);
    // This guard's notes show in `place`, a label laid out in the form (so it
    // covers no control), rather than under the field. Guards may share one.
    void showNotesIn(QLabel* place);
    // The words a refused scan shows under a field of that kind.
    static QString note(Kind kind);
    // The note showing for `field` (or a form with `guardArea`) now; empty when none.
    static QString shownNote(const QWidget* field);
    // Where a note of `size` shows beside `field`, in its window: the nearest
    // place below, above or beside it that covers no control.
    static QPoint notePlace(const QWidget* field, const QSize& size);
    // Whether a guard takes this key itself: the guard of `focus`, or the
    // form guard that holds it (with nothing focused, one inside `focus`).
    // What watches keys before them (a dialog's Enter button) leaves it.
    static bool takesKey(const QObject* focus, const QKeyEvent& e);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScanRefusal(QLineEdit* field, Kind kind, std::function<void(const QString&)> onCode);
    ScanRefusal(QWidget* area, QLabel* place, std::function<bool()> active);
    enum class Step { Pass, Collect, Refuse, Swallow, End, EndShort };
    Step _stepFor(const QKeyEvent& e) const;
    // Whether a form guard judges a key sent to `focus` now.
    bool _areaJudges(const QObject* focus) const;
    bool _filterKey(const QKeyEvent& e);
    static const ScanRefusal* _guardOf(const QObject* focus);
    void _takeBack();
    void _showNote();
    void _hideNote();
    void _reset();

    QLineEdit* _field = nullptr;
    QWidget* _area = nullptr;
    std::function<bool()> _active;
    QPointer<QLabel> _place;
    Kind _kind;
    std::function<void(const QString&)> _onCode;
    std::optional<keyburst::KeyTime> _last;
    QString _code;
    QString _before;
    int _beforeCursor = 0;
    bool _refused = false;
    QPointer<QLabel> _noteLabel;
    QTimer* _noteTimer;
};
