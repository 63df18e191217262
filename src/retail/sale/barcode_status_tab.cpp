/*
 * Paints a small tab-shaped badge whose colour shows whether a barcode scanner is connected, and
 * gives a text field a matching outline. setConnected stores the new state, sets the mix to 0 and
 * restarts the fade; each tick raises the mix and asks for a repaint. paintEvent then blends from
 * the opposite state's colour to the current one: with two states, the old colour follows from the
 * flag and needs no storing.
 */
#include "retail/sale/barcode_status_tab.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
// Blends each channel, alpha included, linearly from a (t = 0) to b (t = 1). Halfway from kRed to
// kGreen, the red channel, going from 220 to 22, stands at 121.
QColor mixed(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
QColor tabColour(bool connected)
{
    return QColor::fromRgba(connected ? BarcodeStatusTab::kGreen : BarcodeStatusTab::kRed);
}
}  // namespace

BarcodeStatusTab::BarcodeStatusTab(bool connected, QWidget* parent)
    : QWidget(parent), _connected(connected), _fade(new QVariantAnimation(this))
{
    _fade->setDuration(260);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _mix = v.toDouble();
        update();
    });
    setToolTip(text());
    setAttribute(Qt::WA_TranslucentBackground);
}

QString BarcodeStatusTab::text() const
{
    return _connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected");
}

void BarcodeStatusTab::setConnected(bool connected)
{
    // A repeated report of the same state must not restart the fade.
    if (connected == _connected)
        return;
    _connected = connected;
    setToolTip(connected ? QStringLiteral("Barcode scanner connected — scan an item to add it")
                         : QStringLiteral("Barcode scanner not detected — scan any item to connect"));
    _mix = 0;
    // start() does nothing on a running animation, so a change during a fade needs the stop first.
    _fade->stop();
    _fade->start();
    update();
}

QSize BarcodeStatusTab::sizeHint() const
{
    QFont f = look::font(11, 700);
    // Measured on the longer of the two words, so the hint stays the same in both states.
    const int textW = QFontMetrics(f).horizontalAdvance(QStringLiteral("Disconnected"));
    return {textW + look::dpi(20 + 16 + 6 + 6 + 28), look::dpi(28)};
}

// The sides stand 10 in from the box, with feet curving out to its bottom corners. Below a width
// of 38 or a height of 19 the straight edges would run backwards.
QPainterPath BarcodeStatusTab::_chromeTabPath(double w, double h)
{
    QPainterPath p;
    p.moveTo(0, h);
    p.quadTo(10, h, 10, h - 10);
    p.lineTo(10, 9);
    p.quadTo(10, 0, 19, 0);
    p.lineTo(w - 19, 0);
    p.quadTo(w - 10, 0, w - 10, 9);
    p.lineTo(w - 10, h - 10);
    p.quadTo(w - 10, h, w, h);
    p.closeSubpath();
    return p;
}

void BarcodeStatusTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = mixed(tabColour(!_connected), tabColour(_connected), _mix);
    const QPainterPath path = _chromeTabPath(width(), height());
    QColor shadow = c;
    shadow.setAlphaF(0.5 * shadow.alphaF());
    p.save();
    p.translate(0, 1.5);
    p.fillPath(path, QColor(shadow.red(), shadow.green(), shadow.blue(), 60));
    p.restore();
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, mixed(c, Qt::white, 0.12));
    g.setColorAt(1, c);
    p.fillPath(path, g);
    const double x0 = look::dp(18);
    const double mid = height() / 2.0 + look::dp(1);
    const double icon = look::dp(14);
    icons::paint(p, QRectF(x0, mid - icon / 2, icon, icon), QStringLiteral("qr_code_scanner"), Qt::white);
    const double dot = look::dp(6);
    p.setPen(Qt::NoPen);
    // The dot and the word switch at once; the fill and its shadow fade.
    p.setBrush(QColor::fromRgba(_connected ? 0xFFBBF7D0 : 0xFFFECACA));
    p.drawEllipse(QRectF(x0 + icon + look::dp(5), mid - dot / 2, dot, dot));
    p.setPen(Qt::white);
    p.setFont(look::font(11, 700));
    p.drawText(QRectF(x0 + icon + dot + look::dp(10), 0, width(), height()).translated(0, look::dp(1)),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

FieldDecoration withScannerOutline(FieldDecoration d, bool connected)
{
    const QColor c = tabColour(connected);
    d.border = c;
    d.borderWidth = 1.6;
    d.focusedBorder = c;
    d.focusedBorderWidth = 2.2;
    d.radius = 16;
    return d;
}
