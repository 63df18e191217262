#pragma once
#include "manager/model/manager_catalog.h"

#include <QString>
#include <optional>
#include <vector>

// One item line of a combo: the product's id as text ("" while none is
// picked), the size key ("base" for the regular price) and 1..99.
struct ComboRow {
    QString productId;
    QString variant = QStringLiteral("base");
    int qty = 1;
    int seq = 0;
};

struct ComboSize {
    QString key;
    QString label;
    double price = 0;
};

// The combo builder's state and rules over the loaded catalogue.
class ComboBuilder {
public:
    static constexpr int kMaxQty = 99;

    std::optional<qint64> editingId;
    QString name, sku, price, cost;
    std::vector<ComboRow> rows;

    ComboBuilder() { reset(); }

    void reset();
    ComboRow freshRow();
    void addRow() { rows.push_back(freshRow()); }
    void removeRow(int index);
    void setQty(int index, int qty);
    // Picks a product for a row; a variant the product does not offer becomes its first size.
    void pick(int index, const QString& productId, const std::vector<ManagerProduct>& products);
    void setVariant(int index, const QString& key);

    // Loads a combo product; a stored size that its product no longer offers
    // becomes the size shown for it.
    void edit(const ManagerProduct& combo, const std::vector<ManagerProduct>& products);
    // Puts every filled row on a size its product offers (the one shown).
    void normalise(const std::vector<ManagerProduct>& products);

    static std::vector<ComboSize> sizesOf(const ComboRow& row, const std::vector<ManagerProduct>& products);
    // The size a row shows: its variant when offered, else the first.
    static ComboSize shownSize(const ComboRow& row, const std::vector<ManagerProduct>& products);
    std::vector<int> filledRows(const std::vector<ManagerProduct>& products) const;
    double itemsTotal(const std::vector<ManagerProduct>& products) const;
    // The price field read as a number; 0 when it does not read.
    double priceValue() const;
    QString kotPreview(const std::vector<ManagerProduct>& products) const;

    // The first reason not to send, in order: name, items, price; nothing when it may go.
    std::optional<QString> check(const std::vector<ManagerProduct>& products) const;
    // The ComboRequest body of the filled rows.
    Json request(const std::vector<ManagerProduct>& products) const;

private:
    int _rowSeq = 0;
};

namespace stock {
// Money without the rupee sign: two decimals, a final ".00" dropped.
QString money(double x);
// The products a combo row may pick: every product that is not a combo.
std::vector<int> comboPicker(const std::vector<ManagerProduct>& products);
}  // namespace stock
