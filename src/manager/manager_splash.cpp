/*
 * Paints an animated cover from three animated numbers: a looping phase, a looping pulse and a
 * one-shot fade. paintEvent() works the whole picture out from them on each repaint, so no drawing
 * state is kept between frames. The loops start in the constructor; fadeOut() starts the fade, and
 * its end stops both loops and hides the widget without deleting it.
 */
#include "manager/manager_splash.h"

#include "core/colour.h"
#include "look/gradient.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/shadow.h"
#include "manager/manager_theme.h"
#include "manager/mgr_components.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <cmath>

using colour::argb;
using look::dp;

ManagerSplash::ManagerSplash(const QString& title, const QString& subtitle, const QString& icon, QWidget* parent)
    : QWidget(parent), _title(title), _subtitle(subtitle), _icon(icon), _spin(new QVariantAnimation(this)),
      _pulse(new QVariantAnimation(this)), _fadeAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ManagerSplash"));
    _spin->setDuration(2400);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _spinT = v.toDouble();
        update();
    });
    // 0 -> 1 -> 0 every 2400 ms: 1200 ms each way.
    _pulse->setDuration(2400);
    _pulse->setKeyValueAt(0, 0.0);
    _pulse->setKeyValueAt(0.5, 1.0);
    _pulse->setKeyValueAt(1, 0.0);
    _pulse->setLoopCount(-1);
    // Stores the pulse without asking for a repaint: the spin animation runs alongside it over the
    // same 2400 ms, and its update() draws both.
    connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _pulseT = v.toDouble(); });
    _fadeAnim->setDuration(550);
    _fadeAnim->setStartValue(0.0);
    _fadeAnim->setEndValue(1.0);
    _fadeAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_fadeAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _fade = v.toDouble();
        update();
    });
    // Both loops repeat without end, so they are stopped here; otherwise they would go on ticking
    // for a hidden widget.
    connect(_fadeAnim, &QVariantAnimation::finished, this, [this] {
        _spin->stop();
        _pulse->stop();
        hide();
    });
    _spin->start();
    _pulse->start();
}

void ManagerSplash::setContent(const QString& title, const QString& icon)
{
    _title = title;
    _icon = icon;
    update();
}

// _fading is never reset, so the fade runs once and a later call can't restart it from full
// opacity.
void ManagerSplash::fadeOut()
{
    if (_fading)
        return;
    _fading = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _fadeAnim->start();
}

void ManagerSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    p.setOpacity(1.0 - _fade);
    // Grows about the centre, from 1.0 to 1.08 at the end of the fade. The scale never drops below
    // 1, so the background still reaches the widget's edges.
    const double grow = 1.0 + 0.08 * _fade;
    p.translate(W / 2, H / 2);
    p.scale(grow, grow);
    p.translate(-W / 2, -H / 2);
    p.fillRect(rect(), LinearGradient::diagonal({argb(0xFF0B1120), argb(0xFF042F2E), argb(0xFF065F46)}).toQt(rect()));

    // One full circle per spin loop. Phase 0 and phase 1 give the same sine and cosine, so the
    // blobs don't jump when the loop restarts.
    const double th = 2 * M_PI * _spinT;
    auto blob = [&](QPointF c, double across, quint32 rgb) {
        QRadialGradient g(c, dp(across) / 2);
        g.setColorAt(0, colour::withOpacity(rgb, 0.35));
        g.setColorAt(1, colour::withOpacity(rgb, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, dp(across) / 2, dp(across) / 2);
    };
    blob({0.25 * W + dp(40) * std::cos(th), 0.3 * H + dp(30) * std::sin(th)}, 260, 0xFF0D9488);
    blob({0.75 * W + dp(50) * std::sin(th), 0.7 * H + dp(40) * std::cos(th)}, 300, 0xFF10B981);

    const QFont titleFont = look::font(26, 800, -0.4);
    const QFont subFont = look::font(14);
    const double titleH = QFontMetricsF(titleFont).height(), subH = QFontMetricsF(subFont).height();
    // Height of the centred column, from the rings down to the sweep bar. The steps added to y
    // below use the same parts, so a size changed here has to change there too.
    const double total = dp(170) + dp(34) + titleH + dp(6) + subH + dp(22) + dp(5);
    double y = (H - total) / 2;
    const QPointF c(W / 2, y + dp(85));
    auto ring = [&](double across, quint32 rgb, double stroke, double sweep, double turns) {
        p.save();
        p.translate(c);
        p.rotate(turns * 360 * _spinT);
        mgr::paintArc(p, QRectF(-dp(across) / 2, -dp(across) / 2, dp(across), dp(across)), argb(rgb), dp(stroke), sweep,
                      0.08);
        p.restore();
    };
    // The turn counts are whole numbers, so each ring is back at its starting angle when _spinT
    // wraps from 1 to 0; the negative one turns the other way.
    ring(170, 0xFF34D399, 5, 0.62, 1);
    ring(132, 0xFF2DD4BF, 4, 0.4, -2);
    ring(100, 0xFFFFFFFF, 3, 0.25, 3);
    p.save();
    p.translate(c);
    const double s = 0.92 + 0.1 * _pulseT;
    p.scale(s, s);
    const QRectF badge(-dp(35), -dp(35), dp(70), dp(70));
    shadow::paint(p, badge, dp(22),
                  {colour::withOpacity(0xFF10B981, 0.4 + 0.4 * _pulseT), {0, 0}, dp(30 + 20 * _pulseT), dp(-4)});
    p.setPen(Qt::NoPen);
    p.setBrush(Mgr::brandGradient().toQt(badge));
    p.drawRoundedRect(badge, dp(22), dp(22));
    icons::paint(p, QRectF(-dp(14), -dp(14), dp(28), dp(28)), _icon, Qt::white);
    p.restore();

    y += dp(170) + dp(34);
    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(QRectF(0, y, W, titleH), Qt::AlignHCenter | Qt::AlignTop, _title);
    y += titleH + dp(6);
    p.setPen(colour::withOpacity(0xFFFFFFFF, 0.6));
    p.setFont(subFont);
    p.drawText(QRectF(0, y, W, subH), Qt::AlignHCenter | Qt::AlignTop, _subtitle);
    y += subH + dp(22);

    // The sweep bar: a bright segment crossing a faint track.
    const QRectF bar(W / 2 - dp(90), y, dp(180), dp(5));
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(bar, dp(6), dp(6));
    p.setClipPath(clip);
    p.fillRect(bar, colour::withOpacity(0xFFFFFFFF, 0.10));
    const double segW = 0.4 * bar.width();
    // The segment starts wholly left of the track and ends wholly right of it, so the wrap happens
    // out of sight. In dp, with the track from 0 to 180 and a segment 72 wide, left runs from -72
    // to 180 and is 54 halfway, which is centred.
    const double left = bar.left() - segW + (bar.width() + segW) * _spinT;
    const QRectF seg(left, bar.top(), segW, bar.height());
    QLinearGradient g(seg.topLeft(), seg.topRight());
    g.setColorAt(0, argb(0x0010B981));
    g.setColorAt(0.5, argb(0xFF34D399));
    g.setColorAt(1, argb(0x0010B981));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(seg, dp(6), dp(6));
    p.restore();
}
