/*
 * Builds the drawer's whole content as a fresh widget tree and reports taps through signals,
 * leaving the action to whoever listens. open() calls build(), which fills a DrawerPanel and hands
 * it to SideDrawer through setPanel(), and then slides it in. rebuildPanel() runs the same build()
 * from the remembered version and tab, the name read back from the current header and the present
 * theme. The small widget classes here paint themselves, with colours fixed when they are
 * constructed.
 */
#include "restaurant/home/res_dashboard_drawer.h"

#include "core/colour.h"
#include "look/app_theme_tile.h"
#include "look/backdrop_blur.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/see_through_scroll.h"
#include "look/slim_scroll_bar.h"
#include "look/theme.h"
#include "look/ui_scale_tile.h"
#include "restaurant/home/kot_settings_section.h"
#include "restaurant/home/peer_key_tile.h"
#include "offline/offline_sync_service.h"
#include "restaurant/home/offline_data_tile.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr quint32 kResDashboardDrawerRed = 0xFFF44336;

// The colour goes into the palette, so the chips below can add a style sheet that sets only their
// background and corners.
QLabel* text(const QString& s, const QFont& font, const QColor& colour, QWidget* parent = nullptr)
{
    auto* l = new QLabel(s, parent);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// A dense, rounded list row.
class DrawerItem : public QAbstractButton {
public:
    // Selection is settled here, with red replacing both given colours. A different selected tab
    // therefore needs a new row.
    DrawerItem(const QString& icon, const QString& title, const QColor& iconColour, const QColor& textColour,
               bool selected)
        : _icon(icon), _iconColour(selected ? colour::argb(kResDashboardDrawerRed) : iconColour),
          _textColour(selected ? colour::argb(kResDashboardDrawerRed) : textColour), _selected(selected)
    {
        setText(title);
        // Lets code outside this file read the state through QObject, since the class itself is
        // local.
        setProperty("selected", selected);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(look::dpi(44));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        if (_selected || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(_selected ? colour::withOpacity(kResDashboardDrawerRed, 0.10)
                                 : colour::withOpacity(_textColour.rgba(), 0.05));
            p.drawRoundedRect(r, look::dp(12), look::dp(12));
        }
        const double icon = look::dp(22);
        icons::paint(p, QRectF(look::dp(16), (r.height() - icon) / 2, icon, icon), _icon, _iconColour);
        // Before scaling, the text starts at 16 + 22 + 20 = 58. A selected row also reserves 18 +
        // 12 = 30 for the chevron, so a row 300 wide leaves 300 - 58 - 30 - 8 = 204 for the title,
        // against 234 when not selected.
        const double textX = look::dp(16) + icon + look::dp(20);
        const double chevron = _selected ? look::dp(18) + look::dp(12) : 0;
        p.setFont(look::font(14, _selected ? 900 : 700));
        p.setPen(_textColour);
        p.drawText(QRectF(textX, 0, r.width() - textX - chevron - look::dp(8), r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
        if (_selected)
            icons::paint(p,
                         QRectF(r.width() - look::dp(12) - look::dp(18), (r.height() - look::dp(18)) / 2, look::dp(18),
                                look::dp(18)),
                         QStringLiteral("chevron_right"), colour::argb(kResDashboardDrawerRed));
    }
    // paintEvent() asks underMouse() for the hover tint, so entering and leaving only need to
    // request a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString _icon;
    QColor _iconColour, _textColour;
    bool _selected;
};

// One line of text cut with an ellipsis to the width it is given.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QFont& font, const QColor& colour, QWidget* parent) : QLabel(parent)
    {
        setFont(font);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, colour);
        setPalette(pal);
        // A name containing markup characters is shown literally instead of being read as rich
        // text.
        setTextFormat(Qt::PlainText);
        // Ignored keeps the text's own width out of the layout. Otherwise a long name could widen
        // the header, and an already shortened one would influence the width it is next cut to.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Keeps the uncut string apart from QLabel::text(), which may hold the shortened form. Set
    // names through here, as a plain setText() would be overwritten at the next resize.
    void setFullText(const QString& s)
    {
        _full = s;
        refresh();
    }
    QString fullText() const { return _full; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        // Cuts again from the full string, so a label that grows gets back the letters it had
        // lost.
        refresh();
    }

private:
    void refresh() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, qMax(1, width()))); }
    QString _full;
};

// The red header with the avatar, the operator's name and the role chip.
class DrawerHeader : public QWidget {
public:
    explicit DrawerHeader(const QString& userName, QWidget* parent) : QWidget(parent)
    {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(look::dpMargins(20, 24, 20, 20));
        col->setSpacing(look::dpi(12));
        auto* avatar = new Avatar(this);
        col->addWidget(avatar, 0, Qt::AlignLeft);
        name = new ElidedLabel(look::font(20, 900), Qt::white, this);
        name->setFullText(userName);
        col->addWidget(name);
        auto* chip = text(QStringLiteral("Restaurant Operations"), look::font(12, 700), Qt::white, this);
        chip->setContentsMargins(look::dpMargins(10, 4, 10, 4));
        // HexArgb is needed for the 18% white: without the alpha the chip would be solid white and
        // its white text would vanish.
        chip->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                                .arg(colour::withOpacity(0xFFFFFFFF, 0.18).name(QColor::HexArgb))
                                .arg(look::dpi(10)));
        col->addWidget(chip, 0, Qt::AlignLeft);
    }
    // Public so that build() can keep a pointer to it for later name changes.
    ElidedLabel* name;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, colour::argb(0xFFE53935));
        g.setColorAt(1, colour::argb(0xFFB71C1C));
        p.fillRect(rect(), g);
    }

private:
    class Avatar : public QWidget {
    public:
        // The avatar (radius 28) sits 2 inside its 2-wide ring.
        explicit Avatar(QWidget* parent) : QWidget(parent) { setFixedSize(look::dpi(64), look::dpi(64)); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r = rect();
            p.setPen(QPen(Qt::white, look::dp(2)));
            p.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so insetting the ellipse by half the 2-wide stroke
            // keeps the whole ring inside the widget. The ring then spans radius 30 to 32, leaving
            // a gap of 2 around the disc.
            p.drawEllipse(r.adjusted(look::dp(1), look::dp(1), -look::dp(1), -look::dp(1)));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            const double radius = look::dp(28);
            p.drawEllipse(r.center(), radius, radius);
            const double icon = look::dp(28);
            icons::paint(p, QRectF(r.center().x() - icon / 2, r.center().y() - icon / 2, icon, icon),
                         QStringLiteral("restaurant"), colour::argb(kResDashboardDrawerRed));
        }
    };
};

// A one-pixel line inset by 16 on both sides; the widget's greater height provides the space above
// and below it.
class Divider : public QWidget {
public:
    Divider(const QColor& c, QWidget* parent) : QWidget(parent), _c(c) { setFixedHeight(look::dpi(17)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(look::dp(16), height() / 2.0, width() - look::dp(32), 1), _c);
    }

private:
    QColor _c;
};

// The fixed footer: product line and version chip.
class DrawerFooter : public QWidget {
public:
    DrawerFooter(const QString& version, bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(look::dpMargins(20, 12, 20, 12));
        row->addWidget(text(QStringLiteral("Quillfern-POS"), look::font(11, 900, 1.5),
                            colour::argb(kResDashboardDrawerRed), this));
        row->addStretch(1);
        // An empty version leaves the chip out, so no lone "v" appears.
        if (!version.isEmpty()) {
            auto* chip =
                text(QStringLiteral("v") + version, look::font(10, 700), colour::argb(kResDashboardDrawerRed), this);
            chip->setContentsMargins(look::dpMargins(8, 2, 8, 2));
            // As in the header, the alpha must survive: red text on a solid red chip could not be
            // read.
            chip->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                                    .arg(colour::withOpacity(kResDashboardDrawerRed, 0.10).name(QColor::HexArgb))
                                    .arg(look::dpi(8)));
            row->addWidget(chip);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The dark footer is a thin veil that lets the panel through, while the light one is
        // opaque.
        p.fillRect(rect(), _dark ? colour::withOpacity(0xFFFFFFFF, 0.10) : colour::argb(0xFFFAFAFA));
        p.fillRect(QRectF(0, 0, width(), 1), colour::withOpacity(kResDashboardDrawerRed, 0.20));
    }

private:
    bool _dark;
};

// The frosted panel with its rounded right corners.
class DrawerPanel : public QWidget {
public:
    DrawerPanel(bool dark, QWidget* parent) : QWidget(parent), _dark(dark) { }

    // The outline used for both painting and the mask, so the two agree. It is worked out from the
    // current size at each call.
    QPainterPath shape() const
    {
        const QRectF r = rect();
        const double rad = look::dp(24);
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.right() - rad, r.top());
        // Qt counts angles anticlockwise from three o'clock, so 90 with a sweep of -90 runs
        // clockwise from the top of the corner to its right side. The lower corner continues from
        // 0 down to -90.
        path.arcTo(QRectF(r.right() - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
        path.lineTo(r.right(), r.bottom() - rad);
        path.arcTo(QRectF(r.right() - 2 * rad, r.bottom() - 2 * rad, 2 * rad, 2 * rad), 0, -90);
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        return path;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = shape();
        backdrop::paint(p, this, path, look::dp(ResDashboardDrawer::kBlurSigma));
        p.fillPath(path, colour::withOpacity(0xFFFFFFFF, _dark ? 0.06 : 0.55));
        // The edge line covers only the straight part between the corners: before scaling, a panel
        // 800 high gets it from 24 to 776.
        p.fillRect(QRectF(width() - 1, look::dp(24), 1, height() - look::dp(48)),
                   colour::withOpacity(0xFFFFFFFF, 0.20));
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Children (header, footer) are clipped to the rounded corners.
        setMask(QRegion(shape().toFillPolygon().toPolygon()));
    }

private:
    bool _dark;
};

}  // namespace

ResDashboardDrawer::ResDashboardDrawer(OfflineSyncService& uploads, QWidget* host)
    : SideDrawer(host), _uploads(&uploads)
{
}

// Returns a wrapper without a parent, which the caller must put into a layout or otherwise own.
// The wrapper carries the outer margins, so the tint and the click area stay inside them.
QWidget* ResDashboardDrawer::_buildDrawerItem(const QString& icon, const QString& title, std::function<void()> onTap,
                                              const QColor& iconColor, const QColor& textColor, bool selected)
{
    auto* wrap = new QWidget;
    auto* col = new QVBoxLayout(wrap);
    col->setContentsMargins(look::dpi(8), 0, look::dpi(8), look::dpi(4));
    auto* item = new DrawerItem(icon, title, iconColor, textColor, selected);
    // Calling an empty std::function throws, so an entry without an action is skipped. Using the
    // item as context ends the connection with it.
    QObject::connect(item, &QAbstractButton::clicked, item, [onTap] {
        if (onTap)
            onTap();
    });
    col->addWidget(item);
    return wrap;
}

void ResDashboardDrawer::build(const QString& userName, const QString& version, int selected, bool dark)
{
    // Remembered for rebuildPanel(). The name is not stored, because the header label already
    // holds it.
    _version = version;
    _selected = selected;
    auto* panel = new DrawerPanel(dark, this);
    const QColor primary = dark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor secondary = dark ? colour::withOpacity(0xFFFFFFFF, 0.70) : colour::withOpacity(0xFF000000, 0.54);
    const QColor red = colour::argb(kResDashboardDrawerRed);
    const QColor redBorder = colour::withOpacity(kResDashboardDrawerRed, 0.25);

    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new DrawerHeader(userName, panel);
    // Held as a QLabel because ElidedLabel is unknown outside this file. The QPointer becomes null
    // when the header is destroyed.
    _name = header->name;
    outer->addWidget(header);

    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, look::dpi(12), 0, look::dpi(12));
    col->setSpacing(0);
    auto* caption = text(QStringLiteral("MENU"), look::font(11, 900, 2), secondary, list);
    caption->setContentsMargins(look::dpMargins(24, 4, 24, 8));
    col->addWidget(caption);

    // The two lists run in parallel, and the position is also the index sent by tabChosen() and
    // compared with `selected`. Reordering one list means reordering the other and the listeners'
    // meaning of the index. A `selected` outside 0 to 2 highlights no tab.
    const QStringList titles{QStringLiteral("Table Management"), QStringLiteral("Restaurant POS"),
                             QStringLiteral("Sales History")};
    const QStringList icons{QStringLiteral("table_restaurant"), QStringLiteral("point_of_sale"),
                            QStringLiteral("receipt_long")};
    for (int i = 0; i < 3; ++i)
        col->addWidget(_buildDrawerItem(
            icons.at(i), titles.at(i), [this, i] { Q_EMIT tabChosen(i); }, red, primary, i == selected));

    const QColor line = colour::withOpacity(primary.rgba(), 0.12);
    col->addWidget(new Divider(line, list));
    // The service may have been destroyed since the drawer was made; the QPointer is then null and
    // the tile is left out.
    if (_uploads)
        col->addWidget(new OfflineDataTile(*_uploads, primary, secondary, redBorder, dark, list));
    SettingsTileStyle tiles;
    tiles.accent = red;
    tiles.title = primary;
    tiles.subtitle = secondary;
    tiles.border = redBorder;
    tiles.dark = dark;
    tiles.margin = QMarginsF(4, 6, 4, 6);
    col->addWidget(new AppThemeTile(tiles, list));
    col->addWidget(new UiScaleTile(tiles, list));
    col->addWidget(new PeerKeyTile(tiles, list));
    col->addWidget(new Divider(line, list));
    col->addWidget(new KotSettingsSection(red, primary, secondary, list));
    col->addWidget(new Divider(line, list));
    col->addWidget(_buildDrawerItem(
        QStringLiteral("pin"), QStringLiteral("Login PIN"), [this] { Q_EMIT pinRequested(); }, primary, primary));
    col->addWidget(_buildDrawerItem(
        QStringLiteral("logout"), QStringLiteral("Logout"), [this] { Q_EMIT logoutRequested(); }, primary, primary));
    // Takes up spare height, so short content stays at the top instead of spreading out.
    col->addStretch(1);

    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    look::styleSlimScrollBar(scroll);
    look::setSeeThroughWidget(scroll, list);  // the frosted panel shows through
    // The scroll area alone has a stretch factor, so it takes the remaining height while the
    // header and footer stay in place.
    outer->addWidget(scroll, 1);
    outer->addWidget(new DrawerFooter(version, dark, panel));
    setPanel(panel, dark);
    panel->show();
}

// userName() returns its own string before build() starts, so the name survives the change of
// header. The theme is read anew, while the tab and version stay as last opened.
void ResDashboardDrawer::rebuildPanel() { build(userName(), _version, _selected, theme::isDark()); }

void ResDashboardDrawer::open(const QString& userName, const QString& version, int selected, bool dark)
{
    build(userName, version, selected, dark);
    slideIn();
}

// Does nothing when no header exists; the name is not kept for later, as open() brings its own.
void ResDashboardDrawer::setUserName(const QString& name)
{
    // The cast holds because build() is the only place that sets _name, and it stores an
    // ElidedLabel there.
    if (_name)
        static_cast<ElidedLabel*>(_name.data())->setFullText(name);
}

// Gives the full name even when the header shows it cut, and an empty string when there is no
// header.
QString ResDashboardDrawer::userName() const
{
    return _name ? static_cast<ElidedLabel*>(_name.data())->fullText() : QString();
}
