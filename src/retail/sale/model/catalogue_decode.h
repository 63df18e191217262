#pragma once
#include "core/json.h"
#include "offline/retail_catalog_cache.h"
#include "retail/sale/model/retail_search_index.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Decoding a cached catalogue text: on the UI thread up to 300,000
// characters, on the one background worker above. Nothing for text that is
// not a JSON object.
namespace catalogue_decode {
constexpr qsizetype kWorkerAbove = 300'000;
// UTF-16 characters of a UTF-8 text, without converting it.
qsizetype characterCount(const QByteArray& utf8);
QCoro::Task<std::optional<Json>> decode(QByteArray text);
// Tests: whether the last decode ran on the worker.
bool lastRanOnWorker();

// Lists of up to this many products are indexed on the UI thread (a couple
// of milliseconds); longer ones on a worker.
constexpr size_t kIndexOnWorkerAbove = 2'000;

// What the sale screen shows, handed to a worker: owned copies, only read.
struct Shown {
    RetailProductListPtr products;
    Json customers = Json::array();
};

// A catalogue ready to be swapped in at once: its list, customers and an
// index over the list.
struct Prepared {
    RetailProductListPtr products;
    // The shown list it was compared with.
    RetailProductListPtr basis;
    Json customers = Json::array();
    std::shared_ptr<RetailSearchIndex> index;
    // The same products and customers as `basis`: nothing to index or store.
    bool unchanged = false;
    // No index was built: the list is unchanged, or only fields that are not
    // searched changed, and the index of `basis` serves it.
    bool sameSearch = false;
    // The catalogue's JSON text for the cache, when asked and changed.
    std::optional<QByteArray> text;
    // Products per SKU code and the codes in order (countSkus), when changed.
    bool skusCounted = false;
    QHash<QString, int> skuCounts;
    QStringList skuCodes;
};

// A list or an index whose last owner, when that is the interface thread
// (a view showing an old result, a swap), frees it on the background worker
// after the frame: freeing 50,000 products takes tens of milliseconds.
RetailProductListPtr adoptList(RetailProductList list);
std::shared_ptr<RetailSearchIndex> makeIndex(RetailProductListPtr list);

// The cache's text of a catalogue ({"products", "customers"}, as json::dump
// writes it), made product by product.
RetailCatalogCache::TextPieces cacheText(RetailProductListPtr products, Json customers);

// Products per SKU code (empty codes left out), and the codes sorted
// case-blind, then as written.
void countSkus(const RetailProductList& products, QHash<QString, int>& counts, QStringList& codes);

// Whether two lists hold the same searched fields in the same order.
bool sameSearchFields(const RetailProductList& a, const RetailProductList& b);
// Splits a decoded catalogue ({"products", "customers"}), compares it with
// what is shown and indexes its list. Runs on any thread.
Prepared prepareNow(Json catalogue, const Shown& shown, bool wantText);
// The same, on a worker for long lists.
QCoro::Task<Prepared> prepare(Json catalogue, Shown shown, bool wantText);
// Runs `work` (which owns what it reads) on a worker, or here.
QCoro::Task<Prepared> prepareWhere(bool onAWorker, std::function<Prepared()> work);
// Decodes a catalogue text and prepares it (on a worker when long); nothing
// when the text is no JSON object.
QCoro::Task<std::optional<Prepared>> decodeAndPrepare(QByteArray text, Shown shown);
// An index over `list`, or none when `indexed` (the list of the index in
// use) has the same searched fields. Runs on any thread.
std::shared_ptr<RetailSearchIndex> indexUnlessSame(RetailProductListPtr list, RetailProductListPtr indexed);
}  // namespace catalogue_decode
