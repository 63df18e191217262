/*
 * Shows a day's takings and records money taken out of the drawer, built on the shared money form.
 * A stats reply fills _stats and _logs; _refresh writes the figures from the first, and
 * _rebuildTransfers turns the second into cards. A cash-out goes from the amount field through a
 * payload into an outbox command, which the base form books. Pulling or wheeling at the top of the
 * page asks for the stats again. The view must be built before either refresh step runs, since
 * both write into widgets that _buildView creates.
 */
#include "retail/cash_out/cash_out_screen.h"

#include "core/money.h"
#include "look/async_guard.h"
#include "look/fit_label.h"
#include "look/glass_card.h"
#include "look/glass_chip.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_glass.h"
#include "look/retail_search_dropdown_parts.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "offline/outbox.h"
#include "platform/coro_callback.h"
#include "retail/cash_out/cash_transfer_payload.h"
#include "retail/direct_pay/retail_form_parts.h"
#include "server/api_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace retail_form;
using look::dp;
using look::dpi;

namespace {
constexpr quint32 kViolet = 0xFF8B5CF6;
constexpr double kPullToRefresh = 80;  // design px of pull that starts a refresh

// The pull-to-refresh mark: a white ring on green.
class RefreshMark : public QWidget {
public:
    explicit RefreshMark(QWidget* parent) : QWidget(parent)
    {
        // The fixed size keeps the ellipse a circle, as paintEvent fills the whole rect.
        setFixedSize(dpi(40), dpi(40));
        // Mouse events pass through the mark to what lies beneath, so it cannot interrupt the drag
        // that made it appear.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kDeepGreen));
        p.drawEllipse(QRectF(rect()));
        p.setPen(QPen(Qt::white, dp(2.5), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree. The arc starts at 90 degrees (twelve
        // o'clock) and runs 270 degrees clockwise to nine o'clock, leaving the upper left quarter
        // open.
        p.drawArc(QRectF(rect()).adjusted(dp(11), dp(11), -dp(11), -dp(11)), 90 * 16, -270 * 16);
    }
};
// A coroutine of its own so that the local ApiService lives in the coroutine frame until the reply
// is in. Returning the inner task directly would destroy the service while the call was still
// running.
QCoro::Task<Json> fetchDailyStats()
{
    const ApiService api;
    co_return co_await api.fetchDailyStats();
}
}  // namespace

// Zeroed stats let the figures be read before the first reply. _start() is called here and not
// left to the base constructor, because virtual calls made during base construction would not
// reach this class's overrides.
CashOutScreen::CashOutScreen(QWidget* parent)
    : MoneyForm({QStringLiteral("Cash Out Successful!"),
                 QStringLiteral("No Internet! Cash out saved offline and will sync soon."),
                 QStringLiteral("Network problem — cash out saved offline and will sync soon."),
                 QStringLiteral("NOT RECORDED — cash out neither sent nor saved. ")},
                parent),
      _stats(cash_out::zeroStats())
{
    _start();
}

CashOutScreen::~CashOutScreen() = default;

// Reads the stats last stored, so the drawer figure, the ALL chip and the overdraw warning agree
// with one another. It does not change until another successful reply is stored.
double CashOutScreen::_availableCash() const { return cash_out::figure(_stats, "cash"); }

QString CashOutScreen::_formatTime(const QString& createdAt) { return cash_out::formatTime(createdAt); }

QCoro::Task<> CashOutScreen::_fetchStats()
{
    // Set before _refresh(), which picks the visible page from this flag. While it is on,
    // eventFilter also ignores pulls, so a gesture cannot start a second fetch.
    _isLoading = true;
    _refresh();
    return corocallback::whileAlive(this, fetchDailyStats(), [this](Json reply) {
        // A reply without the success flag leaves the earlier figures and transfers on screen. The
        // loading flag below is cleared in either case, so the page comes back.
        if (json::flagOf(json::member(reply, "success"))) {
            const Json& stats = json::member(reply, "stats");
            const Json& logs = json::member(reply, "logs");
            // A successful reply with a missing or wrongly typed part resets that part to zeros or
            // an empty list, so later code can rely on an object and an array.
            _stats = stats.is_object() ? stats : cash_out::zeroStats();
            _logs = logs.is_array() ? logs : Json::array();
            _rebuildTransfers();
        }
        _isLoading = false;
        _refresh();
    });
}

QCoro::Task<> CashOutScreen::_submitCashOut()
{
    // With no amount to book, an already finished task is returned and nothing is sent or queued.
    const std::optional<double> amount = _amountToBook();
    if (!amount)
        return corocallback::done();
    // Going over the drawer's cash only warns. With 800 in the drawer and 1000 entered, the toast
    // appears and the 1000 is still booked.
    if (*amount > _availableCash())
        _toast(QStringLiteral("Warning: Amount exceeds available cash!"), QColor::fromRgba(kRedAccent));
    const auto payload = CashTransferPayload::make(*amount, _remarksCtrl->text().trimmed());
    // The offline id is made once with the payload and goes both into the body and onto the
    // command, so the two match.
    const Json body{{"offline_id", json::toStd(payload.offlineId)},
                    {"amount", payload.amount},
                    {"source", json::toStd(payload.source)},
                    {"remarks", json::toStd(payload.remarks)}};
    return _book(OutboxCommand{OutboxCommand::CashOut, payload.offlineId, body});
}

bool CashOutScreen::eventFilter(QObject* watched, QEvent* e)
{
    // Pulling the page down from its top (a drag or the wheel) refreshes it.
    if (_scroll && watched == _scroll->viewport() && !_isLoading) {
        // Pulls count only from the very top; further down, the same movement is ordinary
        // scrolling.
        const bool atTop = _scroll->verticalScrollBar()->value() == 0;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // Stores the viewport y of the press, or -1 for no pull. A drag that begins further
            // down therefore cannot turn into a refresh when it reaches the top.
            _pullStartY = atTop ? int(static_cast<QMouseEvent*>(e)->position().y()) : -1;
            break;
        case QEvent::MouseMove:
            if (_pullStartY >= 0) {
                const int pulled = int(static_cast<QMouseEvent*>(e)->position().y()) - _pullStartY;
                // The mark follows the finger both ways: past 12 design px it shows, and moving
                // back hides it. At a scale of 1, a press at y 100 shows it from 113 and refreshes
                // at 180.
                _refreshSpinner->setVisible(pulled > dpi(12));
                if (pulled >= dpi(kPullToRefresh)) {
                    // Ends the pull before fetching, so further movement of the same drag does
                    // nothing until a new press.
                    _pullStartY = -1;
                    _refreshSpinner->hide();
                    _fetchStats();
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            _pullStartY = -1;
            _refreshSpinner->hide();
            break;
        case QEvent::Wheel:
            if (atTop && static_cast<QWheelEvent*>(e)->angleDelta().y() > 0) {
                // Adds up upward wheel movement at the top. An ordinary wheel notch is 120, so
                // three in a row (360) refresh, while a fine-stepped touchpad needs more events
                // for the same sum.
                _pullDistance += static_cast<QWheelEvent*>(e)->angleDelta().y();
                if (_pullDistance >= 3 * 120) {
                    _pullDistance = 0;
                    _fetchStats();
                }
            } else {
                // Wheeling down, or wheeling anywhere below the top, starts the count afresh.
                _pullDistance = 0;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Builds a small captioned card and hands its value label back through `value`. The label has no
// text yet; _refresh() fills it in.
QWidget* CashOutScreen::_miniStat(const QString& text, const QString& icon, bool dark, QLabel** value)
{
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(4));
    auto* head = new QHBoxLayout();
    head->setSpacing(dpi(5));
    head->addWidget(new IconView(icon, 15, secondaryText(dark), content));
    head->addWidget(label(text, 9, 900, secondaryText(dark), content, 1.1), 1);
    col->addLayout(head);
    auto* v = new FitLabel(content);
    v->setFont(look::font(14, 900));
    recolour(v, primaryText(dark));
    col->addWidget(v);
    *value = v;
    GlassCardOptions o;
    o.dark = dark;
    o.radius = 14;
    o.padding = QMarginsF(12, 10, 12, 10);
    const QColor fill = QColor::fromRgba(dark ? 0x12FFFFFF : 0x99FFFFFF);  // white at 7 % / 60 %
    // Two equal stops make the gradient a flat fill.
    o.gradient = LinearGradient::diagonal({fill, fill});
    return new GlassCard(content, o);
}

void CashOutScreen::_buildView()
{
    // Comes first because the lines below use the scroll area. The filter on its viewport is what
    // brings drags and wheel turns to eventFilter.
    _buildFrame();
    const bool dark = _dark;
    _scroll->viewport()->installEventFilter(this);

    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("cashOutPage"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(dpi(18), dpi(18), dpi(18), dpi(18));
    col->setSpacing(0);

    _refreshSpinner = new RefreshMark(page);
    _refreshSpinner->hide();
    // A hidden widget takes no room in a layout, so the mark adds no gap at rest and pushes the
    // content down while it shows.
    col->addWidget(_refreshSpinner, 0, Qt::AlignHCenter);

    // The drawer and today's transfers on the left; the cash-out form and the
    // button that books it on the right, in sight together.
    col->addWidget(_addColumns(22, page));

    // The drawer card.
    auto* drawerContent = new QWidget();
    auto* dcol = new QVBoxLayout(drawerContent);
    dcol->setContentsMargins(0, 0, 0, 0);
    dcol->setSpacing(dpi(6));
    auto* head = new QHBoxLayout();
    head->setSpacing(dpi(6));
    head->addStretch(1);
    head->addWidget(
        new IconView(QStringLiteral("account_balance_wallet"), 18, QColor::fromRgba(kDeepGreen), drawerContent));
    head->addWidget(label(QStringLiteral("CASH IN DRAWER"), 11, 900, secondaryText(dark), drawerContent, 1.8));
    head->addStretch(1);
    dcol->addLayout(head);
    _cashValue = new FitLabel(drawerContent);
    _cashValue->setAlignment(Qt::AlignCenter);
    _cashValue->setFont(look::font(42, 900));
    recolour(_cashValue, QColor::fromRgba(kDeepGreen));
    dcol->addWidget(_cashValue);
    dcol->addSpacing(dpi(8));
    auto* minis = new QHBoxLayout();
    minis->setSpacing(dpi(10));
    minis->addWidget(_miniStat(QStringLiteral("UPI"), QStringLiteral("qr_code"), dark, &_upiValue), 1);
    minis->addWidget(_miniStat(QStringLiteral("CARD"), QStringLiteral("credit_card"), dark, &_cardValue), 1);
    dcol->addLayout(minis);
    GlassCardOptions dco;
    dco.dark = dark;
    dco.radius = 24;
    dco.padding = QMarginsF(22, 26, 22, 26);
    dco.borderColor = QColor::fromRgba(0x7310B981);  // emerald at 45 %
    dco.borderWidth = 1.2;
    dco.gradient = LinearGradient::diagonal(
        {QColor::fromRgba(dark ? 0x4D10B981 : 0x3D10B981), QColor::fromRgba(dark ? 0x1410B981 : 0x0F10B981)});
    // The number is the column: 0 is the left one, 1 the right. Widgets added to the same column
    // follow the order of the calls, so the transfers added later come under this card.
    _columns->add(new GlassCard(drawerContent, dco), 0);

    auto* record = new QWidget(_columns);
    auto* rcol = new QVBoxLayout(record);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->setSpacing(0);
    rcol->addWidget(caption(QStringLiteral("RECORD CASH OUT"), 12, 1.6, record));
    rcol->addSpacing(dpi(12));
    auto* amount = field(dark, QStringLiteral("0.00"), QStringLiteral("currency_rupee"), record);
    styleField(amount, dark, 24, 900, QColor::fromRgba(kDeepGreen), 26, QColor::fromRgba(kDeepGreen));
    _takeAmount(amount, [this] { update(); });
    rcol->addWidget(amount);
    rcol->addSpacing(dpi(12));

    auto* quick = new QHBoxLayout();
    quick->setSpacing(dpi(8));
    // Captures by reference, which works because it is called only while this function runs. The
    // onTap callbacks outlive it and so capture `this` and plain values.
    auto chip = [&](const QString& text, quint32 accent, std::function<void()> onTap) {
        GlassChipOptions o;
        o.label = text;
        o.dark = dark;
        o.accent = QColor::fromRgba(accent);
        o.onTap = std::move(onTap);
        o.fontSize = 12;
        o.padding = QMarginsF(15, 8, 15, 8);
        quick->addWidget(new GlassChip(o, record));
    };
    // A tap replaces the amount and does not add to it: 500 followed by 2000 leaves 2000. The
    // chip's face carries the rupee format, while the field gets bare digits.
    for (int v : {500, 1000, 2000, 5000})
        chip(money::rupees(v, money::Places::Whole, money::Grouping::None), kGreen,
             [this, v] { _amountCtrl->setText(QString::number(v)); });
    // The cash figure is read at the moment of the tap, so it follows later refreshes.
    chip(QStringLiteral("ALL"), kViolet, [this] { _amountCtrl->setText(money::fixed(_availableCash(), 2)); });
    quick->addStretch(1);
    rcol->addLayout(quick);
    rcol->addSpacing(dpi(12));

    auto* remarks =
        field(dark, QStringLiteral("Remarks (e.g. Bank Deposit, Expenses)"), QStringLiteral("notes"), record);
    styleField(remarks, dark, 14, 400, primaryText(dark), 20, QColor::fromRgba(kDeepGreen));
    _remarksCtrl = remarks;
    rcol->addWidget(remarks);
    _columns->add(record, 1);

    AsyncActionButton::Options bo;
    bo.action = [this] { return _submitCashOut(); };
    bo.label = QStringLiteral("CONFIRM TRANSFER");
    bo.busyLabel = QStringLiteral("TRANSFERRING…");
    bo.icon = QStringLiteral("south_west");
    bo.height = 58;
    bo.fontSize = 16;
    _addConfirm(bo);

    auto* today = new QWidget(_columns);
    auto* tcol = new QVBoxLayout(today);
    tcol->setContentsMargins(0, 0, 0, 0);
    tcol->setSpacing(0);
    tcol->addWidget(caption(QStringLiteral("TODAY'S TRANSFERS"), 12, 1.6, today));
    tcol->addSpacing(dpi(12));
    _transfers = new QVBoxLayout();
    _transfers->setSpacing(dpi(10));
    tcol->addLayout(_transfers);
    _columns->add(today, 0);
    _finishView(page);
    // Comes last, as it needs the _transfers layout made above and takes the scroll area's widget
    // as the parent of its cards. It also shows the logs already held when the view is built
    // again.
    _rebuildTransfers();
}

void CashOutScreen::_rebuildTransfers()
{
    // takeAt() gives up ownership of the item, and deleting an item does not delete its widget, so
    // both are released here. deleteLater() puts off the widget's end until control returns to the
    // event loop.
    while (QLayoutItem* item = _transfers->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const bool dark = _dark;
    QWidget* page = _scroll->widget();
    // With no transfers, a single placeholder card stands in for the list.
    if (!_logs.is_array() || _logs.empty()) {
        auto* content = new QWidget();
        auto* c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(dpi(8));
        c->addWidget(new IconView(QStringLiteral("receipt_long"), 32, secondaryText(dark), content), 0,
                     Qt::AlignHCenter);
        auto* none = label(QStringLiteral("No transfers recorded today."), 13, 700, secondaryText(dark), content);
        none->setAlignment(Qt::AlignHCenter);
        c->addWidget(none);
        GlassCardOptions o;
        o.dark = dark;
        o.radius = 18;
        o.padding = QMarginsF(0, 26, 0, 26);
        _transfers->addWidget(new GlassCard(content, o, page));
        return;
    }
    const QColor red = QColor::fromRgba(kRedAccent);
    for (const Json& t : _logs) {
        auto* content = new QWidget();
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(dpi(12));
        auto* markIcon = new QWidget();
        auto* markLay = new QHBoxLayout(markIcon);
        markLay->setContentsMargins(0, 0, 0, 0);
        markLay->addWidget(new IconView(QStringLiteral("call_made"), 18, red, markIcon));
        GlassCardOptions mo;
        mo.dark = dark;
        mo.radius = 12;
        mo.padding = QMarginsF(9, 9, 9, 9);
        mo.borderColor = QColor(Qt::transparent);
        mo.borderWidth = 0;
        const QColor tint = QColor::fromRgba(0x26FF5252);  // the red accent at 15 %
        mo.gradient = LinearGradient::diagonal({tint, tint});
        row->addWidget(new GlassCard(markIcon, mo, content));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(dpi(2));
        const Json& remarks = json::member(t, "remarks");
        auto* title = new retail_pick::ElidedLabel(content);
        title->setFont(look::font(14, 800));
        title->setTextColour(primaryText(dark));
        // Only a null remark gets the stock title. The label takes the full text and elides it, so
        // a long remark does not push the amount out of the row.
        title->setFullText(remarks.is_null() ? QStringLiteral("Cash Out") : json::textOr(remarks));
        texts->addWidget(title);
        texts->addWidget(
            label(_formatTime(json::textOr(json::member(t, "created_at"))), 11.5, 600, secondaryText(dark), content));
        // The stretch gives the texts the spare width, which keeps the amount at the right edge.
        row->addLayout(texts, 1);
        row->addWidget(label(cash_out::transferAmountText(t), 16, 900, red, content));
        GlassCardOptions o;
        o.dark = dark;
        o.radius = 16;
        o.padding = QMarginsF(14, 14, 14, 14);
        _transfers->addWidget(new GlassCard(content, o, page));
    }
}

// Page 0 is shown during a load and page 1 otherwise. Only the three figures are rewritten here;
// the transfer cards change in _rebuildTransfers(), so a plain refresh does not recreate them.
void CashOutScreen::_refresh()
{
    _pages->setCurrentIndex(_isLoading ? 0 : 1);
    _cashValue->setText(cash_out::figureText(_availableCash()));
    _upiValue->setText(cash_out::figureText(cash_out::figure(_stats, "upi")));
    _cardValue->setText(cash_out::figureText(cash_out::figure(_stats, "card")));
}
