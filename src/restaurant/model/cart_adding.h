#pragma once
#include "core/json.h"
#include "restaurant/model/line_addons.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <optional>

class ResPosScreenState;
class TicketRail;
class PasscodeGuard;
class TicketSync;

// The state of the "CUSTOMIZE ORDER" chooser while it is open: the sizes on
// offer, the chosen one, the quantity, the add-on picks and the note.
class VariantChoice {
public:
    struct Size {
        QString label;
        double price = 0;
    };

    explicit VariantChoice(Json product);

    const Json& product() const { return _product; }
    QString name() const { return json::textOr(json::member(_product, "name")); }
    const QList<Size>& sizes() const { return _sizes; }
    int chosen() const { return _chosen; }
    const Size& chosenSize() const { return _sizes[_chosen]; }
    // A size card: the size, and picks it does not offer are dropped.
    void choose(int index);

    int qty = 1;
    void minus()
    {
        if (qty > 1)
            --qty;
    }
    void plus() { ++qty; }

    // Add-ons of the chosen size.
    QStringList options() const;
    QHash<QString, double> prices() const;
    lineaddons::AddonPicks picks;
    QString note;

    double unitPrice() const { return chosenSize().price + picks.extrasTotal(prices()); }
    // "ADD TO CART • ₹" and (size price + extras) × quantity, no decimals.
    QString buttonText() const;
    QString notes() const { return picks.notes(note); }

private:
    Json _product;
    QList<Size> _sizes;
    int _chosen = 0;
};

// Adding products to the selected ticket: the tap on a card, the exact add
// (the only writer of new lines, merging on id, variant and notes), the
// card's minus and the quantities the cards show.
class CartAdding : public QObject {
    Q_OBJECT
public:
    CartAdding(ResPosScreenState& state, TicketSync& sync, PasscodeGuard& guard, TicketRail& rail,
               QObject* parent = nullptr);

    // Sizes, loose sale or an "addons" list open the chooser; else one unit
    // goes in at the selling price.
    void handleProductTap(const Json& product);
    // Returns whether a new line was made.
    bool _addExactItemToCart(qint64 id, const QString& name, const QString& sku, qint64 qty, const QString& unit,
                             double price, const QString& variant, const QString& notes,
                             std::optional<double> basePrice = {});
    // The chooser's button: adds with its size, picks and note.
    void confirmChoice(const VariantChoice& choice);
    // One off the product's last line; a fully sent line asks for the
    // passcode first and is found again by identity afterwards.
    void _decrementProduct(const Json& product);
    qint64 getCartQty(const Json& productId) const;
    void _rememberAddOrigin(const QRectF& rect, quint32 tint);
    // Where the last tapped card was and its tint: the added item's chip flies from there.
    const std::optional<QRectF>& addOriginRect() const { return _addOriginRect; }
    quint32 addOriginTint() const { return _addOriginTint; }

    // A combo product's extra line fields: combo_items and comboItemsText.
    static Json comboCartFields(const Json& product);

Q_SIGNALS:
    void variantChooserWanted(const Json& product);
    // After every add: whether it made a line, the product's name, the line's flash key.
    void added(bool newLine, const QString& name, const QString& flashKey);

private:
    ResPosScreenState& s;
    TicketSync& _sync;
    PasscodeGuard& _guard;
    TicketRail& _rail;
    std::optional<QRectF> _addOriginRect;
    quint32 _addOriginTint = 0xFFE5303B;
};
