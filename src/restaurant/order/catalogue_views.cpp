/*
 * Builds the start panel with its quick category pills, the panel for a search or category without
 * items, and a modal picker of all categories. The two panels fetch nothing themselves: their
 * owner pushes codes, query and theme in through setCategories() and setQuery(). Those calls also
 * colour the labels, so a panel has its theme colours only after the first one. Taps leave the
 * start panel as signals, while the picker closes itself and hands the chosen code to a callback.
 * The badge and the picker's tiles are painted by hand in one shared accent colour.
 */
#include "restaurant/order/catalogue_views.h"

#include "restaurant/order/order_dialogs.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/see_through_scroll.h"
#include "look/theme.h"
#include "restaurant/model/catalogue_search.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/browse_bar.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Alpha comes first in these values, so the leading FF means fully opaque; lighter tints are made
// at the point of use with colour::withOpacity().
constexpr quint32 kCatalogueViewsAccent = 0xFFE5303B;
constexpr quint32 kSlate = 0xFF64748B;

QColor textColour(bool dark) { return dark ? QColor(Qt::white) : colour::argb(0xFF15151C); }
// On dark the text is white at alpha 160 of 255, about 63%, so it follows whatever lies behind it;
// on light it is an opaque slate.
QColor mutedColour(bool dark) { return dark ? QColor(255, 255, 255, 160) : colour::argb(kSlate); }

// Sets no colour, because the theme is not known when the panels are constructed; colourise() does
// that later.
QLabel* catalogueViewsText(const QString& t, double size, int weight, QWidget* parent)
{
    auto* l = new QLabel(t, parent);
    l->setFont(look::font(size, weight));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// Works on a copy of the label's palette and replaces only WindowText, the role a QLabel draws its
// text with, so the other roles stay as they were.
void colourise(QLabel* l, const QColor& c)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}

// A circular badge with an icon in the middle.
class RoundBadge : public QWidget {
public:
    RoundBadge(const QString& icon, double side, QWidget* parent) : QWidget(parent), _icon(icon)
    {
        setFixedSize(look::dpi(side), look::dpi(side));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing here depends on the theme: the tints are translucent accent over whatever is
        // behind, so the badge needs no update when dark mode changes. The circle is inset by 1 on
        // each side to keep its outline from being cut off at the widget's edge.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = colour::argb(kCatalogueViewsAccent);
        p.setPen(QPen(colour::withOpacity(accent, 0.35), look::dp(1.5)));
        p.setBrush(colour::withOpacity(accent, 0.10));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The icon takes 45% of the width and is centred: in a 96 wide badge it is 43.2 wide and
        // starts at 26.4.
        const double g = width() * 0.45;
        icons::paint(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), _icon, accent);
    }

private:
    QString _icon;
};

// One category in the picker. Selection, count and theme are fixed at construction and have no
// setters, so showing a change means building a new tile.
class CategoryTile : public QPushButton {
public:
    // The label goes to the base class as the button's text, and paintEvent() reads it back with
    // text(). Since the drawing is custom, the fixed size must leave room for the icon row, the
    // wrapped label and the count line.
    CategoryTile(const QString& code, const QString& label, int count, bool selected, bool dark, QWidget* parent)
        : QPushButton(label, parent), _code(code), _count(count), _selected(selected), _dark(dark)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(look::dpi(150), look::dpi(96));
        setAccessibleName(label);
    }
    const QString& code() const { return _code; }

protected:
    // Draws the whole tile without calling the base class, so the style adds no hover, pressed or
    // focus look of its own; only _selected changes the border, fill and icon colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = colour::argb(kCatalogueViewsAccent);
        p.setPen(QPen(_selected ? accent : glassBorderColor(_dark), _selected ? 2 : 1));
        p.setBrush(_selected ? colour::withOpacity(accent, 0.12) : glassCardColor(_dark));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), look::dp(14), look::dp(14));
        // "All" is a reserved code for the entry covering the whole menu. It gets a grid icon and
        // no diet mark, since it does not stand for a single category.
        const bool all = _code == QLatin1String("All");
        icons::paint(p, QRectF(look::dp(12), look::dp(12), look::dp(20), look::dp(20)),
                     all ? QStringLiteral("grid_view") : QStringLiteral("restaurant_menu"),
                     _selected ? accent : colour::argb(kSlate));
        if (!all)
            paintDietMark(p, QPointF(look::dp(38), look::dp(17)), CatalogueIndex::_skuDietDot(_code));
        p.setFont(look::font(12, 800));
        p.setPen(textColour(_dark));
        p.drawText(QRectF(look::dp(12), look::dp(36), width() - look::dp(24), look::dp(38)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
        p.setFont(look::font(10.5, 600));
        p.setPen(colour::argb(kSlate));
        // The count is placed from the bottom edge, so it stays put whether the label above takes
        // one line or two. Only exactly 1 uses the singular: 0 gives "0 items".
        p.drawText(QRectF(look::dp(12), height() - look::dp(24), width() - look::dp(24), look::dp(18)),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(_count) + (_count == 1 ? QStringLiteral(" item") : QStringLiteral(" items")));
    }

private:
    QString _code;
    int _count;
    bool _selected, _dark;
};

}  // namespace

// Builds the fixed parts once. The pill holder stays empty here, and setCategories() fills it.
DiscoveryView::DiscoveryView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogue-discovery"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(look::dpMargins(16));
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* centre = new QHBoxLayout(body);
    auto* col = new QVBoxLayout;
    col->setSpacing(look::dpi(12));
    auto* holder = new QWidget(body);
    holder->setMaximumWidth(look::dpi(560));
    holder->setLayout(col);
    // The holder's weight of 100 against 1 on each side gives it nearly all of a narrow area. Once
    // it reaches its maximum width of 560, the two equal stretches share what is left and keep it
    // centred.
    centre->addStretch(1);
    centre->addWidget(holder, 100);
    centre->addStretch(1);
    col->addStretch(1);
    col->addWidget(new RoundBadge(QStringLiteral("search"), 96, holder), 0, Qt::AlignHCenter);
    auto* title = catalogueViewsText(QStringLiteral("Search to start billing"), 20, 800, holder);
    auto* sub = catalogueViewsText(
        QStringLiteral(
            "Type a product name or SKU above, or tap a category capsule to list its items. Nothing is loaded "
            "until you ask — the counter stays clean between orders."),
        13, 500, holder);
    col->addWidget(title);
    col->addWidget(sub);
    _quickTitle = catalogueViewsText(QStringLiteral("QUICK CATEGORIES"), 11, 800, holder);
    col->addWidget(_quickTitle);
    _quick = new QWidget(holder);
    col->addWidget(_quick);
    auto* browse = new QPushButton(QStringLiteral("Browse the full menu"), holder);
    browse->setIcon(icons::icon(QStringLiteral("grid_view"), Qt::white, look::dpi(18)));
    browse->setCursor(Qt::PointingHandCursor);
    browse->setFont(look::font(13, 800));
    browse->setMinimumHeight(look::dpi(44));
    browse->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;padding:0 %3px;}")
            .arg(colour::argb(kCatalogueViewsAccent).name())
            .arg(look::dpi(12))
            .arg(look::dpi(18)));
    connect(browse, &QPushButton::clicked, this, &DiscoveryView::browseAllTapped);
    col->addWidget(browse, 0, Qt::AlignHCenter);
    col->addStretch(1);
    look::setSeeThroughWidget(area, body);
    outer->addWidget(area);
    // The order matters: setCategories() picks the colours by index, with 0 as the main text and 1
    // and 2 as muted text.
    _texts = {title, sub, _quickTitle};
}

// Shows at most the first ten codes and hides both heading and pills when there are none. Cheap to
// call repeatedly, as the pills are rebuilt only when the visible codes or the theme differ from
// the last call.
void DiscoveryView::setCategories(const QStringList& all, bool dark)
{
    const QStringList codes = all.mid(0, 10);
    colourise(_texts[0], textColour(dark));
    colourise(_texts[1], mutedColour(dark));
    colourise(_texts[2], mutedColour(dark));
    _quickTitle->setVisible(!codes.isEmpty());
    _quick->setVisible(!codes.isEmpty());
    // The comparison uses the shortened list, so a change from the eleventh code on rebuilds
    // nothing. The labels are coloured before this return because _dark starts as false, and a
    // first call with no codes on a light theme would otherwise leave them uncoloured.
    if (codes == _codes && dark == _dark)
        return;
    _codes = codes;
    _dark = dark;
    // A widget can have only one layout, so the old one must go before a new grid can be
    // installed. On the first call there is none, and deleting null does nothing.
    delete _quick->layout();
    // Deleting a layout does not delete the widgets it arranged, so the old pills are removed
    // separately; otherwise they would stay visible under the new ones.
    qDeleteAll(_quick->findChildren<CategoryPill*>(QString(), Qt::FindDirectChildrenOnly));
    auto* grid = new QGridLayout(_quick);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(look::dpi(8));
    int i = 0;
    for (const QString& code : codes) {
        auto* pill = new CategoryPill(code, false, _quick);
        pill->setLook(false, dark);
        // The code is captured by value because the loop's reference ends with this call, while
        // the pill can be clicked much later.
        connect(pill, &QAbstractButton::clicked, this, [this, code] { Q_EMIT categoryTapped(code); });
        // Three pills per row: the tenth, with i = 9, lands in row 3, column 0.
        grid->addWidget(pill, i / 3, i % 3);
        ++i;
    }
}

NoResultsView::NoResultsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogue-no-results"));
    auto* col = new QVBoxLayout(this);
    col->addStretch(1);
    col->addWidget(new RoundBadge(QStringLiteral("search_off"), 84, this), 0, Qt::AlignHCenter);
    _title = catalogueViewsText(QStringLiteral("No products match"), 18, 800, this);
    _message = catalogueViewsText(QString(), 13, 500, this);
    col->addWidget(_title);
    col->addWidget(_message);
    col->addStretch(1);
}

// An empty query means the panel was reached by category and not by search, so the message speaks
// of the category instead of quoting nothing.
void NoResultsView::setQuery(const QString& query, bool dark)
{
    colourise(_title, textColour(dark));
    colourise(_message, mutedColour(dark));
    _message->setText(query.isEmpty() ? QStringLiteral("This category has no items right now.")
                                      : QStringLiteral("Nothing found for “") + query + QStringLiteral("”."));
}

QString NoResultsView::message() const { return _message->text(); }

namespace cataloguedialogs {

// Runs until the dialog is closed. The choice is not the coroutine's result: it goes through
// onPick, which is not called when the dialog is dismissed without a tap on a tile.
QCoro::Task<> showAllCategoriesPicker(QWidget* context, ResPosScreenState& state,
                                      std::function<void(const QString&)> onPick)
{
    Navigator* nav = Navigator::of(context);
    // Checked before the card is created, so there is no parentless widget to clean up on this way
    // out.
    if (!nav)
        co_return;
    const bool dark = theme::isDark();
    auto* card = orderdialogs::dialogCard(dark);
    card->setObjectName(QStringLiteral("all-categories-picker"));
    const QWidget* top = context->window();
    // The 48 matches the insets of 24 on each side set below. Taking dpi units as pixels, a 1000
    // wide window gives 760 and a 700 wide one gives 652.
    card->setFixedWidth(qMin(look::dpi(760), top->width() - look::dpi(48)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 18));
    col->setSpacing(look::dpi(12));
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(QStringLiteral("category"), 22, colour::argb(kCatalogueViewsAccent), card));
    auto* title = new QLabel(QStringLiteral("All Categories"), card);
    title->setFont(look::font(17, 800));
    colourise(title, textColour(dark));
    head->addWidget(title, 1);
    auto* close = new QToolButton(card);
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(icons::icon(QStringLiteral("close"), textColour(dark), look::dpi(20)));
    QObject::connect(close, &QToolButton::clicked, card, [card] { Navigator::popOnce(card); });
    head->addWidget(close);
    col->addLayout(head);
    const auto counts = state.catalogue().categoryCounts();
    const int all = int(state.shopData.products().size());
    // Products without any category still get the grid, with the "All items" tile alone; the text
    // appears only when there are no products either.
    if (counts.isEmpty() && all == 0) {
        auto* none = new QLabel(QStringLiteral("No categories found"), card);
        none->setAlignment(Qt::AlignCenter);
        none->setFont(look::font(14, 600));
        colourise(none, colour::argb(kSlate));
        col->addWidget(none);
    } else {
        auto* area = new QScrollArea(card);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto* body = new QWidget;
        auto* grid = new QGridLayout(body);
        grid->setSpacing(look::dpi(10));
        // 40 is the card's left and right margins, and 160 is a tile of 150 plus the spacing of
        // 10. A 760 wide card gives 720 / 160 = 4 per row, and qMax keeps a very narrow card from
        // giving 0, which would divide by zero below.
        const int perRow = qMax(1, (card->width() - look::dpi(40)) / look::dpi(160));
        auto add = [&](int i, const QString& code, const QString& label, int count, bool selected) {
            auto* tile = new CategoryTile(code, label, count, selected, dark, body);
            // The outer lambda captures by reference and is used only while the grid is built, but
            // this handler runs later, so it keeps its own copies of the code and the callback.
            // The dialog is popped before onPick runs, so whatever the callback opens is not the
            // route being closed.
            QObject::connect(tile, &QPushButton::clicked, card, [card, code, onPick] {
                Navigator::popOnce(card);
                onPick(code);
            });
            grid->addWidget(tile, i / perRow, i % perRow);
        };
        // Index 0 is reserved for this tile, which is why the categories start at 1. It is
        // highlighted only when showAllItems is set too; "All" as the selected category is not
        // enough.
        add(0, QStringLiteral("All"), QStringLiteral("All items"), all,
            state.showAllItems && state.selectedCategory == QLatin1String("All"));
        int i = 1;
        for (const auto& [code, n] : counts)
            add(i++, code, CatalogueIndex::_prettyCategoryLabel(code), n, state.selectedCategory == code);
        // i is now the number of tiles, so this row lies below the last used one: 8 tiles at 4 per
        // row fill rows 0 and 1, and row 3 takes the stretch. With the spare column after the last
        // tile column, it keeps the tiles packed at the top left.
        grid->setRowStretch(i / perRow + 1, 1);
        grid->setColumnStretch(perRow, 1);
        look::setSeeThroughWidget(area, body);
        col->addWidget(area, 1);
    }
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), true);
    o.name = QStringLiteral("all_categories");
    o.heightFraction = 0.85;
    o.barrierLabel = QStringLiteral("Dismiss");
    const int side = look::dpi(24);
    o.insets = QMargins(side, side, side, side);
    RouteFuture f = nav->pushRoute(card, o);
    // Waiting here keeps the caller suspended until the route is gone; a push that gave no valid
    // future has nothing to wait for.
    if (f.isValid())
        co_await f;
}

}  // namespace cataloguedialogs
