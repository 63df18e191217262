/*
 * Paints the products as one widget, as wide rows or narrow cards, and sets it in a panel with
 * search, filter chips, captions and an empty notice. StockListCard::refresh() asks the StockTab
 * for the visible products and passes their indices to StockTable, which measures the rows, stacks
 * them and paints those in view. A mouse release is matched to a button, leaves the table as an
 * action signal and ends in a StockTab call. Measuring, painting and hit testing each work out the
 * same geometry, so a change of padding or font must reach all three.
 */
#include "manager/stock_list.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_pull_refresh.h"
#include "manager/mgr_components.h"
#include "manager/model/mgr_format.h"
#include "manager/model/stock_settings.h"
#include "manager/stock_tab.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

using colour::argb;
using colour::withOpacity;
using look::dp;
using look::dpi;

namespace {

// Column weights for product, stock, price, status and actions. They add up to 17, the divisor
// written out wherever a column width is computed, so changing a weight means changing those
// divisors and the 13 in actionRect() too.
const double kFlex[5] = {5, 3, 3, 2, 4};

// Members are initialised in the order they are declared, so the fonts must stay above the line
// heights measured from them. tagH repeats the height paintTag() gives a pill in the tag font,
// which lets a row reserve the space before anything is painted.
struct Fonts {
    QFont name = look::font(14, 700);
    QFont small = look::font(12, 500);
    QFont smallBold = look::font(12, 800);
    QFont mono = stockui::mono(11.5, 700);
    QFont caption = look::font(10, 800, 0.6);
    QFont price = look::font(14, 800);
    QFont tag = look::font(11, 800);
    double lhName = QFontMetricsF(name).height();
    double lhSmall = QFontMetricsF(small).height();
    double lhCaption = QFontMetricsF(caption).height();
    double lhPrice = QFontMetricsF(price).height();
    double tagH = QFontMetricsF(tag).height() + dp(6);
};

// Measuring fonts for every row would be slow, so one set is kept and rebuilt when the look's
// scale changes. A rebuild destroys the old set, so callers should take the reference afresh for
// each pass and not store it.
const Fonts& fonts()
{
    static double scale = -1;
    static std::unique_ptr<Fonts> f;
    if (!f || scale != look::scale()) {
        f = std::make_unique<Fonts>();
        scale = look::scale();
    }
    return *f;
}

// A pill of text; answers its width.
double paintTag(QPainter& p, double x, double y, const QString& text, const QColor& fg, const QColor& bg,
                const QFont& font)
{
    // The 14 and 6 are the total padding across both sides. The compact card works out the status
    // pill's width with the same 14 before it is painted, to line it up on the right.
    const QFontMetricsF fm(font);
    const QRectF r(x, y, fm.horizontalAdvance(text) + dp(14), fm.height() + dp(6));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(fg);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, text);
    return r.width();
}

QColor pick(const Mgr& m, quint32 light, quint32 dark) { return argb(m.dark ? dark : light); }

struct Status {
    QString text;
    QColor fg, bg;
};

// The first match wins, so a combo shows as a combo even where isLow() would also hold for it.
Status statusOf(const Mgr& m, const ManagerProduct& p)
{
    if (stock::isCombo(p))
        return {QStringLiteral("Combo"), pick(m, 0xFFB45309, 0xFFFCD34D), m.amberSoft()};
    if (stock::isLow(p))
        return {QStringLiteral("Low"), pick(m, 0xFFB91C1C, 0xFFFCA5A5), m.redSoft()};
    return {QStringLiteral("In stock"), pick(m, 0xFF047857, 0xFF5EEAD4), m.greenSoft()};
}

// Gives "2× Tea (Large)" for a quantity of 2 with a variant label, and "2× Tea" when the label is
// empty.
QString comboItemText(const Json& item)
{
    QString t = QString::number(toI(json::member(item, "qty"))) + QStringLiteral("\u00D7 ") +
        json::textOr(json::member(item, "name"));
    const QString label = json::textOr(json::member(item, "variant_label"));
    if (!label.isEmpty())
        t += QStringLiteral(" (") + label + QLatin1Char(')');
    return t;
}

// Answers 0 for a plain product and for a combo whose item list isn't an array, so the height sums
// can multiply by it without a check.
int comboItemCount(const ManagerProduct& p)
{
    const Json& items = json::member(p, "combo_items");
    return stock::isCombo(p) && items.is_array() ? int(items.size()) : 0;
}

// Everything a row's height depends on, for one width and look: the combo's
// item lines, the price lines, and the action buttons' labels and badge.
std::uint64_t shapeKey(const ManagerProduct& p, bool toggling)
{
    const bool combo = stock::isCombo(p);
    // Bits 0 to 5 are yes-or-no facts, bits 8 to 23 the combo's item count, and the add-on count
    // starts at bit 24. A live plain product with a price, no sizes, no loose sale and 3 add-ons
    // gives 2 + 32 + (3 << 24).
    std::uint64_t k = combo;
    k |= std::uint64_t(stock::isLive(p)) << 1;
    k |= std::uint64_t(toggling) << 2;
    k |= std::uint64_t(json::flagOf(json::member(p, "allow_loose_sale"))) << 3;
    k |= std::uint64_t(!stock::sizePrices(p).empty()) << 4;
    k |= std::uint64_t(toD(json::member(p, "selling_price")) > 0) << 5;
    // The cap keeps the count within its 16 bits, so that a huge combo can't spill into the bits
    // above.
    k |= std::uint64_t(std::min(comboItemCount(p), 0xFFFF)) << 8;
    // The add-on badge appears on plain products only, so combos leave these bits at zero. Going
    // through 32 unsigned bits first stops a negative count from filling the whole upper half with
    // ones.
    if (!combo)
        k |= std::uint64_t(std::uint32_t(toI(json::member(p, "addon_count")))) << 24;
    return k;
}

}  // namespace

// ---------------------------------------------------------------- StockTable

StockTable::StockTable(StockTab* view, QWidget* parent) : QWidget(parent), _view(view)
{
    // Without tracking, Qt sends move events only while a button is held, and the pointing hand
    // would not appear on a plain hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Inventory & Pricing"));
    // A new look can change fonts and scale, so every cached height is dropped, not just repainted
    // over.
    look::onLookChanged(this, [this] { invalidate(); });
}

QSize StockTable::sizeHint() const { return {dpi(300), int(std::ceil(contentHeight()))}; }
QSize StockTable::minimumSizeHint() const { return {0, int(std::ceil(contentHeight()))}; }

// Takes indices into the view's products(), in display order. Heights are cached by product and
// not by row, so filtering or sorting reuses what was already measured.
void StockTable::setRows(std::vector<int> productIndices)
{
    _rows = std::move(productIndices);
    _relayout();
}

void StockTable::setCompact(bool compact)
{
    // A card and a wide row have different height formulas, so a real change must drop the cache;
    // an unchanged mode leaves it alone.
    if (compact == _compact)
        return;
    _compact = compact;
    invalidate();
}

// Both caches must go together: if the heights by shape survived, the products reset to -1 would
// simply pick up the old values again. A height of -1 means not measured yet.
void StockTable::invalidate()
{
    _shapeHeights.clear();
    _heights.assign(_view->products().size(), -1);
    _relayout();
}

// Forgets one product's height after its data changed. The heights by shape can stay, since the
// changed product is looked up under its new key and the others still fit theirs.
void StockTable::invalidateProduct(int productIndex)
{
    if (productIndex >= 0 && size_t(productIndex) < _heights.size())
        _heights[size_t(productIndex)] = -1;
    _relayout();
}

void StockTable::resizeEvent(QResizeEvent*)
{
    // _relayout() sets a fixed height, which brings another resize event with the same width.
    // Comparing widths ends that round, and spares the cache when only the height moved.
    if (std::abs(_cachedWidth - width()) > 0.5) {
        _cachedWidth = width();
        invalidate();
    }
}

void StockTable::_relayout()
{
    // Only a different number of products is noticed here. A list of equal length with other
    // contents keeps its old heights until invalidate() or invalidateProduct() is called.
    if (_heights.size() != _view->products().size())
        _heights.assign(_view->products().size(), -1);
    // One entry more than there are rows: the last holds the total height and serves as the bottom
    // of the last row. Heights of 80 and 100 give tops of 0, 80 and 180.
    _tops.resize(_rows.size() + 1);
    double y = 0;
    for (size_t i = 0; i < _rows.size(); ++i) {
        _tops[i] = y;
        y += _heightOf(_rows[i]);
    }
    _tops[_rows.size()] = y;
    setFixedHeight(int(std::ceil(y)));
    updateGeometry();
    update();
}

// Answers 0 for a row outside the list.
qint64 StockTable::idAt(int row) const
{
    return row >= 0 && row < rowCount() ? stock::idOf(_view->products()[size_t(_rows[size_t(row)])]) : 0;
}

int StockTable::_rowAt(double y) const
{
    if (_rows.empty())
        return -1;
    // Finds the first top beyond y and steps back one. With tops 0, 80 and 180, y = 80 belongs to
    // row 1, while y = 180 lands on the closing entry and y = -5 before the first, so both of
    // those answer -1.
    const auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
    const int row = int(it - _tops.begin()) - 1;
    return row >= 0 && row < rowCount() ? row : -1;
}

// Reads the next row's top as this row's bottom, so the row must lie between 0 and rowCount() - 1.
QRectF StockTable::_rowRect(int row) const
{
    return QRectF(0, _tops[size_t(row)], width(), _tops[size_t(row) + 1] - _tops[size_t(row)]);
}

// The single source for which buttons a product has and where they sit. Measuring, painting, hit
// testing and rowTexts() all call it, so they agree as long as they pass the same width. alignEnd
// pushes each line to the right edge, as the wide action column does.
std::vector<StockTable::Btn> StockTable::_buttons(const ManagerProduct& p, double left, double top, double width,
                                                  bool alignEnd) const
{
    const Mgr m = Mgr::of(this);
    std::vector<Btn> out;
    const bool live = stock::isLive(p);
    const bool combo = stock::isCombo(p);
    const qint64 id = stock::idOf(p);
    stockui::ActLook toggle;
    toggle.label = live ? QStringLiteral("In POS") : QStringLiteral("Hidden");
    toggle.fg = live ? pick(m, 0xFF047857, 0xFF5EEAD4) : pick(m, 0xFF64748B, 0xFF94A3B8);
    toggle.bg = live ? m.greenSoft() : pick(m, 0xFFF1F4F9, 0xFF172033);
    // While the product's id is in the view's _toggling set, the dot gives way to a spinner. That
    // may change the button's size, which is why shapeKey() has a bit for it.
    toggle.lead = _view->_toggling.contains(id) ? stockui::ActLook::spinner
                                                : (live ? stockui::ActLook::dotLive : stockui::ActLook::dotHidden);
    out.push_back({Action::toggle, toggle, {}});
    // Plain products can be edited in either mode. A combo gets its edit and remove buttons in
    // restaurant mode only, and otherwise shows just the toggle.
    if (!combo) {
        out.push_back({Action::edit,
                       {QString::fromUtf8("\u270F\uFE0F Edit"), pick(m, 0xFF1D4ED8, 0xFF93B4FF), m.blueSoft(), {}},
                       {}});
    } else if (_view->_restaurantMode) {
        out.push_back({Action::editCombo,
                       {QString::fromUtf8("\u270F\uFE0F Edit"), pick(m, 0xFFB45309, 0xFFFCD34D), m.amberSoft(), {}},
                       {}});
        out.push_back({Action::remove,
                       {QString::fromUtf8("\U0001F5D1 Remove"), pick(m, 0xFFB91C1C, 0xFFFCA5A5), m.redSoft(), {}},
                       {}});
    }
    if (!combo && _view->_restaurantMode) {
        const QColor violet = pick(m, 0xFF7C3AED, 0xFFA78BFA);
        QColor soft = violet;
        soft.setAlphaF(0.12f);
        stockui::ActLook addons{QString::fromUtf8("\U0001F354 Add-ons"), violet, soft, {}};
        addons.count = int(toI(json::member(p, "addon_count")));
        out.push_back({Action::addons, addons, {}});
    }
    // Wrap into lines 6 apart.
    const double gap = dp(6);
    // Starts with one empty line so that back() is valid from the first button on.
    std::vector<std::vector<size_t>> lines(1);
    double lineW = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const QSizeF s = stockui::actSize(out[i].look);
        out[i].r.setSize(s);
        // A button that opens a line needs no gap and is accepted even if it is wider than the
        // space, so no line stays empty. With a width of 200, a gap of 6 and buttons of 90, 80 and
        // 70, the first two take 176; the third would need 252 and starts a new line.
        const double need = lines.back().empty() ? s.width() : lineW + gap + s.width();
        if (!lines.back().empty() && need > width) {
            lines.emplace_back();
            lineW = s.width();
        } else {
            lineW = need;
        }
        lines.back().push_back(i);
    }
    double y = top;
    for (const auto& line : lines) {
        double w = 0, h = 0;
        for (size_t i : line) {
            w += out[i].r.width() + (w > 0 ? gap : 0);
            h = std::max(h, out[i].r.height());
        }
        double x = alignEnd ? left + width - w : left;
        for (size_t i : line) {
            out[i].r.moveTopLeft({x, y});
            x += out[i].r.width() + gap;
        }
        y += h + gap;
    }
    return out;
}

namespace {

// Must follow the vertical steps of nameCell in _paintRow(): the name, a gap of 4, one line of
// tags, then one small line for each combo item.
double nameCellHeight(const ManagerProduct& p)
{
    const Fonts& f = fonts();
    return f.lhName + dp(4) + f.tagH + comboItemCount(p) * f.lhSmall;
}

// Must follow the lines priceCell draws. A combo keeps room for its worth line even when its worth
// is zero, so the height doesn't depend on the prices of other products.
double priceCellHeight(const ManagerProduct& p)
{
    const Fonts& f = fonts();
    if (stock::isCombo(p))
        return f.lhCaption + f.lhPrice + f.tagH;  // room for the worth line
    const bool loose = json::flagOf(json::member(p, "allow_loose_sale"));
    const auto sizes = stock::sizePrices(p);
    double h = 0;
    // Size tags take one line however many there are. The line with the regular price is counted
    // only when that price is above zero, the same test priceCell makes.
    if (!sizes.empty())
        h = f.lhCaption + f.tagH + dp(2) + (toD(json::member(p, "selling_price")) > 0 ? f.lhSmall : 0);
    else
        h = f.lhPrice;
    return h + f.lhSmall + (loose ? f.lhSmall : 0);
}

}  // namespace

// Looks in the product's own slot first, then for a product of the same shape, and measures only
// if both fail. An index outside the cache counts as height 0. Although const, it fills both
// caches.
double StockTable::_heightOf(int index) const
{
    if (index < 0 || size_t(index) >= _heights.size())
        return 0;
    // Held by reference, so that each path below stores its result in the product's slot.
    double& cached = _heights[size_t(index)];
    if (cached >= 0)
        return cached;
    const ManagerProduct& p = _view->products()[size_t(index)];
    const std::uint64_t shape = shapeKey(p, _view->_toggling.contains(stock::idOf(p)));
    if (const auto it = _shapeHeights.find(shape); it != _shapeHeights.end())
        return cached = it->second;
    const double w = width();
    // Lays the buttons out at the origin without drawing; the lowest bottom edge is then the
    // height they need at this width, wrapped lines included.
    auto actionsH = [&](double avail) {
        const auto buttons = _buttons(p, 0, 0, avail, false);
        double bottom = 0;
        for (const Btn& b : buttons)
            bottom = std::max(bottom, b.r.bottom());
        return bottom;
    };
    if (!_compact) {
        const double inner = std::max(0.0, w - dp(32));
        // The action column gives up no gap, unlike the other four. With dp(1) equal to 1 and a
        // width of 1000, 968 remain inside the padding and the actions get 968 * 4 / 17, about
        // 228.
        const double actionsW = inner * kFlex[4] / 17;
        const double h =
            std::max({nameCellHeight(p), fonts().lhName, priceCellHeight(p), fonts().tagH, actionsH(actionsW)});
        // Padding of 12 above and 12 below, plus one pixel for the dividing line at the row's
        // foot.
        cached = h + dp(24) + 1;
    } else {
        const Fonts& f = fonts();
        const double inner = std::max(0.0, w - dp(28));
        const double top = std::max(nameCellHeight(p), f.tagH);
        const double box = f.lhCaption + dp(4) + std::max(f.lhName, priceCellHeight(p)) + dp(20);
        // From top to bottom: padding, name part, gap, the grey stock and price box, gap, buttons,
        // padding, and the 10 that separate this card from the next. _paintRow() and actionRect()
        // repeat these steps.
        cached = dp(14) + top + dp(10) + box + dp(10) + actionsH(inner) + dp(14) + dp(10);
    }
    _shapeHeights.emplace(shape, cached);
    return cached;
}

void StockTable::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect clip = e->rect();
    // Only rows that touch the damaged area are painted, so a long list costs no more than what is
    // on screen. An area starting outside the rows falls back to row 0, and an empty list never
    // enters the loop.
    int row = _rowAt(clip.top());
    if (row < 0)
        row = 0;
    // QRect::bottom() is the last pixel inside the rectangle, so the 1 brings it to the true lower
    // edge.
    for (; row < rowCount() && _tops[size_t(row)] < clip.bottom() + 1; ++row)
        _paintRow(p, _view->products()[size_t(_rows[size_t(row)])], _rowRect(row));
}

void StockTable::_paintRow(QPainter& p, const ManagerProduct& product, const QRectF& row) const
{
    const Mgr m = Mgr::of(this);
    const Fonts& f = fonts();
    const qint64 id = stock::idOf(product);
    const bool live = stock::isLive(product);
    const bool combo = stock::isCombo(product);
    // Stays 0 for every product but the one named by setFlash().
    const double flash = _flashId && *_flashId == id ? _flashStrength : 0;

    p.save();
    QRectF body = row;
    if (_compact) {
        // The row includes the 10 of empty space below the card, which the card itself must not
        // cover.
        body = row.adjusted(0, 0, 0, -dp(10));
        p.setPen(QPen(m.line(), dp(1)));
        p.setBrush(flash > 0 ? colour::mix(m.card(), m.greenSoft(), flash) : m.card());
        p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), dp(14), dp(14));
        // Set after the card is drawn, so a hidden product's contents fade while its background
        // and border stay solid. The restore() at the end keeps the fading from reaching the next
        // row.
        if (!live)
            p.setOpacity(0.65);
    } else {
        // The highlight colour may be translucent itself, so the strength scales its own alpha: an
        // alpha of 0.5 at strength 0.4 gives 0.2.
        if (flash > 0)
            p.fillRect(row, withOpacity(m.greenSoft(), flash * m.greenSoft().alphaF()));
        p.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), m.line());
        if (!live)
            p.setOpacity(0.6);
    }

    // Name cell.
    auto nameCell = [&](const QRectF& c) {
        double y = c.top();
        p.setFont(f.name);
        p.setPen(live ? m.ink() : m.muted());
        p.drawText(QRectF(c.left(), y, c.width(), f.lhName), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f.name).elidedText(stock::textOf(product, "name"), Qt::ElideRight, c.width()));
        y += f.lhName + dp(4);
        double x = c.left();
        const QString sku = stock::textOf(product, "sku");
        if (!sku.isEmpty()) {
            p.setFont(f.mono);
            p.setPen(m.muted());
            // The SKU gets at most 60 percent of the cell, so the tags after it keep some room; in
            // a cell 200 wide it is cut off at 120.
            const double w = std::min(QFontMetricsF(f.mono).horizontalAdvance(sku), c.width() * 0.6);
            p.drawText(QRectF(x, y, w, f.tagH), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(f.mono).elidedText(sku, Qt::ElideRight, w));
            x += w + dp(6);
        }
        if (combo) {
            paintTag(p, x, y, QString::fromUtf8("\U0001F371 Combo"), pick(m, 0xFFB45309, 0xFFFCD34D), m.amberSoft(),
                     f.tag);
        } else {
            const QString unit = stock::textOf(product, "unit_type");
            if (!unit.isEmpty())
                x += paintTag(p, x, y, unit, m.muted(), m.neutralSoft(), f.tag) + dp(6);
            if (stock::hasSizes(product))
                paintTag(p, x, y, QString::fromUtf8("\U0001F4CF Sizes"), pick(m, 0xFFC2410C, 0xFFFDBA74),
                         m.orangeSoft(), f.tag);
        }
        y += f.tagH;
        if (combo) {
            p.setFont(f.small);
            p.setPen(m.muted());
            for (const Json& item : json::member(product, "combo_items")) {
                p.drawText(QRectF(c.left(), y, c.width(), f.lhSmall), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(f.small).elidedText(comboItemText(item), Qt::ElideRight, c.width()));
                y += f.lhSmall;
            }
        }
    };
    auto stockCell = [&](const QRectF& c) {
        if (combo) {
            p.setFont(f.small);
            p.setPen(m.muted());
            p.drawText(QRectF(c.left(), c.top(), c.width(), f.lhName), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Uses item stock"));
            return;
        }
        p.setFont(f.name);
        // Turns red below 10: 9.5 is red and 10 is not. The status tag doesn't use this number but
        // asks stock::isLow().
        p.setPen(toD(json::member(product, "stock_quantity")) < 10 ? pick(m, 0xFFDC2626, 0xFFF87171) : m.ink());
        p.drawText(QRectF(c.left(), c.top(), c.width(), f.lhName), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f.name).elidedText(stock::stockText(product), Qt::ElideRight, c.width()));
    };
    auto priceCell = [&](const QRectF& c) {
        double y = c.top();
        // Draws one line and moves y on by the height it was given, so calls stack downwards in
        // order. The heights passed must be those priceCellHeight() adds up.
        auto line = [&](const QFont& font, const QColor& colour, const QString& text, double h) {
            p.setFont(font);
            p.setPen(colour);
            p.drawText(QRectF(c.left(), y, c.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(font).elidedText(text, Qt::ElideRight, c.width()));
            y += h;
        };
        if (combo) {
            line(f.caption, m.muted(), QStringLiteral("COMBO PRICE"), f.lhCaption);
            const double price = toD(json::member(product, "selling_price"));
            line(f.price, m.amber(), inr(price), f.lhPrice);
            const double worth = stock::comboWorth(product, _view->_list);
            // A worth of zero leaves the reserved line blank. Otherwise the sum is struck through,
            // and a saving follows only if it is real: a price of 250 against a worth of 300 shows
            // "Save" with 50, while a worth of 250 shows no tag.
            if (worth > 0) {
                p.setFont(f.small);
                p.setPen(m.muted());
                const QString lead = QStringLiteral("Worth ");
                const QFontMetricsF fm(f.small);
                p.drawText(QRectF(c.left(), y, c.width(), f.tagH), Qt::AlignLeft | Qt::AlignVCenter, lead);
                double x = c.left() + fm.horizontalAdvance(lead);
                QFont struck = f.small;
                struck.setStrikeOut(true);
                p.setFont(struck);
                const QString w = inr0(worth);
                p.drawText(QRectF(x, y, c.width(), f.tagH), Qt::AlignLeft | Qt::AlignVCenter, w);
                x += fm.horizontalAdvance(w) + dp(6);
                if (worth > price)
                    paintTag(p, x, y, QStringLiteral("Save ") + inr0(worth - price), pick(m, 0xFF047857, 0xFF5EEAD4),
                             m.greenSoft(), f.tag);
            }
            return;
        }
        const auto sizes = stock::sizePrices(product);
        if (sizes.empty()) {
            line(f.price, m.ink(), inr(json::member(product, "selling_price")), f.lhPrice);
        } else {
            line(f.caption, m.muted(), QStringLiteral("SIZES"), f.lhCaption);
            double x = c.left();
            for (const auto& s : sizes)
                x += paintTag(p, x, y, s.label + QLatin1Char(' ') + inr0(s.price), pick(m, 0xFFC2410C, 0xFFFDBA74),
                              m.orangeSoft(), f.tag) +
                    dp(4);
            y += f.tagH + dp(2);
            if (toD(json::member(product, "selling_price")) > 0)
                line(f.small, m.ink(), QStringLiteral("Regular ") + inr(json::member(product, "selling_price")),
                     f.lhSmall);
        }
        line(f.small, m.muted(), QStringLiteral("Cost ") + inr(json::member(product, "price_per_unit")), f.lhSmall);
        if (json::flagOf(json::member(product, "allow_loose_sale")))
            line(f.small, m.muted(), QStringLiteral("Loose: ") + inr(json::member(product, "price_per_sub_unit")),
                 f.lhSmall);
    };
    auto statusCell = [&](double x, double y) {
        const Status s = statusOf(m, product);
        paintTag(p, x, y, s.text, s.fg, s.bg, f.tag);
    };

    if (!_compact) {
        const QRectF inner = row.adjusted(dp(16), dp(12), -dp(16), -dp(12));
        double x = inner.left();
        QRectF cells[5];
        for (int i = 0; i < 5; ++i) {
            const double w = inner.width() * kFlex[i] / 17;
            // The first four cells give up 10 on the right so that neighbouring texts don't touch.
            // The next cell still starts at the full column width, which keeps the columns in
            // proportion.
            cells[i] = QRectF(x, inner.top(), w - (i < 4 ? dp(10) : 0), inner.height());
            x += w;
        }
        nameCell(cells[0]);
        stockCell(cells[1]);
        priceCell(cells[2]);
        statusCell(cells[3].left(), cells[3].top());
        p.setOpacity(live ? 1 : 0.6);
        for (const Btn& b : _buttons(product, cells[4].left(), cells[4].top(), cells[4].width(), true))
            stockui::paintAct(p, b.r, b.look, _spin);
    } else {
        const QRectF inner = body.adjusted(dp(14), dp(14), -dp(14), -dp(14));
        const Status s = statusOf(m, product);
        // The pill's width is needed before it is drawn, both to place it against the right edge
        // and to stop the name 8 short of it.
        const double tagW = QFontMetricsF(f.tag).horizontalAdvance(s.text) + dp(14);
        nameCell(QRectF(inner.left(), inner.top(), inner.width() - tagW - dp(8), inner.height()));
        statusCell(inner.right() - tagW, inner.top());
        double y = inner.top() + std::max(nameCellHeight(product), f.tagH) + dp(10);
        const double boxH = f.lhCaption + dp(4) + std::max(f.lhName, priceCellHeight(product)) + dp(20);
        const QRectF box(inner.left(), y, inner.width(), boxH);
        p.setPen(Qt::NoPen);
        p.setBrush(m.neutralSoft());
        p.drawRoundedRect(box, dp(10), dp(10));
        // Each half loses 15: 10 for the box's padding and 5 for its share of the middle gap. In a
        // box 300 wide the halves run from 10 to 145 and from 155 to 290.
        const QRectF half1(box.left() + dp(10), box.top() + dp(10), box.width() / 2 - dp(15), boxH - dp(20));
        const QRectF half2(box.center().x() + dp(5), box.top() + dp(10), box.width() / 2 - dp(15), boxH - dp(20));
        p.setFont(f.caption);
        p.setPen(m.muted());
        p.drawText(QRectF(half1.left(), half1.top(), half1.width(), f.lhCaption), Qt::AlignLeft,
                   QStringLiteral("STOCK"));
        p.drawText(QRectF(half2.left(), half2.top(), half2.width(), f.lhCaption), Qt::AlignLeft,
                   QStringLiteral("PRICE"));
        stockCell(half1.adjusted(0, f.lhCaption + dp(4), 0, 0));
        priceCell(half2.adjusted(0, f.lhCaption + dp(4), 0, 0));
        y = box.bottom() + dp(10);
        for (const Btn& b : _buttons(product, inner.left(), y, inner.width(), false))
            stockui::paintAct(p, b.r, b.look, _spin);
    }
    p.restore();
}

// Rebuilds the geometry of _paintRow() for one product and returns the button's rectangle in table
// coordinates. The result is an empty rectangle if the id isn't among the shown rows or the
// product lacks that button, so callers can ask for any action and simply test contains().
QRectF StockTable::actionRect(qint64 id, Action a) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (idAt(row) != id)
            continue;
        const ManagerProduct& product = _view->products()[size_t(_rows[size_t(row)])];
        const QRectF r = _rowRect(row);
        std::vector<Btn> buttons;
        if (!_compact) {
            const QRectF inner = r.adjusted(dp(16), dp(12), -dp(16), -dp(12));
            // The four columns before the actions weigh 5 + 3 + 3 + 2 = 13 of the 17.
            const double left = inner.left() + inner.width() * 13 / 17;
            buttons = _buttons(product, left, inner.top(), inner.width() * kFlex[4] / 17, true);
        } else {
            const Fonts& f = fonts();
            // The bottom loses 24: the card's padding of 14 and the gap of 10 below it.
            const QRectF inner = r.adjusted(dp(14), dp(14), -dp(14), -dp(24));
            const double y = inner.top() + std::max(nameCellHeight(product), f.tagH) + dp(10) + f.lhCaption + dp(4) +
                std::max(f.lhName, priceCellHeight(product)) + dp(20) + dp(10);
            buttons = _buttons(product, inner.left(), y, inner.width(), false);
        }
        for (const Btn& b : buttons)
            if (b.a == a)
                return b.r;
        return {};
    }
    return {};
}

// Collects what a row says as plain text, without painting it. An unknown id gives an empty list.
QStringList StockTable::rowTexts(qint64 id) const
{
    const ManagerProduct* p = _view->_byId(id);
    if (!p)
        return {};
    const Mgr m = Mgr::of(this);
    QStringList t{stock::textOf(*p, "name"), stock::textOf(*p, "sku"),
                  stock::isCombo(*p) ? QStringLiteral("Uses item stock") : stock::stockText(*p), statusOf(m, *p).text};
    if (stock::isCombo(*p)) {
        t << inr(toD(json::member(*p, "selling_price")));
        const double worth = stock::comboWorth(*p, _view->_list);
        const double price = toD(json::member(*p, "selling_price"));
        if (worth > 0)
            t << QStringLiteral("Worth ") + inr0(worth);
        if (worth > price)
            t << QStringLiteral("Save ") + inr0(worth - price);
    }
    // The positions don't matter here, only the labels, so any width would do.
    for (const Btn& b : _buttons(*p, 0, 0, 1e6, false))
        t << b.look.label;
    return t;
}

// Flash and spin change colours and a spinner's phase but not sizes, so a repaint is enough and
// the heights stay valid.
void StockTable::setFlash(std::optional<qint64> id, double strength)
{
    _flashId = id;
    _flashStrength = strength;
    update();
}

void StockTable::setSpinPhase(double t)
{
    _spin = t;
    update();
}

void StockTable::mouseMoveEvent(QMouseEvent* e)
{
    const int row = _rowAt(e->position().y());
    bool over = false;
    if (row >= 0) {
        const qint64 id = idAt(row);
        // Asks for every action, whether or not the product has it; a missing button has an empty
        // rectangle, which contains no point.
        for (Action a : {Action::toggle, Action::edit, Action::editCombo, Action::remove, Action::addons})
            over = over || actionRect(id, a).contains(e->position());
    }
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void StockTable::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int row = _rowAt(e->position().y());
    if (row < 0)
        return;
    const qint64 id = idAt(row);
    for (Action a : {Action::toggle, Action::edit, Action::editCombo, Action::remove, Action::addons})
        if (actionRect(id, a).contains(e->position())) {
            // Returns straight after the signal: its receivers may change the rows, and the id and
            // rectangles of this loop might then no longer fit.
            Q_EMIT action(id, a);
            return;
        }
}

// ---------------------------------------------------------------- StockListCard

namespace {

// A chip's count and selected state are fixed when it is built. _buildChips() makes new chips when
// either changes, so nothing here updates them.
class Chip : public QAbstractButton {
public:
    Chip(const QString& label, int count, quint32 colour, bool selected, QWidget* parent)
        : QAbstractButton(parent), _count(count), _colour(argb(colour)), _selected(selected)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label + QLatin1Char(' ') + QString::number(count));
    }
    QSize sizeHint() const override
    {
        // The label and the count differ in weight and are measured apart, with the space counted
        // to the label. paintEvent() measures the same way, so the text fits with 28 to spare for
        // the rounded ends.
        const double w = QFontMetricsF(look::font(12, 600)).horizontalAdvance(text() + QLatin1Char(' ')) +
            QFontMetricsF(look::font(12, 900)).horizontalAdvance(QString::number(_count));
        return {int(std::ceil(w + dp(28))), dpi(32)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(_colour, dp(1)));
        p.setBrush(_selected ? _colour : Qt::transparent);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor ink = _selected ? QColor(Qt::white) : _colour;
        const QString lead = text() + QLatin1Char(' ');
        const double w1 = QFontMetricsF(look::font(12, 600)).horizontalAdvance(lead);
        const double w = w1 + QFontMetricsF(look::font(12, 900)).horizontalAdvance(QString::number(_count));
        const double x = r.center().x() - w / 2;
        p.setPen(ink);
        p.setFont(look::font(12, 600));
        // The extra pixel of width keeps rounding from clipping the last letter.
        p.drawText(QRectF(x, r.top(), w1 + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, lead);
        p.setFont(look::font(12, 900));
        p.drawText(QRectF(x + w1, r.top(), w - w1 + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(_count));
    }

private:
    int _count;
    QColor _colour;
    bool _selected;
};

}  // namespace

StockListCard::StockListCard(StockTab* view, QWidget* parent) : QWidget(parent), _view(view)
{
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(0, 0, 0, 0);
    _col->setSpacing(dpi(12));

    _titleRow = new QWidget(this);
    _titleLayout = new QHBoxLayout(_titleRow);
    _titleLayout->setContentsMargins(0, 0, 0, 0);
    _titleLayout->addWidget(
        mgr::label(
            QStringLiteral("Inventory & Pricing"), 16, 800, [](const Mgr& m) { return m.ink(); }, _titleRow),
        1);
    stockui::InputStyle s;
    s.text = true;
    s.hint = QString::fromUtf8("Search name or SKU\u2026");
    _search = stockui::input(s, this);
    FieldDecoration d = _search->decoration();
    d.prefixIcon = QStringLiteral("search");
    d.prefixIconSize = 18;
    d.prefixMinBox = 36;
    d.prefixIconColor = Mgr::of(this).muted();
    _search->setDecoration(d);
    _search->setClearButtonEnabled(true);
    _search->setObjectName(QStringLiteral("stockSearch"));
    _col->addWidget(_titleRow);

    _chips = new QWidget(this);
    _chipsLayout = new QHBoxLayout(_chips);
    _chipsLayout->setContentsMargins(0, 0, 0, 0);
    _chipsLayout->setSpacing(dpi(8));
    _col->addWidget(_chips);

    _head = new QWidget(this);
    auto* head = new QHBoxLayout(_head);
    head->setContentsMargins(dpi(16), dpi(8), dpi(16), dpi(8));
    const char* captions[5] = {"PRODUCT", "STOCK", "PRICE", "STATUS", "ACTIONS"};
    for (int i = 0; i < 5; ++i) {
        QLabel* l = mgr::label(
            QString::fromLatin1(captions[i]), 10.5, 800, [](const Mgr& m) { return m.muted(); }, _head, 0.6);
        if (i == 4)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The captions use the rows' weights and the same side padding of 16, so they stand over
        // their columns.
        head->addWidget(l, int(kFlex[i]));
    }
    _col->addWidget(_head);

    _table = new StockTable(view);
    _scroll = new RetailPullRefresh(this);
    _scroll->setWidgetResizable(true);
    _scroll->setWidget(_table);
    // QScrollArea::setWidget() switches this on for the widget it takes, so it has to be switched
    // off afterwards, here and again in setWide().
    _table->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setFrameShape(QFrame::NoFrame);
    _col->addWidget(_scroll, 1);
    // Queued, so the pull widget finishes its own event handling before anyone reacts to pulled()
    // and possibly rebuilds the list.
    connect(
        _scroll, &RetailPullRefresh::refreshRequested, this, [this] { Q_EMIT pulled(); }, Qt::QueuedConnection);

    _empty = new QWidget(this);
    auto* ec = new QVBoxLayout(_empty);
    ec->setContentsMargins(0, dpi(30), 0, dpi(30));
    ec->setSpacing(dpi(10));
    auto* glass = mgr::label(
        QString::fromUtf8("\U0001F50D"), 34, 400, [](const Mgr& m) { return m.ink(); }, _empty);
    glass->setAlignment(Qt::AlignCenter);
    ec->addWidget(glass);
    _emptyText = new QLabel(_empty);
    _emptyText->setTextFormat(Qt::RichText);
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    _emptyText->setFont(look::font(14, 500));
    ec->addWidget(_emptyText);
    stockui::ActLook clear{QStringLiteral("Clear search & filter"), Mgr::of(this).ink(), Qt::transparent,
                           Mgr::of(this).fieldLine()};
    auto* clearBtn = new stockui::ActButton(
        clear, [this] { _view->clearSearchAndFilter(); }, _empty);
    ec->addWidget(clearBtn, 0, Qt::AlignHCenter);
    _col->addWidget(_empty, 1);
    _empty->hide();

    // refresh() passes no search text along, so the new text has to be stored before it runs.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        StockSettings::setSearch(t);
        refresh();
    });
    connect(_table, &StockTable::action, this, [this](qint64 id, StockTable::Action a) {
        switch (a) {
        case StockTable::Action::toggle:
            _view->_togglePos(id);
            break;
        case StockTable::Action::edit:
            _view->_edit(id);
            break;
        case StockTable::Action::editCombo:
            _view->_editCombo(id);
            break;
        case StockTable::Action::remove:
            _view->_removeCombo(id);
            break;
        case StockTable::Action::addons:
            _view->_addons(id);
            break;
        }
    });
    // Only here does the search field enter a layout. The refresh() inside returns early as long
    // as the view doesn't yet name this card as its list card.
    setWide(true);
}

// Moves the search field and the table between the two arrangements. It may be called again with
// the same value, since each widget is taken out before it is put back.
void StockListCard::setWide(bool wide)
{
    _wide = wide;
    _titleLayout->removeWidget(_search);
    _col->removeWidget(_search);
    if (wide) {
        _search->setFixedWidth(dpi(280));
        _titleLayout->addWidget(_search);
    } else {
        // Undoes the fixed width of the wide arrangement, which would otherwise keep the field at
        // 280 on its own line.
        _search->setMinimumWidth(0);
        _search->setMaximumWidth(QWIDGETSIZE_MAX);
        _col->insertWidget(1, _search);
    }
    _table->setCompact(!wide);
    // Narrow: the page scrolls as a whole and the rows stand at full height.
    if (QWidget* taken = _scroll->takeWidget())
        taken->setParent(this);
    if (wide) {
        _col->removeWidget(_table);
        _scroll->setWidget(_table);
        _table->setAutoFillBackground(false);
    } else {
        // Takes the place of the scroll area, which refresh() hides in the narrow arrangement.
        _col->insertWidget(_col->indexOf(_scroll), _table);
    }
    // Must come last, as the visibility it sets depends on _wide and reparenting has hidden the
    // table.
    refresh();
}

void StockListCard::_buildChips()
{
    const auto c = _view->_list.counts();
    // The chips count all products, whatever the search: a keystroke leaves them alone.
    const QString signature = QStringLiteral("%1/%2/%3/%4/%5/%6")
                                  .arg(c.all)
                                  .arg(c.low)
                                  .arg(c.combos)
                                  .arg(c.hidden)
                                  .arg(_view->_listFilter)
                                  .arg(_view->_restaurantMode);
    // An unchanged signature, such as "120/7/4/3/low/1", means the same chips, so they are kept.
    // Anything new that a chip shows must be added to the signature, or the old chips will stay.
    if (signature == _chipsSignature)
        return;
    _chipsSignature = signature;
    stockui::clearLayout(_chipsLayout);
    struct ChipDef {
        const char* key;
        const char* label;
        int count;
        quint32 colour;
    };
    std::vector<ChipDef> defs{{"all", "All", c.all, 0xFF2563EB}, {"low", "Low stock", c.low, 0xFFDC2626}};
    if (_view->_restaurantMode)
        defs.push_back({"combo", "Combos", c.combos, 0xFFD97706});
    defs.push_back({"hidden", "Hidden", c.hidden, 0xFF6B7280});
    for (const ChipDef& d : defs) {
        const QString key = QString::fromLatin1(d.key);
        auto* chip = new Chip(QString::fromLatin1(d.label), d.count, d.colour, _view->_listFilter == key, _chips);
        // The key is captured by value, because the chip outlives this loop.
        connect(chip, &QAbstractButton::clicked, this, [this, key] { _view->setFilter(key); });
        _chipsLayout->addWidget(chip);
        // A child added to a parent that is already on screen starts out hidden.
        chip->show();
    }
    _chipsLayout->addStretch(1);
}

// Asks whether the notice would show if this card were visible, so the answer also holds while the
// card itself is hidden.
bool StockListCard::showsEmpty() const { return _empty->isVisibleTo(const_cast<StockListCard*>(this)); }

void StockListCard::refresh()
{
    // The constructor reaches this through setWide(), when the view may not be ready to be asked
    // for its products.
    if (_view->listCard() != this)
        return;  // still being built
    _buildChips();
    std::vector<int> rows = _view->_visible();
    // Read before the move below, after which the contents of rows can't be relied on.
    const bool empty = rows.empty();
    _table->setRows(std::move(rows));
    if (empty) {
        const Mgr m = Mgr::of(this);
        QString html = QStringLiteral("<span style='color:%1'>No products match</span>").arg(m.muted().name());
        const QString q = _search->text();
        // The typed text is escaped, since the label reads rich text and would take "<b>" as
        // markup. Both values go into one arg() call, so a "%1" typed by the user isn't replaced
        // in a second round.
        if (!q.isEmpty())
            html += QStringLiteral("<span style='color:%1'> \u201C<b>%2</b>\u201D</span>")
                        .arg(m.ink().name(), q.toHtmlEscaped());
        html += QStringLiteral("<span style='color:%1'>.</span>").arg(m.muted().name());
        _emptyText->setText(html);
    }
    _empty->setVisible(empty);
    _head->setVisible(_wide && !empty);
    // The wide table lives inside the scroll area and shows through it; the narrow one stands
    // directly in the layout, so there the scroll area stays hidden.
    _scroll->setVisible(_wide && !empty);
    _table->setVisible(!empty);
}
