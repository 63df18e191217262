/*
 * Tells a scanner's burst from typing by the time between key presses, and keeps the burst out of
 * a field or a form. A key runs from eventFilter to _stepFor, which only judges it, and on to
 * _filterKey, which acts and updates the shared state: last key time, collected code and refused
 * flag. takesKey applies the same judgement without changing that state, so it must be asked
 * before the filter handles the key. The first few characters do reach a field, which is why its
 * earlier text is remembered and put back.
 */
#include "look/scan_refusal.h"

#include "look/control_areas.h"
#include "look/metrics.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace {
const char* const kScanRefusalNoteName = "scanRefusalNote";
// The guard whose note a shared place is showing now.
const char* const kScanRefusalNoteOwner = "scanRefusalNoteOwner";

// A control that takes text of its own: its keys are its own guard's (or its own).
bool scanRefusalTakesText(const QObject* o)
{
    // A spin box is listed itself because it holds the focus, not the line edit inside it.
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o) ||
        qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o);
}
}  // namespace

ScanRefusal::ScanRefusal(QLineEdit* field, Kind kind, std::function<void(const QString&)> onCode)
    : QObject(field), _field(field), _kind(kind), _onCode(std::move(onCode)), _noteTimer(new QTimer(this))
{
    _noteTimer->setSingleShot(true);
    _noteTimer->setInterval(kNoteMs);
    connect(_noteTimer, &QTimer::timeout, this, &ScanRefusal::_hideNote);
    // This mark makes a form guard around the field leave its keys alone, see _areaJudges. As a
    // child of the field, the guard is found by findChild and dies with the field.
    field->setProperty(keyburst::kRefusesScans, true);
    field->installEventFilter(this);
}

// Here _field stays null and _area is set; the other methods tell the two modes apart by these
// pointers.
ScanRefusal::ScanRefusal(QWidget* area, QLabel* place, std::function<bool()> active)
    : QObject(area), _area(area), _active(std::move(active)), _place(place), _kind(Kind::Payment),
      _noteTimer(new QTimer(this))
{
    _noteTimer->setSingleShot(true);
    _noteTimer->setInterval(kNoteMs);
    connect(_noteTimer, &QTimer::timeout, this, &ScanRefusal::_hideNote);
    // Seen before what watches keys for the window (a dialog's Enter button).
    qApp->installEventFilter(this);
}

ScanRefusal* ScanRefusal::guardArea(QWidget* area, QLabel* place, std::function<bool()> active)
{
    return area ? new ScanRefusal(area, place, std::move(active)) : nullptr;
}

void ScanRefusal::showNotesIn(QLabel* place) { _place = place; }

ScanRefusal* ScanRefusal::guard(QLineEdit* field, Kind kind, std::function<void(const QString&)> onCode)
{
    if (!field)
        return nullptr;
    // Two guards on one field would both filter its keys and keep separate counts, so the earlier
    // one goes first.
    if (auto* old = field->findChild<ScanRefusal*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    return new ScanRefusal(field, kind, std::move(onCode));
}

QString ScanRefusal::note(Kind kind)
{
    switch (kind) {
    case Kind::Quantity:
        return QStringLiteral("Scan not taken: type the quantity");
    case Kind::Payment:
        return QStringLiteral("Scan not taken: finish this payment first");
    case Kind::Amount:
        break;
    }
    return QStringLiteral("Scan not taken: type the amount");
}

QString ScanRefusal::shownNote(const QWidget* field)
{
    const auto* g = field ? field->findChild<ScanRefusal*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!g)
        return {};
    // A shared place may be showing another guard's words, so the text counts as this field's note
    // only while the owner property names this guard.
    if (g->_place)
        return g->_place->isVisible() && g->_place->property(kScanRefusalNoteOwner).value<QObject*>() == g
            ? g->_place->text()
            : QString();
    return g->_noteLabel && g->_noteLabel->isVisible() ? g->_noteLabel->text() : QString();
}

const ScanRefusal* ScanRefusal::_guardOf(const QObject* focus)
{
    if (!focus)
        return nullptr;
    // The field's own guard wins over a form guard further up, so one key is never judged by both.
    if (const auto* g = focus->findChild<ScanRefusal*>(QString(), Qt::FindDirectChildrenOnly); g && g->_field)
        return g;
    // A form's guard: on the focus or an ancestor, or (nothing focused) inside it.
    for (const QObject* o = focus; o; o = o->parent())
        if (const auto* g = o->findChild<ScanRefusal*>(QString(), Qt::FindDirectChildrenOnly); g && g->_area)
            return g;
    // With no focus widget the keys go to the window, which is above the form; the search
    // therefore turns downwards and takes a guard that is judging now.
    for (const ScanRefusal* g : focus->findChildren<ScanRefusal*>())
        if (g->_area && g->_areaJudges(QApplication::focusWidget()))
            return g;
    return nullptr;
}

bool ScanRefusal::takesKey(const QObject* focus, const QKeyEvent& e)
{
    const ScanRefusal* g = _guardOf(focus);
    if (!g || (g->_area && !g->_areaJudges(QApplication::focusWidget())))
        return false;
    // Collect is left out because such a key still travels on to its target.
    const Step step = g->_stepFor(e);
    return step == Step::Swallow || step == Step::Refuse || step == Step::End || step == Step::EndShort;
}

bool ScanRefusal::_areaJudges(const QObject* focus) const
{
    if (!_area->isVisible() || (_active && !_active()))
        return false;
    if (!focus)
        return true;  // nothing focused: the keys go to the window
    const auto* w = qobject_cast<const QWidget*>(focus);
    if (!w || !_area->isAncestorOf(w))
        return false;
    return !scanRefusalTakesText(w) && !w->property(keyburst::kRefusesScans).toBool();
}

ScanRefusal::Step ScanRefusal::_stepFor(const QKeyEvent& e) const
{
    // A held key repeats as fast as a scanner types. Passing its repeats also resets the count in
    // _filterKey, so holding a digit never builds up to a refusal.
    if (e.type() != QEvent::KeyPress || e.isAutoRepeat())
        return Step::Pass;
    const std::optional<qint64> gap = keyburst::gap(_last, keyburst::timeOf(e));
    const bool fast = gap && *gap <= keyburst::kBurstGapMs;
    const bool ending = keyburst::isEnter(e) || e.key() == Qt::Key_Tab || e.key() == Qt::Key_Backtab;
    if (ending) {
        // Once a burst is refused, its ending may come late: an Enter 1500 ms after the last
        // character is taken, one after 2500 ms passes as a person's.
        if (_refused && gap && *gap <= kEndWithinMs)
            return Step::End;
        // A code too short to have been refused yet is recognised by its fast ending alone, and
        // needs at least kMinLength characters without outer spaces.
        if (!_refused && fast && _code.trimmed().size() >= keyburst::kMinLength)
            return Step::EndShort;
        return Step::Pass;
    }
    if (keyburst::isPrintable(e) && !(e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        if (!fast)
            return Step::Collect;  // a new burst, or a person's key
        if (_refused)
            return Step::Swallow;
        // _code does not hold the present key yet, hence the + 1. The slow first key of a burst
        // counts too, so with a limit of 8 the eighth character is the first one refused.
        return _code.size() + 1 >= keyburst::kSlowEnterMinLength ? Step::Refuse : Step::Collect;
    }
    return Step::Pass;
}

bool ScanRefusal::eventFilter(QObject* watched, QEvent* event)
{
    if (_area) {
        // One key press passes here for the window and for each widget it
        // reaches: it is judged once, where it reaches the focus.
        if (event->type() != QEvent::KeyPress || watched != QGuiApplication::focusObject())
            return false;
        // With no focus widget the focus object is the window, so null is passed to mean nothing
        // focused. Resetting when the form does not judge keeps half a burst from being continued
        // after the focus comes back.
        if (!_areaJudges(QApplication::focusWidget() ? watched : nullptr)) {
            _reset();
            return false;
        }
        return _filterKey(*static_cast<QKeyEvent*>(event));
    }
    if (watched != _field)
        return false;
    // A burst must not be counted across two visits to the field, and _before would no longer fit
    // its text.
    if (event->type() == QEvent::FocusOut) {
        _reset();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    return _filterKey(*static_cast<QKeyEvent*>(event));
}

bool ScanRefusal::_filterKey(const QKeyEvent& e)
{
    const Step step = _stepFor(e);
    const keyburst::KeyTime now = keyburst::timeOf(e);
    switch (step) {
    case Step::Collect: {
        // Collect covers both the start of a burst and its next keys; a missing or long gap marks
        // the start. The filter runs before the field handles the key, so the text saved here does
        // not contain it.
        const std::optional<qint64> gap = keyburst::gap(_last, now);
        if (!gap || *gap > keyburst::kBurstGapMs) {
            _reset();
            _hideNote();
            if (_field) {
                _before = _field->text();
                _beforeCursor = _field->cursorPosition();
            }
        }
        _code += e.text();
        _last = now;
        return false;
    }
    case Step::Refuse:
        _code += e.text();
        _last = now;
        _refused = true;
        _takeBack();
        _showNote();
        return true;
    // Moving _last along makes the time allowed for the ending run from the burst's final
    // character.
    case Step::Swallow:
        _code += e.text();
        _last = now;
        return true;
    // This short code is already in the field in full, so it is taken back here before the shared
    // ending hands it over.
    case Step::EndShort:
        _takeBack();
        _showNote();
        [[fallthrough]];
    case Step::End: {
        // The code is copied before _reset clears it, and the guard is at rest before the
        // callback, which may open a dialog or move the focus. Nothing of the guard is touched
        // after the call.
        const QString code = _code.trimmed();
        _reset();
        if (_onCode && !code.isEmpty())
            _onCode(code);
        return true;
    }
    case Step::Pass:
        // A scanner sends Shift between characters for capitals; resetting on it would split the
        // code into short pieces.
        if (!keyburst::isModifier(e.key()))
            _reset();
        return false;
    }
    return false;
}

void ScanRefusal::_takeBack()
{
    if (!_field || _field->text() == _before)
        return;
    // As an edit, so the field's listeners forget what the burst typed.
    _field->selectAll();
    // setText would not emit textEdited, while replacing the selection does. With "12" before a
    // burst, the field goes back to "12" and the cursor to its old position.
    if (_before.isEmpty())
        _field->del();
    else
        _field->insert(_before);
    _field->setCursorPosition(_beforeCursor);
}

// Where the note shows beside `field` in its window: the nearest place to the
// field that covers no control (and, when there is one, no text either),
// below and above it first; over the field itself when every place would
// cover a control.
QPoint ScanRefusal::notePlace(const QWidget* field, const QSize& size)
{
    const QWidget* host = field->window();
    const int gap = qRound(look::dp(2));
    // For a note of 200 by 30 the near area reaches 600 to either side and 120 up and down.
    const QRect own(field->mapTo(host, QPoint(0, 0)), field->size());
    // Only what lies near the field can decide; the window may hold hundreds of controls.
    const QRect near = own.adjusted(-3 * size.width(), -4 * size.height(), 3 * size.width(), 4 * size.height());
    QList<QRect> controls =
        controlareas::controls(host, host, near.adjusted(-size.width(), -size.height(), size.width(), size.height()));
    // What lies inside the field or encloses it is no obstacle; an enclosing area would otherwise
    // rule out the places right beside the field.
    controls.removeIf([&own](const QRect& r) { return own.contains(r) || r.contains(own); });
    QList<QRect> texts = controlareas::texts(host, host);
    texts.removeIf([&near](const QRect& r) { return !r.intersects(near); });
    // QRect::bottom() is the last row inside, hence the + 1. A field from 100 with height 40 has
    // bottom 139, so with a gap of 2 a note 30 high goes to 142 below or 68 above.
    QList<int> tops = {own.bottom() + 1 + gap, own.top() - gap - size.height(), own.center().y() - size.height() / 2};
    QList<int> lefts = {own.left(), own.right() + 1 - size.width(), own.right() + 1 + gap,
                        own.left() - gap - size.width()};
    // The edges of the obstacles give further candidates, so a note can sit snugly beside one
    // instead of being tried at fixed steps.
    for (const QList<QRect>* areas : {&controls, &texts})
        for (const QRect& k : *areas) {
            tops << k.top() - gap - size.height() << k.bottom() + 1 + gap;
            lefts << k.left() - gap - size.width() << k.right() + 1 + gap;
        }
    const auto meets = [](const QRect& r, const QList<QRect>& areas) {
        return std::any_of(areas.cbegin(), areas.cend(), [&r](const QRect& a) { return a.intersects(r); });
    };
    // Below or above the field counts as nearer than beside it.
    const auto distance = [&own](const QRect& r) {
        // Continuing that example, below measures 142 - 139 = 3, while a place beside the field
        // with the same gap measures 3 * 2 = 6. A diagonal place gets 10000 on top and is a last
        // choice.
        const int dx = std::max({0, own.left() - r.right(), r.left() - own.right()});
        const int dy = std::max({0, own.top() - r.bottom(), r.top() - own.bottom()});
        return dx * 2 + dy + (dx > 0 && dy > 0 ? 10000 : 0);
    };
    for (const bool keepTexts : {true, false}) {
        std::optional<QRect> best;
        for (const int y : std::as_const(tops))
            for (const int x : std::as_const(lefts)) {
                const QRect r(QPoint(x, y), size);
                if (!host->rect().contains(r) || r.intersects(own) || meets(r, controls) ||
                    (keepTexts && meets(r, texts)))
                    continue;
                // The strict comparison keeps the first of equal places, and the one below is
                // listed before the one above.
                if (!best || distance(r) < distance(*best))
                    best = r;
            }
        if (best)
            return best->topLeft();
    }
    // The inner qMax keeps the upper bound from going negative when the note is larger than the
    // window; the note then starts at 0.
    return {qBound(0, own.left(), qMax(0, host->width() - size.width())),
            qBound(0, own.center().y() - size.height() / 2, qMax(0, host->height() - size.height()))};
}

void ScanRefusal::_showNote()
{
    if (_place) {
        _place->setText(note(_kind));
        // The latest guard to write takes over a shared place, and an earlier guard's timer then
        // leaves it alone in _hideNote.
        _place->setProperty(kScanRefusalNoteOwner, QVariant::fromValue<QObject*>(this));
        _place->show();
        _noteTimer->start();
        return;
    }
    QWidget* host = _field->window();
    // The label belongs to the window, as it has to lie outside the field. The QPointer turns null
    // if the label is destroyed, and a new one is built.
    if (!_noteLabel) {
        _noteLabel = new QLabel(host);
        _noteLabel->setObjectName(QLatin1String(kScanRefusalNoteName));
        _noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        _noteLabel->setStyleSheet(QStringLiteral("QLabel{background:#B71C1C;color:#FFFFFF;border-radius:%1px;"
                                                 "padding:%2px %3px;}")
                                      .arg(qRound(look::dp(6)))
                                      .arg(qRound(look::dp(4)))
                                      .arg(qRound(look::dp(8))));
        QFont f = _noteLabel->font();
        f.setPixelSize(qRound(look::dp(13)));
        f.setWeight(QFont::DemiBold);
        _noteLabel->setFont(f);
    }
    _noteLabel->hide();
    _noteLabel->setText(note(_kind));
    // The size has to be final before notePlace looks for room for it.
    _noteLabel->adjustSize();
    _noteLabel->move(notePlace(_field, _noteLabel->size()));
    _noteLabel->show();
    _noteLabel->raise();
    _noteTimer->start();
}

void ScanRefusal::_hideNote()
{
    if (_place && _place->property(kScanRefusalNoteOwner).value<QObject*>() == this) {
        _place->hide();
        _place->setProperty(kScanRefusalNoteOwner, QVariant());
    }
    if (_noteLabel)
        _noteLabel->hide();
}

void ScanRefusal::_reset()
{
    // A note on show stays until its timer ends or a new burst starts, and _before stays as it is
    // because the next burst overwrites it.
    _last.reset();
    _code.clear();
    _refused = false;
}
