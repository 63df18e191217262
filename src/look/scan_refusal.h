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
// types, is never touched. One guard per field, made by `guard`.
class ScanRefusal : public QObject {
    Q_OBJECT
public:
    enum class Kind { Amount, Quantity };
    static constexpr int kEndWithinMs = 2000;
    static constexpr int kNoteMs = 4000;

    static ScanRefusal* guard(QLineEdit* field, Kind kind = Kind::Amount,
                              std::function<void(const QString&)> onCode = {});
    // The words a refused scan shows under a field of that kind.
    static QString note(Kind kind);
    // The note showing under `field` now; empty when none.
    static QString shownNote(const QWidget* field);
    // Where a note of `size` shows beside `field`, in its window: the first
    // place below, above or beside it that covers no control.
    static QPoint notePlace(const QWidget* field, const QSize& size);
    // Whether the guard of `focus` (when it has one) takes this key itself:
    // what watches keys before the field (a dialog's Enter button) leaves it.
    static bool takesKey(const QObject* focus, const QKeyEvent& e);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScanRefusal(QLineEdit* field, Kind kind, std::function<void(const QString&)> onCode);
    enum class Step { Pass, Collect, Refuse, Swallow, End, EndShort };
    Step _stepFor(const QKeyEvent& e) const;
    void _takeBack();
    void _showNote();
    void _hideNote();
    void _reset();

    QLineEdit* _field;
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
