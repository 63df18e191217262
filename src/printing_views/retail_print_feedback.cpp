/*
 * Tells the user how a print ended. Success puts an animated tick card over the whole window; it
 * lets clicks through and removes itself when its animation ends. Failure opens a dialog that
 * waits for OK. One shared pointer tracks the tick on screen, so a new success replaces the old
 * tick and an error removes it before its dialog opens. The tick's look comes from frameAt(),
 * which turns animation progress from 0 to 1 into the values paintEvent() draws.
 */
#include "printing_views/retail_print_feedback.h"

#include "core/colour.h"
#include "look/curves.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/shadow.h"
#include "look/theme.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

using look::dp;
using look::dpi;

namespace {

constexpr quint32 kGreen = 0xFF10B981;
constexpr quint32 kDeepGreen = 0xFF059669;
constexpr quint32 kRetailPrintFeedbackRed = 0xFFE11D48;

// A QPointer turns null by itself when the tick is destroyed with its parent window, so callers
// never see a dangling pointer.
QPointer<PrintedTick>& shown()
{
    static QPointer<PrintedTick> tick;
    return tick;
}

// Stretches the part of the timeline from a to b over the full curve and holds the end values
// outside it. With a = 0.14 and b = 0.48, v = 0.31 gives the curve 0.17 / 0.34 = 0.5. b must be
// greater than a.
double seg(const QEasingCurve& curve, double v, double a, double b)
{
    return curve.valueForProgress(std::clamp((v - a) / (b - a), 0.0, 1.0));
}

// The check drawing in a square `box`.
void paintTick(QPainter& p, const QRectF& box, double check, double ring)
{
    const double r = 0.34 * std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The ring grows from the disc's edge to 1.55 times its radius while its width and opacity
    // fall to nothing: at 0.5 it is 1.275 r wide in radius, 1.5 thick and a quarter opaque. It is
    // painted first, so the disc covers its inner edge.
    if (ring > 0 && ring < 1) {
        p.setPen(QPen(colour::withOpacity(kGreen, 0.5 * (1 - ring)), 3 * (1 - ring)));
        p.setBrush(Qt::NoBrush);
        const double rr = r + 0.55 * r * ring;
        p.drawEllipse(c, rr, rr);
    }
    QLinearGradient g(c - QPointF(r, r), c + QPointF(r, r));
    g.setColorAt(0, colour::argb(kGreen));
    g.setColorAt(1, colour::argb(kDeepGreen));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    if (check > 0) {
        const QPointF a = c + QPointF(-0.42 * r, 0.02 * r), b = c + QPointF(-0.12 * r, 0.32 * r),
                      d = c + QPointF(0.45 * r, -0.30 * r);
        // The mark is two strokes, about 0.42 r and 0.84 r long. At check = 0.5 some 0.63 r is
        // due: the whole short stroke and then about a quarter of the long one. Measuring by
        // length keeps the drawing speed even across the corner.
        const double ab = QLineF(a, b).length(), bd = QLineF(b, d).length();
        // Only the first `check` of the mark's length is drawn.
        double left = std::min(check, 1.0) * (ab + bd);
        QPainterPath path(a);
        path.lineTo(QLineF(a, b).pointAt(std::min(left, ab) / ab));
        left -= ab;
        if (left > 0)
            path.lineTo(QLineF(b, d).pointAt(std::min(left, bd) / bd));
        p.setPen(QPen(Qt::white, 0.17 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// The failure dialog's content.
class PrintFailedDialog : public QWidget {
public:
    PrintFailedDialog(const QString& message, bool dark) : _dark(dark)
    {
        setObjectName(QStringLiteral("PrintFailedDialog"));
        setFixedWidth(dpi(360));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(look::dpMargins(24, 26, 24, 22));
        col->setSpacing(dpi(10));
        auto* icon = new QLabel(this);
        icon->setFixedSize(look::dpSize(58, 58));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(icons::pixmap(QStringLiteral("print_disabled"), dpi(30), colour::argb(kRetailPrintFeedbackRed),
                                      devicePixelRatioF()));
        icon->setStyleSheet(
            QStringLiteral("background: %1; border-radius: %2px;")
                .arg(colour::withOpacity(kRetailPrintFeedbackRed, dark ? 0.22 : 0.12).name(QColor::HexArgb))
                .arg(dp(29)));
        col->addWidget(icon, 0, Qt::AlignHCenter);
        const QColor text = dark ? QColor(Qt::white) : colour::argb(0xFF0B1714);
        auto* title = new QLabel(QStringLiteral("Print failed"), this);
        title->setFont(look::font(18, 800));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(text.name(QColor::HexArgb)));
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        auto* body = new QLabel(message, this);
        body->setFont(look::font(14));
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignCenter);
        body->setStyleSheet(QStringLiteral("color: %1;").arg(colour::withOpacity(text, 0.75).name(QColor::HexArgb)));
        col->addWidget(body);
        col->addSpacing(dpi(6));
        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setAutoDefault(true);
        ok->setDefault(true);
        ok->setFont(look::font(15, 800));
        ok->setCursor(Qt::PointingHandCursor);
        ok->setMinimumHeight(dpi(46));
        ok->setStyleSheet(
            QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: %2px; }"
                           "QPushButton:focus { border: %3px solid %4; }")
                .arg(colour::argb(kRetailPrintFeedbackRed).name())
                .arg(dp(12))
                .arg(std::max(1, dpi(2)))
                .arg(colour::withOpacity(0xFFFFFFFF, 0.6).name(QColor::HexArgb)));
        col->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, [this] { Navigator::popOnce(this); });
        // Focus given to the dialog lands on OK, so it can be pressed from the keyboard at once.
        setFocusProxy(ok);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(colour::withOpacity(kRetailPrintFeedbackRed, 0.35), 1));
        p.setBrush(colour::argb(_dark ? 0xFF121917 : 0xFFFFFFFF));
        p.drawRoundedRect(box, dp(22), dp(22));
    }

private:
    bool _dark;
};

}  // namespace

PrintedTick::Frame PrintedTick::frameAt(double v)
{
    // Built once and reused, because frameAt() runs for each repaint. The segment has to end at
    // (1, 1) for the curve to cover the full progress range.
    static const QEasingCurve easeIn = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return c;
    }();
    const double pop = seg(curves::easeOutBack(), v, 0, 0.28);
    const double check = seg(curves::easeOutCubic(), v, 0.14, 0.48);
    const double ring = seg(curves::easeOutCubic(), v, 0.30, 0.78);
    const double out = seg(easeIn, v, 0.80, 1.0);
    const double opacity = std::clamp(std::min(v / 0.12, 1.0) * (1 - out), 0.0, 1.0);
    return {opacity, 0.7 + 0.3 * pop - 0.06 * out, check, ring};
}

// The animation starts right here, so the owner should show the widget without delay. Each step
// only asks for a repaint, and done runs once the animation finishes, not if the tick is deleted
// earlier.
PrintedTick::PrintedTick(std::optional<QString> where, std::function<void()> done, QWidget* parent)
    : QWidget(parent), _where(std::move(where)), _done(std::move(done)), _c(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("PrintedTick"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    _c->setStartValue(0.0);
    _c->setEndValue(1.0);
    _c->setDuration(kDurationMs);
    connect(_c, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(_c, &QVariantAnimation::finished, this, [this] {
        if (_done)
            _done();
    });
    _c->start();
}

void PrintedTick::paintEvent(QPaintEvent*)
{
    const Frame f = frameAt(_c->currentValue().toDouble());
    if (f.opacity <= 0)
        return;
    const bool dark = theme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(f.opacity);
    const QFont titleFont = look::font(16, 800);
    const QFont whereFont = look::font(13);
    const QFontMetricsF tm(titleFont), wm(whereFont);
    const QString title = QStringLiteral("Printed successfully");
    double w = std::max(tm.horizontalAdvance(title), _where ? wm.horizontalAdvance(*_where) : 0.0) + dp(56);
    w = std::max(w, dp(220));
    const double h = dp(22) + dp(84) + dp(10) + tm.height() + (_where ? dp(4) + wm.height() : 0) + dp(22);
    const QPointF centre = QRectF(rect()).center();
    // With the origin at the centre and the card laid out around it, scaling grows and shrinks the
    // card in place instead of pulling it towards a corner.
    p.translate(centre);
    p.scale(f.scale, f.scale);
    const QRectF card(-w / 2, -h / 2, w, h);
    shadow::paint(p, card, dp(24), BoxShadow{colour::withOpacity(kGreen, 0.25), QPointF(0, dp(10)), dp(28), 0});
    p.setPen(QPen(colour::withOpacity(kGreen, 0.35), 1.2));
    p.setBrush(colour::argb(dark ? 0xFF0F1D18 : 0xFFFFFFFF));
    p.drawRoundedRect(card, dp(24), dp(24));
    paintTick(p, QRectF(-dp(42), card.top() + dp(22), dp(84), dp(84)), f.check, f.ring);
    double y = card.top() + dp(22) + dp(84) + dp(10);
    const QColor text = dark ? QColor(Qt::white) : colour::argb(0xFF0B1714);
    p.setPen(text);
    p.setFont(titleFont);
    p.drawText(QRectF(card.left(), y, w, tm.height()), Qt::AlignCenter, title);
    if (_where) {
        y += tm.height() + dp(4);
        p.setPen(colour::withOpacity(text, 0.65));
        p.setFont(whereFont);
        p.drawText(QRectF(card.left(), y, w, wm.height()), Qt::AlignCenter, *_where);
    }
}

QWidget* RetailPrintFeedback::shownTick() { return shown().data(); }

// where is an optional second line on the card. Without a root widget or a context there is
// nothing to draw on, and the call returns without effect.
void RetailPrintFeedback::success(QWidget* context, std::optional<QString> where)
{
    QWidget* overlay = Navigator::root();
    if (!overlay && context)
        overlay = context->window();
    if (!overlay)
        return;
    // Deleting the old tick also ends its animation, so its done callback does not run and cannot
    // touch the new one.
    if (shown())
        delete shown().data();
    // The callback has to know its tick, but it is created before the tick exists. Both share this
    // holder, which is filled right after construction.
    auto holder = std::make_shared<QPointer<PrintedTick>>();
    auto* tick = new PrintedTick(
        std::move(where),
        [holder] {
            // A later tick is left alone.
            if (shown() == *holder)
                shown() = nullptr;
            // The callback runs inside a signal from the tick's own animation, so the tick must
            // survive until control is back in the event loop.
            if (*holder)
                (*holder)->deleteLater();
        },
        overlay);
    *holder = tick;
    tick->setGeometry(overlay->rect());
    tick->raise();
    tick->show();
    shown() = tick;
}

// The task completes when the dialog is closed. A tick still on screen is deleted at once, so
// success and failure never show together.
QCoro::Task<> RetailPrintFeedback::error(QWidget* context, QString message)
{
    if (shown()) {
        delete shown().data();
        shown() = nullptr;
    }
    auto* dialog = new PrintFailedDialog(message, theme::isDark());
    RetailDialogOptions o;
    o.fromRight = true;
    o.barrierDismissible = false;
    // The alpha 0x73 is 115 of 255, which dims the window behind with about 45 % black.
    o.barrierColor = QColor::fromRgba(0x73000000);
    RouteFuture closed = showRetailDialog(context, dialog, o);
    // No route was opened, so the dialog is still ours to delete, and waiting would make no sense.
    if (!closed.isValid()) {
        delete dialog;
        co_return;
    }
    co_await closed;
}
