/*
 * Asks for a new login PIN twice, stores it through PinAuth and reports as a bool whether it was
 * saved. SetPinDialog checks the entries in _save and closes its route with true or false;
 * showSetPinDialog pushes that route and waits for the answer. offerPinSetup chains the whole
 * offer: it asks whether a PIN exists, opens the dialog by its route name and confirms a saved PIN
 * with a floating message. Because time passes between these steps, it asks `stillShown` again
 * after each wait.
 */
#include "look/set_pin_dialog.h"

#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_font.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "session/pin_auth.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace look;

namespace {
constexpr quint32 kRed = 0xFFF44336;
constexpr quint32 kGrey = 0xFF9E9E9E;

TextField* makePinField(const QString& label, bool dark, QWidget* parent)
{
    FieldDecoration d;
    d.label = label;
    d.labelColor = dark ? colour::withOpacity(0xFFFFFFFF, 0.7) : colour::withOpacity(0xFF000000, 0.6);
    d.textColor = dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
    d.textSize = 22;
    d.textWeight = 700;
    d.letterSpacing = 8;
    d.textAlignment = Qt::AlignHCenter;
    d.border = dark ? colour::withOpacity(0xFFFFFFFF, 0.38) : colour::withOpacity(0xFF000000, 0.38);
    d.focusedBorder = colour::argb(kRed);
    d.borderWidth = 1;
    d.focusedBorderWidth = 2;
    d.radius = 4;
    d.contentPadding = QMarginsF(12, 16, 12, 16);
    auto* f = new TextField(d, parent);
    f->setMaxLength(4);
    // The pattern accepts fewer than four digits on purpose of the flow: QLineEdit emits
    // returnPressed only for acceptable input, so Enter on a short entry still reaches the
    // handlers, and _save explains what is missing.
    f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), f));
    f->setEchoMode(QLineEdit::Password);
    f->setInputMethodHints(Qt::ImhDigitsOnly);
    return f;
}
}  // namespace

SetPinDialog::SetPinDialog(bool isChange, bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("set-pin-dialog"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(dpi(24), dpi(24), dpi(24), dpi(24));
    lay->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(dpi(8));
    titleRow->addWidget(new IconView(QStringLiteral("pin"), 24, colour::argb(kRed), this));
    auto* title = new QLabel(isChange ? QStringLiteral("Change login PIN") : QStringLiteral("Set a login PIN"), this);
    title->setFont(look::font(16, 900));
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
    title->setPalette(tp);
    titleRow->addWidget(title, 1);
    lay->addLayout(titleRow);
    lay->addSpacing(dpi(16));

    auto* content = new QWidget(this);
    // The fixed width gives the wrapping labels a line length, so a long error makes the dialog
    // taller, not wider.
    content->setFixedWidth(dpi(300));
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    auto* explain = new QLabel(
        QStringLiteral("Next time, sign in on this device with just your PIN — it works even without internet."),
        content);
    explain->setWordWrap(true);
    explain->setFont(look::font(12));
    QPalette ep = explain->palette();
    ep.setColor(QPalette::WindowText, colour::argb(kGrey));
    explain->setPalette(ep);
    cl->addWidget(explain);
    cl->addSpacing(dpi(14));
    _pin = makePinField(QStringLiteral("New PIN"), dark, content);
    cl->addWidget(_pin);
    cl->addSpacing(dpi(10));
    _confirm = makePinField(QStringLiteral("Confirm PIN"), dark, content);
    cl->addWidget(_confirm);
    _error = new QLabel(content);
    _error->setFont(look::font(12, 700));
    _error->setWordWrap(true);
    QPalette rp = _error->palette();
    rp.setColor(QPalette::WindowText, colour::argb(kRed));
    _error->setPalette(rp);
    _error->hide();
    cl->addSpacing(dpi(8));
    cl->addWidget(_error);
    lay->addWidget(content, 0, Qt::AlignHCenter);
    lay->addSpacing(dpi(24));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(dpi(8));
    actions->addStretch(1);
    _cancel = new QPushButton(isChange ? QStringLiteral("CANCEL") : QStringLiteral("NOT NOW"), this);
    _cancel->setFlat(true);
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setFont(look::font(14, 500));
    // name() writes just the red, green and blue parts; the half-transparent disabled colour needs
    // HexArgb to keep its alpha. It shows while setSaving has the buttons off.
    _cancel->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:%2px %3px;}"
                                          "QPushButton:disabled{color:%4;}")
                               .arg(colour::argb(kGrey).name(), QString::number(dpi(10)), QString::number(dpi(12)),
                                    colour::withOpacity(kGrey, 0.5).name(QColor::HexArgb)));
    _savePin = new QPushButton(QStringLiteral("SAVE PIN"), this);
    _savePin->setCursor(Qt::PointingHandCursor);
    _savePin->setFont(look::font(14, 700));
    _savePin->setFixedHeight(dpi(40));  // a radius of half the height gives the rounded ends
    _savePin->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:%1;color:white;border-radius:%2px;padding:%3px %4px;}"
                       "QPushButton:disabled{background:%5;}")
            .arg(colour::argb(kRed).name(), QString::number(dpi(20)), QString::number(dpi(10)),
                 QString::number(dpi(24)), colour::withOpacity(kRed, 0.5).name(QColor::HexArgb)));
    actions->addWidget(_cancel);
    actions->addWidget(_savePin);
    lay->addLayout(actions);

    // False tells whoever opened the dialog that no PIN was saved.
    connect(_cancel, &QPushButton::clicked, this, [this] { Navigator::popOnce(this, false); });
    connect(_savePin, &QPushButton::clicked, this, [this] { _save(); });
    // Enter moves on to the confirmation, and there saves, as a tap on SAVE PIN would.
    connect(_pin, &QLineEdit::returnPressed, this, [this] { _confirm->setFocus(Qt::OtherFocusReason); });
    connect(_confirm, &QLineEdit::returnPressed, this, [this] { _save(); });
}

// isHidden asks about the label's own flag, so the error can be read even while the dialog itself
// is not on screen.
QString SetPinDialog::errorText() const { return _error->isHidden() ? QString() : _error->text(); }

void SetPinDialog::setError(const QString& text)
{
    // An empty text takes the message away, and a hidden label leaves no line of its own in the
    // layout.
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
}

void SetPinDialog::setSaving(bool on)
{
    _saving = on;
    _cancel->setEnabled(!on);
    _savePin->setEnabled(!on);
}

QCoro::Task<> SetPinDialog::_save()
{
    // Enter in the confirmation field calls this too and is not stopped by the disabled button, so
    // the flag must block a second save.
    if (_saving)
        co_return;
    const QString pin = _pin->text().trimmed();
    // The validator lets in nothing but digits as they are typed, so checking the length is
    // enough: "123" stops here, "1234" goes on to the comparison.
    if (pin.size() != 4) {
        setError(QStringLiteral("Enter a 4-digit PIN"));
        co_return;
    }
    if (pin != _confirm->text().trimmed()) {
        setError(QStringLiteral("The two PINs do not match"));
        co_return;
    }
    // Set before the request starts, so that a second Enter during the wait returns at the top.
    setSaving(true);
    QCoro::Task<> saving = corocallback::whileAlive(this, PinAuth::setPinForCurrentUser(pin), [this](bool ok) {
        // Closed meanwhile: nothing more to do. Covered by another route, it
        // still ends its saving state so it is usable again.
        if (!Navigator::routeOf(this))
            return;
        if (ok) {
            Navigator::popOnce(this, true);
            return;
        }
        // The buttons and the flag are released on failure, and both entries stay in place for
        // another try.
        setSaving(false);
        setError(QStringLiteral("Could not save the PIN — please sign in again"));
    });
    co_await std::move(saving);
}

void SetPinDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_dark ? colour::argb(0xFF1E1E1E) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()), dp(28), dp(28));
}

QCoro::Task<bool> showSetPinDialog(QWidget* context, bool isChange)
{
    Navigator* nav = Navigator::of(context);
    // A context outside any navigator falls back to the root one; with none at all the answer is
    // false, the same as for a dialog closed without saving.
    if (!nav)
        nav = Navigator::root();
    if (!nav)
        co_return false;
    auto* dialog = new SetPinDialog(isChange, theme::isDark());
    if (RetailTypeScope::isUnder(context))
        RetailTypeScope::adopt(dialog);  // opened from a retail screen: its font
    RouteOptions o = RouteOptions::dialog(colour::argb(0x8A000000), false);
    o.name = QStringLiteral("set_pin");
    // The coroutine rests here until the route ends. A route that ends without a result gives an
    // empty QVariant, which toBool turns into false.
    const QVariant saved = co_await nav->pushRoute(dialog, o);
    co_return saved.toBool();
}

QCoro::Task<> offerPinSetup(QWidget* home, std::function<bool()> stillShown, quint32 saved)
{
    return corocallback::whileAlive(home, PinAuth::currentUserHasPin(), [home, stillShown, saved](bool hasPin) {
        // The home screen may have gone out of view while the PIN was looked up; the chain then
        // ends with a finished task and no dialog opens.
        if (!stillShown())
            return corocallback::done();
        QVariantMap args;
        args.insert(QStringLiteral("isChange"), hasPin);
        // Returning this second task makes the outer one last until the dialog is answered. The
        // lambdas hold their own copies of `stillShown` and `saved`, as they run after
        // offerPinSetup has returned.
        return corocallback::whileAlive(home, Navigator::openDialog(home, QStringLiteral("set_pin"), args),
                                        [home, stillShown, saved](QVariant done) {
                                            // A dismissed dialog, or a home screen no longer
                                            // shown, ends the offer without a message.
                                            if (!stillShown() || !done.toBool())
                                                return;
                                            FloatingMessage m;
                                            m.text = QStringLiteral("Login PIN saved — use it next time you sign in.");
                                            m.background = colour::argb(saved);
                                            m.textColor = Qt::white;
                                            m.durationMs = 4000;
                                            FloatingMessages::show(home, m);
                                        });
    });
}
