#include "shell/login_card.h"

#include "core/colour.h"
#include "look/gradient.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/shadow.h"
#include "look/spinner.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace look;

namespace {
constexpr quint32 kRed = 0xFFF44336;
}

LoginColours LoginColours::restaurant(bool dark)
{
    LoginColours c;
    c.dark = dark;
    c.page = colour::argb(dark ? 0xFF0A0A0F : 0xFFF6F7FB);
    c.title = dark ? QColor(Qt::white) : colour::withOpacity(0xFF000000, 0.87);
    c.secondary = colour::withOpacity(dark ? 0xFFFFFFFF : 0xFF000000, 0.54);
    c.accent = colour::argb(kRed);
    c.pinButton = colour::argb(0xFFE5303B);
    return c;
}

FieldDecoration loginFieldDecoration(const LoginColours& c, const QString& icon, const QString& hint)
{
    FieldDecoration d;
    d.fill = colour::withOpacity(c.dark ? 0xFF000000 : 0xFFFFFFFF, c.dark ? 0.26 : 0.85);
    d.border = Qt::transparent;
    d.borderWidth = 1;
    d.focusedBorder = c.accent;
    d.focusedBorderWidth = 2;
    d.radius = 15;
    d.contentPadding = QMarginsF(0, 20, 12, 20);
    d.hint = hint;
    d.hintColor = c.secondary;
    d.prefixIcon = icon;
    d.prefixIconColor = c.secondary;
    d.textColor = c.title;
    d.textWeight = 700;
    return d;
}

FieldDecoration loginPinDecoration(const LoginColours& c)
{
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
    : QAbstractButton(parent), _fill(std::move(fill)), _glow(glow), _spinnerColour(spinner), _spin(new QVariantAnimation(this))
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
}

void LoginButton::setBusy(bool busy)
{
    _busy = busy;
    setEnabled(!busy);
    if (busy)
        _spin->start();
    else
        _spin->stop();
    update();
}

QSize LoginButton::sizeHint() const { return {dpi(200), dpi(55)}; }

void LoginButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_busy) {
        const double s = dp(36);
        Spinner::paintFrame(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), dp(4), _spinnerColour, _spin->currentValue().toDouble());
        return;
    }
    const QRectF box = QRectF(rect()).adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5));
    const double r = dp(15);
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

SavedUserRow::SavedUserRow(const Look& look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _look(look), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setProperty("text", look.name);
    setFixedHeight(sizeHint().height());
}

QSize SavedUserRow::sizeHint() const
{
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
    p.setBrush(_look.selected ? c.accent : colour::withOpacity(c.accent, 0.12));
    p.drawEllipse(QPointF(left + r, cy), r, r);
    icons::paint(p, QRectF(left + r - dp(8), cy - dp(8), dp(16), dp(16)), QStringLiteral("person"),
                 _look.selected ? QColor(Qt::white) : c.accent);

    double right = width() - dp(12);
    if (_look.checked) {
        icons::paint(p, QRectF(right - dp(18), cy - dp(9), dp(18), dp(18)), QStringLiteral("check_circle"), c.accent);
        right -= dp(18) + dp(8);
    }
    if (_look.expandable) {
        icons::paint(p, QRectF(right - dp(24), cy - dp(12), dp(24), dp(24)),
                     _look.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), c.secondary);
        right -= dp(24) + dp(4);
    }
    if (!_look.count.isEmpty()) {
        const QFont f = look::font(10.5);
        p.setFont(f);
        p.setPen(c.secondary);
        const double w = QFontMetricsF(f).horizontalAdvance(_look.count);
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, _look.count);
        right -= w + dp(8);
    }
    const double x = left + 2 * r + dp(10);
    const QFont nameFont = look::font(14, 900);
    const QFont subFont = look::font(10.5);
    const QFontMetricsF nm(nameFont), sm(subFont);
    const double top = cy - (nm.height() + sm.height()) / 2;
    p.setFont(nameFont);
    p.setPen(c.title);
    p.drawText(QRectF(x, top, right - x, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(_look.name, Qt::ElideRight, std::max(0.0, right - x)));
    p.setFont(subFont);
    p.setPen(c.secondary);
    p.drawText(QRectF(x, top + nm.height(), right - x, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, _look.subtitle);
}

void SavedUserRow::mouseReleaseEvent(QMouseEvent* e)
{
    if (_tapEnabled && _onTap && rect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton) {
        auto fn = _onTap;
        fn();
    }
}

// --- UserBox -----------------------------------------------------------------

UserBox::UserBox(const LoginColours& c, QWidget* parent) : QWidget(parent), _c(c) {}

void UserBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = dp(1);
    p.setBrush(colour::withOpacity(_c.dark ? 0xFF000000 : 0xFFFFFFFF, _c.dark ? 0.26 : 0.85));
    p.setPen(QPen(colour::withOpacity(_c.accent, 0.30), bw));
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), dp(15), dp(15));
}

// --- LoginCardFrame ----------------------------------------------------------

namespace {
class Heading : public QWidget {
public:
    Heading(const LoginColours& c, QWidget* parent) : QWidget(parent), _c(c)
    {
        setFixedHeight(sizeHint().height());
    }
    QSize sizeHint() const override
    {
        const double h = dp(44 + 30) + dp(18) + QFontMetricsF(look::font(22, 900, 2)).height() +
                         QFontMetricsF(look::font(13, 700, 1.2)).height() + dp(34);
        return {dpi(300), int(std::ceil(h))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double d = dp(44 + 30);
        const QRectF circle((width() - d) / 2, 0, d, d);
        p.setBrush(colour::withOpacity(0xFFF44336, 0.10));
        p.setPen(QPen(colour::withOpacity(0xFFF44336, 0.35), dp(1)));
        p.drawEllipse(circle.adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5)));
        icons::paint(p, circle.adjusted(dp(15), dp(15), -dp(15), -dp(15)), QStringLiteral("point_of_sale"), colour::argb(0xFFF44336));
        double y = d + dp(18);
        const QFont big = look::font(22, 900, 2);
        p.setFont(big);
        p.setPen(_c.title);
        const double bh = QFontMetricsF(big).height();
        p.drawText(QRectF(0, y, width(), bh), Qt::AlignCenter, QStringLiteral("WELCOME BACK"));
        y += bh;
        const QFont small = look::font(13, 700, 1.2);
        p.setFont(small);
        p.setPen(colour::argb(0xFFF44336));
        p.drawText(QRectF(0, y, width(), QFontMetricsF(small).height()), Qt::AlignCenter, QStringLiteral("Quillfern-POS"));
    }

private:
    LoginColours _c;
};
}

LoginCardFrame::LoginCardFrame(const LoginColours& c, double maxWidth, QWidget* body, QWidget* parent)
    : QWidget(parent), _c(c), _body(body)
{
    setMaximumWidth(dpi(maxWidth));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(dpi(36), dpi(36), dpi(36), dpi(36));
    lay->setSpacing(0);
    lay->addWidget(new Heading(c, this));
    if (body)
        lay->addWidget(body);
}

void LoginCardFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double r = dp(25);
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    p.setClipPath(clip);
    shadow::paint(p, box, r, BoxShadow{colour::withOpacity(0xFF000000, _c.dark ? 0.35 : 0.08), QPointF(0, dp(12)), dp(30), 0});
    p.fillPath(clip, colour::withOpacity(0xFFFFFFFF, _c.dark ? 0.04 : 0.72));
    const double bw = dp(1.2);
    p.setPen(QPen(colour::withOpacity(0xFFFFFFFF, _c.dark ? 0.12 : 0.90), bw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), r - bw / 2, r - bw / 2);
}
