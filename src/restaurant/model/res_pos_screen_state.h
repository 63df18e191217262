#pragma once
#include "core/json.h"
#include "restaurant/model/bill_draft.h"
#include "restaurant/model/catalogue_search.h"
#include "restaurant/model/menu_pricing.h"
#include "restaurant/model/selected_ticket.h"
#include "restaurant/model/shop_data.h"
#include "server/api_service.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class MasterCarts;
class ResMenuCache;

// The shared state of the restaurant order screen, without widgets: every
// field under its one name, start values as the screen starts. Behaviour lives
// in small feature classes over this state (TicketSync, PeerBroadcast,
// MasterDataLoader, ResCheckout, TicketRail, PasscodeGuard, HeldCarts,
// TableSwap, ...), which ResPosScreenModel makes, handing each the features it
// calls; the state knows none of them. Views rebuild from the signals. Scroll controllers, global keys and focus nodes
// are the view's; the model keeps only the texts and focus flags they carry.
class ResPosScreenState : public QObject {
    Q_OBJECT
    // Before `masterCarts` and `menuCache`, which may refer to them.
    MasterCarts* _ownStore = nullptr;
    std::unique_ptr<ResMenuCache> _ownMenu;

public:
    // `store` is the session's ticket store and `menu` its menu cache;
    // without them the state keeps its own.
    explicit ResPosScreenState(MasterCarts* store = nullptr, ResMenuCache* menu = nullptr, QObject* parent = nullptr);
    ~ResPosScreenState() override;

    // --- Master data and server client
    ApiService api;
    bool isLoading = true;
    bool isOnline = true;
    ShopData shopData;        // replaced only by MasterDataLoader
    ResMenuCache& menuCache;  // the last menu, tables and customers on disk

    // --- Tickets
    MasterCarts& masterCarts;
    SelectedTicket selectedTable;
    Json selectedCustomer;                 // null or object
    Json tableCustomers = Json::object();  // ticket -> customer object or null
    BillDraft bill;  // the selected ticket's discount and payment method

    // --- Printing, view and checkout working values
    bool searchFocus = false;
    QString searchQuery;
    QString selectedCategory = QStringLiteral("All");
    bool showAllItems = false;
    bool paidFocus = false;
    bool discountFocus = false;
    bool showBillDetails = false;

    // --- Sync bookkeeping
    QSet<QString> offlineQueuedTickets;
    QSet<QString> pendingKotStatus;
    QHash<QString, QDateTime> billedAt;
    QString currentUserName;
    Json pendingPayments = Json::array();

    // --- Cart view, rails and devices
    int cartBump = 0;

    // While false (after tear-down) late callbacks change nothing.
    bool mounted = true;

    // The selected ticket's lines as held in the store; an unstored empty
    // array when the store lacks the ticket.
    const Json& currentCart() const;
    // Sum of the "qty" of the current cart's lines.
    qint64 totalItems() const;
    // "Billing · <ticket>" or "No ticket selected".
    QString billingTitle() const;
    // Whether a table of the shop has this name.
    bool isTableName(const QString& ticket) const;
    // The distinct non-empty SKUs of the products, sorted.
    QStringList categoryCodes() const;
    // The menu's search index, brought up to date with `products`.
    const CatalogueIndex& catalogue() const;
    // Lines from outside (another till, the server) priced from `products` (MenuPrices).
    Json pricedFromMenu(const Json& lines) const;
    // The main list and the cross-category hits of the browse fields.
    CatalogueIndex::Result browseResult() const;
    bool isBrowsing() const { return CatalogueIndex::browsing(searchQuery, selectedCategory, showAllItems); }
    // After a change of a browse field: the views derive the lists again.
    void _filterProducts() { Q_EMIT browseChanged(); }

    // The colour in the dark look; in the light look black at 42 % laid over it.
    static QColor _onTint(const QColor& c, bool dark);
    static bool _isWideLayout(int width) { return width >= 1024; }
    static bool isNarrowLayout(int width) { return width <= 600; }
    // Product card text sizes for a screen width.
    static double nameTextSize(int width);
    static double priceTextSize(int width);
    // epoch microseconds, "-", a random integer below 16,777,215.
    static QString newDeviceId();

    // Rebuild the views once.
    void rebuild() { Q_EMIT changed(); }
    void bumpCartVersion();
    // Goes up with every change of the tickets' lines the views redraw for.
    int cartVersion() const { return _cartVersion; }
    // A floating message (colour 0xAARRGGBB).
    void notify(const QString& text, quint32 colour, int ms = 4000) { Q_EMIT message(text, colour, ms); }
    // The screen's error dialog: "Error", the message and "CLOSE".
    void _showErrorModal(const QString& text) { Q_EMIT errorModal(text); }

    static constexpr quint32 kRed = 0xFFE53935;
    static constexpr quint32 kGreen = 0xFF43A047;
    static constexpr quint32 kOrange = 0xFFFB8C00;

Q_SIGNALS:
    void changed();
    // A browse field changed (query, category, full menu).
    void browseChanged();
    void cartVersionChanged(int version);
    void message(const QString& text, quint32 colour, int durationMs);
    void errorModal(const QString& text);

private:
    mutable CatalogueIndex _catalogue;
    mutable MenuPrices _menuPrices;
    int _cartVersion = 0;
};
