// Tab 0 of the retail home: the day's figures over the recent sales, the
// pending rows of the offline queue, the pull to reload, the receipt of a
// tapped sale and the delete of a swiped one.
#include "core/colour.h"
#include "core/dates.h"
#include "look/app_loader.h"
#include "look/floating_messages.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_pull_refresh.h"
#include "look/see_through_scroll.h"
#include "look/theme.h"
#include "offline/offline_log.h"
#include "offline/offline_sync.h"
#include "offline/retail_journal.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "retail/home/dashboard_screen.h"
#include "retail/home/home_look.h"
#include "retail/home/retail_day_stats.h"
#include "retail/home/retail_delete_sale_dialog.h"
#include "retail/home/retail_home_insights.h"
#include "retail/home/retail_receipt_modal.h"
#include "retail/home/retail_sale_list.h"
#include "retail/home/retail_sale_row.h"
#include "server/api_service.h"
#include "server/sales_history_read.h"
#include "shop/signed_in_shop.h"

#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <unordered_map>

namespace {

// The loader that takes the tab while the day's sales load, centred.
QWidget* loadingView()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("AppLoader"));
    auto* lay = new QVBoxLayout(box);
    lay->addWidget(new AppLoader(60, box), 0, Qt::AlignCenter);
    return box;
}

// The last day read, shared by every home: the same reply again (a reload,
// the home opened again) is neither parsed nor compared, and its list is the
// one already shown.
struct DayRead {
    QByteArray body;
    Json summary = Json::object();
    std::shared_ptr<const Json> sales;
};
DayRead& lastDayRead()
{
    static DayRead read;
    return read;
}

FloatingMessage message(const QString& text, quint32 background, bool bold)
{
    FloatingMessage m;
    m.text = text;
    m.background = colour::argb(background);
    m.textColor = Qt::white;
    m.bold = bold;
    m.durationMs = 4000;
    return m;
}

}  // namespace

QString DashboardScreen::_formatTime(const Json& text) { return homelook::saleTime(text); }

std::optional<Json> DashboardScreen::pendingSaleRow(const OfflineQueueRow& row)
{
    const auto payload = json::parse(row.payload);
    if (!payload || !payload->is_object())
        return std::nullopt;
    return Json{{"id", json::toStd(QStringLiteral("OFFLINE-") + row.offline_id)},
                {"invoice_number", "PENDING SYNC"},
                {"total_amount", json::member(*payload, "total_amount")},
                {"payment_method", json::member(*payload, "payment_method")},
                {"created_at", json::toStd(dates::isoLocal(Clock::now()))},
                {"is_offline", true},
                {"items", json::member(*payload, "cart")}};
}

Json DashboardScreen::listedSales() const
{
    Json all = Json::array();
    for (const Json& s : *_offlineSales)
        all.push_back(s);
    for (const Json& s : *_sales)
        all.push_back(s);
    return all;
}

RetailSaleList* DashboardScreen::saleList() const { return _saleList.data(); }

QList<RetailSaleRow*> DashboardScreen::rows() const { return _saleList ? _saleList->rows() : QList<RetailSaleRow*>(); }

namespace {

// The first day view of a process loads a few dozen font sizes and weights
// (each a font-config match). A throwaway row and panel, painted while the
// first request is out, load them then instead of after the reply.
void warmDayViewFonts(bool dark)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Json sale = {{"id", 1},
                 {"invoice_number", "RTL-0"},
                 {"created_at", "2025-03-01T10:00:00.000000Z"},
                 {"total_amount", 273.0},
                 {"paid_amount", 200.0},
                 {"payment_method", "upi"},
                 {"customer", {{"id", 1}, {"name", "Customer"}, {"mobile", "98450"}}},
                 {"items",
                  Json::array({{{"product_id", 1},
                                {"quantity", 2},
                                {"subtotal", 91.0},
                                {"product", {{"id", 1}, {"name", "Product"}}}}})}};
    const Json day = Json::array({sale});
    QImage canvas(QSize(look::dpi(1200), look::dpi(600)), QImage::Format_ARGB32_Premultiplied);
    RetailHomeInsights panel(day, Json::array(), Json::object(), dark);
    panel.resize(canvas.width(), panel.sizeHint().height());
    panel.render(&canvas);
    RetailSaleRow row(sale, dark);
    row.resize(canvas.width(), row.sizeHint().height());
    row.render(&canvas);
}

using QueuedSales = std::pair<QList<OfflineQueueRow>, QList<RetailJournalRow>>;

// The sales in the queue and those the server refused from it; nothing when
// they cannot be read.
QCoro::Task<std::optional<QueuedSales>> readQueuedSales()
{
    try {
        QList<OfflineQueueRow> rows = co_await DatabaseHelper::getPendingSales();
        co_return QueuedSales{std::move(rows), RetailJournal::rowsIn(MoneyState::Refused)};
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "retail home: cannot read the queued sales:" << e.what();
        co_return std::nullopt;
    }
}

// Removes a queued sale unless the drainer is sending it (the server may keep
// that one); whether one was removed.
QCoro::Task<bool> removeQueuedSale(QString offlineId)
{
    try {
        if (!OfflineSync::isSending(offlineId))
            co_return co_await DatabaseHelper::removeSyncedSale(offlineId) > 0;
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "retail home: cannot delete a queued sale:" << e.what();
    }
    co_return false;
}

// Awaits `task` and keeps its answer in `out` as well.
QCoro::Task<bool> keptIn(std::shared_ptr<bool> out, QCoro::Task<bool> task)
{
    *out = co_await std::move(task);
    co_return *out;
}

QCoro::Task<Json> deleteOnServer(QString id)
{
    const ApiService api;
    co_return co_await api.deleteSale(id);
}
}  // namespace

QCoro::Task<> DashboardScreen::_fetchDashboardData()
{
    _isLoading = true;
    _rebuildHome();
    _loadOfflineSales();
    const DayRead before = lastDayRead();
    auto reading = SalesHistoryRead::fetchUnlessSame(before.body);
    // After the request's own queued start, so it is on its way meanwhile.
    if (!_insights)
        QTimer::singleShot(0, this, [] { warmDayViewFonts(theme::isDark()); });
    return corocallback::whileAlive(this, std::move(reading), [this, before](SalesHistoryRead read) {
        if (!_stillShown())
            return;
        Json& reply = read.reply;
        if (read.unchanged) {
            if (before.sales != _sales || before.summary != _summary) {
                _summary = before.summary;
                _sales = before.sales;
                ++_dataRevision;
            }
        } else if (json::member(reply, "success") == Json(true)) {
            // Taken out of the reply, not copied: a day can hold thousands of bills.
            auto take = [&reply](const char* key, bool (Json::*kind)() const noexcept, Json fallback) {
                const auto it = reply.find(key);
                return it != reply.end() && ((*it).*kind)() ? std::move(*it) : std::move(fallback);
            };
            Json newSummary = take("summary", &Json::is_object, Json::object());
            Json newSales = take("sales", &Json::is_array, Json::array());
            if (newSummary != _summary || newSales != *_sales) {
                _summary = std::move(newSummary);
                _sales = std::make_shared<const Json>(std::move(newSales));
                ++_dataRevision;
            }
            lastDayRead() = DayRead{read.body, _summary, _sales};
        }
        _isLoading = false;
        _rebuildHome();
    });
}

QCoro::Task<> DashboardScreen::_loadOfflineSales()
{
    return corocallback::whileAlive(this, readQueuedSales(), [this](std::optional<QueuedSales> read) {
        if (read && _stillShown())
            _queuedSalesRead(read->first, read->second);
    });
}

void DashboardScreen::_queuedSalesRead(const QList<OfflineQueueRow>& rows, const QList<RetailJournalRow>& refused)
{
    // A row already listed keeps its time, so an unchanged queue is an unchanged list.
    std::unordered_map<std::string, const Json*> listed;
    for (const Json& r : *_offlineSales)
        listed.emplace(json::textOf(json::member(r, "id")).toStdString(), &r);
    Json list = Json::array();
    // The sales the server refused from the queue come first, with its reason: never sent again.
    for (const RetailJournalRow& row : refused) {
        if (row.paymentQueue)
            continue;
        if (auto r = pendingSaleRow({row.offlineId, row.payload})) {
            (*r)["id"] = json::toStd(QStringLiteral("REFUSED-") + row.offlineId);
            (*r)["invoice_number"] = json::toStd(QStringLiteral("REFUSED: ") + row.message);
            (*r)["is_refused"] = true;
            if (auto it = listed.find(json::textOf(json::member(*r, "id")).toStdString()); it != listed.end())
                (*r)["created_at"] = json::member(*it->second, "created_at");
            list.push_back(std::move(*r));
        }
    }
    for (const OfflineQueueRow& row : rows) {
        if (auto r = pendingSaleRow(row)) {
            if (auto it = listed.find(json::textOf(json::member(*r, "id")).toStdString()); it != listed.end())
                (*r)["created_at"] = json::member(*it->second, "created_at");
            list.push_back(std::move(*r));
        } else {
            qCWarning(lcOffline) << "retail home: queued sale" << row.offline_id << "is not a JSON object";
        }
    }
    if (list != *_offlineSales) {
        _offlineSales = std::make_shared<const Json>(std::move(list));
        ++_dataRevision;
    }
    _rebuildHome();
}

QWidget* DashboardScreen::_buildDashboardView()
{
    _insights = nullptr;
    _rowsBox = nullptr;
    _saleList = nullptr;
    _noSales = nullptr;
    if (_isLoading)
        return loadingView();

    const bool dark = theme::isDark();
    auto* scroll = new RetailPullRefresh;
    // Queued: the reload replaces this view, which is still handling the pull's release.
    connect(
        scroll, &RetailPullRefresh::refreshRequested, this, [this] { _fetchDashboardData(); }, Qt::QueuedConnection);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("retailHomeContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(look::dpMargins(20));
    col->setSpacing(0);
    _insights = new RetailHomeInsights(*_sales, *_offlineSales, _summary, dark, content);
    _insightsRevision = _dataRevision;
    col->addWidget(_insights);
    col->addSpacing(look::dpi(30));
    auto* caption = new QLabel(QStringLiteral("RECENT SALES (SWIPE TO DELETE)"), content);
    caption->setFont(look::font(12, 900, 1.6));
    caption->setStyleSheet(QStringLiteral("color: #059669; background: transparent;"));
    col->addWidget(caption);
    col->addSpacing(look::dpi(10));
    auto* rowsBox = new QWidget(content);
    rowsBox->setObjectName(QStringLiteral("recentSales"));
    auto* rows = new QVBoxLayout(rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _rowsBox = rowsBox;
    col->addWidget(rowsBox);
    col->addStretch(1);
    look::setSeeThroughWidget(scroll, content);  // the glass background shows through
    _fillRows();
    return scroll;
}

void DashboardScreen::_fillRows()
{
    if (!_rowsBox)
        return;
    auto* layout = static_cast<QVBoxLayout*>(_rowsBox->layout());
    const bool dark = theme::isDark();
    if (_sales->empty() && _offlineSales->empty()) {
        delete _saleList.data();
        if (_noSales)
            return;
        auto* none = new QLabel(QStringLiteral("No sales recorded today."), _rowsBox);
        none->setObjectName(QStringLiteral("noSales"));
        none->setAlignment(Qt::AlignCenter);
        none->setFont(look::font(14));
        none->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(subduedColour(dark).name(QColor::HexArgb)));
        layout->addWidget(none);
        _noSales = none;
        return;
    }
    delete _noSales.data();
    if (!_saleList) {
        _saleList = new RetailSaleList(
            [this](const Json& sale, QWidget* parent) {
                auto* row = new RetailSaleRow(sale, theme::isDark(), parent);
                QPointer<RetailSaleRow> rowPtr(row);
                auto deleting = std::make_shared<bool>(false);
                row->confirm = [this, sale, rowPtr, deleting]() { return _confirmDeleteFor(sale, rowPtr, deleting); };
                row->dismissed = [this, sale, rowPtr, deleting] {
                    if (rowPtr)
                        rowPtr->hide();
                    if (std::exchange(*deleting, true))
                        return;
                    _deleteSale(sale);
                };
                row->tapped = [this, sale] {
                    const bool d = theme::isDark();
                    RetailReceiptModal::_showReceiptModal(this, sale,
                                                          _session ? _session->business().info() : BusinessInfo(),
                                                          textColour(d), subduedColour(d), fillColour(d));
                };
                return row;
            },
            _rowsBox);
        layout->addWidget(_saleList);
    }
    // Nothing is redone when the list is what it shows.
    _saleList->setSales(_offlineSales, _sales, dark);
}

void DashboardScreen::_rebuildHome()
{
    if (_selectedIndex != 0)
        return;
    const bool showingLoader = _body && _body->objectName() == QLatin1String("AppLoader");
    if (_isLoading) {
        if (!showingLoader)
            _showTab();
        return;
    }
    if (!_insights) {
        _showTab();
        return;
    }
    // The view lives on: the panel's figures move, the rows follow the list;
    // neither is worked out again when its data did not change.
    if (_insightsRevision != _dataRevision) {
        _insights->setData(*_sales, *_offlineSales, _summary);
        _insightsRevision = _dataRevision;
    }
    _fillRows();
}

QCoro::Task<bool> DashboardScreen::_confirmDelete(Json sale)
{
    auto* dialog = new RetailDeleteSaleDialog(sale, theme::isDark());
    RouteFuture closed = showRetailDialog(this, dialog);
    if (!closed.isValid()) {
        delete dialog;
        co_return false;
    }
    const QVariant answer = co_await closed;
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<bool> DashboardScreen::_confirmDeleteFor(Json sale, QPointer<RetailSaleRow> row,
                                                     std::shared_ptr<bool> deleting)
{
    // The answer goes back to the row even when this screen has gone.
    auto answer = std::make_shared<bool>(false);
    QCoro::Task<> asking =
        corocallback::whileAlive(this, keptIn(answer, _confirmDelete(sale)), [this, sale, row, deleting](bool yes) {
            if (!yes)
                return;
            // The row deletes the sale once it has slid out. A reload that replaces
            // the row before that (or while the dialog was open) takes the slide-out
            // with it: the confirmed delete then runs from here.
            auto run = [this, sale, deleting] {
                if (_closing || *deleting || !_stillShown())
                    return;
                *deleting = true;
                _deleteSale(sale);
            };
            if (!row)
                run();
            else
                connect(row, &QObject::destroyed, this, run);
        });
    co_await std::move(asking);
    co_return *answer;
}

QCoro::Task<> DashboardScreen::_deleteSale(Json sale)
{
    const RetailPastSale record = RetailPastSale::fromJson(sale);
    const QString& id = record.id;
    if (record.pending) {
        // A queued sale, or one the server refused from the queue (kept until deleted here).
        const QString offlineId = record.offlineId();
        // Nothing removed: the drainer sent the sale meanwhile, and the
        // reload shows it as a server sale.
        return corocallback::whileAlive(this, removeQueuedSale(offlineId), [this](bool removed) {
            if (!_stillShown())
                return;
            if (_drainer)
                _drainer->refreshPending();
            _fetchDashboardData();
            if (removed)
                FloatingMessages::show(this, message(QStringLiteral("Offline Sale Deleted"), kRedAccent, true));
            else
                FloatingMessages::show(this, message(QStringLiteral("Failed to delete sale."), kRed, false));
        });
    }
    return corocallback::whileAlive(this, deleteOnServer(id), [this](Json reply) {
        if (!_stillShown())
            return;
        if (json::member(reply, "success") == Json(true))
            FloatingMessages::show(this, message(QStringLiteral("Sale Deleted Successfully"), kRedAccent, true));
        else
            FloatingMessages::show(this, message(QStringLiteral("Failed to delete sale."), kRed, false));
        _fetchDashboardData();
    });
}
