/*
 * Small factories that build ready-styled labels, captions, cards and buttons, plus a hand-painted
 * on/off switch. Each factory creates a widget under the given parent, which then owns it, and
 * returns it for the caller to place and connect. Lengths go through look::dp() or dpi(), and
 * colours are written into style sheets with their alpha. The look is fixed at creation, so a
 * change of dark mode needs new widgets or new style sheets.
 */
#include "printing_views/print_view_parts.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_glass.h"

#include <QHBoxLayout>
#include <QPainter>

using look::dp;
using look::dpi;

namespace printviews {

QColor text(bool dark) { return retail::primaryText(dark); }
QColor muted(bool dark) { return retail::mutedText(dark); }
// The dark fill is translucent and takes its tone from what lies behind it; the light one is
// opaque.
QColor cardFill(bool dark) { return dark ? colour::withOpacity(0xFFFFFFFF, 0.06) : colour::argb(0xFFF6FAF8); }
QColor dialogFill(bool dark) { return colour::argb(dark ? 0xFF0E1513 : 0xFFFFFFFF); }

QLabel* label(const QString& t, const QFont& font, const QColor& c, QWidget* parent, bool wrap)
{
    auto* l = new QLabel(t, parent);
    l->setFont(font);
    l->setWordWrap(wrap);
    // HexArgb keeps the alpha; the default name() format would drop it and draw translucent
    // colours solid.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name(QColor::HexArgb)));
    return l;
}

QWidget* caption(const QString& t, const QString& icon, bool dark, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(look::dpMargins(2, 4, 2, 2));
    row->setSpacing(dpi(6));
    if (!icon.isEmpty())
        row->addWidget(new IconView(icon, 15, colour::argb(retail::kDeepEmerald), w));
    row->addWidget(label(t, look::font(11, 800, 1.2), muted(dark), w));
    // Takes up the spare width, so icon and text stay together at the left.
    row->addStretch(1);
    return w;
}

QWidget* card(bool dark, QWidget* parent, const QString& objectName)
{
    auto* w = new QWidget(parent);
    // The name doubles as the style sheet's id selector, which keeps the fill and border off the
    // card's children. Renaming the card later would leave the rule without a match.
    const QString name = objectName.isEmpty() ? QStringLiteral("printCard") : objectName;
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                         .arg(name, cardFill(dark).name(QColor::HexArgb), retailBorderColor(dark).name(QColor::HexArgb))
                         .arg(dp(14)));
    return w;
}

QToolButton* iconButton(const QString& icon, const QColor& c, const QString& tip, QWidget* parent, double size)
{
    auto* b = new QToolButton(parent);
    // Requests the icon at twice the size it is shown at; actionButton() does the same with 36 and
    // 18.
    b->setIcon(icons::icon(icon, c, dpi(size * 2)));
    b->setIconSize(look::dpSize(size, size));
    b->setToolTip(tip);
    // The button has no text, so the tooltip also serves as its name for screen readers.
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: %1px; border-radius: %2px; background: transparent; }"
                       "QToolButton:hover { background: %3; }")
            .arg(dp(6))
            .arg(dp(16))
            .arg(colour::withOpacity(c, 0.12).name(QColor::HexArgb)));
    return b;
}

QPushButton* textButton(const QString& t, const QColor& c, QWidget* parent)
{
    auto* b = new QPushButton(t, parent);
    b->setFont(look::font(13.5, 800, 0.6));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: %2px %3px;"
                       " border-radius: %4px; }"
                       "QPushButton:hover { background: %5; }")
            .arg(c.name(QColor::HexArgb))
            .arg(dp(8))
            .arg(dp(12))
            .arg(dp(10))
            .arg(colour::withOpacity(c, 0.10).name(QColor::HexArgb)));
    return b;
}

QPushButton* actionButton(const QString& t, const QString& icon, const QColor& c, bool filled, bool dark,
                          QWidget* parent)
{
    auto* b = new QPushButton(t, parent);
    b->setFont(look::font(13.5, 800, 0.6));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(dpi(44));
    // A filled button has white content on c; an outlined one has c on a transparent ground. The
    // icon is coloured here, as the style sheet's color does not reach it.
    const QColor fg = filled ? QColor(Qt::white) : c;
    if (!icon.isEmpty()) {
        b->setIcon(icons::icon(icon, fg, dpi(36)));
        b->setIconSize(look::dpSize(18, 18));
    }
    const QString bg = filled ? c.name(QColor::HexArgb) : QStringLiteral("transparent");
    // When disabled, a filled button fades its background and keeps white text, while an outlined
    // one fades its text. The border fades in both.
    const QColor disabled = filled ? colour::withOpacity(c, 0.5) : colour::withOpacity(c, 0.4);
    const QString dText = (filled ? QColor(Qt::white) : disabled).name(QColor::HexArgb);
    const QString dBack = filled ? disabled.name(QColor::HexArgb) : QStringLiteral("transparent");
    // darker(112) divides the brightness by 1.12, so 224 becomes 200. An outlined button gets a
    // faint tint of c instead, stronger in dark mode.
    const QString hover =
        filled ? c.darker(112).name(QColor::HexArgb) : colour::withOpacity(c, dark ? 0.16 : 0.08).name(QColor::HexArgb);
    // Each arg() call fills the lowest markers still open, so the calls must stay in marker order.
    // Qt reads up to two digits, so %10 is not taken for %1 and a zero.
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: %3px solid %4; border-radius: %5px;"
                       " padding: 0 %6px; }"
                       "QPushButton:hover { background: %7; }"
                       "QPushButton:disabled { color: %8; background: %9; border-color: %10; }")
            .arg(fg.name(QColor::HexArgb), bg)
            .arg(std::max(1, dpi(1.4)))
            .arg(c.name(QColor::HexArgb))
            .arg(dp(12))
            .arg(dp(16))
            .arg(hover, dText, dBack, disabled.name(QColor::HexArgb)));
    return b;
}

ToggleSwitch::ToggleSwitch(const QColor& accent, QWidget* parent) : QAbstractButton(parent), _accent(accent)
{
    // Without this a click would not change isChecked(), which paintEvent() uses for both colour
    // and knob position.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(dpi(44), dpi(26));
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double h = r.height();
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? _accent : QColor(0x9E, 0x9E, 0x9E, 0x80));
    p.drawRoundedRect(r, h / 2, h / 2);
    const double d = h - dp(6);
    // Leaves a margin of 3 around the knob. At a scale of 1 the switch is 44×26 and the knob 20
    // wide, so x is 3 when off and 44 - 20 - 3 = 21 when on.
    const double x = isChecked() ? r.right() - d - dp(3) : r.left() + dp(3);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, r.top() + dp(3), d, d));
}

}  // namespace printviews
