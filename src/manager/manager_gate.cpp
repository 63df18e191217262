/*
 * Asks for the manager pass-code in a dialog and, once it is accepted, opens the console page.
 * openManagerSection is a coroutine that waits twice: first for the dialog's route to return true,
 * then for the console's route to end. Inside the dialog, keypad clicks and typed digits meet in
 * _press; the fourth digit calls _submit, which either pops the route with true or shakes the
 * dialog and empties it. _digits, _errorText and _busy hold the dialog's state, and _refresh
 * copies them to the dots, badge, spinner and message.
 */
#include "manager/manager_gate.h"

#include "core/colour.h"
#include "look/curves.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/shadow.h"
#include "look/spinner.h"
#include "manager/manager_api.h"
#include "manager/manager_theme.h"
#include "manager/mgr_components.h"
#include "platform/coro_callback.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

using colour::argb;
using look::dp;
using look::dpi;

namespace {

constexpr quint32 kErrorRed = 0xFFF87171;

// One key of the keypad; it never takes the focus from the dialog.
class PadKey : public QAbstractButton {
public:
    PadKey(const QString& label, const QString& icon, QWidget* parent) : QAbstractButton(parent), _icon(icon)
    {
        setText(label);
        setAccessibleName(icon.isEmpty() ? label : QStringLiteral("Backspace"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(look::dpSize(72, 54));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(colour::withOpacity(0xFFFFFFFF, 0.10), dp(1)));
        p.setBrush(isDown() ? colour::withOpacity(0xFF10B981, 0.30) : colour::withOpacity(0xFFFFFFFF, 0.05));
        p.drawRoundedRect(r, dp(16), dp(16));
        if (!_icon.isEmpty()) {
            const double s = dp(22);
            icons::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), _icon, Qt::white);
            return;
        }
        const bool digit = text().size() == 1;
        p.setFont(look::font(digit ? 22 : 14, digit ? 700 : 800));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QString _icon;
};

class Dots : public QWidget {
public:
    explicit Dots(QWidget* parent) : QWidget(parent), _anim(new QVariantAnimation(this))
    {
        // Four dots of 18, three gaps of 16 and 24 spare make 72 + 48 + 24 = 144 design pixels,
        // which leaves 12 on either side where the glow can spread.
        setFixedSize(look::dpSize(4 * 18 + 3 * 16 + 24, 40));
        _anim->setDuration(180);
        QObject::connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _shown = v.toDouble();
            update();
        });
    }
    // Runs the fill from the value on screen to count, so quick typing carries on from where the
    // last step had got to. Emptying works the same way: from 4 to 0 the dots drain from right to
    // left.
    void set(int count, bool error)
    {
        _error = error;
        _anim->stop();
        _anim->setStartValue(_shown);
        _anim->setEndValue(double(count));
        _anim->start();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double step = dp(18 + 16);
        // Centre of the first dot: (144 - 120) / 2 + 9 = 21 at scale 1; the others follow at 55,
        // 89 and 123.
        double x = (width() - (4 * dp(18) + 3 * dp(16))) / 2 + dp(9);
        for (int i = 0; i < 4; ++i, x += step) {
            // _shown is a count of filled dots with a fraction: at 2.5 the first two are full, the
            // third is half faded in and the fourth is empty.
            const double fill = std::clamp(_shown - i, 0.0, 1.0);
            const QPointF c(x, height() / 2.0);
            const double r = dp(8) + dp(1) * fill;
            const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
            if (fill > 0) {
                p.setOpacity(fill);
                shadow::paint(p, box, r, {colour::withOpacity(0xFF10B981, 0.55), {0, 0}, dp(10), 0});
                p.setPen(Qt::NoPen);
                p.setBrush(Mgr::brandGradient().toQt(box));
                p.drawEllipse(box);
                p.setOpacity(1);
            }
            // A full dot normally has no ring. In the error state it gets one too, so the red
            // shows at once while the dots are still draining.
            if (fill < 1 || _error) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(_error ? argb(kErrorRed) : colour::withOpacity(0xFFFFFFFF, 0.35), dp(1.5)));
                p.drawEllipse(box.adjusted(dp(0.75), dp(0.75), -dp(0.75), -dp(0.75)));
            }
        }
    }

private:
    double _shown = 0;
    bool _error = false;
    QVariantAnimation* _anim;
};

class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(look::dpSize(62, 62)); }
    void setBusy(bool busy)
    {
        _busy = busy;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Mgr::brandGradient().toQt(rect()));
        p.drawRoundedRect(rect(), dp(18), dp(18));
        const double s = dp(30);
        icons::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                     _busy ? QStringLiteral("lock_open") : QStringLiteral("admin_panel_settings"), Qt::white);
    }

private:
    bool _busy = false;
};

// The pass-code dialog: four dots, a keypad and Cancel; the fourth digit sends
// the code to the server. Closes with true after an accepted code.
class PasscodeDialog : public QWidget {
public:
    PasscodeDialog(ManagerTab tab, ManagerApi::Session session)
        : _session(std::move(session)), _shake(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("PasscodeDialog"));
        setFocusPolicy(Qt::StrongFocus);
        setFixedWidth(dpi(340));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(look::dpMargins(24, 24, 24, 16));
        col->setSpacing(dpi(10));
        _badge = new Badge(this);
        col->addWidget(_badge, 0, Qt::AlignHCenter);
        auto* title = mgr::label(
            QStringLiteral("Manager Access"), 21, 800, [](const Mgr&) { return QColor(Qt::white); }, this);
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        auto* prompt = mgr::label(
            QStringLiteral("Enter the manager passcode to open\n%1")
                .arg(tab == ManagerTab::dashboard ? QStringLiteral("Business Dashboard")
                                                  : QStringLiteral("Stock & Price Management")),
            13, 500, [](const Mgr&) { return colour::withOpacity(0xFFFFFFFF, 0.70); }, this);
        prompt->setObjectName(QStringLiteral("passcodePrompt"));
        prompt->setAlignment(Qt::AlignCenter);
        col->addWidget(prompt);
        _dots = new Dots(this);
        col->addWidget(_dots, 0, Qt::AlignHCenter);

        // The fixed height holds either the spinner or the message, so the keypad below does not
        // move when one replaces the other.
        auto* slot = new QWidget(this);
        slot->setFixedHeight(dpi(40));
        auto* sl = new QVBoxLayout(slot);
        sl->setContentsMargins(0, 0, 0, 0);
        _spinner = new Spinner(18, 2, argb(0xFF34D399), slot);
        sl->addWidget(_spinner, 0, Qt::AlignCenter);
        _error = mgr::label(
            QString(), 12.5, 600, [](const Mgr&) { return argb(kErrorRed); }, slot);
        _error->setObjectName(QStringLiteral("passcodeError"));
        _error->setAlignment(Qt::AlignCenter);
        _error->setWordWrap(true);
        sl->addWidget(_error);
        col->addWidget(slot);

        auto* pad = new QGridLayout;
        pad->setSpacing(dpi(10));
        // The empty string stands for backspace. The index gives the place in the grid: "0" is at
        // 10, so row 10 / 3 = 3 and column 10 % 3 = 1, below the "8".
        const QStringList keys{"1", "2", "3", "4", "5", "6", "7", "8", "9", "CLR", "0", ""};
        for (int i = 0; i < keys.size(); ++i) {
            const QString k = keys.at(i);
            auto* key = new PadKey(k, k.isEmpty() ? QStringLiteral("backspace") : QString(), this);
            if (k == QLatin1String("CLR"))
                connect(key, &QAbstractButton::clicked, this, [this] { _clear(); });
            else if (k.isEmpty())
                connect(key, &QAbstractButton::clicked, this, [this] { _back(); });
            else
                connect(key, &QAbstractButton::clicked, this, [this, k] { _press(k); });
            pad->addWidget(key, i / 3, i % 3);
        }
        col->addLayout(pad);

        auto* cancel = new CancelButton(this);
        connect(cancel, &QAbstractButton::clicked, this, [this] { Navigator::popOnce(this, false); });
        col->addWidget(cancel, 0, Qt::AlignHCenter);

        _shake->setDuration(420);
        _shake->setStartValue(0.0);
        _shake->setEndValue(1.0);
        // Three full swings that die away: at t = 1/12 the sine is 1 and the offset 10 * 11/12,
        // about 9 design pixels to the right; at t = 1 it is 0. _submit sets _base before it
        // starts the animation.
        connect(_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const double t = v.toDouble();
            move(_base + QPoint(int(std::lround(std::sin(6 * M_PI * t) * dp(10) * (1 - t))), 0));
        });
        connect(_shake, &QVariantAnimation::finished, this, [this] { move(_base); });
        _refresh();
    }

    QString digits() const { return _digits; }

    // Ignores digits while a request is running and beyond the fourth, so one entry is sent once.
    // The first digit after a rejection also clears the message.
    void _press(const QString& digit)
    {
        if (_busy || _digits.size() >= 4)
            return;
        _digits += digit;
        _errorText.clear();
        _refresh();
        if (_digits.size() == 4)
            _submit();
    }
    // After a rejection _digits is empty, so this returns early and the message stays up until a
    // digit is entered.
    void _back()
    {
        if (_busy || _digits.isEmpty())
            return;
        _digits.chop(1);
        _refresh();
    }
    void _clear()
    {
        _digits.clear();
        _refresh();
    }

protected:
    // Takes the focus on showing, so digits can be typed without clicking the dialog first.
    void showEvent(QShowEvent*) override { setFocus(Qt::OtherFocusReason); }

    void keyPressEvent(QKeyEvent* e) override
    {
        // A held key counts once; otherwise its repeats could fill the four places and send a
        // code.
        if (e->isAutoRepeat()) {
            e->ignore();
            return;
        }
        const QString t = e->text();
        // Tests the typed character instead of the key code, so the number row and the numeric
        // keypad both work. The range admits the ASCII digits alone.
        if (t.size() == 1 && t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9')) {
            _press(t);
            return;
        }
        if (e->key() == Qt::Key_Backspace) {
            _back();
            return;
        }
        e->ignore();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(colour::withOpacity(0xFF34D399, 0.22), dp(1)));
        p.setBrush(LinearGradient::diagonal({argb(0xFF0B1F1C), argb(0xFF052420), argb(0xFF0B1120)}).toQt(r));
        p.drawRoundedRect(r, dp(24), dp(24));
    }

private:
    // "Cancel": a quiet text button, enabled while busy too.
    class CancelButton : public QAbstractButton {
    public:
        explicit CancelButton(QWidget* parent) : QAbstractButton(parent)
        {
            setText(QStringLiteral("Cancel"));
            setFocusPolicy(Qt::NoFocus);
            setCursor(Qt::PointingHandCursor);
            setFixedSize(look::dpSize(120, 40));
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setFont(look::font(14, 700));
            p.setPen(colour::withOpacity(0xFFFFFFFF, isDown() ? 0.95 : 0.70));
            p.drawText(rect(), Qt::AlignCenter, text());
        }
    };

    // Busy wins over the message, so the spinner and the error text are not shown together in
    // their shared slot.
    void _refresh()
    {
        _dots->set(_digits.size(), !_errorText.isEmpty());
        _badge->setBusy(_busy);
        _spinner->setVisible(_busy);
        _error->setVisible(!_busy && !_errorText.isEmpty());
        _error->setText(_errorText);
    }

    QCoro::Task<> _submit()
    {
        const QString code = _digits;
        // Raised before the request starts, so further digits and backspace are ignored while it
        // runs. Success leaves it set, which keeps them ignored while the dialog closes; the
        // failure handler lowers it for another try.
        _busy = true;
        _refresh();
        // After Cancel the accepted code stays held; nothing opens.
        QCoro::Task<> unlocking = corocallback::whileAlive(
            this, ManagerApi::unlock(_session, code), [this] { Navigator::popOnce(this, true); },
            [this](const ManagerApiException& e) {
                // During a shake pos() is a displaced point, and storing it as _base would leave
                // the dialog off its place afterwards. The position is therefore taken only at
                // rest; a second rejection in mid-shake keeps the earlier one.
                if (_shake->state() != QAbstractAnimation::Running)
                    _base = pos();
                _shake->stop();
                _shake->start();
                _busy = false;
                _digits.clear();
                _errorText = e.message;
                _refresh();
            });
        co_await std::move(unlocking);
    }

    ManagerApi::Session _session;
    QString _digits;
    QString _errorText;
    bool _busy = false;
    QPoint _base;
    QVariantAnimation* _shake;
    Badge* _badge;
    Dots* _dots;
    Spinner* _spinner;
    QLabel* _error;
};

}  // namespace

namespace mgr {

QPainterPath circleClip(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

Transition revealTransition()
{
    Transition t;
    t.forwardMs = 650;
    t.reverseMs = 420;
    const QEasingCurve curve = curves::cubic(0.645, 0.045, 0.355, 1.0);  // ease-in-out cubic
    t.paint = [curve](QPainter& p, const QPixmap& snap, const QRectF& area, double v, bool) {
        const double c = curve.valueForProgress(std::clamp(v, 0.0, 1.0));
        // The radius grows to the full diagonal, though the corners lie only half of it from the
        // centre: for an area of 1200 by 900 it ends at 1500 while 750 already covers everything,
        // so the page is whole once c reaches 0.5.
        const double radius = c * std::hypot(area.width(), area.height());
        // Saving and restoring the painter keeps the circular clip from reaching whatever is drawn
        // next.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(circleClip(area.center(), radius));
        p.drawPixmap(area, snap, QRectF(snap.rect()));
        p.restore();
    };
    return t;
}

}  // namespace mgr

QCoro::Task<void> openManagerSection(QWidget* context, ManagerTab tab, ManagerApi::Session session)
{
    // The page may be destroyed while the dialog is open, so it is watched through a QPointer and
    // tested again after the await.
    QPointer<QWidget> ctx(context);
    Navigator* nav = Navigator::of(context);
    // Checked before the dialog is created, since the dialog has no parent until it is pushed.
    if (!nav)
        co_return;
    auto* dialog = new PasscodeDialog(tab, session);
    RouteOptions options = RouteOptions::dialog(colour::withOpacity(0xFF021412, 0.72), true);
    options.name = QString::fromUtf8("manager_passcode");
    options.barrierLabel = QString::fromUtf8("Manager passcode");
    Transition pop;
    pop.forwardMs = pop.reverseMs = 260;
    const QEasingCurve back = curves::easeOutBack();
    pop.paint = [back](QPainter& p, const QPixmap& snap, const QRectF& area, double v, bool) {
        // The scale runs from 0.92 to 1 and passes 1 slightly where the curve overshoots: a curve
        // value of 1.1 gives 1.008. The two translations around scale() make the dialog grow from
        // its centre instead of the painter's origin.
        const double s = 0.92 + 0.08 * back.valueForProgress(v);
        p.setOpacity(std::clamp(v, 0.0, 1.0));
        p.translate(area.center());
        p.scale(s, s);
        p.translate(-area.center());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(area, snap, QRectF(snap.rect()));
    };
    options.transition = pop;
    const QVariant result = co_await nav->pushRoute(dialog, options);
    // False from Cancel and an invalid result both count as a refusal; only an explicit true goes
    // on.
    if (!(result.isValid() && result.toBool()) || !ctx)
        co_return;
    // Looked up again from the page, because the navigator found before the await may no longer be
    // the right one or even exist.
    Navigator* home = Navigator::of(ctx);
    if (!home)
        co_return;
    RouteOptions page = RouteOptions::page(QString::fromUtf8("manager_console"), mgr::revealTransition());
    co_await home->pushRoute(new ManagerConsole(tab, std::move(session)), page);
    // The await above lasts as long as the console's route. The reset has to follow it: placed
    // earlier, it would drop the held pass-code while the console is still open.
    ManagerApi::passcode.reset();
}
