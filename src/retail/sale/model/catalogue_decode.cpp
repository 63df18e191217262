/*
 * Turns catalogue text into what the sale screen shows: a shared product list, a search index, SKU
 * counts and, on request, the text to store. Small input is handled on the calling thread and
 * large input on the background worker, with the result awaited as a coroutine. The new catalogue
 * is compared with the one already shown, so that an equal one costs no new index or count. Lists
 * and indexes are shared pointers whose deleter keeps the freeing of big data out of the interface
 * thread's current work.
 */
#include "retail/sale/model/catalogue_decode.h"

#include "core/background.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>

namespace catalogue_decode {
namespace {
    // Atomic because the worker writes it while another thread may read it; with overlapping
    // decodes the last writer wins.
    std::atomic<bool> onWorker{false};

    std::optional<Json> parseObject(const QByteArray& text)
    {
        auto v = json::parse(text);
        if (!v || !v->is_object())
            return std::nullopt;
        return v;
    }

    template <class T> std::shared_ptr<T> freedOffTheInterface(T* value)
    {
        // The deleter runs on whichever thread drops the last reference, so it has to ask where it
        // is: on the application's thread the delete is put off, elsewhere, or with no application
        // left, it happens at once.
        return std::shared_ptr<T>(value, [](T* v) {
            // Freed where it was made, in the worker's own heap: the next
            // catalogue takes the same blocks again.
            auto freeIt = [v] { delete v; };
            const QCoreApplication* app = QCoreApplication::instance();
            if (app && QThread::currentThread() == app->thread())
                background::afterTheFrame(freeIt);
            else
                freeIt();
        });
    }
}  // namespace

RetailProductListPtr adoptList(RetailProductList list)
{
    return freedOffTheInterface(new RetailProductList(std::move(list)));
}

std::shared_ptr<RetailSearchIndex> makeIndex(RetailProductListPtr list)
{
    return freedOffTheInterface(new RetailSearchIndex(std::move(list)));
}

qsizetype characterCount(const QByteArray& utf8)
{
    qsizetype n = 0;
    for (const char ch : utf8) {
        const auto b = uchar(ch);
        // Continuation bytes (10xxxxxx) are skipped, so only lead bytes count: "a€😀" is 1 + 3 + 4
        // bytes and gives 1 + 1 + 2 = 4.
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;  // four-byte sequences are two UTF-16 units
    }
    return n;
}

QCoro::Task<std::optional<Json>> decode(QByteArray text)
{
    if (characterCount(text) <= kWorkerAbove) {
        onWorker = false;
        co_return parseObject(text);
    }
    // Results come back in a holder and are moved out: the future keeps (and
    // frees on this thread) only the emptied holder, never a copy.
    QFuture<std::shared_ptr<std::optional<Json>>> future = QtConcurrent::run(background::worker(), [text] {
        onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        return std::make_shared<std::optional<Json>>(parseObject(text));
    });
    std::shared_ptr<std::optional<Json>> held = co_await future;
    std::optional<Json> out = std::move(*held);
    co_return out;
}

bool lastRanOnWorker() { return onWorker; }

// Compares position by position, so the same products in another order count as different. A
// change of price alone leaves the lists the same here.
bool sameSearchFields(const RetailProductList& a, const RetailProductList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        for (const char* key : {"name", "sku", "barcode"})
            if (json::member(a[i], key) != json::member(b[i], key))
                return false;
    return true;
}

std::shared_ptr<RetailSearchIndex> indexUnlessSame(RetailProductListPtr list, RetailProductListPtr indexed)
{
    // Null means that the index built for `indexed` still fits; if either list is missing, an
    // index is made.
    if (indexed && list && sameSearchFields(*list, *indexed))
        return nullptr;
    return makeIndex(std::move(list));
}

RetailCatalogCache::TextPieces cacheText(RetailProductListPtr products, Json customers)
{
    return [products = std::move(products), customers = std::move(customers)](
               const std::function<void(std::string_view)>& put) {
        constexpr size_t kPiece = 64 * 1024;
        std::string piece = "{\"products\":[";
        piece.reserve(kPiece + 4096);
        bool first = true;
        static const RetailProductList none;
        for (const Json& p : products ? *products : none) {
            if (!first)
                piece += ',';
            first = false;
            piece += json::dump(p);
            // Checked after a whole product, so a piece can run past 64 KiB but never splits a
            // product. The buffer is reused after `put` returns, so `put` must be done with the
            // view by then.
            if (piece.size() >= kPiece) {
                put(piece);
                piece.clear();
            }
        }
        piece += "],\"customers\":";
        piece += json::dump(customers);
        piece += '}';
        put(piece);
    };
}

void countSkus(const RetailProductList& products, QHash<QString, int>& counts, QStringList& codes)
{
    counts.clear();
    for (const Json& p : products) {
        const QString code = json::textOf(json::member(p, "sku"));
        if (!code.isEmpty())
            ++counts[code];
    }
    codes = counts.keys();
    // The hash gives its keys in no fixed order. Codes equal but for case fall back to the exact
    // comparison, so "AB1" always comes before "ab1".
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        const QString la = a.toLower(), lb = b.toLower();
        return la != lb ? la < lb : a < b;
    });
}

Prepared prepareNow(Json catalogue, const Shown& shown, bool wantText)
{
    Prepared out;
    // `unchanged` and `sameSearch` hold only against this list.
    out.basis = shown.products;
    static const Json noProducts = Json::array();
    const Json& products = json::member(catalogue, "products");
    const Json& src = products.is_array() ? products : noProducts;
    const Json& c = json::member(catalogue, "customers");
    out.customers = c.is_array() ? c : Json::array();
    // Equal means the same customers and the same products in the same order, every field
    // included; with no shown list it is false.
    out.unchanged = shown.products && shown.products->size() == src.size() && shown.customers == out.customers &&
        std::equal(src.begin(), src.end(), shown.products->begin());
    if (wantText && !out.unchanged) {
        Json whole = Json::object();
        // An ordered object that grows copies what it holds: both places at once.
        whole.get_ref<Json::object_t&>().reserve(2);
        // The products are lent to `whole` for the dump and moved back below, which spares a copy
        // of the list; without the move back the product list built next would be empty.
        whole["products"] = std::move(catalogue["products"]);
        whole["customers"] = out.customers;
        out.text = json::dumpBytes(whole);
        catalogue["products"] = std::move(whole["products"]);
    }
    RetailProductList list;
    if (catalogue.is_object() && catalogue.contains("products") && catalogue["products"].is_array()) {
        auto& items = catalogue["products"];
        list.reserve(items.size());
        for (auto& p : items)
            list.push_back(std::move(p));
    }
    // Set even when nothing changed, and an empty list rather than null when the catalogue has no
    // product array.
    out.products = adoptList(std::move(list));
    if (!out.unchanged) {
        out.index = indexUnlessSame(out.products, shown.products);
        countSkus(*out.products, out.skuCounts, out.skuCodes);
        out.skusCounted = true;
    }
    // Also true for an unchanged catalogue, where no index was tried.
    out.sameSearch = !out.index;
    return out;
}

// `work` is called once on either path, and callers count on that: the one from `prepare` moves
// its catalogue out when it runs.
QCoro::Task<Prepared> prepareWhere(bool onAWorker, std::function<Prepared()> work)
{
    if (!onAWorker)
        co_return work();
    QFuture<std::shared_ptr<Prepared>> future = QtConcurrent::run(
        background::worker(), [work = std::move(work)] { return std::make_shared<Prepared>(work()); });
    std::shared_ptr<Prepared> held = co_await future;
    Prepared out = std::move(*held);
    co_return out;
}

QCoro::Task<Prepared> prepare(Json catalogue, Shown shown, bool wantText)
{
    const Json& products = json::member(catalogue, "products");
    // Read before the catalogue is moved into the task below, since `products` refers into it.
    const bool onAWorker = products.is_array() && products.size() > kIndexOnWorkerAbove;
    // The worker owns what it reads: the catalogue moved in, the shown list shared.
    QCoro::Task<Prepared> task =
        prepareWhere(onAWorker, [c = std::move(catalogue), shown = std::move(shown), wantText]() mutable {
            return prepareNow(std::move(c), shown, wantText);
        });
    Prepared out = co_await std::move(task);
    co_return out;
}

QCoro::Task<std::optional<Prepared>> decodeAndPrepare(QByteArray text, Shown shown)
{
    // Only the decoding is judged by text length; `prepare` then decides by the number of products
    // whether its own part goes to the worker.
    if (characterCount(text) <= kWorkerAbove) {
        onWorker = false;
        std::optional<Json> decoded = parseObject(text);
        if (!decoded)
            co_return std::nullopt;
        QCoro::Task<Prepared> task = prepare(std::move(*decoded), std::move(shown), false);
        Prepared out = co_await std::move(task);
        co_return out;
    }
    // Decoding and preparing share one trip to the worker, so `prepareNow` is called directly.
    // Text that is not a JSON object leaves the holder's optional empty, which the caller gets as
    // nullopt.
    QFuture<std::shared_ptr<std::optional<Prepared>>> future =
        QtConcurrent::run(background::worker(), [text, shown = std::move(shown)] {
            onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
            auto out = std::make_shared<std::optional<Prepared>>();
            if (auto decoded = parseObject(text))
                *out = prepareNow(std::move(*decoded), shown, false);
            return out;
        });
    std::shared_ptr<std::optional<Prepared>> held = co_await future;
    std::optional<Prepared> out = std::move(*held);
    co_return out;
}

}  // namespace catalogue_decode
