#pragma once
#include "manager/model/manager_catalog.h"

#include <QString>
#include <vector>

// The add-stock form's inputs.
struct TopUpInputs {
    QString quantity, cost, sell, loose;
    bool editSizes = false;
    QString s, m, l, xl;
};

namespace stock {

// The StockTopUp body: only the keys whose field is not blank (typed texts,
// trimmed); size prices in restaurant mode with the flag on, a blank size
// taking the product's current price text.
Json stockTopUp(const TopUpInputs& in, const ManagerProduct& product, bool restaurant);
// The portion flag a newly selected product starts with (S or M above 0).
bool portionFlagFor(const ManagerProduct& product);

// The SKU picker's rows for a query: the codes that contain it (all for an
// empty query) and whether an "add" row is offered (no code equals it).
struct SkuMatches {
    std::vector<int> matches;
    bool offerAdd = false;
    QString query;  // trimmed, as typed
};
SkuMatches skuMatches(const Json& codes, const QString& query);
// "1 product", "3 products", "new" (missing, unreadable or below 1).
QString skuUsage(const Json& count);
// Whether `choice` is a saved code, ignoring case.
bool isSavedCode(const Json& codes, const QString& choice);
// Appends {code, count: 0} and sorts the codes by their lower-case text.
void addSkuCode(Json& codes, const QString& code);
// The preference key of the last chosen code of an owner.
QString lastSkuKey(qint64 ownerId);

}  // namespace stock
