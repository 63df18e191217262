#pragma once
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The retail catalogue as the sale screen holds it. Its identity (the
// pointer) tells a reload from the same list.
using RetailProductList = std::vector<Json>;
using RetailProductListPtr = std::shared_ptr<const RetailProductList>;

// What a search found: products of `source`, best first. `all` means the
// whole list in catalogue order (not a copy).
struct RetailSearchResult {
    RetailProductListPtr source;
    std::vector<int> indices;
    bool all = false;
    bool fuzzy = false;  // every item came from the fuzzy pass

    int size() const { return all ? (source ? int(source->size()) : 0) : int(indices.size()); }
    bool empty() const { return size() == 0; }
    int indexAt(int i) const { return all ? i : indices[size_t(i)]; }
    const Json& at(int i) const { return (*source)[size_t(indexAt(i))]; }

    // No items, not fuzzy: one shared object.
    static std::shared_ptr<const RetailSearchResult> emptyResult();
};
using RetailSearchResultPtr = std::shared_ptr<const RetailSearchResult>;

// Finds products for what the operator types, ranked by exact and prefix word
// matches, SKU and name substrings and run-together phrases, with a fuzzy pass
// (bounded edit distance) when fewer than 24 products match exactly.
//
// Built once per product list. Words are interned into one vocabulary; the
// index keeps the vocabulary sorted (prefix ranges, and a trie walk for the
// edit distance), n-gram lists over the vocabulary (substrings) and trigram
// lists over the entries' run-together words (phrases), and per word the
// entries that hold it. A search then touches only the words and entries
// that can match, so typing stays fast on catalogues of 50,000 products.
class RetailSearchIndex {
public:
    explicit RetailSearchIndex(RetailProductListPtr products);
    ~RetailSearchIndex();

    const RetailProductListPtr& products() const { return _products; }
    // Serves `products` from now on: a list with the same names, SKUs and
    // barcodes in the same order (a new stock figure or price).
    void _rebase(RetailProductListPtr products);

    // `query` as typed; `sku` a SKU code, or none for all products. The same
    // text and filter as the last call give the last result object.
    RetailSearchResultPtr search(const QString& query, const std::optional<QString>& sku);

    // q trimmed, lower-case, not empty; s lower-case or none.
    RetailSearchResultPtr _rank(const QString& q, const std::optional<QString>& s);

    static int _fuzzyWordScore(const std::string& w, const std::string& t);
    // Optimal string alignment distance, or m + 1 when it exceeds m.
    static int _osa(const std::string& a, const std::string& b, int m);
    // Runs of a-z and 0-9 of an already lower-cased text.
    static std::vector<std::string> _words(const QString& lowerText);

    int vocabularySize() const { return int(_vocab.size()); }

private:
    struct Entry;
    struct Posting {
        uint32_t entry;
        uint8_t roles;  // 1 name, 2 sku, 4 barcode
    };
    struct Scored {
        int entry;
        int score;
    };
    enum Role : uint8_t { kName = 1, kSku = 2, kBarcode = 4 };

    // Stable by score, higher first; `list` comes in tie order.
    void _sort(std::vector<Scored>& list) const;
    // Term ids of the vocabulary that contain `w` as a substring, except
    // those whose place in the sorted vocabulary is in [skip.first, skip.second).
    void _termsContaining(const std::string& w, std::pair<int, int> skip, std::vector<int>& out) const;
    // [lo, hi) of the sorted vocabulary: the terms that start with `w`.
    std::pair<int, int> _prefixRange(const std::string& w) const;
    // Fuzzy scores of `w` against every term (non-zero ones listed in `touched`).
    void _fuzzyTable(const std::string& w, std::vector<uint8_t>& table, std::vector<int>& touched) const;
    // Marks the `wanted` entries whose run-together words contain `p`.
    void _entriesWithPhrase(const std::string& p, const std::vector<uint8_t>& wanted, std::vector<uint8_t>& mark) const;

    RetailProductListPtr _products;
    std::vector<Entry> _entries;
    std::vector<std::string> _vocab;  // term id -> word
    std::vector<int> _sorted;         // term ids in byte order of their words
    std::vector<int> _sortedPos;      // term id -> its place in _sorted
    // Per term, the entries holding it (CSR).
    std::vector<uint32_t> _postStart;
    std::vector<Posting> _post;
    // n-gram lists over the vocabulary (term ids), n = 1, 2, 3.
    std::vector<uint32_t> _gramStart[3];
    std::vector<uint32_t> _gram[3];
    // Trigram lists over the entries' haystacks (entry ids).
    std::vector<uint32_t> _hayGramStart;
    std::vector<uint32_t> _hayGram;
    std::string _hay;  // all haystacks, back to back
    // SKU (lower-case) -> its entries, in catalogue order.
    std::vector<std::pair<QString, std::vector<int>>> _bySku;
    std::vector<int> _nameRank;  // entry -> rank of its lower-case name
    // Entries by name length, name rank, catalogue order; and entry -> place.
    std::vector<int> _order, _orderPos;
    std::vector<std::vector<int>> _bySkuOrdered;  // _bySku's lists in that order

    QString _lastKey;
    bool _hasLastKey = false;
    RetailSearchResultPtr _lastResult;
};
