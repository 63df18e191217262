/*
 * Asks for the manager PIN in a dialog and hands the answer to a waiting coroutine.
 * RetailManagerPin::confirm answers at once while a grace runs; otherwise it shows a
 * RetailManagerPinDialog as a route and awaits the value that route closes with. In the dialog,
 * UNLOCK or the Return key runs _verify, which gives the PIN to PinAuth and then either closes the
 * route with true or shows an error for another try. The grace deadline is shared by the whole
 * process, so a PIN verified for one action also covers others that allow it.
 */
#include "look/retail_manager_pin.h"

#include "core/colour.h"
#include "look/curves.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/shadow.h"
#include "look/theme.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "session/pin_auth.h"
#include "session/pin_lock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

using look::dp;
using look::dpi;

namespace {

QColor rgba(quint32 v) { return QColor::fromRgba(v); }

// UNLOCK: a filled button that shows a small white spinner while busy.
class UnlockButton : public QPushButton {
public:
    explicit UnlockButton(QWidget* parent) : QPushButton(QStringLiteral("UNLOCK"), parent)
    {
        _spin.setInterval(16);
        QObject::connect(&_spin, &QTimer::timeout, this, [this] {
            // 12 degrees every 16 ms is a full turn in 30 ticks, about 480 ms.
            _angle = (_angle + 12) % 360;
            update();
        });
    }
    void setBusy(bool busy)
    {
        _busy = busy;
        // The timer runs just while busy, so an idle button causes no repaints.
        busy ? _spin.start() : _spin.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!_busy) {
            QPushButton::paintEvent(e);
            return;
        }
        // The frame without the label, then the spinner.
        const QString label = text();
        // The base class paints whatever text is set, so the label is taken out to get the bare
        // styled frame and put back afterwards. Without the restore the button would stay blank
        // once it is no longer busy.
        setText(QString());
        QPushButton::paintEvent(e);
        setText(label);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = dp(18);
        const QRectF box(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s);
        p.setPen(QPen(Qt::white, dp(2), Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, counter-clockwise. The negative start makes
        // the arc turn clockwise, and 270 degrees leaves a quarter open so the turning can be
        // seen.
        p.drawArc(box, -_angle * 16, 270 * 16);
    }

private:
    QTimer _spin;
    int _angle = 0;
    bool _busy = false;
};

struct GraceState {
    std::optional<QDateTime> until;
};
// The state is created on first use and lives as long as the process. graceUntil returns a
// reference into it, so callers can set or reset the deadline directly.
GraceState& grace()
{
    static GraceState g;
    return g;
}

// Qt hides the hint of a centred field while it has the focus; this PIN
// field is centred and focused from the start, so it draws its hint itself.
class CentredHintField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QLineEdit::paintEvent(e);
        // Typed text replaces the hint, and without focus QLineEdit paints the hint itself, so
        // drawing it here too would double it.
        if (!text().isEmpty() || placeholderText().isEmpty() || !hasFocus())
            return;
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        // The styled contents area less the text margins, so the hint is centred where the typed
        // characters will appear.
        const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(r, Qt::AlignCenter, placeholderText());
    }
};

}  // namespace

std::optional<QDateTime>& RetailManagerPin::graceUntil() { return grace().until; }

QCoro::Task<bool> RetailManagerPin::confirm(QWidget* context, QString reason, bool allowGrace)
{
    // Using the grace does not extend it, since this path leaves the deadline alone. With a PIN
    // verified at 10:00:00, a call at 10:00:15 passes, and one at 10:00:20 asks again because the
    // comparison is strict.
    if (allowGrace && graceUntil() && Clock::now() < *graceUntil())
        co_return true;

    auto* dialog = new RetailManagerPinDialog(reason, theme::isDark());
    RetailDialogOptions options;
    options.barrierColor = colour::withOpacity(0xFF000000, 0.5);
    options.barrierDismissible = false;
    options.fromRight = true;
    RouteFuture closed = showRetailDialog(context, dialog, options);
    // No route was opened, so the parentless dialog is deleted here and the action counts as
    // refused.
    if (!closed.isValid()) {
        delete dialog;
        co_return false;
    }
    const QVariant result = co_await closed;
    // A route that closed without a value gives an invalid QVariant, which counts as a refusal.
    const bool ok = result.isValid() && result.toBool();
    // The 20 s count from the moment the prompt has closed, not from when it was opened. A refusal
    // leaves an earlier deadline unchanged.
    if (ok && allowGrace)
        graceUntil() = Clock::now().addMSecs(kGraceMs);
    co_return ok;
}

// ---------------------------------------------------------------------------

QString RetailManagerPinDialog::offlineMessage()
{
    return QStringLiteral("No internet, and this till has never checked the manager PIN online. "
                          "Connect once, then it works offline too.");
}

QString RetailManagerPinDialog::invalidMessage()
{
    return QStringLiteral("Wrong PIN. (No PIN yet? The manager sets it on the website: Manager \u25B8 Passcode.)");
}

// Builds the column from top to bottom and styles it once from `dark`; the colours are baked into
// the style sheets here. The dialog must be shown inside a route, because its ways out go through
// Navigator::popOnce.
RetailManagerPinDialog::RetailManagerPinDialog(const QString& reason, bool dark, QWidget* parent)
    : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("RetailManagerPinDialog"));
    const QColor ink = dark ? QColor(Qt::white) : rgba(0xFF0B1714);
    const QColor muted = dark ? rgba(0xFFC5D4CE) : rgba(0xFF3E4F48);
    setMaximumWidth(dpi(360));
    // The height stays at what the content asks for; _setError calls adjustSize as the error line
    // grows or shrinks.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(dpi(24), dpi(24), dpi(24), dpi(20));
    col->setSpacing(dpi(10));

    auto* lock = new QLabel(this);
    lock->setFixedSize(look::dpSize(54, 54));
    lock->setAlignment(Qt::AlignCenter);
    lock->setPixmap(icons::pixmap(QStringLiteral("lock"), dpi(26), rgba(0xFF059669), devicePixelRatioF()));
    // A radius of 27 is half of the 54 box, which makes the background a circle. HexArgb keeps the
    // 0.14 opacity, which a plain name() would drop.
    lock->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(colour::withOpacity(0xFF10B981, 0.14).name(QColor::HexArgb))
                            .arg(dp(27)));
    col->addWidget(lock, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Manager PIN"), this);
    title->setFont(look::font(18, 700));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);

    auto* why = new QLabel(reason, this);
    why->setFont(look::font(12.5));
    why->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
    why->setAlignment(Qt::AlignCenter);
    why->setWordWrap(true);
    col->addWidget(why);

    _field = new CentredHintField(this);
    _field->setObjectName(QStringLiteral("managerPinField"));
    _field->setEchoMode(QLineEdit::Password);
    _field->setPlaceholderText(QStringLiteral("••••"));
    _field->setAlignment(Qt::AlignCenter);
    _field->setFont(look::font(24, 700, 10));
    _field->setMaxLength(8);
    // The validator is what keeps other characters out; the input hint below just suggests a digit
    // keyboard. Zero digits must be allowed so the field can be emptied, and _verify ignores an
    // empty PIN.
    _field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), _field));
    _field->setInputMethodHints(Qt::ImhDigitsOnly);
    // The unfocused border is transparent but just as wide as the focused one, so gaining focus
    // changes a colour and does not shift the text. Character 8226 is the same bullet as in the
    // hint.
    _field->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 8226; color: %1; background: %2;"
                       " border: %3px solid transparent; border-radius: %4px; padding: %5px; }"
                       " QLineEdit:focus { border-color: #10B981; }")
            .arg(ink.name(), (dark ? colour::withOpacity(0xFFFFFFFF, 0.06) : rgba(0xFFF1F5F3)).name(QColor::HexArgb))
            .arg(dp(1.6))
            .arg(dp(14))
            .arg(dp(10)));
    connect(_field, &QLineEdit::returnPressed, this, [this] { _verify(); });
    col->addWidget(_field);

    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("managerPinError"));
    _error->setFont(look::font(12));
    _error->setStyleSheet(QStringLiteral("color: #FF5252;"));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    // Starts collapsed and hidden: the first error grows from height 0, and until then the column
    // keeps no gap for it.
    _error->setMaximumHeight(0);
    _error->hide();
    col->addWidget(_error);

    auto* row = new QHBoxLayout;
    row->setSpacing(dpi(10));
    _cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    _unlock = new UnlockButton(this);
    // Equal stretch gives both buttons the same share of the row.
    for (QPushButton* b : {_cancel, _unlock}) {
        b->setMinimumHeight(dpi(46));
        b->setFont(look::font(14, 800, 0.6));
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b, 1);
    }
    _cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: %2px solid %3;"
                                          " border-radius: %4px; } QPushButton:disabled { color: %5; }")
                               .arg(muted.name())
                               .arg(dp(1.2))
                               .arg((dark ? rgba(0x29FFFFFF) : rgba(0xFFD2E0DA)).name(QColor::HexArgb))
                               .arg(dp(14))
                               .arg(colour::withOpacity(muted, 0.5).name(QColor::HexArgb)));
    _unlock->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #059669; border: none;"
                                          " border-radius: %1px; } QPushButton:disabled { background: %2; }")
                               .arg(dp(14))
                               .arg(colour::withOpacity(0xFF059669, 0.6).name(QColor::HexArgb)));
    connect(_cancel, &QPushButton::clicked, this, [this] { Navigator::popOnce(this, false); });
    connect(_unlock, &QPushButton::clicked, this, [this] { _verify(); });
    col->addLayout(row);
}

QString RetailManagerPinDialog::error() const { return _error->text(); }

void RetailManagerPinDialog::showEvent(QShowEvent*)
{
    // Focus is asked for on the next turn of the event loop, once showing has finished. With the
    // field as context, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, _field, [f = _field] { f->setFocus(Qt::OtherFocusReason); });
}

void RetailManagerPinDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = dp(22);
    const QRectF box = rect();
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    // The corners outside the rounded path stay unpainted, so what is behind the dialog shows
    // there.
    p.fillPath(path, _dark ? rgba(0xFF111A17) : QColor(Qt::white));
}

// Locks both buttons during a check, but the PIN field stays enabled, so _verify needs its own
// busy test. The cast holds because the constructor always stores an UnlockButton in _unlock.
void RetailManagerPinDialog::_setBusy(bool busy)
{
    _busy = busy;
    _cancel->setEnabled(!busy);
    _unlock->setEnabled(!busy);
    static_cast<UnlockButton*>(_unlock)->setBusy(busy);
}

// Shows, replaces or clears the error line. The height is animated just when the line changes
// between empty and filled; on a first try, clearing an already empty line ends at the early
// return.
void RetailManagerPinDialog::_setError(const QString& error)
{
    const bool had = !_error->text().isEmpty();
    _error->setText(error);
    const bool has = !error.isEmpty();
    if (had == has)
        return;
    _error->show();
    // The label shares the column with the field, so the field's width tells how the message will
    // wrap. The width is kept at 1 or more in case no layout has run yet.
    const int target = has ? _error->heightForWidth(std::max(1, _field->width())) : 0;
    // A stopped animation does not emit finished before its end, so an interrupted collapse cannot
    // hide the new message. The animation deletes itself on stopping, and the QPointer then reads
    // null.
    if (_errorAnim)
        _errorAnim->stop();
    _errorAnim = new QVariantAnimation(this);
    _errorAnim->setStartValue(_error->maximumHeight());
    _errorAnim->setEndValue(std::max(0, target));
    _errorAnim->setDuration(Navigator::animationsEnabled() ? 200 : 0);
    _errorAnim->setEasingCurve(curves::easeOut());
    connect(_errorAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _error->setMaximumHeight(v.toInt());
        adjustSize();
    });
    // An emptied label is hidden so the column drops its spacing too. A filled one loses its
    // height cap, so a longer message can take the room it needs.
    connect(_errorAnim, &QVariantAnimation::finished, this, [this, has] {
        if (!has)
            _error->hide();
        else
            _error->setMaximumHeight(QWIDGETSIZE_MAX);
        adjustSize();
    });
    _errorAnim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Runs one try: lock the buttons, clear the old error, have the PIN checked, then close the route
// or report the failure.
QCoro::Task<> RetailManagerPinDialog::_verify()
{
    const QString pin = _field->text().trimmed();
    // Return in the field still arrives while the buttons are disabled, so this test is what stops
    // a second check from starting.
    if (pin.isEmpty() || _busy)
        co_return;
    _setBusy(true);
    _setError(QString());
    QCoro::Task<> verifying =
        corocallback::whileAlive(this, PinAuth::verifyAdminPin(pin), [this](AdminPinResult result) {
            if (result == AdminPinResult::ok) {
                // Busy is left on after a success, so no further try can begin while the route
                // closes.
                Navigator::popOnce(this, true);
                return;
            }
            _setBusy(false);
            // The next try starts from an empty field. Below, a running lock's message takes the
            // place of the one for this result.
            _field->clear();
            // Wrong tries count towards the pass code's lock, offline ones included.
            if (PinLock::lockedUntil(PinLock::kAccountPasscode))
                _setError(PinLock::lockedMessage(PinLock::kAccountPasscode));
            else
                _setError(result == AdminPinResult::offlineUnverified ? offlineMessage() : invalidMessage());
        });
    // Whoever awaits _verify resumes after the result was handled. No member is touched past this
    // point, as a success may already have closed the dialog.
    co_await std::move(verifying);
}
