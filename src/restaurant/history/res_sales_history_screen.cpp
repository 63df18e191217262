#include "restaurant/history/res_sales_history_screen.h"

#include "core/colour.h"
#include "look/app_loader.h"
#include "look/floating_messages.h"
#include "look/horizontal_wheel.h"
#include "look/lazy_rows.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"
#include "look/theme.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/model/order_channels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace history;

namespace {

constexpr int kRowHeight = 46;
constexpr quint32 kGreen = 0xFF43A047, kBlue = 0xFF1E88E5, kPurple = 0xFF8E24AA, kOrange = 0xFFFB8C00,
                  kRed = 0xFFE53935, kTeal = 0xFF00897B, kGrey = 0xFF9E9E9E;

QString css(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

QLabel* label(const QString& text, double size, int weight, quint32 colour, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(colour)));
    return l;
}

QWidget* tinted(quint32 colour, QWidget* parent = nullptr)
{
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    const QColor c = QColor::fromRgba(colour);
    QColor fill = c, border = c;
    fill.setAlphaF(0.10f);
    border.setAlphaF(0.30f);
    w->setStyleSheet(QStringLiteral("QWidget#tint{background:%1;border:1px solid %2;border-radius:10px;}")
                         .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    w->setObjectName(QStringLiteral("tint"));
    return w;
}

void clearLayout(QLayout* l)
{
    while (QLayoutItem* item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

const QStringList& fixedTypes()
{
    static const QStringList t{QStringLiteral("Dine-In"), QStringLiteral("Delivery"), QStringLiteral("Pickup"),
                               QStringLiteral("App Order"), QStringLiteral("App Pickup")};
    return t;
}

}  // namespace

ResSalesHistoryScreen::ResSalesHistoryScreen(const QString& account, QWidget* parent)
    : QWidget(parent), _state(new ResSalesHistoryState(account, this))
{
    const bool dark = theme::isDark();
    const quint32 text = dark ? 0xFFFFFFFF : 0xFF212121;
    _stack = new QStackedLayout(this);

    auto* loaderPage = new QWidget(this);
    auto* lc = new QVBoxLayout(loaderPage);
    _loader = new AppLoader(60, loaderPage);
    lc->addWidget(_loader, 0, Qt::AlignCenter);
    _stack->addWidget(loaderPage);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(look::dpMargins(12));
    col->setSpacing(look::dpi(8));

    // Header: title and search, then the money lines.
    auto* header = new QWidget(page);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(
        QStringLiteral("background:%1;border-radius:14px;").arg(glassHeaderColor(dark).name(QColor::HexArgb)));
    auto* hc = new QVBoxLayout(header);
    hc->setContentsMargins(look::dpMargins(12));
    auto* top = new QHBoxLayout;
    _title = label(QString(), 14, 900, kRed, header);
    _title->setWordWrap(true);
    top->addWidget(_title, 1);
    _search = new QLineEdit(header);
    _search->setPlaceholderText(QStringLiteral("Search bills..."));
    _search->setClearButtonEnabled(true);
    _search->setFixedWidth(look::dpi(190));
    top->addWidget(_search);
    hc->addLayout(top);
    _caption = label(QString(), 10, 700, kGrey, header);
    _collected = label(QString(), 26, 900, text, header);
    _salesLine = label(QString(), 11, 600, kGrey, header);
    _expenseLine = label(QString(), 11, 600, kRed, header);
    _allSalesLine = label(QString(), 10, 500, kGrey, header);
    for (QLabel* l : {_caption, _collected, _salesLine, _expenseLine, _allSalesLine})
        hc->addWidget(l);
    auto* boxes = new QHBoxLayout;
    const std::pair<const char*, quint32> kinds[] = {
        {"CASH", kGreen}, {"UPI", kBlue}, {"CARD", kPurple}, {"APP", kOrange}, {"DUE", kRed}};
    for (const auto& [name, colour] : kinds) {
        QWidget* box = tinted(colour, header);
        auto* bl = new QVBoxLayout(box);
        bl->addWidget(label(QString::fromLatin1(name), 10, 900, colour, box));
        QLabel* value = label(QStringLiteral("₹0"), 12, 900, colour, box);
        bl->addWidget(value);
        _boxes.push_back(value);
        boxes->addWidget(box, 1);
        if (colour == kRed)
            _dueBox = box;
    }
    hc->addLayout(boxes);
    _explanation = label(QString(), 9, 500, kGrey, header);
    _explanation->setWordWrap(true);
    hc->addWidget(_explanation);
    _cashChip = tinted(kRed, header);
    auto* cl = new QVBoxLayout(_cashChip);
    _cashChipTitle = label(QString(), 9, 900, kRed, _cashChip);
    _cashChipAmount = label(QString(), 13, 900, kRed, _cashChip);
    cl->addWidget(_cashChipTitle);
    cl->addWidget(_cashChipAmount);
    hc->addWidget(_cashChip, 0, Qt::AlignLeft);
    _inDrawer = label(QString(), 11, 700, kRed, header);
    hc->addWidget(_inDrawer);
    col->addWidget(header);

    // SALESMAN COLLECTION.
    _salesmen = new QWidget(page);
    auto* sc = new QVBoxLayout(_salesmen);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->addWidget(label(QStringLiteral("SALESMAN COLLECTION"), 12, 900, kGrey, _salesmen));
    auto* rail = new QScrollArea(_salesmen);
    rail->setFrameShape(QFrame::NoFrame);
    rail->setWidgetResizable(true);
    rail->setFixedHeight(look::dpi(138));
    rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* railBody = new QWidget;
    _salesmenRow = new QHBoxLayout(railBody);
    _salesmenRow->setContentsMargins(0, 0, 0, 0);
    _salesmenRow->setSpacing(look::dpi(12));
    rail->setWidget(railBody);
    HorizontalWheel::apply(rail);
    sc->addWidget(rail);
    col->addWidget(_salesmen);

    _chipsRow = new QHBoxLayout;
    col->addLayout(_chipsRow);

    _empty = label(QStringLiteral("Not sale today"), 14, 600, kGrey, page);
    _empty->setAlignment(Qt::AlignCenter);
    col->addWidget(_empty);
    _rows = new LazyRows(page);
    col->addWidget(_rows);

    _earlierBox = new QWidget(page);
    _earlier = new QVBoxLayout(_earlierBox);
    _earlier->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_earlierBox);
    col->addSpacing(look::dpi(80));
    col->addStretch(1);
    _scroll->setWidget(page);
    _stack->addWidget(_scroll);

    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) { _state->setSearchText(t); });
    connect(_state, &ResSalesHistoryState::changed, this, &ResSalesHistoryScreen::rebuild);
    connect(_state, &ResSalesHistoryState::message, this, &ResSalesHistoryScreen::showMessage);
    rebuild();
    _state->initState();
}

ResSalesHistoryScreen::~ResSalesHistoryScreen() = default;

QString ResSalesHistoryScreen::rowText(const ResSalesHistoryState& s, int i)
{
    const ResSaleRecord& r = s.sale(i);
    const Json& j = r.raw;
    const Json& table = json::member(j, "table_name");
    const Json& total = json::member(j, "total_amount");
    QString t = r.orderType + QStringLiteral(" · ") + (table.is_null() ? QStringLiteral("N/A") : json::textOf(table)) +
        QStringLiteral("   ₹") + (total.is_null() ? QStringLiteral("0") : json::textOf(total)) + QStringLiteral("   ") +
        r.invoice + QStringLiteral(" • ") + json::textOf(json::member(j, "created_at")) + QStringLiteral("   ") +
        r.method;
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

void ResSalesHistoryScreen::rebuild()
{
    const ResSalesHistoryState& s = *_state;
    if (s._isLoading) {
        _stack->setCurrentIndex(0);
        return;
    }
    _stack->setCurrentIndex(1);
    const HistoryFilter f = s.filter();
    const DayTotals t = s._getDynamicTotals();
    int notVoided = 0;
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
        _expenseLine->setStyleSheet(QStringLiteral("color:%1;").arg(css(st.expenseLineRed ? kRed : kGreen)));
    }
    _allSalesLine->setText(st.allSalesLine);
    const double values[] = {t.cash, t.upi, t.card, t.app, t.due};
    for (int i = 0; i < 5; ++i)
        _boxes[i]->setText(rupees(values[i]));
    _dueBox->setVisible(t.due > 0.5);
    _explanation->setText(st.explanation);
    const auto chip = cashAdjustmentChip(relevantExpensesTotal(s.day, f));
    _cashChip->setVisible(chip.has_value());
    if (chip) {
        _cashChipTitle->setText(chip->title);
        _cashChipAmount->setText(chip->amount);
        const QString c = css(chip->expense ? kRed : kGreen);
        _cashChipTitle->setStyleSheet(QStringLiteral("color:%1;").arg(c));
        _cashChipAmount->setStyleSheet(QStringLiteral("color:%1;").arg(c));
    }
    _inDrawer->setVisible(st.inDrawerLine.has_value());
    if (st.inDrawerLine) {
        _inDrawer->setText(*st.inDrawerLine);
        _inDrawer->setStyleSheet(QStringLiteral("color:%1;").arg(css(st.inDrawerRed ? kRed : kGreen)));
    }

    rebuildSalesmen();
    rebuildChips();

    const bool none = s._filteredSales.isEmpty();
    _empty->setVisible(none);
    _rows->setVisible(!none);
    const bool dark = theme::isDark();
    QPointer<ResSalesHistoryScreen> self(this);
    auto fill = [self](QWidget* row, int i) {
        auto* l = qobject_cast<QLabel*>(row);
        if (!self || !l || i >= self->_state->_filteredSales.size())
            return false;
        l->setText(rowText(*self->_state, i));
        const bool voided = self->_state->sale(i).voided;
        l->setStyleSheet(voided ? QStringLiteral("color:%1;").arg(css(kRed)) : QString());
        return true;
    };
    _rows->setRows(
        int(s._filteredSales.size()), look::dpi(kRowHeight),
        [fill, dark](int i, QWidget* parent) {
            auto* l = new QLabel(parent);
            l->setFont(look::font(12, 500));
            l->setAutoFillBackground(false);
            l->setContentsMargins(look::dpMargins(10, 0, 10, 0));
            Q_UNUSED(dark);
            fill(l, i);
            return static_cast<QWidget*>(l);
        },
        fill);
    rebuildEarlierDays();
}

void ResSalesHistoryScreen::rebuildChips()
{
    clearLayout(_chipsRow);
    const ResSalesHistoryState& s = *_state;
    const QList<int> visible = s._visibleSales();
    QHash<QString, int> counts;
    for (int i : visible)
        if (!s.day.sales[i].voided)
            ++counts[s.day.sales[i].orderType];
    auto chip = [&](const QString& type, int count) {
        auto* b = new QPushButton(type + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'));
        b->setCheckable(true);
        b->setChecked(s._selectedFilter == type);
        b->setFont(look::font(12, s._selectedFilter == type ? 700 : 400));
        if (s._selectedFilter == type)
            b->setStyleSheet(
                QStringLiteral("QPushButton{background:%1;color:white;border-radius:14px;padding:4px 12px;}")
                    .arg(css(kRed)));
        connect(b, &QPushButton::clicked, this, [this, type] { _state->_applyFilter(type); });
        _chipsRow->addWidget(b);
    };
    chip(kAll, int(visible.size()));
    for (const QString& type : fixedTypes())
        chip(type, counts.value(type));
    for (const OrderChannel& c : OrderChannels::all()) {
        const int n = counts.value(c.orderType);
        if (OrderChannels::isEnabled(c) || n > 0)
            chip(c.orderType, n);
    }
    _chipsRow->addStretch(1);
}

void ResSalesHistoryScreen::rebuildSalesmen()
{
    clearLayout(_salesmenRow);
    const ResSalesHistoryState& s = *_state;
    const QList<Json> entries = salesmanEntries(s._aggregates, s.filter().biller);
    _salesmen->setVisible(!entries.isEmpty());
    if (entries.isEmpty())
        return;
    const bool dark = theme::isDark();
    const SalesmanCollections c = computeSalesmanCollections(s.day);
    for (const Json& e : entries) {
        const SalesmanCard sc = salesmanCard(s.day, c, e);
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
        r1->addWidget(label(sc.cash + sc.cashDeposit.value_or(QString()), 12, 800, kGreen, card));
        r1->addWidget(label(QStringLiteral("UPI"), 9, 800, kBlue, card));
        r1->addWidget(label(sc.upi + sc.upiDeposit.value_or(QString()), 12, 800, kBlue, card));
        v->addLayout(r1);
        auto* r2 = new QHBoxLayout;
        r2->addWidget(label(QStringLiteral("CARD"), 9, 800, kPurple, card));
        r2->addWidget(label(sc.card, 12, 800, kPurple, card));
        r2->addStretch(1);
        r2->addWidget(label(QStringLiteral("TOTAL"), 9, 800, kRed, card));
        r2->addWidget(label(sc.total, 12, 800, kRed, card));
        v->addLayout(r2);
        _salesmenRow->addWidget(card);
    }
    _salesmenRow->addStretch(1);
}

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
        left->addWidget(label(d.countLine, 11, 500, kGrey, tile));
        left->addWidget(label(QStringLiteral("Waiting for internet to synchronize"), 10, 600, kOrange, tile));
        h->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->addWidget(label(d.salesTotal, 14, 900, kOrange, tile), 0, Qt::AlignRight);
        right->addWidget(label(QStringLiteral("sales total"), 9, 500, kGrey, tile), 0, Qt::AlignRight);
        h->addLayout(right);
        _earlier->addWidget(tile);
    }
}
