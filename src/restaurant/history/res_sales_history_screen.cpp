/*
 * Shows a day's sales as one scrolling page: a summary header, a rail of salesman cards, filter
 * chips, a list of sale tiles and the earlier days not yet synced. The figures live in
 * ResSalesHistoryState; its changed signal runs rebuild(), which copies them into widgets that
 * were made once in the constructor. User input goes the other way, into the state or into
 * HistoryActions, whose request signals open the dialogs. Chips, cards and the lock are remade
 * only when a remembered list of what they show differs. Tiles out of sight are marked and filled
 * later through a shared list and timer.
 */
#include "restaurant/history/res_sales_history_screen.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/app_loader.h"
#include "look/floating_messages.h"
#include "look/horizontal_wheel.h"
#include "look/icons.h"
#include "look/lazy_rows.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/pull_refresh.h"
#include "look/restaurant_glass.h"
#include "look/theme.h"
#include "restaurant/history/history_dialogs.h"
#include "restaurant/history/history_report_entries.h"
#include "restaurant/history/model/history_actions.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/model/sale_receipt.h"
#include "restaurant/model/order_channels.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using namespace history;

namespace {

// All are 0xAARRGGBB with full alpha, the order QColor::fromRgba() reads.
constexpr quint32 kGreen = 0xFF43A047, kBlue = 0xFF1E88E5, kPurple = 0xFF8E24AA, kOrange = 0xFFFB8C00,
                  kRed = 0xFFE53935, kTeal = 0xFF00897B, kGrey = 0xFF9E9E9E;

// Gives "#AARRGGBB", which Qt style sheets read with the alpha first, so see-through colours
// survive; kRed becomes "#ffe53935".
QString css(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

// Captions and notes: a lighter grey on the dark look, a darker one on the light look (3:1 at least on either).
quint32 historyGrey() { return theme::isDark() ? kGrey : 0xFF757575; }

// The darkest a tile tinted with a method's colour gets on the dark look.
constexpr quint32 kHistoryDarkTile = 0xFF2A2130;

// Text in a method's colour on a tint of it: the deeper shade of that colour on the light look.
quint32 historyInk(quint32 colour)
{
    // The dark look derives its ink from the colour and the tile, so the table below serves the
    // light look alone.
    if (theme::isDark())
        return colour::readableOn(QColor::fromRgba(colour), QColor::fromRgba(kHistoryDarkTile)).rgba();
    switch (colour) {
    case kGreen:
        return 0xFF2E7D32;
    case kBlue:
        return 0xFF1565C0;
    case kPurple:
        return 0xFF7B1FA2;
    case kOrange:
        return 0xFFE65100;
    case kRed:
        return 0xFFC62828;
    // A colour without an entry above, such as kTeal or kGrey, is used unchanged on the light
    // look.
    default:
        return colour;
    }
}

// A label's whole sheet: its text colour over a clear background (a sheet of the colour alone would
// give the label the style's opaque box).
QString labelSheet(quint32 colour) { return QStringLiteral("color:%1;background:transparent;").arg(css(colour)); }

QLabel* label(const QString& text, double size, int weight, quint32 colour, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(labelSheet(colour));
    return l;
}

// The selector names the object "tint", so the fill and border stay on the tile and do not spread
// to the labels inside it. The border keeps an opacity of 0.30 whatever the fill is.
QString tintSheet(quint32 colour, double fillOpacity)
{
    return QStringLiteral("QWidget#tint{background:%1;border:1px solid %2;border-radius:10px;}")
        .arg(colour::withOpacity(QColor::fromRgba(colour), fillOpacity).name(QColor::HexArgb),
             colour::withOpacity(QColor::fromRgba(colour), 0.30).name(QColor::HexArgb));
}

QWidget* tinted(quint32 colour, QWidget* parent = nullptr)
{
    auto* w = new QWidget(parent);
    // Has the style paint the sheet's background and border on a plain QWidget.
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(tintSheet(colour, 0.10));
    // Must match the selector in tintSheet(). rebuild() later gives the cash chip a new
    // tintSheet() and relies on this name still being set.
    w->setObjectName(QStringLiteral("tint"));
    return w;
}

// Sets a style sheet only when it differs: setting one polishes the widget again.
void restyle(QWidget* w, const QString& sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

// Empties a layout that holds widgets and stretches directly. A stretch has no widget, and
// deleting null does nothing. For a nested layout widget() is null too, so the widgets placed in
// it would be left behind; rows built here are therefore wrapped in a widget of their own.
void clearLayout(QLayout* l)
{
    while (QLayoutItem* item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Dynamic property on a tile holding the row it still has to be filled with. Setting it to an
// invalid QVariant removes it, which means nothing is waiting.
constexpr const char* kPendingRow = "historyPendingRow";

// The order types that get a chip even when their count is 0, in the order the chips appear.
const QStringList& fixedTypes()
{
    static const QStringList t{QStringLiteral("Dine-In"), QStringLiteral("Delivery"), QStringLiteral("Pickup"),
                               QStringLiteral("App Order"), QStringLiteral("App Pickup")};
    return t;
}

}  // namespace

// Builds the widgets once, connects them, draws the first state and only then starts the state.
// _state has to exist before _actions, which is constructed from it.
ResSalesHistoryScreen::ResSalesHistoryScreen(const QString& account, QWidget* parent)
    : QWidget(parent), _state(new ResSalesHistoryState(account, this)),
      _actions(new history::HistoryActions(*_state, _state))
{
    const bool dark = theme::isDark();
    const quint32 text = dark ? 0xFFFFFFFF : 0xFF212121;
    _stack = new QStackedLayout(this);

    auto* loaderPage = new QWidget(this);
    auto* lc = new QVBoxLayout(loaderPage);
    _loader = new AppLoader(60, loaderPage);
    lc->addWidget(_loader, 0, Qt::AlignCenter);
    // The first page added is index 0 and the scroll area below becomes index 1; rebuild()
    // switches between them by these numbers.
    _stack->addWidget(loaderPage);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent, because _scroll->setWidget() takes ownership of it below.
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(look::dpMargins(12));
    col->setSpacing(look::dpi(8));

    // Header: title and search, then the money lines.
    auto* header = new QWidget(page);
    header->setAttribute(Qt::WA_StyledBackground);
    // The sheet has no selector, so it also reaches the header's children. The labels hold their
    // own transparent background against it.
    header->setStyleSheet(
        QStringLiteral("background:%1;border-radius:14px;").arg(glassHeaderColor(dark).name(QColor::HexArgb)));
    auto* hc = new QVBoxLayout(header);
    hc->setContentsMargins(look::dpMargins(12));
    auto* top = new QHBoxLayout;
    _lock = new QPushButton(header);
    _lock->setObjectName(QStringLiteral("adminLock"));
    _lock->setFixedSize(look::dpi(36), look::dpi(36));
    _lock->setCursor(Qt::PointingHandCursor);
    top->addWidget(_lock, 0, Qt::AlignTop);
    _title = label(QString(), 14, 900, kRed, header);
    _title->setWordWrap(true);
    top->addWidget(_title, 1);
    _search = new QLineEdit(header);
    _search->setPlaceholderText(QStringLiteral("Search bills..."));
    _search->setClearButtonEnabled(true);
    _search->setFixedWidth(look::dpi(190));
    top->addWidget(_search);
    _biller = new QComboBox(header);
    _biller->setObjectName(QStringLiteral("billerDropdown"));
    top->addWidget(_biller);
    hc->addLayout(top);
    _caption = label(QString(), 10, 700, historyGrey(), header);
    _collected = label(QString(), 26, 900, text, header);
    _salesLine = label(QString(), 11, 600, historyGrey(), header);
    _expenseLine = label(QString(), 11, 600, kRed, header);
    _allSalesLine = label(QString(), 10, 500, historyGrey(), header);
    for (QLabel* l : {_caption, _collected, _salesLine, _expenseLine, _allSalesLine})
        hc->addWidget(l);
    auto* boxes = new QHBoxLayout;
    // The order is a contract: rebuild() writes cash, upi, card, app and due into _boxes by index,
    // so index 0 is CASH and index 4 is DUE. Reordering one list without the other would put
    // amounts under the wrong titles.
    const std::pair<const char*, quint32> kinds[] = {
        {"CASH", kGreen}, {"UPI", kBlue}, {"CARD", kPurple}, {"APP", kOrange}, {"DUE", kRed}};
    // Pairs each label with its base colour, since the ink has to be worked out again from that
    // colour when the look changes. It is shared so that the look handler still has the list after
    // the constructor returns.
    auto inked = std::make_shared<QList<std::pair<QLabel*, quint32>>>();
    for (const auto& [name, colour] : kinds) {
        QWidget* box = tinted(colour, header);
        auto* bl = new QVBoxLayout(box);
        QLabel* title = label(QString::fromLatin1(name), 10, 900, historyInk(colour), box);
        bl->addWidget(title);
        QLabel* value = label(QStringLiteral("₹0"), 12, 900, historyInk(colour), box);
        bl->addWidget(value);
        inked->append({title, colour});
        inked->append({value, colour});
        _boxes.push_back(value);
        boxes->addWidget(box, 1);
        // DUE is the one kind in kRed, so the colour picks out its box. A second red kind would
        // take over _dueBox.
        if (colour == kRed)
            _dueBox = box;
    }
    hc->addLayout(boxes);
    _explanation = label(QString(), 9, 500, historyGrey(), header);
    _explanation->setWordWrap(true);
    hc->addWidget(_explanation);
    _cashChip = tinted(kRed, header);
    auto* cl = new QVBoxLayout(_cashChip);
    cl->setContentsMargins(look::dpMargins(10, 4, 10, 4));
    cl->setSpacing(0);
    _cashChipTitle = label(QString(), 9, 900, kRed, _cashChip);
    _cashChipAmount = label(QString(), 13, 900, kRed, _cashChip);
    cl->addWidget(_cashChipTitle);
    cl->addWidget(_cashChipAmount);
    // ADD EXPENSE and ITEMS SOLD, equal, then the cash chip; the DUE box and the chip open their sheets.
    auto* reportRow = new QHBoxLayout;
    reportRow->setSpacing(look::dpi(8));
    hc->addLayout(reportRow);
    // Receives _dueBox and _cashChip, so both must have been created by now. The chip joins the
    // row only afterwards, which places it after whatever was added here.
    historyentries::install(this, state(), _dueBox, _cashChip, reportRow);
    reportRow->addWidget(_cashChip);
    _inDrawer = label(QString(), 11, 700, kRed, header);
    hc->addWidget(_inDrawer);
    col->addWidget(header);

    // SALESMAN COLLECTION.
    _salesmen = new QWidget(page);
    auto* sc = new QVBoxLayout(_salesmen);
    sc->setContentsMargins(0, 0, 0, 0);
    QLabel* salesmenTitle = label(QStringLiteral("SALESMAN COLLECTION"), 12, 900, historyGrey(), _salesmen);
    sc->addWidget(salesmenTitle);
    auto* rail = new QScrollArea(_salesmen);
    rail->setFrameShape(QFrame::NoFrame);
    rail->setWidgetResizable(true);
    rail->setFixedHeight(look::dpi(138));
    rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* railBody = new QWidget;
    _salesmenRow = new QHBoxLayout(railBody);
    _salesmenRow->setContentsMargins(0, 0, 0, 0);
    _salesmenRow->setSpacing(look::dpi(12));
    // The body needs its layout before setWidget(); a layout added later would leave the rail's
    // content unseen. The cards themselves come and go in rebuildSalesmen().
    rail->setWidget(railBody);
    HorizontalWheel::apply(rail);
    sc->addWidget(rail);
    col->addWidget(_salesmen);

    _chipsRow = new QHBoxLayout;
    col->addLayout(_chipsRow);

    _empty = label(QStringLiteral("Not sale today"), 14, 600, historyGrey(), page);
    _empty->setAlignment(Qt::AlignCenter);
    col->addWidget(_empty);
    _rows = new LazyRows(page);
    col->addWidget(_rows);

    _earlierBox = new QWidget(page);
    _earlier = new QVBoxLayout(_earlierBox);
    _earlier->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_earlierBox);
    col->addSpacing(look::dpi(80));
    // Takes up the spare height, so a short page stays at the top instead of spreading its parts
    // apart.
    col->addStretch(1);
    _scroll->setWidget(page);
    _stack->addWidget(_scroll);

    _staleTimer = new QTimer(this);
    // Each tile put off restarts the 50 ms, so a burst of them is handled in one pass after the
    // last one.
    _staleTimer->setSingleShot(true);
    _staleTimer->setInterval(50);
    connect(_staleTimer, &QTimer::timeout, this, [this] { fillStaleRows(); });
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillStaleRows(); });
    // A shorter list or header can bring waiting rows into sight without a scroll.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillStaleRows(true); });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) { _state->setSearchText(t); });
    // A change of look shows at once: the header's glass, the large figure, then the rows, chips and cards.
    look::onLookChanged(this, [this, header, salesmenTitle, inked] {
        // Starts from the stored base colour, not from the label's present ink, so repeated
        // changes of look do not shift the colour further each time.
        for (const auto& [l, c] : *inked)
            l->setStyleSheet(labelSheet(historyInk(c)));
        const bool nowDark = theme::isDark();
        for (QLabel* l : {_caption, _salesLine, _allSalesLine, _explanation, _empty, salesmenTitle})
            l->setStyleSheet(labelSheet(historyGrey()));
        header->setStyleSheet(
            QStringLiteral("background:%1;border-radius:14px;").arg(glassHeaderColor(nowDark).name(QColor::HexArgb)));
        _collected->setStyleSheet(labelSheet(nowDark ? 0xFFFFFFFF : 0xFF212121));
        // The header's new sheet polishes the field again with the palette it had.
        _search->setPalette(theme::palette(nowDark));
        // The chips' remembered list says nothing about the look. Emptied, it cannot equal the new
        // one, which holds at least the selected filter, so the rebuild() below makes the chips
        // again. The salesman cards need no such step because their list includes the look.
        _chipsShown.clear();
        rebuild();
    });
    connect(_state, &ResSalesHistoryState::changed, this, &ResSalesHistoryScreen::rebuild);
    connect(_state, &ResSalesHistoryState::message, this, &ResSalesHistoryScreen::showMessage);
    wireActions();
    // Draws the state as it stands, then initState() starts it. The connections above come first
    // so that a signal sent during initState() already finds its receiver.
    rebuild();
    _state->initState();
}

ResSalesHistoryScreen::~ResSalesHistoryScreen() = default;

// Out of sight the screen does no work: its refresh waits until it shows again.
void ResSalesHistoryScreen::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    _state->setShown(true);
}

void ResSalesHistoryScreen::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    _state->setShown(false);
}

// Gives a row as one line of text: type, table, total, invoice, time and method, then a mark if
// there is one.
QString ResSalesHistoryScreen::rowText(const ResSalesHistoryState& s, int i)
{
    const ResSaleRecord& r = s.sale(i);
    QString t = r.orderType + QStringLiteral(" · ") + r.tableName + QStringLiteral("   ") +
        r.shownTotal() + QStringLiteral("   ") + r.invoice + QStringLiteral(" • ") + r.createdAt +
        QStringLiteral("   ") + r.method;
    // Voided wins: a sale that is both voided and waiting offline is marked VOIDED and not
    // PENDING.
    if (r.voided)
        t += QStringLiteral("   VOIDED");
    else if (r.offlinePending)
        t += QStringLiteral("   PENDING");
    return t;
}

void ResSalesHistoryScreen::showMessage(const QString& text, quint32 colour, int ms)
{
    FloatingMessage m;
    m.text = text;
    m.background = QColor::fromRgba(colour);
    m.textColor = Qt::white;
    m.durationMs = ms;
    FloatingMessages::show(this, m);
}

// Brings the whole page in line with the state and can be called at any time. While the state is
// loading it only shows the loader and leaves the other widgets as they were; they catch up on the
// next call after loading ends.
void ResSalesHistoryScreen::rebuild()
{
    const ResSalesHistoryState& s = *_state;
    if (s._isLoading) {
        _stack->setCurrentIndex(0);
        return;
    }
    _stack->setCurrentIndex(1);
    rebuildLock();
    _search->setFixedWidth(look::dpi(width() > look::dpi(600) ? 190 : 120));
    const HistoryFilter f = s.filter();
    const DayTotals t = s._getDynamicTotals();
    int notVoided = 0;
    // _filteredSales holds indexes into day.sales, not sales. Voided sales keep their row in the
    // list but are left out of the title's count: 10 rows with 2 voided give 8.
    for (int i : s._filteredSales)
        notVoided += s.day.sales[i].voided ? 0 : 1;
    _title->setText(titleText(f, notVoided));

    const SummaryTexts st = summaryTexts(t, s._selectedFilter);
    _caption->setText(st.caption);
    _collected->setText(st.collected);
    _salesLine->setText(st.salesLine);
    _expenseLine->setVisible(st.expenseLine.has_value());
    if (st.expenseLine) {
        _expenseLine->setText(*st.expenseLine);
        restyle(_expenseLine, labelSheet(st.expenseLineRed ? kRed : kGreen));
    }
    _allSalesLine->setText(st.allSalesLine);
    // Same order as the boxes made in the constructor.
    const double values[] = {t.cash, t.upi, t.card, t.app, t.due};
    for (int i = 0; i < 5; ++i)
        _boxes[i]->setText(rupees(values[i]));
    // A due of 0.50 or less hides the box, so 0.4 is not shown and 0.6 is.
    _dueBox->setVisible(t.due > 0.5);
    _explanation->setText(st.explanation);
    // No value means there is nothing to adjust and the chip is hidden. Otherwise its expense flag
    // picks red, or green for cash put in, for the tint and both texts.
    const auto chip = cashAdjustmentChip(relevantExpensesTotal(s.day, f));
    _cashChip->setVisible(chip.has_value());
    if (chip) {
        _cashChipTitle->setText(chip->title);
        _cashChipAmount->setText(chip->amount);
        const quint32 c = chip->expense ? kRed : kGreen;
        restyle(_cashChip, tintSheet(c, 0.08));
        restyle(_cashChipTitle, labelSheet(historyInk(c)));
        restyle(_cashChipAmount, labelSheet(historyInk(c)));
    }
    _inDrawer->setVisible(st.inDrawerLine.has_value());
    if (st.inDrawerLine) {
        _inDrawer->setText(*st.inDrawerLine);
        restyle(_inDrawer, labelSheet(st.inDrawerRed ? kRed : kGreen));
    }

    rebuildSalesmen();
    rebuildChips();

    const bool none = s._filteredSales.isEmpty();
    _empty->setVisible(none);
    _rows->setVisible(!none);
    // The callbacks below are handed to _rows and the tiles, so they check through this pointer
    // that the screen still exists when they run.
    QPointer<ResSalesHistoryScreen> self(this);
    // Fills a tile with row i, or marks it for later. Returns false when the screen is gone, the
    // widget is not a SaleTile or the row is past the end of the current list; a tile put off
    // counts as handled and returns true.
    auto fill = [self](QWidget* row, int i) {
        auto* tile = qobject_cast<SaleTile*>(row);
        if (!self || !tile || i >= self->_state->_filteredSales.size())
            return false;
        // A row out of sight is filled a moment later, or as it scrolls into sight.
        if (!self->rowInSight(i)) {
            // If the tile is given another row before it is filled, the newer number replaces the
            // older. The tile may then be in _staleRows twice, which is harmless: the first visit
            // fills it and removes the mark, and the second finds none.
            tile->setProperty(kPendingRow, i);
            self->_staleRows << tile;
            self->_staleTimer->start();
            return true;
        }
        // Drops any older mark, otherwise a later fillStaleRows() would write the former row over
        // this one.
        tile->setProperty(kPendingRow, QVariant());
        tile->fill(*self->_state, i);
        return true;
    };
    _rows->setRows(
        int(s._filteredSales.size()), SaleTile::rowHeight(),
        [self, fill](int i, QWidget* parent) {
            auto* tile = new SaleTile(parent);
            fill(tile, i);
            if (self) {
                connect(tile, &SaleTile::tapped, self, &ResSalesHistoryScreen::_showSaleDetails);
                connect(tile, &SaleTile::payLaterTapped, self, [self](int row) {
                    // The list may have become shorter since the tile was drawn, so the row is
                    // checked before it is used.
                    if (!self || row >= self->_state->_filteredSales.size())
                        return;
                    const ResSaleRecord& r = self->_state->sale(row);
                    // The remaining due is worked out at the tap from the current data, so the
                    // dialog starts from payments known now and not from those known when the tile
                    // was filled.
                    const TileView v =
                        tileView(r, self->_state->day.refPaidForInvoice(r.invoice), self->_state->_aggregates);
                    self->_actions->_showPayLaterDialog(r, v.remainingDue);
                });
            }
            return static_cast<QWidget*>(tile);
        },
        fill);
    rebuildEarlierDays();
}

// Tells whether row i lies in the visible part of _rows, with one row to spare above and below.
// With rows 100 high and 300 to 899 visible, rows 3 to 8 are really seen and 2 to 9 pass: row 9
// starts at 900, under 999, and row 2 ends at 300, over 200.
bool ResSalesHistoryScreen::rowInSight(int i) const
{
    const QRect seen = _rows->visibleRegion().boundingRect();
    if (seen.isEmpty())
        return true;  // not laid out or not shown yet: filled at once
    // A row's margin either way covers the list moving as the header changes.
    const int h = SaleTile::rowHeight();
    return i * h < seen.bottom() + h && (i + 1) * h > seen.top() - h;
}

// Fills the tiles that were put off. With inSightOnly, those still hidden go back on the list and
// keep their mark for a later pass.
void ResSalesHistoryScreen::fillStaleRows(bool inSightOnly)
{
    // The list is taken out whole first, so tiles put back during the loop go into a fresh list
    // and do not disturb the one being walked. A tile deleted meanwhile reads as null and is
    // skipped.
    const QList<QPointer<QWidget>> stale = std::exchange(_staleRows, {});
    for (const QPointer<QWidget>& w : stale) {
        auto* tile = qobject_cast<SaleTile*>(w.data());
        if (!tile)
            continue;
        if (inSightOnly && tile->visibleRegion().isEmpty()) {
            _staleRows << w;
            continue;
        }
        // No mark means the tile was filled by another route since. A row beyond the present list
        // is dropped unfilled, since the filter may have cut the list after the mark was set.
        const QVariant pending = tile->property(kPendingRow);
        tile->setProperty(kPendingRow, QVariant());
        if (pending.isValid() && pending.toInt() < _state->_filteredSales.size())
            tile->fill(*_state, pending.toInt());
    }
}

// Makes one chip per order type with its count, led by the one for all visible sales. A type
// missing from the counts reads as 0.
void ResSalesHistoryScreen::rebuildChips()
{
    const ResSalesHistoryState& s = *_state;
    const QHash<QString, int>& counts = s.visibleTypeCounts();
    QList<std::pair<QString, int>> chips{{kAll, int(s._visibleSales().size())}};
    for (const QString& type : fixedTypes())
        chips.push_back({type, counts.value(type)});
    for (const OrderChannel& c : OrderChannels::all()) {
        const int n = counts.value(c.orderType);
        // A channel that is switched off keeps its chip while it has sales, so those can still be
        // filtered.
        if (OrderChannels::isEnabled(c) || n > 0)
            chips.push_back({c.orderType, n});
    }
    // Everything a chip's look depends on: the selected filter first, then each type and count. If
    // nothing differs the buttons are kept, which spares deleting and styling them on every change
    // of state.
    QStringList shown{s._selectedFilter};
    for (const auto& [type, count] : chips)
        shown << type << QString::number(count);
    if (shown == _chipsShown)
        return;
    _chipsShown = shown;
    clearLayout(_chipsRow);
    auto chip = [&](const QString& type, int count) {
        auto* b = new QPushButton(type + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'));
        b->setCheckable(true);
        b->setChecked(s._selectedFilter == type);
        b->setFont(look::font(12, s._selectedFilter == type ? 700 : 400));
        if (s._selectedFilter == type)
            b->setStyleSheet(
                QStringLiteral("QPushButton{background:%1;color:white;border-radius:14px;padding:4px 12px;}")
                    .arg(css(kRed)));
        // Copies the type into the handler, because the parameter it comes from is gone by the
        // time the chip is clicked.
        connect(b, &QPushButton::clicked, this, [this, type] { _state->_applyFilter(type); });
        _chipsRow->addWidget(b);
    };
    for (const auto& [type, count] : chips)
        chip(type, count);
    _chipsRow->addStretch(1);
}

// Prepares the cards' texts first, compares them with those on screen and builds widgets only when
// something differs. With no entries the whole section is hidden.
void ResSalesHistoryScreen::rebuildSalesmen()
{
    const ResSalesHistoryState& s = *_state;
    const QList<Json> entries = salesmanEntries(s._aggregates, s.filter().biller);
    _salesmen->setVisible(!entries.isEmpty());
    QList<SalesmanCard> cards;
    // The look belongs in the comparison because the cards' fill, border and inks are set when
    // they are made. Any further field shown on a card has to be added to this list too, or a
    // change in it would not appear.
    QStringList shown{QString::number(int(theme::isDark()))};
    if (!entries.isEmpty()) {
        const SalesmanCollections& c = s.salesmanCollections();
        for (const Json& e : entries) {
            const SalesmanCard& sc = cards.emplace_back(salesmanCard(s.day, c, e));
            shown << sc.label << sc.badge.value_or(QString()) << QString::number(int(sc.badgeRed)) << sc.cash
                  << sc.cashDeposit.value_or(QString()) << sc.upi << sc.upiDeposit.value_or(QString()) << sc.card
                  << sc.total;
        }
    }
    // The count check lets an empty row through even when the lists match. With no cards, the code
    // below then clears nothing and returns.
    if (shown == _salesmenShown && _salesmenRow->count() > 0)
        return;
    _salesmenShown = shown;
    clearLayout(_salesmenRow);
    if (cards.isEmpty())
        return;
    const bool dark = theme::isDark();
    for (const SalesmanCard& sc : cards) {
        auto* card = new QWidget;
        card->setAttribute(Qt::WA_StyledBackground);
        card->setObjectName(QStringLiteral("card"));
        card->setStyleSheet(
            QStringLiteral("QWidget#card{background:%1;border:1px solid %2;border-radius:14px;}")
                .arg(glassCardColor(dark).name(QColor::HexArgb), glassBorderColor(dark).name(QColor::HexArgb)));
        card->setFixedWidth(look::dpi(230));
        auto* v = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        head->addWidget(label(sc.label, 13, 800, dark ? 0xFFFFFFFF : 0xFF212121, card), 1);
        if (sc.badge)
            head->addWidget(label(*sc.badge, 11, 800, sc.badgeRed ? kRed : kGreen, card));
        v->addLayout(head);
        auto* r1 = new QHBoxLayout;
        r1->addWidget(label(QStringLiteral("CASH"), 9, 800, kGreen, card));
        // The deposit text, when there is one, follows the amount directly in the same label;
        // without one the amount stands alone. UPI works the same way, while CARD has no deposit
        // part.
        r1->addWidget(label(sc.cash + sc.cashDeposit.value_or(QString()), 12, 800, kGreen, card));
        r1->addWidget(label(QStringLiteral("UPI"), 9, 800, kBlue, card));
        r1->addWidget(label(sc.upi + sc.upiDeposit.value_or(QString()), 12, 800, kBlue, card));
        v->addLayout(r1);
        auto* r2 = new QHBoxLayout;
        r2->addWidget(label(QStringLiteral("CARD"), 9, 800, historyInk(kPurple), card));
        r2->addWidget(label(sc.card, 12, 800, historyInk(kPurple), card));
        r2->addStretch(1);
        r2->addWidget(label(QStringLiteral("TOTAL"), 9, 800, kRed, card));
        r2->addWidget(label(sc.total, 12, 800, kRed, card));
        v->addLayout(r2);
        _salesmenRow->addWidget(card);
    }
    _salesmenRow->addStretch(1);
}

// Lists the sales and expenses of older days still waiting offline, narrowed to the chosen biller.
// It keeps no remembered list, so the tiles are remade on each rebuild().
void ResSalesHistoryScreen::rebuildEarlierDays()
{
    clearLayout(_earlier);
    const ResSalesHistoryState& s = *_state;
    const QList<UnsyncedDay> days = unsyncedDays(s._olderOfflineSales, s._olderOfflineExpenses, s.filter().biller);
    _earlierBox->setVisible(!days.isEmpty());
    if (days.isEmpty())
        return;
    _earlier->addWidget(label(QStringLiteral("EARLIER DAYS — NOT SYNCED YET"), 12, 900, kOrange));
    for (const UnsyncedDay& d : days) {
        QWidget* tile = tinted(kOrange);
        auto* h = new QHBoxLayout(tile);
        auto* left = new QVBoxLayout;
        left->addWidget(label(d.label, 13, 800, kOrange, tile));
        left->addWidget(label(d.countLine, 11, 500, historyGrey(), tile));
        left->addWidget(label(QStringLiteral("Waiting for internet to synchronize"), 10, 600, kOrange, tile));
        h->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->addWidget(label(d.salesTotal, 14, 900, kOrange, tile), 0, Qt::AlignRight);
        right->addWidget(label(QStringLiteral("sales total"), 9, 500, historyGrey(), tile), 0, Qt::AlignRight);
        h->addLayout(right);
        _earlier->addWidget(tile);
    }
}

// Draws the admin lock and, while it is open, the list of billers beside it.
void ResSalesHistoryScreen::rebuildLock()
{
    const bool open = _state->_adminUnlocked;
    QStringList shown{QString::number(int(open)), _state->_selectedBiller};
    // The names count only while the lock is open, since the list is hidden otherwise. A change of
    // names behind a closed lock therefore causes no redraw.
    if (open)
        shown += _state->_billerNames();
    if (shown == _lockShown)
        return;
    _lockShown = shown;
    const quint32 c = open ? kGreen : kRed;
    QColor fill = QColor::fromRgba(c);
    fill.setAlphaF(0.12f);
    _lock->setIcon(icons::icon(open ? QStringLiteral("lock_open") : QStringLiteral("admin_panel_settings"),
                               QColor::fromRgba(c), look::dpi(20)));
    _lock->setToolTip(open ? QStringLiteral("Showing all salesmen — tap to lock")
                           : QStringLiteral("Admin: show all salesmen"));
    _lock->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border-radius:8px;}").arg(fill.name(QColor::HexArgb)));

    _biller->setVisible(open);
    if (!open)
        return;
    const QStringList names = _state->_billerNames();
    // A selected biller who is not among the present names is shown as "All Billers"; the state's
    // own selection is not touched here.
    const QString selected = names.contains(_state->_selectedBiller) ? _state->_selectedBiller : kAll;
    // Emptying and refilling the box changes its current index. The blocker keeps those steps from
    // being signalled as if something had been chosen, until the function returns.
    const QSignalBlocker block(_biller);
    _biller->clear();
    // The text is for the user and the data is what the state receives, so the first entry reads
    // "All Billers" but stands for kAll.
    _biller->addItem(QStringLiteral("All Billers"), kAll);
    for (const QString& n : names)
        _biller->addItem(n, n);
    // Entry 0 is "All Billers", which moves each name down by one: with two names, the second has
    // index 1 and sits at entry 2.
    _biller->setCurrentIndex(selected == kAll ? 0 : int(names.indexOf(selected)) + 1);
    const bool chosen = selected != kAll;
    // Swaps the alpha of kRed for 0x1F, about 12 %, giving 0x1FE53935 as a faint fill behind the
    // full red text and border. With no biller chosen the empty sheet removes this marking.
    _biller->setStyleSheet(chosen ? QStringLiteral("QComboBox{color:%1;background:%2;border:1px solid %1;"
                                                   "border-radius:8px;padding:2px 8px;}")
                                        .arg(css(kRed), css((kRed & 0x00FFFFFF) | 0x1F000000))
                                  : QString());
}

void ResSalesHistoryScreen::_showSaleDetails(int row)
{
    historydialogs::showSaleDetails(this, *_state, *_actions, row);
}

// Ties the controls to the state and the actions, and each request from the actions to its dialog.
// The actions thus ask by signal and this screen supplies the parent window. Called once from the
// constructor, as a second call would connect everything twice.
void ResSalesHistoryScreen::wireActions()
{
    installPullToRefresh(_scroll, [this] { _state->fetchHistory(); });
    connect(_lock, &QPushButton::clicked, this, [this] { _actions->_onAdminLockTap(); });
    // activated comes from the user's choice and not from setCurrentIndex(), so the refill in
    // rebuildLock() does not set the biller again.
    connect(_biller, &QComboBox::activated, this,
            [this](int i) { _state->setSelectedBiller(_biller->itemData(i).toString()); });
    connect(_actions, &history::HistoryActions::pinRequested, this,
            [this](history::PinGate* gate) { historydialogs::showPinGate(this, gate); });
    connect(_actions, &history::HistoryActions::voidConfirmRequested, this, [this](qint64 id) {
        // The answer arrives after this handler has returned, when the actions may be gone; the
        // pointer then reads null and the confirmation is dropped.
        QPointer<history::HistoryActions> a(_actions);
        historydialogs::showVoidConfirm(this, [a, id] {
            if (a)
                a->voidConfirmed(id);
        });
    });
    connect(_actions, &history::HistoryActions::payLaterRequested, this,
            [this](history::PayLaterRequest* r) { historydialogs::showPayLater(this, r); });
    connect(_actions, &history::HistoryActions::suspiciousRequested, this,
            [this](history::SuspiciousMarkRequest* r) { historydialogs::showSuspicious(this, r); });
    connect(_actions, &history::HistoryActions::printerSlow, this,
            [this](const QString& text, std::function<void()> printElsewhere) {
                FloatingMessage m;
                m.text = text;
                m.background = QColor::fromRgba(kOrange);
                m.textColor = Qt::white;
                m.durationMs = 8000;
                m.actionLabel = QStringLiteral("PRINT ELSEWHERE");
                // The callback was received by value, so it can be moved into the message, which
                // keeps it for a press that comes after this handler has ended.
                m.onAction = std::move(printElsewhere);
                FloatingMessages::show(this, m);
            });
}
