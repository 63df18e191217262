/*
 * Draws the pieces of the sign-in card: the field looks, the main button, the saved-user rows and
 * the box around them. The field functions turn one LoginColours into a FieldDecoration, and the
 * PIN look builds on the plain one. The button and the rows keep their state in flags; an event
 * sets a flag and asks for a repaint, and paintEvent reads the flags back. The button's glow lies
 * outside its own bounds, so the button also asks its window to repaint around it.
 */
#include "shell/login_card.h"

#include "core/colour.h"
#include "look/elided_label.h"
#include "look/gradient.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/shadow.h"
#include "look/spinner.h"
#include "shell/login_decorations.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace look;

FieldDecoration loginFieldDecoration(const LoginColours& c, const QString& icon, const QString& hint)
{
    FieldDecoration d;
    d.fill = colour::withOpacity(c.dark ? 0xFF000000 : 0xFFFFFFFF, c.dark ? 0.26 : 0.85);
    d.border = Qt::transparent;
    d.borderWidth = 1;
    d.focusedBorder = c.accent;
    d.focusedBorderWidth = 2;
    d.radius = 15;
    d.contentPadding = QMarginsF(0, 20, 0, 20);
    d.hint = hint;
    d.hintColor = c.secondary;
    d.prefixIcon = icon;
    d.prefixIconColor = c.secondary;
    d.textColor = c.title;
    d.textWeight = 700;
    return d;
}

FieldDecoration retailLoginFieldDecoration(const LoginColours& c, const QString& icon, const QString& hint)
{
    FieldDecoration d;
    d.fill = colour::withOpacity(c.dark ? 0xFF000000 : 0xFFFFFFFF, c.dark ? 0.28 : 0.78);
    d.border = colour::withOpacity(0xFF10B981, c.dark ? 0.28 : 0.22);
    d.borderWidth = 1;
    d.focusedBorder = colour::argb(0xFF10B981);
    d.focusedBorderWidth = 1.8;
    d.radius = 15;
    d.contentPadding = QMarginsF(16, 18, 16, 18);
    d.hint = hint;
    d.hintColor = colour::withOpacity(c.secondary, 0.80);
    d.prefixIcon = icon;
    d.prefixIconColor = colour::argb(0xFF10B981);
    d.prefixIconSize = 20;
    d.textColor = c.title;
    d.textWeight = 600;
    d.letterSpacing = 0.3;
    d.cursorColor = colour::argb(0xFF10B981);
    return d;
}

FieldDecoration loginPinDecoration(const LoginColours& c)
{
    // Starts from the shared look with an empty icon name; the lines below override parts of it,
    // so a change to loginFieldDecoration() shows here too.
    FieldDecoration d = loginFieldDecoration(c, QString(), QStringLiteral("••••"));
    d.contentPadding = QMarginsF(12, 18, 12, 18);
    d.textSize = 26;
    d.textWeight = 900;
    d.letterSpacing = 12;
    d.textAlignment = Qt::AlignHCenter;
    return d;
}

// --- LoginButton -------------------------------------------------------------

LoginButton::LoginButton(const QString& label, QList<QColor> fill, bool glow, const QColor& spinner, QWidget* parent)
    : QAbstractButton(parent), _fill(std::move(fill)), _glow(glow), _spinnerColour(spinner),
      _spin(new QVariantAnimation(this))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(dpi(55));
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(1333);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // A spinner that runs when the button is hidden is paused and goes on when it is shown; an
    // idle button stays idle, since nothing was paused.
    new logindeco::PauseWhileHidden(this, {_spin});
}

// Busy also disables the button, so a second click cannot start the same work while the spinner
// shows. The glow area is refreshed because hasGlow() turns false while busy.
void LoginButton::setBusy(bool busy)
{
    _busy = busy;
    setEnabled(!busy);
    if (busy)
        _spin->start();
    else
        _spin->stop();
    update();
    updateGlowArea();
}

BoxShadow LoginButton::glowShadow()
{
    return BoxShadow{colour::withOpacity(0xFFE5303B, 0.40), QPointF(0, dp(8)), dp(18), 0};
}

void LoginButton::updateGlowArea()
{
    // The glow lies on the widgets behind; they paint it again where it was.
    if (!_glow || isWindow())
        return;
    QWidget* w = window();
    // The shadow's blur of 18 plus its offset of 8 gives 26 units on each side, with 2 pixels more
    // for rounding.
    const int m = dpi(18 + 8) + 2;
    w->update(QRect(mapTo(w, QPoint()), size()).adjusted(-m, -m, m, m));
}

void LoginButton::showEvent(QShowEvent* e)
{
    QAbstractButton::showEvent(e);
    updateGlowArea();
}

void LoginButton::hideEvent(QHideEvent* e)
{
    QAbstractButton::hideEvent(e);
    updateGlowArea();
}

void LoginButton::moveEvent(QMoveEvent* e)
{
    QAbstractButton::moveEvent(e);
    updateGlowArea();
}

QSize LoginButton::sizeHint() const { return {dpi(200), dpi(55)}; }

void LoginButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_busy) {
        const double s = dp(36);
        Spinner::paintFrame(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), dp(4), _spinnerColour,
                            _spin->currentValue().toDouble());
        return;
    }
    // Moved in by half the 1-unit outline, so that the stroke, which straddles its path, stays
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5));
    const double r = dp(15);
    // For an empty list value(0) gives a default colour instead of reading out of range.
    if (_fill.size() > 1)
        p.setBrush(LinearGradient::vertical(_fill).toQt(box));
    else
        p.setBrush(_fill.value(0));
    p.setPen(_glow ? QPen(colour::withOpacity(0xFFFFFFFF, 0.35), dp(1)) : Qt::NoPen);
    p.drawRoundedRect(box, r, r);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour::withOpacity(0xFFFFFFFF, 0.12));
        p.drawRoundedRect(box, r, r);
    }
    p.setFont(look::font(16, 900, 1.5));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text());
}

// --- SavedUserRow ------------------------------------------------------------

namespace {
// The label lets mouse events through, so a press or release on the text reaches the row itself.
QLabel* rowText(const QString& text, const QFont& f, const QColor& c, QWidget* parent, bool elide)
{
    QLabel* l = elide ? new ElidedLabel(text, parent) : new QLabel(text, parent);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
}  // namespace

SavedUserRow::SavedUserRow(const Look& look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _look(look), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    const LoginColours& c = _look.colours;
    // The avatar and the icons at the right are painted; the texts are labels.
    auto* row = new QHBoxLayout(this);
    // 12 for the edge, 30 for the avatar and 10 for the gap: the labels start 52 units in, clear
    // of the painted circle.
    row->setContentsMargins(dpi(12 + 30 + 10), 0, dpi(12), 0);
    row->setSpacing(dpi(8));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch(1);
    names->addWidget(rowText(look.name, look::font(14, 900), c.title, this, true));
    names->addWidget(rowText(look.subtitle, look::font(10.5), c.secondary, this, false));
    names->addStretch(1);
    row->addLayout(names, 1);
    if (!look.count.isEmpty())
        row->addWidget(rowText(look.count, look::font(10.5), c.secondary, this, false));
    // The painted icons take no part in the layout, so room is kept for them here. A checked row
    // without the arrow gets 18 + 8 - 8 = 18 units.
    int icons = 0;
    if (look.expandable)
        icons += dpi(24) + dpi(4);
    if (look.checked)
        icons += dpi(18) + dpi(8);
    if (icons > 0)
        row->addSpacing(icons - dpi(8));
    setFixedHeight(sizeHint().height());
}

QSize SavedUserRow::sizeHint() const
{
    // The taller of the avatar and the two text lines counts, plus 20 units: lines of 34 together
    // give 54, and a short text still gives 50.
    const double textH = QFontMetricsF(look::font(14, 900)).height() + QFontMetricsF(look::font(10.5)).height();
    return {dpi(240), int(std::ceil(std::max(dp(30), textH) + dp(20)))};
}

void SavedUserRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const LoginColours& c = _look.colours;
    const double left = dp(12);
    const double cy = height() / 2.0;
    const double r = dp(15);
    p.setPen(Qt::NoPen);
    if (_tapEnabled && (_pressed || _hovered)) {
        p.setBrush(colour::withOpacity(c.title, _pressed ? 0.10 : 0.04));
        p.drawRoundedRect(QRectF(rect()), dp(12), dp(12));
    }
    p.setBrush(_look.selected ? c.accent : colour::withOpacity(c.accent, 0.12));
    p.drawEllipse(QPointF(left + r, cy), r, r);
    icons::paint(p, QRectF(left + r - dp(8), cy - dp(8), dp(16), dp(16)), QStringLiteral("person"),
                 _look.selected ? QColor(Qt::white) : c.accent);

    // Icons are placed from the right edge inwards: a check moves the arrow's place 26 units to
    // the left.
    double right = width() - dp(12);
    if (_look.checked) {
        icons::paint(p, QRectF(right - dp(18), cy - dp(9), dp(18), dp(18)), QStringLiteral("check_circle"), c.accent);
        right -= dp(18) + dp(8);
    }
    if (_look.expandable)
        icons::paint(p, QRectF(right - dp(24), cy - dp(12), dp(24), dp(24)),
                     _look.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), c.secondary);
}

void SavedUserRow::mousePressEvent(QMouseEvent* e)
{
    // Another button clears the flag, so a right click shows no pressed look.
    _pressed = e->button() == Qt::LeftButton;
    update();
}

void SavedUserRow::enterEvent(QEnterEvent*)
{
    _hovered = true;
    update();
}

void SavedUserRow::leaveEvent(QEvent*)
{
    _hovered = false;
    _pressed = false;
    update();
}

void SavedUserRow::mouseReleaseEvent(QMouseEvent* e)
{
    _pressed = false;
    update();
    // The release must lie inside the row, so dragging off it before letting go cancels the tap.
    if (_tapEnabled && _onTap && rect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton) {
        // Called through a local copy: if the callback deletes this row, _onTap goes with it,
        // while the copy lives until the call returns. Touch no member after the call.
        auto fn = _onTap;
        fn();
    }
}

// --- UserBox -----------------------------------------------------------------

UserBox::UserBox(const LoginColours& c, QWidget* parent) : QWidget(parent), _c(c) { }

void UserBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width is taken off each side below, so the outline is not cut at the widget's
    // edge.
    const double bw = dp(1);
    p.setBrush(colour::withOpacity(_c.dark ? 0xFF000000 : 0xFFFFFFFF, _c.dark ? 0.26 : 0.85));
    p.setPen(QPen(colour::withOpacity(_c.accent, 0.30), bw));
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), dp(15), dp(15));
}
