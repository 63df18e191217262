#pragma once
#include "core/json.h"
#include "offline/offline_sync.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "retail/sale/model/catalogue_decode.h"
#include "retail/sale/model/retail_checkout.h"
#include "retail/sale/model/retail_sale_receipt.h"
#include "retail/sale/model/retail_search_index.h"
#include "retail/sale/model/retail_slip_text.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class RetailBarcodeScanner;

// Measures of the sale screen for a window width (design pixels).
struct PosLayout {
    bool compact = false;  // w <= 600
    bool wide = false;     // w >= 820
    double panelWidth = 344;
    double drawerWidth = 330;
    static PosLayout of(double width);
};

// The whole state of the retail sale screen, without widgets: every field
// under its one name. The views refresh from the signals: `changed` rebuilds
// the screen, `searchResultsChanged` only what shows the result (typing never
// rebuilds the whole screen), `cartChanged` what shows the cart.
class PosScreenState : public QObject {
    Q_OBJECT
public:
    // `store` and `catalogue`: the session's cart store and catalogue cache.
    // Without them (tests) the state has a cart and a cache of its own.
    explicit PosScreenState(RetailCartStore store = {}, RetailCatalogCache catalogue = {}, QObject* parent = nullptr);
    ~PosScreenState() override;

    // The session's queue drainer, set before initState(): the catalogue
    // reloads after it sent rows. Without one nothing is followed.
    QPointer<OfflineSync> drainer;
    // The session's business details, set with the drainer; shop() reads
    // them (empty without).
    const ShopBusiness* business = nullptr;
    BusinessInfo shop() const;

    // --- Catalogue and search
    RetailProductListPtr products = std::make_shared<const RetailProductList>();
    RetailSearchResultPtr visibleProducts = RetailSearchResult::emptyResult();
    // The index in use. While a new list is indexed on a worker it still
    // answers over its own list; the new one replaces it whole.
    std::shared_ptr<RetailSearchIndex> searchIndex;
    RetailSearchResultPtr searchResults = RetailSearchResult::emptyResult();
    bool searchEmpty = true;
    const void* skuCountsSource = nullptr;
    QHash<QString, int> skuCounts;
    QStringList skuCodes;
    Json customers = Json::array();

    // --- The session's cart store and catalogue cache (handles on the session's)
    const RetailCartStore cartStore;
    const RetailCatalogCache catalogueCache;

    // --- Cart (the store's own lists, shared)
    std::vector<Json>& cart;
    std::vector<Json>& heldCarts;

    // --- Printing and receipt
    Json printers = Json::array();
    std::optional<QString> lastPrintError;
    std::optional<QString> selectedCustomerId;
    double receiptPaid = 0;
    double receiptChange = 0;
    QString receiptMethod = QStringLiteral("cash");
    QString receivedCtrl;
    QString discountCtrl;
    QString paymentMethod = QStringLiteral("cash");
    double billDiscount = 0;
    bool loading = true;

    // --- Finder
    QString searchCtrl;  // the search field's text
    QString skuFilter = QStringLiteral("All");
    bool browseAll = false;
    bool searchFocus = false;

    // --- Price memory, animations, cart view
    QList<double> recentAmounts;
    std::optional<QRectF> flightOrigin;
    int cartBumpTick = 0;
    std::optional<QString> flashLineKey;
    QTimer* flashTimer = nullptr;
    QHash<QString, double> rememberedPrices;
    QHash<QString, double> lastSoldPrices;
    QHash<QString, QString> priceCtrls;
    RetailBarcodeScanner* _scanner = nullptr;
    int lineCounter = 0;
    std::optional<QDateTime> checkoutStartedAt;
    QString receiptMobile;
    QString receiptAddress;

    // Whether scans are taken now (the view: shown, no route above it).
    std::function<bool()> scannerActiveTest;
    bool mounted = false;

    // --- Lifecycle
    void initState();
    void dispose();

    // --- Loading and searching
    QCoro::Task<> _loadData();
    // Takes a decoded catalogue ({"products", "customers"}), indexed here.
    void _applyCatalogue(Json catalogue);
    // Swaps in a catalogue prepared off the UI thread, list and index at once.
    void _applyPrepared(catalogue_decode::Prepared prepared);
    // What shows now, for a worker to compare with.
    catalogue_decode::Shown _shown() const;
    // Whether an index is being built on a worker (an outdated build too).
    bool indexing() const { return _builds > 0; }
    void _filterProducts();
    RetailSearchResultPtr _runSearch();
    // Searches again and shows the result (signalling only when it changed).
    RetailSearchResultPtr _refreshSearchResult();
    // The search field's listener (a new text from the field).
    void setSearchText(const QString& text);
    void _onSearchTyped();
    void _onQueueSynced();
    bool _isFinding() const;
    // Finding: the trimmed text is not empty, or _isFinding.
    bool finding() const;
    double cartTotal() const;
    QCoro::Task<> _loadAmountMemory();
    QCoro::Task<> _loadPrinterSettings();
    // Recounts the SKU codes when the product list is another object.
    void _recountSkus();

    // --- Finder
    void _clearFinder();
    double _packsInCart(const Json& productId) const;
    QString _cartSummaryFor(const Json& productId) const;
    void _stepDownProduct(const Json& productId);
    // Enter in the search field: the first match of the text as it is now,
    // against the catalogue shown now. A whole barcode typed (or scanned too
    // slowly to be a burst) then leaves the field as a scan's code does, so
    // the next code is not typed onto it; a text that ends in a whole barcode
    // after other text adds that barcode's product as a scan does.
    void submitSearch();
    void setSkuFilter(const std::optional<QString>& code);
    void browseAllProducts();

    // --- Adding
    void _handleProductTap(const Json& product);
    static bool _allowsLoose(const Json& product);
    void _showQuantityModal(const Json& product) { Q_EMIT quantityModalWanted(product); }
    void _addToCart(const Json& product, const QString& unitMode, double quantity);
    QString _newLineId();
    // One step down of a line, after the manager PIN: a pack or the first
    // loose step; a line that reaches nothing goes.
    void stepDownLine(int index);

    // --- Scanner
    void _onBarcode(const QString& code);
    // A scan a money field of the screen refused: it goes where a scan goes
    // when the scanner would take it now, else nowhere.
    void _onRefusedScan(const QString& code);
    bool _scannerActive() const;
    // The end of the search text that is a whole product barcode after other
    // text (a scan onto a typed search whose Enter came too late); empty when none.
    QString _scannedTail() const;

    // --- Slip text (reads receiptChange and receiptMethod)
    QString _buildSlipText(const QString& invoice, const QString& customerName, const Json& lines,
                           const QString& mobile, const QString& address, double total, double previousBalance,
                           double totalDue, double paid, double billDiscount, int width) const;

    // --- Cart lines and price points
    // The text of the line's price field, created from its price on first use.
    QString _priceCtrlFor(const Json& line);
    void _dropPriceCtrl(const Json& line);
    void _disposePriceCtrls();
    void _setLinePrice(int index, const QString& text);
    void _applyLinePrice(int index, double x);
    void _rememberAmount(const QString& productId, double amount);
    QList<double> _quickAmountsFor(const Json& line) const;
    void _stepUpLine(int index);
    // A line discount typed in the checkout: empty is none; above the line's
    // value it is cut to that value and the cashier is told; a text that is no
    // amount changes nothing. Returns what the field shows then.
    QString setLineDiscount(int index, const QString& text);
    int indexOfLineKey(const QString& key) const;
    // Removes the line with that key (after the manager PIN); false when it is gone.
    bool removeLineByKey(const QString& key);
    // Empties the cart and the bill discount (after the manager PIN).
    void clearCartConfirmed();
    // "3 items · qty 7.25", or "Nothing added yet".
    QString cartSummaryText() const;
    // "1 line", "3 lines".
    QString cartLinesText() const;

    // --- Held carts
    static constexpr int kMaxHeldCarts = 5;
    // False (and a message) when five bills are held already.
    bool _holdCart();
    void _restoreCart(int index);

    // --- Checkout
    double finalTotal() const;
    std::optional<Json> _activeCustomer() const;
    double amountReceived() const;
    retail_checkout::Choice checkoutChoice() const;
    std::optional<QString> _paymentBlocker(double total, double received) const;
    QCoro::Task<bool> _creditLimitBlocks(double amount);
    // One run at a time (the confirm button); a sale being booked anywhere
    // stops another from starting.
    QCoro::Task<> _checkout();
    void _rememberSoldPrices(const Json& lines);
    QCoro::Task<> _saveAmountMemory();
    // A product reached its line: the title pops and the line glows for 900 ms.
    void _land(const QString& lineKey);
    static bool saleInFlight();
    // Opens the blocking dialog of the credit limit and completes when it is closed.
    std::function<QCoro::Task<>(retail_checkout::LimitFigures)> creditLimitDialog;
    // Ends the manager PIN's grace after a booked sale (installed by the view).
    static std::function<void()>& endPinGrace();

    enum MessageKind { RuleMessage, ErrorMessage, OfflineMessage, NotRecordedMessage, LimitMessage };

    // Tests: how many loads have started.
    int loadGeneration() const { return *_generation; }

Q_SIGNALS:
    void changed();
    void searchResultsChanged();
    void cartChanged();
    void quantityModalWanted(const Json& product);
    void flightWanted(const QString& lineKey, const QString& productName);
    void scrollCartToEndWanted();
    void scanToast(const QString& message, bool ok);
    void stepDownWanted(int index);
    // The model replaced the search text (a scan's tail, a clear).
    void searchTextSet(const QString& text);
    void searchFocusWanted();
    void message(const QString& text, int kind);
    void checkoutDialogCloseWanted();
    void receiptWanted(const RetailSaleReceipt& receipt);
    // A price field's text replaced by the model (a nudge, a price point).
    void priceTextSet(const QString& lineKey, const QString& text);

private:
    void _setSearchTextFromModel(const QString& text);
    // Joins the open sale screens that a booked sale resets.
    void _trackLive();
    // What the cart holds of each product, for the finder's tiles (each
    // painted tile asks): kept up to date by an add, counted afresh after any
    // other change of the cart.
    struct InCart {
        std::vector<int> lines;  // places in the cart, in cart order
        double packs = 0;
        QString summary;
    };
    static QString _productKey(const Json& productId);
    const InCart* _inCartOf(const Json& productId) const;
    void _recountProduct(InCart& entry) const;
    mutable QHash<QString, InCart> _inCart;
    mutable bool _inCartValid = false;
    mutable size_t _inCartLines = 0;
    bool _keepInCart = false;
    // cartChanged for a change that leaves every product's quantities as they
    // were (a price, the landing glow) or that kept the summary up to date.
    void _cartChangedKeepingSummary();
    // fitDiscount, telling the cashier when the discount was cut.
    void _fitDiscount(Json& line);
    std::shared_ptr<int> _generation = std::make_shared<int>(0);

    bool _haveCatalogue = false;
    // Indexes `products` on a worker (once per list) and swaps it in when ready.
    void _indexOffThread();
    RetailProductListPtr _indexing;
    int _builds = 0;
    // Old lists and indexes, freed on a worker once nothing shows them.
    void _retire(std::shared_ptr<const void> value);
    void _sweepRetired();
    std::vector<std::shared_ptr<const void>> _retired;
    int _retireSweeps = 0;
};
