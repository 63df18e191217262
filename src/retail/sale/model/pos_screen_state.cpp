#include "retail/sale/model/pos_screen_state.h"

#include "core/background.h"
#include "printing/printer_settings.h"
#include "core/product_units.h"
#include "offline/offline_sync.h"
#include "offline/retail_cart_mode.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "platform/clock.h"
#include "retail/sale/model/catalogue_decode.h"
#include "retail/sale/model/retail_barcode_scanner.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_price_points.h"
#include "server/api_service.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <utility>

PosLayout PosLayout::of(double w)
{
    PosLayout l;
    l.compact = w <= 600;
    l.wide = w >= 820;
    l.panelWidth = w >= 1250 ? 384 : 344;
    l.drawerWidth = std::min(0.86 * w, 330.0);
    return l;
}

PosScreenState::PosScreenState(RetailCartStore store, RetailCatalogCache catalogue, QObject* parent)
    : QObject(parent), cartStore(std::move(store)), catalogueCache(std::move(catalogue)), cart(cartStore.cart()),
      heldCarts(cartStore.heldCarts())
{
    // First of the cart's listeners: a change that did not keep the
    // per-product summary up to date has it counted again when next asked.
    connect(this, &PosScreenState::cartChanged, this, [this] {
        if (!_keepInCart)
            _inCartValid = false;
        // A bill's id is fixed as it starts and goes when the cart is emptied.
        if (cart.empty())
            cartStore.setBillId(QString());
        else
            cartStore.ensureBillId();
    });
}

PosScreenState::~PosScreenState()
{
    if (mounted)
        dispose();
}

BusinessInfo PosScreenState::shop() const { return business ? business->info() : BusinessInfo(); }

void PosScreenState::initState()
{
    mounted = true;
    // The cart and held carts are the store's own lists; the values are copied.
    billDiscount = cartStore.billDiscount();
    selectedCustomerId = cartStore.selectedCustomerId();
    paymentMethod = cartStore.paymentMethod();
    if (!_scanner)
        _scanner = new RetailBarcodeScanner([this] { return _scannerActive(); },
                                            [this](const QString& code) { _onBarcode(code); }, this);
    _scanner->attach();
    _trackLive();
    _loadData();
    _loadPrinterSettings();
    _loadAmountMemory();
    RetailCartMode::ensureLoaded();
    if (drainer)
        connect(drainer->syncedTick.notifier(), &ObservableNotifier::changed, this, &PosScreenState::_onQueueSynced);
}

void PosScreenState::dispose()
{
    if (!mounted)
        return;
    mounted = false;
    cartStore.setBillDiscount(billDiscount);
    cartStore.setSelectedCustomerId(selectedCustomerId);
    cartStore.setPaymentMethod(paymentMethod);
    if (drainer)
        disconnect(drainer->syncedTick.notifier(), nullptr, this, nullptr);
    if (_scanner)
        _scanner->detach();
    if (flashTimer)
        flashTimer->stop();
    priceCtrls.clear();
}

void PosScreenState::_applyCatalogue(Json catalogue)
{
    _applyPrepared(catalogue_decode::prepareNow(std::move(catalogue), _shown(), false));
}

catalogue_decode::Shown PosScreenState::_shown() const
{
    catalogue_decode::Shown shown;
    if (_haveCatalogue) {
        shown.products = products;
        shown.customers = customers;
    }
    return shown;
}

void PosScreenState::_applyPrepared(catalogue_decode::Prepared prepared)
{
    const bool sameList = prepared.basis && prepared.basis == products;
    if (prepared.unchanged && sameList) {
        background::release(std::move(prepared.products));
        if (loading) {
            loading = false;
            Q_EMIT changed();
        }
        return;
    }
    // The list and its whole index change together: a search never meets an
    // index still being built, nor one over another list.
    RetailProductListPtr old = std::exchange(products, std::move(prepared.products));
    if (prepared.index)
        _retire(std::exchange(searchIndex, std::move(prepared.index)));
    else if (sameList && searchIndex && searchIndex->products() == old)
        searchIndex->_rebase(products);
    _retire(std::move(old));
    customers = std::move(prepared.customers);
    if (prepared.skusCounted) {
        skuCounts = std::move(prepared.skuCounts);
        skuCodes = std::move(prepared.skuCodes);
        skuCountsSource = products.get();
    }
    _haveCatalogue = true;
    loading = false;
    Q_EMIT changed();
    _filterProducts();
}

void PosScreenState::_indexOffThread()
{
    if (_indexing == products)
        return;
    _indexing = products;
    const RetailProductListPtr list = products;
    const RetailProductListPtr indexed = searchIndex ? searchIndex->products() : nullptr;
    // Always answered from the event loop: a continuation attached to a build
    // that has already finished would run at once, inside the search that
    // asked for it, and swap the index under it.
    auto* watcher = new QFutureWatcher<std::shared_ptr<RetailSearchIndex>>(this);
    ++_builds;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, list, indexed] {
        std::shared_ptr<RetailSearchIndex> index = watcher->future().takeResult();
        watcher->deleteLater();
        --_builds;
        if (_indexing == list)
            _indexing.reset();
        // The old list and an outdated build are freed off this thread.
        _retire(indexed);
        // A newer list came meanwhile: its own build swaps it in.
        if (products != list)
            return _retire(std::move(index));
        if (index)
            _retire(std::exchange(searchIndex, std::move(index)));
        else if (searchIndex && searchIndex->products() == indexed)
            searchIndex->_rebase(list);
        // else the index changed meanwhile: the search below indexes again.
        _onSearchTyped();
    });
    watcher->setFuture(QtConcurrent::run(background::worker(),
                                         [list, indexed] { return catalogue_decode::indexUnlessSame(list, indexed); }));
}

void PosScreenState::_retire(std::shared_ptr<const void> value)
{
    if (!value)
        return;
    _retired.push_back(std::move(value));
    if (_retired.size() == 1)
        QTimer::singleShot(500, this, &PosScreenState::_sweepRetired);
}

void PosScreenState::_sweepRetired()
{
    // The views let go of old results when they show new ones; what only
    // this list still holds is freed on a worker. After a while the rest is
    // let go where it is.
    std::vector<std::shared_ptr<const void>> kept;
    ++_retireSweeps;
    for (auto& v : _retired) {
        if (v.use_count() == 1)
            background::release(std::move(v));
        else if (_retireSweeps < 20)
            kept.push_back(std::move(v));
    }
    _retired = std::move(kept);
    if (_retired.empty())
        _retireSweeps = 0;
    else
        QTimer::singleShot(500, this, &PosScreenState::_sweepRetired);
}

QCoro::Task<> PosScreenState::_loadData()
{
    QPointer<PosScreenState> self(this);
    const RetailCatalogCache cache = catalogueCache;  // still there when this screen is gone
    const auto generation = _generation;
    const int mine = ++*generation;
    // A newer load has started: this one assigns nothing and writes nothing.
    auto current = [&] { return *generation == mine; };

    // The cached copy matters only until a catalogue shows: after a sale the
    // screen holds it already. Each task is started in its own statement and
    // then awaited (no temporaries inside a co_await).
    std::optional<QByteArray> cached;
    if (!_haveCatalogue) {
        QCoro::Task<std::optional<QByteArray>> reading = cache.read();
        cached = co_await std::move(reading);
    }
    if (cached) {
        catalogue_decode::Shown shown;
        if (self)
            shown = self->_shown();
        QCoro::Task<std::optional<catalogue_decode::Prepared>> decoding =
            catalogue_decode::decodeAndPrepare(*cached, std::move(shown));
        std::optional<catalogue_decode::Prepared> prepared = co_await std::move(decoding);
        if (!prepared) {
            // Not valid JSON: kept aside, and the server is asked as if there were no cache.
            QCoro::Task<> aside = cache.setAside();
            co_await std::move(aside);
            cached.reset();
        } else {
            if (!self || !self->mounted)
                co_return;
            if (current())
                self->_applyPrepared(std::move(*prepared));
        }
    }
    auto nothingFound = [&] {
        if (!cached && self && self->mounted && current() && self->loading) {
            self->loading = false;
            Q_EMIT self->changed();
        }
    };
    QCoro::Task<bool> checking = hasNetwork();
    const bool network = co_await std::move(checking);
    if (!network) {
        nothingFound();
        co_return;
    }
    const ApiService api;
    QCoro::Task<Json> fetching = api.fetchPosData();
    Json reply = co_await std::move(fetching);
    const bool ok = json::member(reply, "success") == Json(true) && json::member(reply, "products").is_array();
    if (!ok) {
        nothingFound();
        co_return;
    }
    if (!current())
        co_return;
    Json catalogue = Json::object();
    // An ordered object that grows copies what it holds (here the whole
    // catalogue, on this thread): both places made at once.
    catalogue.get_ref<Json::object_t&>().reserve(2);
    catalogue["products"] = std::move(reply["products"]);
    const bool haveCustomers = json::member(reply, "customers").is_array();
    catalogue["customers"] = haveCustomers ? std::move(reply["customers"]) : Json::array();
    // The reply was read on the worker, in its heap: let go of the rest there.
    background::release(std::move(reply));
    // Compared and indexed on a worker, then written to the cache product by
    // product (its text never whole in memory beside the two lists); nothing
    // indexed or written when it is the catalogue shown.
    catalogue_decode::Shown shown;
    if (self && self->mounted)
        shown = self->_shown();
    QCoro::Task<catalogue_decode::Prepared> preparing =
        catalogue_decode::prepare(std::move(catalogue), std::move(shown), false);
    catalogue_decode::Prepared prepared = co_await std::move(preparing);
    if (!current())
        co_return;
    if (!prepared.unchanged) {
        QCoro::Task<> writing =
            cache.writePieces(catalogue_decode::cacheText(prepared.products, prepared.customers));
        co_await std::move(writing);
    }
    if (self && self->mounted && current())
        self->_applyPrepared(std::move(prepared));
}

RetailSearchResultPtr PosScreenState::_runSearch()
{
    if (!searchIndex || searchIndex->products() != products) {
        if (products->size() <= catalogue_decode::kIndexOnWorkerAbove)
            searchIndex = catalogue_decode::makeIndex(products);
        else
            _indexOffThread();
    }
    if (!searchIndex)
        return RetailSearchResult::emptyResult();
    std::optional<QString> sku;
    if (skuFilter != QLatin1String("All"))
        sku = skuFilter;
    return searchIndex->search(searchCtrl, sku);
}

void PosScreenState::_filterProducts()
{
    auto result = _runSearch();
    visibleProducts = result;
    searchResults = result;
    Q_EMIT changed();
    Q_EMIT searchResultsChanged();
}

void PosScreenState::setSearchText(const QString& text)
{
    if (text == searchCtrl)
        return;
    searchCtrl = text;
    _onSearchTyped();
}

void PosScreenState::_setSearchTextFromModel(const QString& text)
{
    Q_EMIT searchTextSet(text);
    setSearchText(text);
}

RetailSearchResultPtr PosScreenState::_refreshSearchResult()
{
    auto result = _runSearch();
    visibleProducts = result;
    if (result != searchResults) {
        searchResults = result;
        Q_EMIT searchResultsChanged();
    }
    return result;
}

void PosScreenState::_onSearchTyped()
{
    _refreshSearchResult();
    const bool empty = searchCtrl.trimmed().isEmpty();
    if (empty != searchEmpty) {
        searchEmpty = empty;
        if (mounted)
            Q_EMIT changed();
    }
}

void PosScreenState::_onQueueSynced()
{
    if (mounted)
        _loadData();
}

bool PosScreenState::_isFinding() const { return skuFilter != QLatin1String("All") ? true : browseAll; }

bool PosScreenState::finding() const { return !searchCtrl.trimmed().isEmpty() || _isFinding(); }

double PosScreenState::cartTotal() const { return retail_cart::cartTotal(cart); }

QCoro::Task<> PosScreenState::_loadAmountMemory()
{
    const auto m = retail_prices::Memory::stored();
    if (!m || !mounted)
        co_return;
    recentAmounts = m->recent;
    rememberedPrices = m->byProduct;
    lastSoldPrices = m->lastSold;
}

QCoro::Task<> PosScreenState::_loadPrinterSettings()
{
    const auto v = PrinterSettings::printerList();
    if (!v)
        co_return;
    for (const Json& p : *v)
        if (!p.is_object())
            co_return;
    printers = *v;
}

void PosScreenState::_recountSkus()
{
    if (skuCountsSource == products.get())
        return;
    catalogue_decode::countSkus(*products, skuCounts, skuCodes);
    skuCountsSource = products.get();
}

void PosScreenState::_clearFinder()
{
    skuFilter = QStringLiteral("All");
    browseAll = false;
    Q_EMIT changed();
    _setSearchTextFromModel(QString());
    _filterProducts();
    Q_EMIT searchFocusWanted();
}

QString PosScreenState::_productKey(const Json& productId)
{
    // Ids equal as JSON values (5 and 5.0) share a key; 5 and "5" do not.
    if (productId.is_number())
        return u'n' + QString::number(productId.get<double>(), 'g', 17);
    if (productId.is_string())
        return u's' + json::textOf(productId);
    return u'x' + QString::fromStdString(productId.dump());
}

void PosScreenState::_recountProduct(InCart& entry) const
{
    entry.packs = 0;
    QStringList parts;
    for (int i : entry.lines) {
        const Json& line = cart[size_t(i)];
        const double q = json::doubleOr(json::member(line, "quantity"));
        const SaleMode mode = retail_cart::modeOf(line);
        entry.packs += ProductUnits::packsConsumed(mode, json::member(line, "unit_weight"), q);
        parts << ProductUnits::formatLineShort(mode, json::member(line, "unit_type"), q);
    }
    entry.summary = parts.join(QStringLiteral(" + "));
}

const PosScreenState::InCart* PosScreenState::_inCartOf(const Json& productId) const
{
    // The cart changed behind the state's back (its length tells): count again.
    if (!_inCartValid || _inCartLines != cart.size()) {
        _inCart.clear();
        for (int i = 0; i < int(cart.size()); ++i)
            _inCart[_productKey(json::member(cart[size_t(i)], "id"))].lines.push_back(i);
        for (InCart& e : _inCart)
            _recountProduct(e);
        _inCartValid = true;
        _inCartLines = cart.size();
    }
    const auto it = _inCart.constFind(_productKey(productId));
    return it == _inCart.constEnd() ? nullptr : &*it;
}

double PosScreenState::_packsInCart(const Json& productId) const
{
    const InCart* e = _inCartOf(productId);
    return e ? e->packs : 0.0;
}

QString PosScreenState::_cartSummaryFor(const Json& productId) const
{
    const InCart* e = _inCartOf(productId);
    return e ? e->summary : QString();
}

void PosScreenState::_stepDownProduct(const Json& productId)
{
    const int index = retail_cart::lastLineOf(cart, productId);
    if (index >= 0)
        Q_EMIT stepDownWanted(index);
}

void PosScreenState::stepDownLine(int index)
{
    if (index < 0 || index >= int(cart.size()))
        return;
    Json& line = cart[size_t(index)];
    const double next = retail_cart::quantityPlus(line, -retail_cart::stepOf(line));
    if (next <= 1e-7)
        cart.erase(cart.begin() + index);
    else {
        line["quantity"] = next;
        _fitDiscount(line);
    }
    Q_EMIT cartChanged();
}

void PosScreenState::submitSearch()
{
    // Searched again rather than taken from what is shown: a catalogue or an
    // index swapped in since the last keystroke answers (the last result is
    // kept, so this costs nothing otherwise).
    // A scan whose Enter came too late for the scanner, onto typed text: the
    // product of that barcode, whatever the whole text would match.
    if (const QString code = _scannedTail(); !code.isEmpty()) {
        _onBarcode(code);
        return;
    }
    const RetailSearchResultPtr result = _refreshSearchResult();
    if (!result || result->empty())
        return;
    const Json& first = result->at(0);
    const QString typed = searchCtrl.trimmed();
    const bool wholeCode = typed.size() >= RetailBarcodeScanner::kMinLength &&
        json::textOf(json::member(first, "barcode")).trimmed().compare(typed, Qt::CaseInsensitive) == 0;
    // `result` holds the product, whatever clearing the field shows next.
    if (wholeCode)
        _setSearchTextFromModel(QString());
    _handleProductTap(first);
}

void PosScreenState::setSkuFilter(const std::optional<QString>& code)
{
    skuFilter = code.value_or(QStringLiteral("All"));
    _filterProducts();
}

void PosScreenState::browseAllProducts()
{
    browseAll = true;
    _filterProducts();
}

bool PosScreenState::_allowsLoose(const Json& product) { return retail_cart::allowsLoose(product); }

void PosScreenState::_handleProductTap(const Json& product)
{
    if (_allowsLoose(product))
        _showQuantityModal(product);
    else
        _addToCart(product, QStringLiteral("unit"), 1);
}

QString PosScreenState::_newLineId()
{
    const qint64 micros = Clock::now().toMSecsSinceEpoch() * 1000;
    return QString::number(micros) + u'-' + QString::number(lineCounter++);
}

void PosScreenState::_addToCart(const Json& product, const QString& unitMode, double quantity)
{
    if (!(quantity > 0))
        return;
    const Json& id = json::member(product, "id");
    // Only this product's lines are looked at, and only its summary changes:
    // an add costs the same with one line in the cart or two hundred.
    _inCartOf(id);
    InCart& entry = _inCart[_productKey(id)];
    if (!RetailCartMode::separateLines().value()) {
        for (auto at = entry.lines.rbegin(); at != entry.lines.rend(); ++at) {
            Json& line = cart[size_t(*at)];
            if (json::textOf(json::member(line, "unit_mode")) == unitMode) {
                Q_EMIT flightWanted(retail_cart::lineKey(line), json::textOf(json::member(product, "name")));
                line["quantity"] = retail_cart::quantityPlus(line, quantity);
                _fitDiscount(line);
                _recountProduct(entry);
                _cartChangedKeepingSummary();
                return;
            }
        }
    }
    const QString lineId = _newLineId();
    Q_EMIT flightWanted(lineId, json::textOf(json::member(product, "name")));
    cart.push_back(retail_cart::makeLine(product, lineId, unitMode, quantity));
    entry.lines.push_back(int(cart.size()) - 1);
    _inCartLines = cart.size();
    _recountProduct(entry);
    _cartChangedKeepingSummary();
    Q_EMIT scrollCartToEndWanted();
}

QString PosScreenState::_scannedTail() const
{
    const QString typed = searchCtrl.trimmed();
    // The text's tails long enough to be a scan, after at least one typed character.
    std::unordered_set<std::string> tails;
    for (qsizetype at = 1; typed.size() - at >= RetailBarcodeScanner::kSlowEnterMinLength; ++at)
        tails.insert(typed.mid(at).toLower().toStdString());
    if (tails.empty() || !products)
        return {};
    // One pass over the raw texts: a catalogue of 50,000 products takes a few ms.
    std::string longest;
    std::string code;
    for (const Json& p : *products) {
        const Json& b = json::member(p, "barcode");
        if (b.is_string())
            code = b.get_ref<const std::string&>();
        else if (b.is_number_integer())
            code = std::to_string(b.get<long long>());
        else
            continue;
        while (!code.empty() && code.back() == ' ')
            code.pop_back();
        const size_t lead = code.find_first_not_of(' ');
        if (lead == std::string::npos)
            continue;
        code.erase(0, lead);
        if (code.size() <= longest.size())
            continue;
        for (char& c : code)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (tails.count(code))
            longest = code;
    }
    return longest.empty() ? QString() : typed.right(QString::fromStdString(longest).size());
}

bool PosScreenState::_scannerActive() const
{
    if (!mounted)
        return false;
    return scannerActiveTest ? scannerActiveTest() : true;
}

void PosScreenState::_onRefusedScan(const QString& code)
{
    if (!_scannerActive())
        return;
    RetailBarcodeScanner::connected().set(true);
    _onBarcode(code);
}

void PosScreenState::_onBarcode(const QString& code)
{
    if (!code.isEmpty() && searchCtrl.endsWith(code))
        _setSearchTextFromModel(searchCtrl.chopped(code.size()));
    const QString key = code.trimmed().toLower();
    const auto list = products;
    for (const Json& p : *list) {
        if (json::textOf(json::member(p, "barcode")).trimmed().toLower() == key) {
            _handleProductTap(p);
            Q_EMIT scanToast(QStringLiteral("Scanned · ") + json::textOf(json::member(p, "name")), true);
            return;
        }
    }
    std::vector<const Json*> matches;
    for (const Json& p : *list)
        if (json::textOf(json::member(p, "sku")).trimmed().toLower() == key)
            matches.push_back(&p);
    if (matches.size() == 1) {
        _handleProductTap(*matches.front());
        Q_EMIT scanToast(QStringLiteral("Scanned · ") + json::textOf(json::member(*matches.front(), "name")), true);
    } else if (matches.empty()) {
        Q_EMIT scanToast(QStringLiteral("No product with barcode or SKU \"") + code + u'"', false);
    } else {
        const QString sku = json::textOf(json::member(*matches.front(), "sku"));
        _setSearchTextFromModel(QString());
        skuFilter = sku;
        Q_EMIT changed();
        _filterProducts();
        Q_EMIT scanToast(QString::number(matches.size()) + QStringLiteral(" products have SKU ") + sku +
                             QStringLiteral(" — pick one"),
                         true);
    }
}

QString PosScreenState::_buildSlipText(const QString& invoice, const QString& customerName, const Json& lines,
                                       const QString& mobile, const QString& address, double total,
                                       double previousBalance, double totalDue, double paid, double discount,
                                       int width) const
{
    RetailSlipInput in;
    in.invoice = invoice;
    in.customerName = customerName;
    in.lines = lines;
    in.mobile = mobile;
    in.address = address;
    in.total = total;
    in.previousBalance = previousBalance;
    in.totalDue = totalDue;
    in.paid = paid;
    in.billDiscount = discount;
    in.width = width;
    in.change = receiptChange;
    in.method = receiptMethod;
    in.shop = shop();
    return retail_slip::buildSlipText(in);
}

void PosScreenState::_land(const QString& lineKey)
{
    if (!mounted)
        return;
    ++cartBumpTick;
    flashLineKey = lineKey;
    if (!flashTimer) {
        flashTimer = new QTimer(this);
        flashTimer->setSingleShot(true);
    }
    flashTimer->stop();
    flashTimer->disconnect();
    connect(flashTimer, &QTimer::timeout, this, [this, lineKey] {
        if (mounted && flashLineKey == lineKey) {
            flashLineKey.reset();
            _cartChangedKeepingSummary();
        }
    });
    flashTimer->start(900);
    _cartChangedKeepingSummary();
}

void PosScreenState::_cartChangedKeepingSummary()
{
    _keepInCart = true;
    Q_EMIT cartChanged();
    _keepInCart = false;
}
