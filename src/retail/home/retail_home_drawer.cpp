/*
 * Builds the drawer's whole content anew for each opening. open() runs build(), which hands a
 * fresh panel to the SideDrawer base and fills it, and then starts the slide. The entries do no
 * work of their own: each click leaves as a signal for the owner to act on. The only state kept
 * here is a guarded pointer to the header's name label, so setUserName() and userName() work on
 * the panel that is alive. rebuildPanel() repeats build() with that name and the current theme.
 */
#include "retail/home/retail_home_drawer.h"

#include "core/colour.h"
#include "look/app_theme_tile.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "look/retail_font_tile.h"
#include "look/retail_glass.h"
#include "look/see_through_scroll.h"
#include "look/slim_scroll_bar.h"
#include "look/theme.h"
#include "look/ui_scale_tile.h"
#include "retail/home/retail_cart_mode_tile.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr quint32 kAccent = 0xFF10B981;
constexpr quint32 kDeep = 0xFF059669;

QColor screenBackground(bool dark) { return colour::argb(dark ? 0xFF070B0A : 0xFFF3F8F6); }
QColor itemText(bool dark) { return dark ? QColor(Qt::white) : colour::withOpacity(0xFF000000, 0.87); }
QColor caption(bool dark)
{
    return dark ? colour::withOpacity(0xFFFFFFFF, 0.54) : colour::withOpacity(0xFF000000, 0.54);
}

// A list tile: the icon and the title in 16-point text.
class DrawerItem : public QAbstractButton {
public:
    DrawerItem(const QString& icon, const QString& title, const QColor& iconColour, const QColor& textColour)
        : _icon(icon), _iconColour(iconColour), _textColour(textColour)
    {
        // The title lives in the button's own text property, which paintEvent reads back through
        // text().
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // Requests a repaint when the pointer enters or leaves; without it the underMouse() tint
        // below could stay out of date.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(look::dpi(48));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        if (underMouse())
            p.fillRect(r, colour::withOpacity(_textColour, 0.06));
        const double icon = look::dp(24);
        icons::paint(p, QRectF(look::dp(16), (r.height() - icon) / 2, icon, icon), _icon, _iconColour);
        // The title starts at 16 + 24 + 32 = 72 units and stops 12 short of the right edge. A
        // 280-unit row leaves it 196; a longer title is elided at that width.
        const double x = look::dp(16) + icon + look::dp(32);
        p.setFont(look::font(16));
        p.setPen(_textColour);
        p.drawText(QRectF(x, 0, r.width() - x - look::dp(12), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(look::font(16)).elidedText(text(), Qt::ElideRight, r.width() - x - look::dp(12)));
    }

private:
    QString _icon;
    QColor _iconColour, _textColour;
};

class Divider : public QWidget {
public:
    // The 17-unit height is mostly spacing: the line drawn at mid-height leaves about 8 units
    // clear above and below it.
    Divider(const QColor& c, QWidget* parent) : QWidget(parent), _c(c) { setFixedHeight(look::dpi(17)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() / 2.0, width(), std::max(1.0, look::dp(1))), _c);
    }

private:
    QColor _c;
};

// The header: avatar, the user's name and "Sales Department".
class DrawerHeader : public QWidget {
public:
    DrawerHeader(const QString& userName, bool dark, QWidget* parent) : QWidget(parent)
    {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(look::dpMargins(20, 28, 20, 18));
        col->setSpacing(look::dpi(8));
        auto* avatar = new QLabel(this);
        avatar->setFixedSize(look::dpSize(64, 64));
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setPixmap(
            icons::pixmap(QStringLiteral("person"), look::dpi(36), colour::argb(kDeep), devicePixelRatioF()));
        // Half the rounded size: a larger radius turns the circle into a square.
        avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                  .arg(colour::withOpacity(kAccent, 0.20).name(QColor::HexArgb))
                                  .arg(avatar->height() / 2));
        col->addWidget(avatar, 0, Qt::AlignLeft);
        name = new QLabel(userName, this);
        name->setObjectName(QStringLiteral("drawerUserName"));
        name->setFont(look::font(20, 900));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(itemText(dark).name(QColor::HexArgb)));
        col->addWidget(name);
        auto* dept = new QLabel(QStringLiteral("Sales Department"), this);
        dept->setFont(look::font(14));
        dept->setStyleSheet(QStringLiteral("color: %1;").arg(caption(dark).name(QColor::HexArgb)));
        col->addWidget(dept);
    }
    // Public so that build() can keep a pointer to it; the header stays the owner of the label.
    QLabel* name;
};

// A plain panel for a drawer entry that a later screen supplies.
QWidget* standIn(const QString& title, const QString& detail, bool dark, QWidget* parent)
{
    auto* p = new PlaceholderScreen(title, detail, parent);
    p->setFixedHeight(look::dpi(64));
    p->setStyleSheet(QStringLiteral("color: %1;").arg(caption(dark).name(QColor::HexArgb)));
    return p;
}

}  // namespace

RetailHomeDrawer::RetailHomeDrawer(QWidget* host) : SideDrawer(host)
{
    setObjectName(QStringLiteral("RetailHomeDrawer"));
}

// The name is copied out of the present label before build() runs, so it survives the replacement
// of the panel that holds it. The theme is read afresh.
void RetailHomeDrawer::rebuildPanel() { build(userName(), theme::isDark()); }

// The entry is returned without a parent; it gets one when the caller adds it to a layout.
QWidget* RetailHomeDrawer::_buildDrawerItem(const QString& icon, const QString& title, std::function<void()> onTap,
                                            bool dark, bool isLogout)
{
    const QColor iconColour = isLogout
        ? colour::argb(kRedAccent)
        : (dark ? colour::withOpacity(0xFFFFFFFF, 0.70) : colour::withOpacity(0xFF000000, 0.54));
    const QColor textColour = isLogout ? colour::argb(kRedAccent) : itemText(dark);
    auto* item = new DrawerItem(icon, title, iconColour, textColour);
    // The item is also the connection's context, so the callback goes away with it. The check
    // allows an empty onTap, which would throw if called.
    QObject::connect(item, &QAbstractButton::clicked, item, [onTap] {
        if (onTap)
            onTap();
    });
    return item;
}

void RetailHomeDrawer::build(const QString& userName, bool dark)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("retailDrawerPanel"));
    // A child widget does not fill itself with its own palette colour unless this is set; without
    // it the background chosen below would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, screenBackground(dark));
    panel->setPalette(pal);
    setPanel(panel, dark);

    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, look::dpi(16));
    col->setSpacing(0);
    auto* header = new DrawerHeader(userName, dark, list);
    // A QPointer, so it turns null by itself when the panel and its header are destroyed.
    _name = header->name;
    col->addWidget(header);

    // The position in this list is the index that tabChosen carries: Dashboard 0, POS 1, Direct
    // Pay 2, Cash Out 3. That matches the tab order of RetailHomeBottomBar. The icon list below is
    // read with the same index, so both lists need the same length and order.
    const QStringList titles{QStringLiteral("Dashboard"), QStringLiteral("Point of Sale (POS)"),
                             QStringLiteral("Direct Pay"), QStringLiteral("Cash Out")};
    const QStringList icons{QStringLiteral("dashboard"), QStringLiteral("point_of_sale"), QStringLiteral("payment"),
                            QStringLiteral("paid")};
    for (int i = 0; i < titles.size(); ++i)
        col->addWidget(_buildDrawerItem(
            icons.at(i), titles.at(i), [this, i] { Q_EMIT tabChosen(i); }, dark));
    col->addWidget(_buildDrawerItem(
        QStringLiteral("print"), QStringLiteral("Printer Settings"), [this] { Q_EMIT printersRequested(); }, dark));

    const QColor border = retailBorderColor(dark);
    auto* tiles = new QWidget(list);
    auto* tileCol = new QVBoxLayout(tiles);
    tileCol->setContentsMargins(look::dpMargins(12, 0, 12, 0));
    tileCol->setSpacing(look::dpi(8));
    // The manager block comes from its own folder through a route that app/ registers.
    const QString managerSection = QStringLiteral("manager_drawer_section");
    // The section is optional: without a registered route a fixed-height panel fills its place,
    // and the rest of the list is unaffected. The three colours travel as named arguments, so the
    // keys must match what the route's builder reads.
    if (Navigator::hasRoute(managerSection)) {
        QWidget* section = Navigator::build(managerSection,
                                            {{QStringLiteral("itemColour"), itemText(dark)},
                                             {QStringLiteral("captionColour"), caption(dark)},
                                             {QStringLiteral("dividerColour"), border}});
        // Puts the section under the same parent as the other tiles, so it is destroyed together
        // with them.
        section->setParent(tiles);
        tileCol->addWidget(section);
    } else {
        tileCol->addWidget(standIn(QStringLiteral("Manager tools"), QStringLiteral("Coming soon"), dark, tiles));
    }
    tileCol->addWidget(new Divider(border, tiles));
    const QColor title = itemText(dark);
    const QColor subtitle = caption(dark);
    // The theme and scale tiles keep 4 px left and right, 6 px above and below.
    const SettingsTileStyle tileStyle{colour::argb(kAccent), title, subtitle, border, dark, QMarginsF(4, 6, 4, 6)};
    tileCol->addWidget(new AppThemeTile(tileStyle, tiles));
    tileCol->addWidget(new RetailCartModeTile({colour::argb(kAccent), title, subtitle, border, dark}, tiles));
    tileCol->addWidget(new RetailFontTile({colour::argb(kAccent), title, subtitle, border, dark}, tiles));
    tileCol->addWidget(new UiScaleTile(tileStyle, tiles));
    tileCol->addWidget(new Divider(border, tiles));
    col->addWidget(tiles);

    col->addWidget(_buildDrawerItem(
        QStringLiteral("pin"), QStringLiteral("Set / Change Login PIN"), [this] { Q_EMIT pinRequested(); }, dark));
    col->addWidget(_buildDrawerItem(
        QStringLiteral("logout"), QStringLiteral("Logout"), [this] { Q_EMIT logoutRequested(); }, dark, true));
    // Takes up spare height, so the entries stay together at the top when the panel is taller than
    // the list.
    col->addStretch(1);

    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel);
    // Lets the list follow the viewport's width and grow to its height. With the horizontal bar
    // switched off, long titles are elided instead of scrolled, and the stretch above has height
    // to take.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    look::styleSlimScrollBar(scroll);
    look::setSeeThroughWidget(scroll, list);
    outer->addWidget(scroll);
    // A child created under a parent that is already visible stays hidden until it is shown, and
    // no layout here does that for the panel.
    panel->show();
}

void RetailHomeDrawer::open(const QString& userName, bool dark)
{
    // Built before the slide begins, so the panel that moves in already carries this user and
    // theme.
    build(userName, dark);
    slideIn();
}

void RetailHomeDrawer::setUserName(const QString& name)
{
    // With no panel alive the new name is dropped, not remembered; the next open() has to bring it
    // along.
    if (_name)
        _name->setText(name);
}

// Empty once the label is gone or before the first build, so a caller cannot tell that case from
// an empty name.
QString RetailHomeDrawer::userName() const { return _name ? _name->text() : QString(); }
