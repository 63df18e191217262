/*
 * Condenses the three inputs into one RetailDayStats and spreads it over the cards, then arranges
 * the cards for the available width. Each card sits in an entrance box that is created once and
 * only moved between layouts, while the layouts and the tile grid are discarded and rebuilt by
 * _arrange. setData updates the standing cards in place but replaces the payment mix and the facts
 * row. resizeEvent calls _arrange only when the width crosses a threshold.
 */
#include "retail/home/retail_home_insights.h"

#include "look/metrics.h"
#include "look/retail_rise_in.h"
#include "retail/home/retail_insights_format.h"
#include "retail/home/retail_insights_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace insights;

namespace {
constexpr quint32 kCollected = 0xFF12B76A;
constexpr quint32 kDue = 0xFFE08700;
constexpr quint32 kItems = 0xFF6366F1;
constexpr quint32 kDiscount = 0xFFE5484D;

QString collectedSub(const RetailDayStats& s)
{
    return QStringLiteral("%1% of sales").arg(percent(s.collectedShare()));
}
QString itemsSub(const RetailDayStats& s)
{
    return QStringLiteral("%1 products \u00B7 %2 lines").arg(s.productCount).arg(s.lineCount);
}
}  // namespace

RetailHomeInsights::Layout RetailHomeInsights::layoutFor(double width)
{
    if (width >= 1050)
        return Layout::TwoRows;
    return width >= 680 ? Layout::Column4 : Layout::Column2;
}

RetailHomeInsights::RetailHomeInsights(const Json& sales, const Json& pending, const Json& summary, bool dark,
                                       QWidget* parent)
    : QWidget(parent), _stats(RetailDayStats::from(sales, pending, summary)), _dark(dark)
{
    setObjectName(QStringLiteral("RetailHomeInsights"));
    const auto& s = _stats;
    _hero = new HeroCard(s, this);
    _tiles << new KpiTile(dark, QStringLiteral("account_balance_wallet"), QColor::fromRgba(kCollected),
                          QStringLiteral("Collected"), s.collected, true, collectedSub(s), s.collectedShare(), this)
           << new KpiTile(dark, QStringLiteral("schedule"), QColor::fromRgba(kDue), QStringLiteral("Due given"),
                          s.dueGiven, true, QStringLiteral("on customer accounts"), std::nullopt, this)
           << new KpiTile(dark, QStringLiteral("shopping_bag"), QColor::fromRgba(kItems), QStringLiteral("Items sold"),
                          s.itemQty, false, itemsSub(s), std::nullopt, this)
           << new KpiTile(dark, QStringLiteral("sell"), QColor::fromRgba(kDiscount), QStringLiteral("Discount"),
                          s.discount, true, _discountSub(), std::nullopt, this);
    _top = new TopProductsCard(s, dark, this);

    constexpr double kRise = 14;
    _heroBox = new RetailRiseIn(0, _hero, kRise, this);
    // The first argument counts on from card to card: hero 0, tiles 1 to 4, best sellers 5, mix 6,
    // facts 7. A fifth tile would share number 5 with the best sellers.
    for (int i = 0; i < _tiles.size(); ++i)
        _tileBoxes << new RetailRiseIn(i + 1, _tiles[i], kRise, this);
    _topBox = new RetailRiseIn(5, _top, kRise, this);
    // The holder stays in its entrance box while the card inside it is exchanged, so replacing the
    // mix never touches the box. The facts use the same arrangement.
    _mixHolder = new QWidget(this);
    new QVBoxLayout(_mixHolder);
    _mixHolder->layout()->setContentsMargins(0, 0, 0, 0);
    _mixBox = new RetailRiseIn(6, _mixHolder, kRise, this);
    _factsHolder = new QWidget(this);
    new QVBoxLayout(_factsHolder);
    _factsHolder->layout()->setContentsMargins(0, 0, 0, 0);
    _factsBox = new RetailRiseIn(7, _factsHolder, kRise, this);
    _setMix(paymentMixCard(s, dark, true, _mixHolder));
    _arrange(layoutFor(width()));
}

void RetailHomeInsights::_setMix(QWidget* mix)
{
    // Null on the first call, which delete accepts. Deleting the old card also takes it out of the
    // holder's layout.
    delete _mix;
    _mix = mix;
    _mixHolder->layout()->addWidget(mix);
}

void RetailHomeInsights::_setFacts(QWidget* facts)
{
    delete _facts;
    _facts = facts;
    _factsHolder->layout()->addWidget(facts);
}

// Reads _stats, so setData has to assign that first. 0 pending gives "given today", 1 the
// singular, 3 "3 bills waiting to sync".
QString RetailHomeInsights::_discountSub() const
{
    const int n = _stats.pendingCount;
    if (n == 0)
        return QStringLiteral("given today");
    return n == 1 ? QStringLiteral("1 bill waiting to sync") : QStringLiteral("%1 bills waiting to sync").arg(n);
}

void RetailHomeInsights::setData(const Json& sales, const Json& pending, const Json& summary)
{
    _stats = RetailDayStats::from(sales, pending, summary);
    const auto& s = _stats;
    _hero->setStats(s);
    _tiles[0]->setFigures(s.collected, collectedSub(s), s.collectedShare());
    _tiles[1]->setFigures(s.dueGiven, QStringLiteral("on customer accounts"), std::nullopt);
    _tiles[2]->setFigures(s.itemQty, itemsSub(s), std::nullopt);
    _tiles[3]->setFigures(s.discount, _discountSub(), std::nullopt);
    _top->setStats(s);
    _setMix(paymentMixCard(s, _dark, false, _mixHolder));
    _setFacts(factsRow(s, _dark, _factsWide, _factsHolder));
}

void RetailHomeInsights::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const Layout l = layoutFor(look::logical(e->size().width()));
    if (l != _layout)
        _arrange(l);
}

void RetailHomeInsights::_arrange(Layout layout)
{
    _layout = layout;
    // A widget holds one layout at a time, so the old one must go before a new one can be
    // installed. The widgets it managed are children of this panel and stay alive.
    delete this->layout();

    // The tiles' grid: equal columns, rows 12 px apart, cells aligned at the top.
    const int columns = layout == Layout::Column4 ? 4 : 2;
    auto* grid = new QWidget(this);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(look::dpi(12));
    g->setVerticalSpacing(look::dpi(12));
    for (int i = 0; i < _tileBoxes.size(); ++i) {
        // Moves the box out of the old grid. This must happen before that grid is deleted below,
        // which would destroy any tile still inside it.
        _tileBoxes[i]->setParent(grid);
        // With 2 columns tile 2 lands in row 1, column 0; with 4 columns all four tiles share row
        // 0.
        g->addWidget(_tileBoxes[i], i / columns, i % columns, Qt::AlignTop);
    }
    for (int c = 0; c < columns; ++c)
        g->setColumnStretch(c, 1);
    delete _grid;
    _grid = grid;
    // Changing the parent hides a widget, so each box has to be shown again.
    for (auto* t : _tileBoxes)
        t->show();

    const bool wide = layout != Layout::Column2;
    // True on the first run, when no facts exist yet. Later a move between TwoRows and Column4
    // keeps the row, since both are wide.
    if (!_facts || wide != _factsWide) {
        _factsWide = wide;
        _setFacts(factsRow(_stats, _dark, wide, _factsHolder));
    }

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    if (layout == Layout::TwoRows) {
        col->setSpacing(look::dpi(16));
        auto* row1 = new QHBoxLayout;
        row1->setSpacing(look::dpi(16));
        // Stretch 5 to 6 here and 6 to 5 in the second row: of 1100 px without the gap, the hero
        // gets 500 and the best sellers 600.
        row1->addWidget(_heroBox, 5, Qt::AlignTop);
        row1->addWidget(grid, 6, Qt::AlignTop);
        col->addLayout(row1);
        auto* row2 = new QHBoxLayout;
        row2->setSpacing(look::dpi(16));
        row2->addWidget(_topBox, 6, Qt::AlignTop);
        row2->addWidget(_mixBox, 5, Qt::AlignTop);
        col->addLayout(row2);
    } else {
        col->setSpacing(look::dpi(14));
        col->addWidget(_heroBox);
        col->addWidget(grid);
        col->addWidget(_topBox);
        col->addWidget(_mixBox);
    }
    col->addWidget(_factsBox);
    grid->show();
    _facts->show();
}
