/*
 * Draws the drawer's manager block, a divider, a caption and two rows, and turns a click on a row
 * into the pass-code gate. Item paints its hover state from two animated numbers, the tint and the
 * tile's angle, which move when the mouse enters or leaves. A row's click reaches _open, which
 * looks up the page under the drawer, closes the drawer and only then starts the gate on that
 * page.
 */
#include "manager/manager_drawer_section.h"

#include "core/colour.h"
#include "look/gradient.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/side_drawer.h"
#include "manager/manager_gate.h"
#include "manager/manager_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using colour::argb;
using look::dp;
using look::dpi;

namespace {

constexpr quint32 kTeal = 0xFF0D9488;
constexpr quint32 kGreen = 0xFF10B981;

// One hoverable drawer row: a gradient tile with the icon, title over
// subtitle, a chevron; the tint deepens and the tile turns under the mouse.
class Item : public QAbstractButton {
public:
    Item(const QString& icon, const QString& title, const QString& subtitle, const QColor& titleColour,
         const QColor& subtitleColour, QWidget* parent)
        : QAbstractButton(parent), _icon(icon), _subtitle(subtitle), _titleColour(titleColour),
          _subtitleColour(subtitleColour), _tint(new QVariantAnimation(this)), _turn(new QVariantAnimation(this))
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(dpi(62));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Tint and turn are separate animations: the colour settles after 200 ms and the tile goes
        // on turning for another 100.
        _tint->setDuration(200);
        _turn->setDuration(300);
        QObject::connect(_tint, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _h = v.toDouble();
            update();
        });
        QObject::connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _angle = v.toDouble();
            update();
        });
    }

protected:
    void enterEvent(QEnterEvent*) override { hover(true); }
    void leaveEvent(QEvent*) override { hover(false); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Blends by the hover amount: with _h at 0.5 the border opacity is 0.22 + 0.23 * 0.5 =
        // 0.335.
        auto lerp = [this](double a, double b) { return a + (b - a) * _h; };
        p.setPen(QPen(colour::withOpacity(kTeal, lerp(0.22, 0.45)), dp(1)));
        p.setBrush(LinearGradient::horizontal(
                       {colour::withOpacity(kTeal, lerp(0.10, 0.18)), colour::withOpacity(kGreen, lerp(0.04, 0.10))})
                       .toQt(r));
        p.drawRoundedRect(r, dp(14), dp(14));

        const double tile = dp(36);
        const QPointF tc(dp(12) + tile / 2, height() / 2.0);
        p.save();
        // Moving the origin to the tile's centre before rotating makes tile and icon turn in
        // place, which is why the box is laid out around (0, 0). restore() puts the axes back, so
        // the text and chevron stay upright.
        p.translate(tc);
        p.rotate(_angle);
        const QRectF box(-tile / 2, -tile / 2, tile, tile);
        p.setPen(Qt::NoPen);
        p.setBrush(Mgr::brandGradient().toQt(box));
        p.drawRoundedRect(box, dp(10), dp(10));
        icons::paint(p, QRectF(-dp(10), -dp(10), dp(20), dp(20)), _icon, Qt::white);
        p.restore();

        const double x = dp(12) + tile + dp(12);
        const double chevron = dp(18);
        // Width left for the text. At scale 1 in a row 300 pixels wide, x is 60 and w is 300 - 60
        // - 18 - 14 = 208, so the text ends at 268 and the chevron starts at 272.
        const double w = width() - x - chevron - dp(14);
        const QFont tf = look::font(14, 800), sf = look::font(11.5);
        const double th = QFontMetricsF(tf).height(), sh = QFontMetricsF(sf).height();
        // Centres the title, the gap of 2 and the subtitle as one block.
        const double y = (height() - th - sh - dp(2)) / 2;
        p.setFont(tf);
        p.setPen(_titleColour);
        p.drawText(QRectF(x, y, w, th), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(tf).elidedText(text(), Qt::ElideRight, w));
        p.setFont(sf);
        p.setPen(_subtitleColour);
        p.drawText(QRectF(x, y + th + dp(2), w, sh), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sf).elidedText(_subtitle, Qt::ElideRight, w));
        icons::paint(p, QRectF(width() - chevron - dp(10), (height() - chevron) / 2, chevron, chevron),
                     QStringLiteral("chevron_right"), argb(kTeal));
    }

private:
    // Both animations start from the values now on screen, so a mouse that leaves halfway sends
    // the row back from there: with _h at 0.5 the tint runs from 0.5 to 0, still over the full 200
    // ms. The end angle of -8 degrees is a counter-clockwise turn in Qt's painter.
    void hover(bool on)
    {
        for (auto [a, from, to] : {std::tuple{_tint, _h, on ? 1.0 : 0.0}, std::tuple{_turn, _angle, on ? -8.0 : 0.0}}) {
            a->stop();
            a->setStartValue(from);
            a->setEndValue(to);
            a->start();
        }
    }

    QString _icon, _subtitle;
    QColor _titleColour, _subtitleColour;
    QVariantAnimation* _tint;
    QVariantAnimation* _turn;
    double _h = 0, _angle = 0;
};

class Divider : public QWidget {
public:
    Divider(const QColor& c, QWidget* parent) : QWidget(parent), _c(c) { setFixedHeight(dpi(9)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // At least one pixel thick, so the line does not thin out to nothing at small scales.
        p.fillRect(QRectF(dp(10), height() / 2.0, width() - dp(20), std::max(1.0, dp(1))), _c);
    }

private:
    QColor _c;
};

}  // namespace

ManagerDrawerSection::ManagerDrawerSection(const QColor& itemColour, const QColor& captionColour,
                                           const QColor& dividerColour, ManagerApi::Session session, QWidget* parent)
    : QWidget(parent), _session(std::move(session))
{
    setObjectName(QStringLiteral("ManagerDrawerSection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, dpi(4));
    col->setSpacing(0);
    col->addWidget(new Divider(dividerColour, this));

    auto* caption = new QWidget(this);
    auto* row = new QHBoxLayout(caption);
    row->setContentsMargins(look::dpMargins(4, 6, 4, 8));
    row->setSpacing(dpi(6));
    auto* label = new QLabel(QStringLiteral("MANAGER"), caption);
    label->setTextFormat(Qt::PlainText);
    label->setFont(look::font(11, 900, 2));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, captionColour);
    label->setPalette(pal);
    row->addWidget(label);
    row->addWidget(new IconView(QStringLiteral("lock"), 12, captionColour, caption));
    row->addStretch(1);
    col->addWidget(caption);

    auto* dashboard = new Item(QStringLiteral("show_chart"), QStringLiteral("Business Dashboard"),
                               QStringLiteral("Sales, graphs & every bill"), itemColour, captionColour, this);
    connect(dashboard, &QAbstractButton::clicked, this, [this] { _open(ManagerTab::dashboard); });
    col->addWidget(dashboard);
    col->addSpacing(dpi(6));
    auto* stock = new Item(QStringLiteral("inventory_2"), QStringLiteral("Stock & Price"),
                           QStringLiteral("Update stock, prices, add products"), itemColour, captionColour, this);
    connect(stock, &QAbstractButton::clicked, this, [this] { _open(ManagerTab::stock); });
    col->addWidget(stock);
}

void ManagerDrawerSection::_open(ManagerTab tab)
{
    // The drawer drops this section once it has closed: the gate runs from the
    // page beneath the drawer, which stays.
    QWidget* page = nullptr;
    // Taken before the drawer closes, while this section still sits in its route. Without a route,
    // page stays null and the gate is not opened.
    if (Route* r = Navigator::routeOf(this))
        page = r->content();
    // Stops at the nearest enclosing SideDrawer. If there is none, nothing is closed and the gate
    // can still open.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* drawer = qobject_cast<SideDrawer*>(w)) {
            drawer->close();
            break;
        }
    // _session is read after close(), so the section has to outlive that call. The gate takes the
    // session by value and its coroutine keeps that copy once the section is gone. The returned
    // task is dropped here; a QCoro task runs on without its handle.
    if (page)
        openManagerSection(page, tab, _session);
}
