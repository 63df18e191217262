/*
 * Keeps the day's restaurant bills and the figures drawn from them up to date. fetchHistory, run
 * at the start and by a timer, gets the server's day, has it parsed on a worker thread, and passes
 * it to _setDay, which puts the queued bills in front. Without a usable reply the bills already
 * held, or the cached ones, take its place. Fetches may overlap, and their sequence numbers decide
 * which reply counts. Changing the filter, search or biller refilters day.sales, while the figures
 * in _figures are worked out on first request and kept until reset.
 */
#include "restaurant/history/model/res_sales_history_state.h"

#include "core/background.h"
#include "core/dates.h"
#include "core/screen_timers.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_sales_sync.h"
#include "offline/res_queue.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "restaurant/model/history_settings.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "server/api_service.h"
#include "session/account/shop_session.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

using namespace history;

namespace {


QString today() { return dates::ymd(Clock::now().date()); }

constexpr int kCacheDelayMs = 300;

// A reply's day, read on a worker thread.
struct HistoryDayRead {
    bool object = false;                      // the reply was a JSON object
    std::shared_ptr<HistoryPayload> payload;  // null when it cannot be read
};
// The object flag and the payload are separate results: a reply can be a JSON object and still
// hold no readable day. fetchHistory then uploads queued expenses, yet shows the fallback bills.
HistoryDayRead readHistoryDay(const QByteArray& body)
{
    HistoryDayRead r;
    if (auto payload = decodeHistoryReply(body, &r.object))
        r.payload = std::make_shared<HistoryPayload>(std::move(*payload));
    return r;
}

struct HistoryCacheTexts {
    QString sales, aggregates;
};

// The cached bills (the server's, as received) and figures as text, made on a worker thread.
HistoryCacheTexts historyCacheTexts(const QList<ResSaleRecord>& sales, const Json& aggregates)
{
    QByteArray salesText = "[";
    // Tracks the first bill written rather than the first in the list, so skipped bills leave no
    // stray comma: a pending bill followed by A and B gives [A,B].
    bool first = true;
    for (const auto& s : sales) {
        if (s.offlinePending)
            continue;
        if (!first)
            salesText += ',';
        first = false;
        salesText += json::dumpBytes(s.raw);
    }
    salesText += ']';
    return {QString::fromUtf8(salesText), json::toQ(json::dump(aggregates))};
}

// A day's bills go on the worker: thousands of maps take a while to free.
void releaseHistoryBills(QList<ResSaleRecord> bills)
{
    // Up to 200 bills are freed right here when the parameter goes out of scope; from 201 on they
    // are handed over.
    if (bills.size() > 200)
        background::release(std::move(bills));
}

}  // namespace

// The key is trimmed and lower-cased on both paths, because _readCaches compares it exactly with
// the owner stored beside the cache.
ResSalesHistoryState::ResSalesHistoryState(QString account, QObject* parent)
    : QObject(parent),
      _account(account.isEmpty() ? accountKey(ShopSession::storedAccount()) : account.trimmed().toLower())
{
}

ResSalesHistoryState::~ResSalesHistoryState() = default;

QString ResSalesHistoryState::accountKey(const ShopSession::Account& a)
{
    const QString email = a.email.trimmed().toLower();
    return !email.isEmpty() ? email : a.userName.value_or(QString()).trimmed().toLower();
}

void ResSalesHistoryState::clearCaches()
{
    HistorySettings::forgetSales();
}

void ResSalesHistoryState::initState()
{
    // Comes first because the user's name is part of the biller view that filters the bills.
    _loadCurrentUser();
    fetchHistory();
    _fetchBusinessInfo();
    QPointer<ResSalesHistoryState> self(this);
    // The pointer is a parameter, not a capture: a coroutine copies its parameters into its frame,
    // whereas captures would die with this temporary lambda at the first suspension.
    [](QPointer<ResSalesHistoryState> self) -> QCoro::Task<> {
        co_await OrderChannels::loadEnabledFromCache();
        if (self)
            Q_EMIT self->changed();
    }(self);
    _refreshTimer = new QTimer(this);
    _refreshTimer->setInterval(kRefreshMs);
    connect(_refreshTimer, &QTimer::timeout, this, [this] { fetchHistory(true); });
    _refreshTimer->start();
}

void ResSalesHistoryState::_loadCurrentUser()
{
    _currentUserName = ShopSession::storedAccount().userName.value_or(QString());
    _applyFilter(_selectedFilter);
}

QCoro::Task<> ResSalesHistoryState::_fetchBusinessInfo()
{
    return corocallback::whileAlive(this, api.fetchResPosData(), [this](std::optional<Json> data) {
        // An answered request replaces the held business even when its member is not an object,
        // which leaves null. A failed request keeps what is held and turns to the cache only if
        // there is nothing.
        if (data) {
            const Json& business = json::member(*data, "business");
            _business = business.is_object() ? business : Json();
            Q_EMIT changed();
            return;
        }
        if (!_business.is_null())
            return;
        if (const auto cached = mastercache::business()) {
            _business = *cached;
            Q_EMIT changed();
        }
    });
}

ResSalesHistoryState::OfflineRead ResSalesHistoryState::_readOffline()
{
    OfflineByDay split =
        splitOfflineByDay(loadOfflinePendingSales(Clock::now()), loadOfflinePendingExpenses(), today());
    // Queued bills and expenses of earlier days are set aside in their own members; only today's
    // are returned to be merged into the shown day.
    _olderOfflineSales = std::move(split.olderSales);
    _olderOfflineExpenses = std::move(split.olderExpenses);
    return OfflineRead{std::move(split.todaySales), std::move(split.todayExpenses)};
}

void ResSalesHistoryState::setShown(bool shown)
{
    if (screentimers::setShown(shown, {_refreshTimer}, _sinceFetch))
        fetchHistory(true);
}

QCoro::Task<> ResSalesHistoryState::fetchHistory(bool silent)
{
    // A timer tick gives way to a fetch already running. A fetch that is not silent starts
    // regardless, so two can be under way at once.
    if (silent && _isFetching)
        co_return;
    _sinceFetch.start();
    const quint64 n = ++_fetchSeq;
    _isFetching = true;
    if (!silent) {
        _isLoading = true;
        Q_EMIT changed();
    }
    QPointer<ResSalesHistoryState> self(this);
    QCoro::Task<ApiService::BodyRead> fetch = ApiService().fetchResSalesHistoryUnlessSame(_lastBody);
    ApiService::BodyRead read = co_await std::move(fetch);
    if (!self)
        co_return;
    // The shown records were changed since the last reply was laid over them.
    const quint64 edits = _localEdits;
    // With an edit made since the last applied reply, even an identical body is read again and
    // replaces the edited records. The count was taken before the parsing starts, so an edit made
    // during it still differs at the next fetch.
    if (read.unchanged && edits != _appliedLocalEdits)
        read.unchanged = false;
    // A new day is read (parsed, its bills made) off the interface thread.
    HistoryDayRead dayRead;
    if (read.received && !read.unchanged) {
        QFuture<HistoryDayRead> reading = QtConcurrent::run(background::worker(), readHistoryDay, read.body);
        dayRead = co_await reading;
        if (!self)
            co_return;
    }
    const std::shared_ptr<HistoryPayload>& payload = dayRead.payload;
    _isFetching = false;
    // If fetch 5 finishes before fetch 4, _appliedSeq is 5 and the reply to 4 is dropped, so older
    // bills cannot replace newer ones.
    if (n < _appliedSeq) {
        ++_droppedReplies;
        qCDebug(lcRestaurant) << "sales history: reply" << n << "dropped, a newer one was applied";
        co_return;
    }
    _appliedSeq = n;
    ++_appliedLoads;

    // Either condition means the server has answered, so this is a fitting moment to send queued
    // expenses.
    if (read.unchanged || dayRead.object)
        syncOfflinePosExpenses(api);  // not waited for

    // Both queues share one revision.
    const quint64 salesRev = ResQueue::revision();
    const quint64 expensesRev = salesRev;
    const QString day0 = today();
    // The day is compared as well as the queue: after midnight the same queued bills move from
    // today's to the older ones. A fetch that showed the loading state must still end it here.
    if (read.unchanged && salesRev == _lastSalesRev && expensesRev == _lastExpensesRev && day0 == _lastDay) {
        if (_isLoading) {
            _isLoading = false;
            Q_EMIT changed();
        }
        co_return;
    }
    _lastSalesRev = salesRev;
    _lastExpensesRev = expensesRev;
    _lastDay = day0;

    const OfflineRead offline = _readOffline();
    if (dayRead.object && !payload)
        qCWarning(lcRestaurant) << "sales history reply has parts of the wrong kind; treated as not reached";
    if (payload) {
        _applyServer(std::move(*payload), read.body, offline);
        _appliedLocalEdits = edits;
    } else if (read.unchanged) {
        QList<ResSaleRecord> server;
        // Same server bills, but the queue or the date has changed. Pending bills are left out
        // because _setDay adds the queue as just read; keeping them would show them twice.
        for (auto& s : day.sales)
            if (!s.offlinePending)
                server.push_back(std::move(s));
        _setDay(std::move(server), offline);
        _isLoading = false;
        Q_EMIT changed();
    } else {
        // Forgets the last reply, so the next fetch has no earlier body to be compared with.
        _lastBody.clear();
        _applyFallback(silent, offline);
    }
}

// Builds the whole day from the server's bills and today's queue, queued bills first. _aggregates
// must already be the matching one, since expenses, deposits and salesman names are taken from it.
void ResSalesHistoryState::_setDay(QList<ResSaleRecord> serverBills, const OfflineRead& offline)
{
    QList<ResSaleRecord> all;
    all.reserve(offline.todaySales.size() + serverBills.size());
    all += offline.todaySales;
    for (auto& s : serverBills)
        all.push_back(std::move(s));
    // The new list is in place before the old one is released, so day.sales is never left without
    // its bills.
    releaseHistoryBills(std::exchange(day.sales, std::move(all)));
    day.expenses = mergeExpenseLists(expensesOf(_aggregates), offline.todayExpenses);
    day.deposits = depositsOf(_aggregates);
    day.salesmanNames.clear();
    const Json& list = json::member(_aggregates, "salesman_collections");
    day.hasSalesmanList = list.is_array();
    if (list.is_array())
        for (const Json& e : list)
            day.salesmanNames.push_back(json::textOf(json::member(e, "salesman_name")));
    // Runs once bills, expenses, deposits and names are all in place. The kept figures and the
    // filtered list below come from the day just replaced, so both are renewed before changed()
    // goes out.
    day.reindex();
    _figures = {};
    _filteredSales = applyFilter(day.sales, filter());
}

void ResSalesHistoryState::_applyServer(HistoryPayload payload, const QByteArray& body, const OfflineRead& offline)
{
    _aggregates = std::move(payload.aggregates);
    // A reply without business details leaves the ones already held.
    if (payload.business)
        _business = std::move(*payload.business);
    _setDay(std::move(payload.sales), offline);
    _isLoading = false;
    _lastBody = body;
    Q_EMIT changed();
    // Written a moment after the new day is on screen: the store's write
    // takes the interface thread a while, which the first frame need not wait for.
    QTimer::singleShot(kCacheDelayMs, this, [this, seq = _appliedSeq] {
        // A later fetch applied within the delay makes this day stale, so it is not written.
        if (seq == _appliedSeq)
            _writeCaches();
    });
}

QCoro::Task<> ResSalesHistoryState::_writeCaches()
{
    // The text is made on a worker thread from the day as it stands (the
    // list is shared, not copied); a newer day written meanwhile wins.
    const quint64 seq = _appliedSeq;
    QPointer<ResSalesHistoryState> self(this);
    QFuture<HistoryCacheTexts> making =
        QtConcurrent::run(background::worker(), historyCacheTexts, day.sales, _aggregates);
    const HistoryCacheTexts texts = co_await making;
    if (!self || seq != _appliedSeq)
        co_return;
    // The day and account are stored with the texts because _readCaches checks both before it uses
    // them.
    if (!HistorySettings::keepSales(texts.sales, texts.aggregates, today(), _account))
        qCWarning(lcRestaurant) << "sales history caches not written";
}

// Fills bills only when the cached text is a list; a false result leaves them untouched.
bool ResSalesHistoryState::_readCaches(QList<ResSaleRecord>& bills)
{
    const auto owner = HistorySettings::salesAccount();
    if (!owner || *owner != _account)
        return false;  // another account's (or an unowned) cache is never shown
    const auto cachedDay = HistorySettings::salesDay();
    // A cache with no day recorded passes; one from another day is refused.
    if (cachedDay && *cachedDay != today())
        return false;
    if (const auto text = HistorySettings::salesText()) {
        const auto list = json::parse(*text);
        if (!list || !list->is_array())
            return false;
        bills = serverSales(*list);
    }
    // Figures already in memory take precedence; the cached ones fill in only when there are none.
    if (_aggregates.empty())
        _aggregates = HistorySettings::aggregates();
    return true;
}

void ResSalesHistoryState::_applyFallback(bool silent, const OfflineRead& offline)
{
    QList<ResSaleRecord> server;
    for (auto& s : day.sales)
        if (!s.offlinePending)
            server.push_back(std::move(s));
    // Bills in memory are preferred to the cache. The result can be ignored, since a refused cache
    // leaves the list empty and the queued bills are still shown.
    if (server.isEmpty())
        _readCaches(server);
    _setDay(std::move(server), offline);
    _isLoading = false;
    Q_EMIT changed();
    // Only a fetch that was not silent reports the failure, so the timer does not repeat the
    // message at each tick.
    if (!silent) {
        if (!offline.todaySales.isEmpty())
            Q_EMIT message(QStringLiteral("Offline — showing locally saved bills only."), kOrange, 4000);
        else
            Q_EMIT message(QStringLiteral("Error loading sales history or offline."), kRed, 4000);
    }
}

history::HistoryFilter ResSalesHistoryState::filter() const
{
    return HistoryFilter{_selectedFilter, _searchText, BillerView(_currentUserName, _selectedBiller, _adminUnlocked)};
}

void ResSalesHistoryState::_refilter(bool dayFigures)
{
    // Search text passes false because the kept figures do not depend on it; a new biller or admin
    // state changes which bills are visible, so their counts must go.
    if (dayFigures)
        _figures = {};
    _filteredSales = applyFilter(day.sales, filter());
    Q_EMIT changed();
}

// Also where a bill was changed in place (voided): the day's figures are worked out again.
void ResSalesHistoryState::_applyFilter(const QString& type)
{
    _selectedFilter = type;
    _refilter(true);
}

void ResSalesHistoryState::setSearchText(const QString& text)
{
    _searchText = text.trimmed();
    _refilter(false);
}

void ResSalesHistoryState::setSelectedBiller(const QString& biller)
{
    // An empty choice means kAll, so the stored biller is never empty after this call.
    _selectedBiller = biller.isEmpty() ? kAll : biller;
    _refilter(true);
}

void ResSalesHistoryState::setAdminUnlocked(bool unlocked)
{
    _adminUnlocked = unlocked;
    _refilter(true);
}

QList<int> ResSalesHistoryState::_visibleSales() const
{
    // The optional records that the work was done, so an empty result is kept too and not computed
    // again.
    if (!_figures.visible)
        _figures.visible = visibleSales(day.sales, BillerView(_currentUserName, _selectedBiller, _adminUnlocked));
    return *_figures.visible;
}

// The reference points into _figures and is good only until the next reset, so callers should not
// hold it across a new day or a change of biller.
const QHash<QString, int>& ResSalesHistoryState::visibleTypeCounts() const
{
    if (!_figures.typeCounts) {
        QHash<QString, int> counts;
        // Voided bills stay visible but are not counted: three visible bills of one type, one of
        // them voided, count as 2.
        for (int i : _visibleSales())
            if (!day.sales[i].voided)
                ++counts[day.sales[i].orderType];
        _figures.typeCounts = std::move(counts);
    }
    return *_figures.typeCounts;
}

// A type without bills has no entry in the hash, and value() then gives 0.
int ResSalesHistoryState::_getCountForType(const QString& type) const { return visibleTypeCounts().value(type); }

QStringList ResSalesHistoryState::_billerNames() const
{
    // Taken from the whole day, not the visible bills, so choosing one biller does not shorten the
    // list of names to choose from.
    if (!_figures.billers)
        _figures.billers = billerNames(day);
    return *_figures.billers;
}

const history::SalesmanCollections& ResSalesHistoryState::salesmanCollections() const
{
    if (!_figures.collections)
        _figures.collections = computeSalesmanCollections(day);
    return *_figures.collections;
}

history::DayTotals ResSalesHistoryState::_getDynamicTotals() const
{
    // Not kept in _figures: the totals follow the filtered list, which changes with each search,
    // so they are worked out at every call.
    return getDynamicTotals(day, _filteredSales, filter());
}
