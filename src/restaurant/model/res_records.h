#pragma once
#include "core/json.h"

#include <QList>
#include <QString>
#include <optional>

// A menu item as the order screen reads it from /res/pos-data. The list keeps
// the server's order and its entries are never changed; unknown keys pass
// through in `raw`.
struct ResProduct {
    qint64 id = 0;
    QString name;
    QString sku;  // "" when absent; also the category code
    double sellingPrice = 0, priceSmall = 0, priceMedium = 0, priceLarge = 0, pricePerSubUnit = 0;
    bool allowLooseSale = false;
    QString unitType = QStringLiteral("unit");
    bool isCombo = false;
    Json addons, addonsByVariant, addonPrices, addonPricesByVariant, comboItems;  // null when absent
    Json raw;

    // Nothing when "id" or "name" is missing or unreadable.
    static std::optional<ResProduct> fromJson(const Json& j);
    Json toJson() const { return raw; }
};

struct ComboContents;

// One line of a ticket's cart. Lines travel as JSON (store, server, peers);
// this record reads and writes one, keeping keys it does not know.
struct ResCartLine {
    Json id;  // the product id as stored (integer normally)
    QString name, sku;
    double price = 0, basePrice = 0;
    qint64 qty = 1, sentQty = 0;
    QString unit = QStringLiteral("unit");
    QString variant = QStringLiteral("base");
    QString notes;
    QString addedBy;  // empty: the key is absent
    Json comboItems;  // null unless a combo
    QString comboItemsText;
    // What the customer already paid online for this line, GST included
    // ("paid_online"; 0 when absent): it travels with the line to any ticket.
    double paidOnline = 0;
    Json extra = Json::object();  // other keys, passed through
    // The line as read (null when made in code). Views read the typed members;
    // what is stored or sent stays this text, keys and number kinds as they came.
    Json raw;

    static ResCartLine fromJson(const Json& j);
    // Each object of an array (nothing for anything else).
    static QList<ResCartLine> listOf(const Json& lines);
    // A line read back: `raw` with only the members changed since written
    // over it, so an unchanged line is the same JSON (keys, order, number
    // kinds). A line made in code: its keys in the order lines are created with.
    Json toJson() const;

    // The line's amount, as amountOf reads it: price × qty.
    double amount() const { return price * double(qty); }
    // What the kitchen has not had yet: qty − sent_qty.
    qint64 unsentQty() const { return qty - sentQty; }
    // The variant shown: `variant`, else the "size" key when the line has no
    // "variant"; empty for the plain ones ("base", "standalone", "combo deal", in any case).
    QString shownVariant() const;
    // The name (`fallback` when empty) and " (<variant>)" for a shown variant not already in it.
    QString displayName(const QString& fallback = QString()) const;
    // The parts of a combo line (none for a plain line).
    ComboContents combo() const;

    // The one quantity rule of a ticket's line, which every count and amount
    // (the screen's badge, the rail, the held orders, the cart rows, the bill,
    // the kitchen ticket) reads: "qty", else "quantity" (the older name), as
    // a whole number (2, 2.0 or "2"); 1 when missing or not whole (2.5, "x").
    static qint64 qtyOf(const Json& line);
    // "price" read as a number (numeric text too); 0 when missing or unreadable.
    static double priceOf(const Json& line);
    // The line's amount: priceOf × qtyOf. Every sum of a ticket's lines uses it.
    static double amountOf(const Json& line);
    // The sum of amountOf over a list of lines (0 for anything else).
    static double sumOf(const Json& lines);
    // The items of a list of lines: the sum of qtyOf (0 for anything else).
    static qint64 countOf(const Json& lines);
    // sent_qty as a whole number; 0 when missing or not whole.
    static qint64 sentQtyOf(const Json& line);
    // The flash key: id, variant and notes joined with "|".
    static QString flashKey(const Json& line);
    // "paid_online" read as a number; 0 when missing, unreadable or below 0.
    static double paidOnlineOf(const Json& line);
};

// One line of a bill as receipts, reprints and the sales history read it: a
// cart line whose quantity may be a fraction (lines merged for the bill sum
// their quantities) or stored under "quantity" (older lines).
struct ResBillLine {
    ResCartLine line;  // name, SKU, notes, price and combo by the cart line's rules
    // "qty", else "quantity", read as a number (numeric text too); nothing
    // when missing or unreadable.
    std::optional<double> quantity;
    // The same when it is a whole number (2, 2.0 or "2"); nothing for 2.5.
    std::optional<qint64> wholeQuantity;

    static ResBillLine fromJson(const Json& j);
    // Each object of an array (nothing for anything else).
    static QList<ResBillLine> listOf(const Json& lines);
    // The objects of an array merged as a bill shows them (mergeReceiptLines).
    static QList<ResBillLine> mergedOf(const Json& lines);
    Json toJson() const { return line.toJson(); }

    // The quantity billed, fractions kept; 1 when missing or unreadable.
    double qty() const { return quantity.value_or(1); }
    // The quantity as a whole number; 1 when it is none (a receipt and a
    // reprint count a fraction once, as ResCartLine::qtyOf does).
    qint64 wholeQty() const { return wholeQuantity.value_or(1); }
    // price × qty(): the products sold.
    double amount() const { return line.price * qty(); }
    // price × wholeQty(): the rows and subtotal of a receipt and a reprint.
    double wholeAmount() const { return line.price * double(wholeQty()); }
    // The sum of amount() over the lines.
    static double sumOf(const QList<ResBillLine>& lines);
};

// A finished restaurant sale: the body of POST /res/sales, an entry of the
// offline sales queue and the payload of a pending bill. Its fields are listed
// here once and written in this order; a customer awaiting its server id or
// known only by name adds "customer_mobile" or "customer_name" after them.
struct ResSalePayload {
    QString offlineId;
    QString invoiceNumber;
    QString orderTakenBy;
    QString billedBy;
    Json cart = Json::array();  // the lines as the ticket holds them
    double totalAmount = 0;
    double paidAmount = 0;
    double discount = 0;    // in rupees
    QString paymentMethod;  // written in lower case
    QString tableName;
    Json customerId;  // number, text or null
    double cgst = 0;
    double sgst = 0;
    double igst = 0;

    Json toJson() const;

    // The keys a stored sale is found and cleared by.
    static constexpr const char* kOfflineId = "offline_id";
    static constexpr const char* kTableName = "table_name";
    static constexpr const char* kCart = "cart";
};

// The parts of a combo as its contents view lists them, one row per part,
// read from a product or a cart line: "combo_items" first, else the text of
// "comboItemsText" or "combo_text" ("2 x Veg Burger + 1 × Coke").
struct ComboContents {
    struct Row {
        QString name;  // with the size in brackets when the entry names one
        qint64 qty = 1;
        bool operator==(const Row& o) const { return name == o.name && qty == o.qty; }
    };
    QList<Row> rows;

    // No rows when the item is not an object or names no part.
    static ComboContents of(const Json& item);
    bool isEmpty() const { return rows.isEmpty(); }
    // Each part as its quantity, " x " and its name, joined with " + ".
    QString summary() const;
};

namespace cart {
// Each line as the text of its "id", "|" and of its "qty" (1 when missing or
// null), sorted as text and joined with ",". Empty for an empty cart.
QString signature(const Json& lines);
// Copies of the objects of an array; nothing when `value` is not an array or
// holds something that is not an object.
std::optional<Json> copyLines(const Json& value);
// A whole number: an integer, a whole double (2.0) or the text of an
// integer; nothing for anything else (2.5, "2.5", "two").
std::optional<qint64> wholeOf(const Json& value);
// Whether `value` is an array of objects (what copyLines accepts), without copying.
bool isLineArray(const Json& value);
// The same JSON, kinds included (2 and 2.0 differ, as in their stored text).
bool sameJson(const Json& a, const Json& b);
// The variant a line shows: its "variant", else its "size"; empty for the
// plain ones ("base", "standalone", "combo deal", in any case).
QString shownVariant(const Json& line);
// A line's name as shown: its "name" (`fallback` when it has none) and
// " (<variant>)" for a shown variant not already in the name.
QString lineDisplayName(const Json& line, const QString& fallback = QString());

// A line's identity, its "line_id": given once, kept through every edit and
// carried wherever the line goes (store, server, peers), so a push can tell
// which lines this till changed. Empty when the line has none.
QString lineIdOf(const Json& line);
// Gives each object line without an identity (or with one an earlier line
// of the array already has) a fresh one; true when any line changed. For
// lines made on this till.
bool giveNewLineIds(Json& lines);
// The same with identities derived from what the line is and its rank among
// lines alike, so every till gives the server's lines from an older till the
// same identities; lines that have one keep it.
bool giveDerivedLineIds(Json& lines);

// Numbers from outside (the menu, live carts, other terminals) are read
// within these bounds: a unit price of ₹0 to ₹1 crore, a quantity of 0 to
// 100,000; beyond them a sum could stop being a finite number.
constexpr double kMaxPrice = 10'000'000;
constexpr qint64 kMaxQty = 100'000;
// Whether a line from outside is an object with an id whose price, base
// price, quantity and sent quantity, where present, read as numbers within
// the bounds (a negative or non-finite value, or text that is no number,
// makes it malformed); `why` names the first bad member.
bool isSaneLine(const Json& line, QString* why = nullptr);
// The array with its malformed lines left out, each with a log line naming
// `source`; nothing when `value` is not an array.
std::optional<Json> saneLines(const Json& value, const char* source);
// Whether a menu product's prices read as numbers within the bounds.
bool isSaneProduct(const Json& product, QString* why = nullptr);
// The menu without its malformed products (logged, naming `source`).
Json saneProducts(const Json& products, const char* source);
}  // namespace cart
