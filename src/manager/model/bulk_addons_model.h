#pragma once
#include "core/json.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// One product row of the bulk add-ons data.
struct BulkAddonsProduct {
    qint64 id = 0;
    QString name, sku;
    QStringList sizes;   // the size keys it is sold in
    QStringList addons;  // the names of its add-ons now
};

// One add-on of the set: a name and a price text per size key.
struct BulkAddonRow {
    QString name;
    QString same;  // only fills the size prices; never sent
    QMap<QString, QString> prices;
    QString& price(const QString& key) { return prices[key]; }
    QString priceOf(const QString& key) const { return prices.value(key); }
};

// The bulk add-ons page's state and rules, without widgets.
class BulkAddonsModel {
public:
    std::vector<BulkAddonsProduct> products;
    QStringList materials;
    std::vector<std::pair<QString, QString>> sizes;  // key -> label, in the reply's order
    QStringList ticked{QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large")};
    std::vector<BulkAddonRow> rows{BulkAddonRow{}};
    std::vector<qint64> selected;  // in the order they were selected
    QString search;
    bool onlyAllSizes = false;

    // Takes a GET reply; false (and `error` set) when it is not the data
    // expected, and then nothing held changes.
    bool apply(const Json& reply, QString* error = nullptr);

    QString sizeLabel(const QString& key) const;
    // The chips: the sizes of the reply, in its order. A ticked key the reply
    // lacks has no chip and stays ticked.
    QStringList chipKeys() const;
    void _toggleSize(const QString& key);
    void setSame(int row, const QString& text);

    std::vector<int> _visible() const;
    // The rows that are ready to send: a name and a ticked size priced above 0.
    std::vector<int> _clean() const;
    bool isSelected(qint64 id) const;
    void toggleSelected(qint64 id);
    void _selectVisible(bool on);
    void clearAll() { selected.clear(); }
    // Selects the products with the pasted SKUs; the pieces that match none, in paste order.
    QStringList _selectSkus(const QString& text);
    QStringList suggestions(const QString& text) const;
    bool canApply(bool busy) const { return !selected.empty() && !_clean().empty() && !busy; }

    // The BulkAddonsRequest: the selection and every row of the table (the
    // confirmation counts only the ready ones).
    Json request() const;
    // After an apply: one empty row, nothing selected.
    void applied();
};
