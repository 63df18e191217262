/*
 * Finds products by the words of their name, SKU and barcode, and forgives typing errors. The
 * constructor cuts these fields into words, numbers each distinct word as a term, and builds lists
 * from terms to entries and from letter groups to terms and entries, plus one fixed order for
 * ties. search answers an empty query itself and hands others to _rank, which scores whole words,
 * prefixes, substrings and the run-together phrase, and turns to fuzzy matching only when few
 * entries hit. An entry number is a position in the product list, so the lists hold only while
 * that order stays.
 */
#include "retail/sale/model/retail_search_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

// One product's slice of the shared `_hay` string, which holds its words run together, and the
// length of its name for the tie order.
struct RetailSearchIndex::Entry {
    int nameLength = 0;
    uint32_t hayOffset = 0;
    uint32_t hayLength = 0;
};

namespace {

// With this many entries matching every word, _rank skips the fuzzy pass.
constexpr int kEnoughExact = 24;
// Stands for a distance not worked out. It lies above any number of allowed edits, so it fails the
// final test yet still loses to a real distance in std::min.
constexpr int kTooFar = 1'048'576;

// Letters become 0 to 25 and digits 26 to 35. Other characters would give numbers outside the
// tables, so only text that has been cut into words may come here.
inline int code(char c) { return c >= 'a' ? c - 'a' : 26 + (c - '0'); }
inline uint32_t gramKey(const char* s, int n)
{
    // Reads the characters as digits of a base 36 number. Grams of different lengths can share a
    // key ("b" and "ab" are both 1), which is why each length has tables of its own.
    uint32_t k = 0;
    for (int i = 0; i < n; ++i)
        k = k * 36 + uint32_t(code(s[i]));
    return k;
}
// The number of possible keys for grams of one, two and three characters.
constexpr uint32_t kGramKeys[3] = {36, 36 * 36, 36 * 36 * 36};

// Builds compressed lists: `items` of (key, value) pairs become start offsets
// per key and the values in key order (stable: values keep their order).
void toCsr(std::vector<std::pair<uint32_t, uint32_t>>& items, uint32_t keys, std::vector<uint32_t>& start,
           std::vector<uint32_t>& values)
{
    // A counting sort, in which each count goes one place to the right so that the running sum
    // turns it into a start. Keys 1, 0, 1 with `keys` 2 give starts 0, 1, 3: key 0 owns place 0
    // and key 1 places 1 and 2. The extra last element lets start[k + 1] be read as the end for
    // the last key too.
    start.assign(keys + 1, 0);
    for (const auto& [k, v] : items)
        ++start[k + 1];
    for (uint32_t k = 0; k < keys; ++k)
        start[k + 1] += start[k];
    values.resize(items.size());
    // A copy serves as the write positions, because `start` itself must keep the beginnings.
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [k, v] : items)
        values[fill[k]++] = v;
}

// A field lower-cased as UTF-8 into `out`. ASCII text is lowered byte by
// byte, which is what the text's own lower-casing gives there; any other
// text goes through QString (some letters lower to ASCII ones).
bool searchIndexLower(const Json& v, std::string& out)
{
    out.clear();
    if (v.is_string()) {
        const auto& t = v.get_ref<const std::string&>();
        bool ascii = true;
        for (const char c : t)
            ascii &= uchar(c) < 0x80;
        if (ascii) {
            out.resize(t.size());
            for (size_t k = 0; k < t.size(); ++k)
                out[k] = t[k] >= 'A' && t[k] <= 'Z' ? char(t[k] + 32) : t[k];
            return true;
        }
    }
    // Values that are not strings come this way as well, so a false result does not prove that
    // `out` holds anything but ASCII.
    out = json::textOf(v).toLower().toStdString();
    return false;
}

// The text of a field already lowered into `lower` by searchIndexLower.
QString searchIndexText(const Json& v, const std::string& lower)
{
    // Looks at the bytes again because Latin-1 and UTF-8 agree only for ASCII.
    bool ascii = true;
    for (const char c : lower)
        ascii &= uchar(c) < 0x80;
    return ascii ? QString::fromLatin1(lower) : json::textOf(v).toLower();
}

// Runs of a-z and 0-9 of a lower-cased UTF-8 text (any other byte, and so
// any other character, separates words).
template <typename F> void searchIndexWords(const std::string& text, F&& f)
{
    const char* s = text.data();
    const size_t n = text.size();
    auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    for (size_t k = 0; k < n;) {
        while (k < n && !word(s[k]))
            ++k;
        const size_t start = k;
        while (k < n && word(s[k]))
            ++k;
        // The view points into `text`, so a callback must copy what it wants to keep.
        if (k > start)
            f(std::string_view(s + start, k - start));
    }
}

// The first eight bytes, big-endian: their order is the strings' byte order
// where the two differ within them.
uint64_t searchIndexPrefix(const std::string& w)
{
    // A shorter string is filled up with zeros, which puts "tea" before "teak". Equal results do
    // not mean equal strings: those longer than eight bytes still need a full comparison.
    uint64_t k = 0;
    for (size_t i = 0; i < 8; ++i)
        k = k << 8 | (i < w.size() ? uchar(w[i]) : 0);
    return k;
}

// A lower-case name: UTF-8 for the words, and for the order of names the
// UTF-16 text where it is not ASCII (byte order is code-unit order for ASCII).
struct SearchIndexName {
    std::string utf8;
    QString wide;  // set only when not ASCII
    uint64_t prefix = 0;
    void set(const Json& v)
    {
        // A null `wide` is the mark of an ASCII name that length() and compare() go by.
        if (!searchIndexLower(v, utf8))
            wide = QString::fromStdString(utf8);
        prefix = searchIndexPrefix(utf8);
    }
    int length() const { return wide.isNull() ? int(utf8.size()) : int(wide.size()); }
    int compare(const SearchIndexName& o) const
    {
        if (wide.isNull() && o.wide.isNull()) {
            if (prefix != o.prefix)
                return prefix < o.prefix ? -1 : 1;
            return utf8.compare(o.utf8);
        }
        if (!wide.isNull() && !o.wide.isNull())
            return QStringView(wide).compare(QStringView(o.wide));
        // The Latin-1 view has to be the argument, so the operands are exchanged and the sign is
        // turned back.
        if (wide.isNull())
            return -QStringView(o.wide).compare(QLatin1StringView(utf8.data(), qsizetype(utf8.size())));
        return QStringView(wide).compare(QLatin1StringView(o.utf8.data(), qsizetype(o.utf8.size())));
    }
};

// Word -> term id, open addressing over the vocabulary's own strings.
class SearchIndexTerms {
public:
    // The size is a power of two so that `mask` can replace a division.
    explicit SearchIndexTerms(size_t expected) { _slots.assign(std::bit_ceil(std::max<size_t>(16, expected * 2)), 0); }
    int idOf(std::string_view w, std::vector<std::string>& vocab)
    {
        size_t mask = _slots.size() - 1;
        size_t at = hash(w) & mask;
        // Stepping to the next slot ends because the growth below leaves at least half of the
        // table free. A slot holds the id plus one: the first word has id 0 and is stored as 1.
        for (; _slots[at]; at = (at + 1) & mask)
            if (vocab[_slots[at] - 1] == w)
                return int(_slots[at] - 1);
        vocab.emplace_back(w);
        _slots[at] = uint32_t(vocab.size());
        // With 16 slots the ninth word doubles the table. A word's place depends on the mask, so
        // each id is placed anew from its word's hash.
        if (vocab.size() * 2 > _slots.size()) {
            std::vector<uint32_t> old(_slots.size() * 2, 0);
            old.swap(_slots);
            mask = _slots.size() - 1;
            for (const uint32_t id : old)
                if (id) {
                    size_t k = hash(vocab[id - 1]) & mask;
                    while (_slots[k])
                        k = (k + 1) & mask;
                    _slots[k] = id;
                }
        }
        return int(vocab.size()) - 1;
    }

private:
    static size_t hash(std::string_view w)
    {
        uint64_t h = 14695981039346656037ULL;
        for (const char c : w)
            h = (h ^ uchar(c)) * 1099511628211ULL;
        // The mask keeps only low bits, so the high ones are mixed into them first.
        return size_t(h ^ (h >> 29));
    }
    std::vector<uint32_t> _slots;  // term id + 1; 0 free
};

// Work tables kept between searches so that their memory is used again. `exact` and `sub` hold one
// row per query word with a cell for each entry: word i and entry e meet at count * i + e.
struct Scratch {
    std::vector<uint8_t> exact, sub, mark, miss;
    std::vector<uint8_t> termFuzzy;
    std::vector<int> touched, terms;
};

}  // namespace

std::shared_ptr<const RetailSearchResult> RetailSearchResult::emptyResult()
{
    static const auto empty = std::make_shared<const RetailSearchResult>();
    return empty;
}

// Expects lower-case text, since a capital letter would separate words: "Tea" would give "ea". The
// rule must stay the same as in searchIndexWords, or query words would not meet the terms of the
// index.
std::vector<std::string> RetailSearchIndex::_words(const QString& lowerText)
{
    std::vector<std::string> out;
    std::string cur;
    for (const QChar ch : lowerText) {
        const char16_t u = ch.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            cur.push_back(char(u));
        } else if (!cur.empty()) {
            out.push_back(std::move(cur));
            // A moved-from string has unspecified contents, so it is emptied before it is used
            // again.
            cur.clear();
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

// A null list is replaced by an empty one, so `_products` can be read without a test. The steps
// build on each other: the grams need the finished vocabulary, the tie order needs the name ranks,
// and the ordered SKU lists need the tie order.
RetailSearchIndex::RetailSearchIndex(RetailProductListPtr products)
    : _products(products ? std::move(products) : std::make_shared<const RetailProductList>()),
      _lastResult(RetailSearchResult::emptyResult())
{
    // Linear in the catalogue, with no sort over whole strings: a catalogue
    // of 50,000 products builds well within a frame's worth of work per
    // thousand products, on a worker.
    const auto& list = *_products;
    const size_t n = list.size();
    _entries.resize(n);
    SearchIndexTerms ids(n);
    std::vector<SearchIndexName> names(n);
    std::vector<std::pair<uint32_t, uint32_t>> postPairs;  // (term, entry << 3 | roles)
    postPairs.reserve(n * 6);
    std::unordered_map<QString, size_t> skuSlot;
    std::vector<std::pair<int, uint8_t>> termRoles;
    std::string sku, barcode;
    for (size_t i = 0; i < n; ++i) {
        const Json& p = list[i];
        SearchIndexName& name = names[i];
        name.set(json::member(p, "name"));
        searchIndexLower(json::member(p, "sku"), sku);
        searchIndexLower(json::member(p, "barcode"), barcode);
        Entry& e = _entries[i];
        e.nameLength = name.length();
        e.hayOffset = uint32_t(_hay.size());
        termRoles.clear();
        const std::pair<const std::string*, uint8_t> fields[] = {
            {&name.utf8, kName}, {&sku, kSku}, {&barcode, kBarcode}};
        // The words are joined without a separator, across fields too: name "Green Tea" with SKU
        // "GT-25" gives "greenteagt25". This is what lets a phrase match whatever the spacing.
        for (const auto& [text, role] : fields) {
            searchIndexWords(*text, [&](std::string_view w) {
                _hay += w;
                termRoles.emplace_back(ids.idOf(w, _vocab), role);
            });
        }
        e.hayLength = uint32_t(_hay.size() - e.hayOffset);
        // Sorting brings repeats of a term together, so an entry gets one posting per term with
        // its roles combined, even when name and SKU share the word.
        std::sort(termRoles.begin(), termRoles.end());
        for (size_t k = 0; k < termRoles.size();) {
            const int t = termRoles[k].first;
            uint8_t roles = 0;
            for (; k < termRoles.size() && termRoles[k].first == t; ++k)
                roles |= termRoles[k].second;
            // The role flags must fit into the three low bits. Entry 5 with roles 3 is packed as
            // 43, and 43 >> 3 and 43 & 7 give them back.
            postPairs.emplace_back(uint32_t(t), uint32_t(i) << 3 | roles);
        }
        // The SKU filter works on the whole lower-cased SKU, not on its words: "AB-12" is kept as
        // "ab-12".
        const QString skuText = searchIndexText(json::member(p, "sku"), sku);
        auto [slot, fresh] = skuSlot.try_emplace(skuText, _bySku.size());
        if (fresh)
            _bySku.push_back({skuText, {}});
        _bySku[slot->second].second.push_back(int(i));
    }
    // The vocabulary is complete, so the large slot table is exchanged for a minimal one before
    // the other lists are built.
    ids = SearchIndexTerms(0);
    _vocab.shrink_to_fit();

    const uint32_t v = uint32_t(_vocab.size());
    {
        std::vector<uint32_t> packed;
        toCsr(postPairs, v, _postStart, packed);
        postPairs = {};
        _post.resize(packed.size());
        for (size_t k = 0; k < packed.size(); ++k)
            _post[k] = Posting{packed[k] >> 3, uint8_t(packed[k] & 7)};
    }

    // The vocabulary in byte order: by the first eight bytes, then the rest.
    {
        std::vector<std::pair<uint64_t, int>> keyed(v);
        for (uint32_t t = 0; t < v; ++t)
            keyed[t] = {searchIndexPrefix(_vocab[t]), int(t)};
        std::sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            return _vocab[size_t(a.second)] < _vocab[size_t(b.second)];
        });
        _sorted.resize(v);
        for (uint32_t k = 0; k < v; ++k)
            _sorted[k] = keyed[k].second;
    }
    // The inverse of `_sorted`: for 2, 0, 1 it is 1, 2, 0. It tells at once whether a term lies in
    // a range of sorted positions.
    _sortedPos.resize(v);
    for (uint32_t k = 0; k < v; ++k)
        _sortedPos[size_t(_sorted[k])] = int(k);

    // n-grams of the vocabulary, each gram once per term (a stamp per gram
    // tells a repeat; terms come in order, so each list stays ascending).
    std::vector<uint32_t> stamp(kGramKeys[2], UINT32_MAX);
    for (int g = 0; g < 3; ++g) {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        pairs.reserve(size_t(v) * 6);
        // Stamps of the previous length must go, because the same key means another gram there.
        // UINT32_MAX serves as a value that is no term.
        std::fill(stamp.begin(), stamp.begin() + kGramKeys[g], UINT32_MAX);
        for (uint32_t t = 0; t < v; ++t) {
            const std::string& w = _vocab[t];
            for (size_t k = 0; k + size_t(g) < w.size(); ++k) {
                const uint32_t key = gramKey(w.data() + k, g + 1);
                // "banana" holds "ana" twice but is listed once under it.
                if (stamp[key] != t) {
                    stamp[key] = t;
                    pairs.emplace_back(key, t);
                }
            }
        }
        toCsr(pairs, kGramKeys[g], _gramStart[g], _gram[g]);
    }
    // Trigrams of the haystacks, each once per entry.
    {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        pairs.reserve(_hay.size());
        // The stamps hold term ids up to here, which would be taken for entry numbers.
        std::fill(stamp.begin(), stamp.end(), UINT32_MAX);
        for (size_t i = 0; i < n; ++i) {
            const Entry& e = _entries[i];
            // Adding to k instead of subtracting from the unsigned length keeps an empty haystack
            // from wrapping round to a huge bound.
            for (uint32_t k = 0; k + 2 < e.hayLength; ++k) {
                const uint32_t key = gramKey(_hay.data() + e.hayOffset + k, 3);
                if (stamp[key] != uint32_t(i)) {
                    stamp[key] = uint32_t(i);
                    pairs.emplace_back(key, uint32_t(i));
                }
            }
        }
        toCsr(pairs, kGramKeys[2], _hayGramStart, _hayGram);
    }

    // Rank of each entry's lower-case name, in code-unit order.
    // By the first eight bytes where both names are ASCII, then the whole text.
    struct Keyed {
        uint64_t prefix;
        int entry;
        bool ascii;
    };
    std::vector<Keyed> keyedNames(n);
    for (size_t k = 0; k < n; ++k)
        keyedNames[k] = {names[k].prefix, int(k), names[k].wide.isNull()};
    std::sort(keyedNames.begin(), keyedNames.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.ascii && b.ascii && a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int c = names[size_t(a.entry)].compare(names[size_t(b.entry)]);
        // The entry number settles equal names, so the order is the same on each build.
        return c != 0 ? c < 0 : a.entry < b.entry;
    });
    std::vector<int> order(n);
    for (size_t k = 0; k < n; ++k)
        order[k] = keyedNames[k].entry;
    keyedNames = {};
    _nameRank.assign(n, 0);
    int rank = 0;
    for (size_t k = 0; k < n; ++k) {
        // Equal names share a rank, which leaves their order to the catalogue: a, a, b get 0, 0,
        // 1.
        if (k > 0 && names[size_t(order[k])].compare(names[size_t(order[k - 1])]) != 0)
            ++rank;
        _nameRank[size_t(order[k])] = rank;
    }
    names = {};
    // The tie order of equal scores, once: name length, name rank, catalogue
    // order. A search visits entries in this order, so ranking is a stable
    // bucket sort by score.
    {
        std::vector<std::pair<uint64_t, int>> keyed(n);
        // The length takes the high half and the rank the low half, so length 8 with rank 3 comes
        // before length 9 with rank 0. The entry number beside the key settles the rest. Lengths
        // above the cap count as equal.
        for (size_t k = 0; k < n; ++k)
            keyed[k] = {uint64_t(std::min(_entries[k].nameLength, 0xFFFFF)) << 32 | uint32_t(_nameRank[k]), int(k)};
        std::sort(keyed.begin(), keyed.end());
        _order.resize(n);
        for (size_t k = 0; k < n; ++k)
            _order[k] = keyed[k].second;
    }
    _orderPos.resize(n);
    for (size_t k = 0; k < n; ++k)
        _orderPos[size_t(_order[k])] = int(k);
    // `_bySku` keeps catalogue order for the empty query, while this copy in tie order serves
    // _rank. Both must have the same SKU at the same index, since _rank finds it in one and reads
    // the other.
    for (auto& [code, entries] : _bySku) {
        std::vector<int> ordered = entries;
        std::sort(ordered.begin(), ordered.end(),
                  [this](int a, int b) { return _orderPos[size_t(a)] < _orderPos[size_t(b)]; });
        _bySkuOrdered.push_back(std::move(ordered));
    }
}

// Defined here, where `Entry` is complete, because destroying the entries needs the full type.
RetailSearchIndex::~RetailSearchIndex() = default;

// Puts another product list under the existing index without rebuilding it. The caller must make
// sure that each position still holds a product with the same name, SKU and barcode; a null list
// or one of another size is ignored.
void RetailSearchIndex::_rebase(RetailProductListPtr products)
{
    if (!products || products->size() != _entries.size())
        return;
    _products = std::move(products);
    // The last result refers to the old list through `source`, so it cannot be handed out again.
    _hasLastKey = false;
    _lastResult = RetailSearchResult::emptyResult();
}

RetailSearchResultPtr RetailSearchIndex::search(const QString& query, const std::optional<QString>& sku)
{
    const QString key = sku.value_or(QString()) + QChar(u'\0') + query;
    if (_hasLastKey && key == _lastKey)
        return _lastResult;
    const QString q = query.trimmed().toLower();
    std::optional<QString> s;
    if (sku)
        s = sku->toLower();
    RetailSearchResultPtr result;
    if (q.isEmpty()) {
        auto r = std::make_shared<RetailSearchResult>();
        r->source = _products;
        if (!s) {
            // The whole catalogue is told by the flag alone and `indices` stays empty, so a reader
            // must look at `all` first.
            r->all = true;
        } else {
            for (const auto& [code, entries] : _bySku)
                if (code == *s)
                    r->indices = entries;
        }
        result = std::move(r);
    } else {
        result = _rank(q, s);
    }
    _lastKey = key;
    _hasLastKey = true;
    _lastResult = result;
    return result;
}

// Words sharing a prefix stand together in sorted order, beginning with the prefix itself if it is
// a term. The result is a half-open range of places in `_sorted`, not of term ids: for salt, tea,
// teak, toy the word "tea" gives 1 and 3.
std::pair<int, int> RetailSearchIndex::_prefixRange(const std::string& w) const
{
    auto lo = std::lower_bound(_sorted.begin(), _sorted.end(), w,
                               [this](int t, const std::string& x) { return _vocab[size_t(t)] < x; });
    auto hi = std::partition_point(lo, _sorted.end(), [this, &w](int t) {
        const std::string& s = _vocab[size_t(t)];
        return s.size() >= w.size() && std::memcmp(s.data(), w.data(), w.size()) == 0;
    });
    return {int(lo - _sorted.begin()), int(hi - _sorted.begin())};
}

// Collects the terms with `w` somewhere inside, except those in `skip`, a range from _prefixRange
// whose terms the caller has already scored.
void RetailSearchIndex::_termsContaining(const std::string& w, std::pair<int, int> skip, std::vector<int>& out) const
{
    out.clear();
    const int g = int(std::min<size_t>(w.size(), 3));
    if (g == 0)
        return;
    const auto& start = _gramStart[g - 1];
    const auto& list = _gram[g - 1];
    auto skipped = [&](uint32_t t) {
        const int at = _sortedPos[t];
        return at >= skip.first && at < skip.second;
    };
    // Up to three characters the word is itself a gram, so its list is the answer with no further
    // check.
    if (w.size() <= 3) {
        const uint32_t key = gramKey(w.data(), g);
        for (uint32_t k = start[key]; k < start[key + 1]; ++k)
            if (!skipped(list[k]))
                out.push_back(int(list[k]));
        return;
    }
    // The rarest trigram of the word, then a check of each term.
    uint32_t best = 0, bestCount = UINT32_MAX;
    // A term that contains the word is in the list of each of its trigrams, so the shortest list
    // is enough. A trigram that no term has gives an empty list and ends the search at once.
    for (size_t k = 0; k + 2 < w.size(); ++k) {
        const uint32_t key = gramKey(w.data() + k, 3);
        const uint32_t c = start[key + 1] - start[key];
        if (c < bestCount) {
            bestCount = c;
            best = key;
        }
    }
    for (uint32_t k = start[best]; k < start[best + 1]; ++k)
        if (!skipped(list[k]) && _vocab[list[k]].find(w) != std::string::npos)
            out.push_back(int(list[k]));
}

// Sets `mark` for the wanted entries whose run-together words contain the phrase; the caller
// clears it beforehand. The phrase needs at least three characters: with fewer no trigram is read
// and `best` would stay at key 0, the list of "aaa".
void RetailSearchIndex::_entriesWithPhrase(const std::string& p, const std::vector<uint8_t>& wanted,
                                           std::vector<uint8_t>& mark) const
{
    uint32_t best = 0, bestCount = UINT32_MAX;
    for (size_t k = 0; k + 2 < p.size(); ++k) {
        const uint32_t key = gramKey(p.data() + k, 3);
        const uint32_t c = _hayGramStart[key + 1] - _hayGramStart[key];
        if (c < bestCount) {
            bestCount = c;
            best = key;
        }
    }
    const std::string_view hay(_hay);
    for (uint32_t k = _hayGramStart[best]; k < _hayGramStart[best + 1]; ++k) {
        const uint32_t e = _hayGram[k];
        if (!wanted[e])
            continue;
        const Entry& en = _entries[e];
        // A phrase of three characters is the trigram itself. Longer ones are looked for inside
        // the entry's own slice, so that a match cannot run over into the next product.
        if (p.size() == 3 || hay.substr(en.hayOffset, en.hayLength).find(p) != std::string_view::npos)
            mark[e] = 1;
    }
}

// Edit distance where exchanging two neighbouring letters counts as one edit: "suagr" is 1 away
// from "sugar". A result above `m` means only that the words are too far apart, not by how much.
int RetailSearchIndex::_osa(const std::string& a, const std::string& b, int m)
{
    const int la = int(a.size()), lb = int(b.size());
    // Each edit changes the length by at most one, so the difference in length is already a lower
    // bound.
    if (std::abs(la - lb) > m)
        return m + 1;
    std::vector<int> two(size_t(lb) + 1), one(size_t(lb) + 1), cur(size_t(lb) + 1);
    std::iota(one.begin(), one.end(), 0);
    for (int i = 1; i <= la; ++i) {
        cur[0] = i;
        int least = i;
        for (int j = 1; j <= lb; ++j) {
            int v = std::min({one[size_t(j)] + 1, cur[size_t(j - 1)] + 1,
                              one[size_t(j - 1)] + (a[size_t(i - 1)] == b[size_t(j - 1)] ? 0 : 1)});
            // An exchange continues from two rows back, which is why three rows are kept.
            if (i > 1 && j > 1 && a[size_t(i - 1)] == b[size_t(j - 2)] && a[size_t(i - 2)] == b[size_t(j - 1)])
                v = std::min(v, two[size_t(j - 2)] + 1);
            cur[size_t(j)] = v;
            least = std::min(least, v);
        }
        // Later rows cannot come back to `m`. An exchange does jump over this row, but it adds
        // one, and the row before cannot hold less than `m` when this one is all above it.
        if (least > m)
            return m + 1;
        // The rows move up by one: `one` becomes the row just filled and `cur` the oldest, which
        // the next round overwrites.
        std::swap(two, one);
        std::swap(one, cur);
    }
    return one[size_t(lb)];
}

namespace {
// Three edits still score 10 in 40 - 10 * d. A fourth would score 0, which means no match.
int allowedEdits(size_t wordLength) { return wordLength <= 4 ? 1 : wordLength <= 8 ? 2 : 3; }
}  // namespace

// Scores one word against one term, by the same rule that _fuzzyTable applies to the whole
// vocabulary.
int RetailSearchIndex::_fuzzyWordScore(const std::string& w, const std::string& t)
{
    if (w.size() < 3 || t.size() < 2)
        return 0;
    const int m = allowedEdits(w.size());
    int d = std::abs(int(w.size()) - int(t.size())) <= m ? _osa(w, t, m) : kTooFar;
    // Lets an unfinished word match a longer term at the price of one more edit. "suger" and
    // "sugarcane" differ too much in length, but "sugar" is 1 away, so the distance is 2 and the
    // score 20.
    if (d > 1 && t.size() > w.size())
        d = std::min(d, _osa(w, t.substr(0, w.size()), m) + 1);
    return d <= m ? 40 - 10 * d : 0;
}

// Fills `table` with the word's score for each term within reach. The table must come in all zero,
// and `touched` receives the terms set, so that the caller can clear just those.
void RetailSearchIndex::_fuzzyTable(const std::string& w, std::vector<uint8_t>& table, std::vector<int>& touched) const
{
    if (w.size() < 3)
        return;
    const int m = allowedEdits(w.size());
    const int lw = int(w.size());
    // A term longer than this needs more than `m` edits, so no row is kept for it.
    const int maxDepth = lw + m;
    std::vector<std::vector<int>> rows(size_t(maxDepth) + 1, std::vector<int>(size_t(lw) + 1));
    std::iota(rows[0].begin(), rows[0].end(), 0);
    std::string path(size_t(maxDepth), '\0');
    auto give = [&](int t, int d) {
        const uint8_t s = uint8_t(40 - 10 * d);
        if (!table[size_t(t)])
            touched.push_back(t);
        table[size_t(t)] = std::max(table[size_t(t)], s);
    };
    // A walk over the sorted vocabulary as a trie: the terms sharing the
    // first k characters form one range; row k is the distance table of
    // those k characters against the word (columns: the word's prefixes).
    auto walk = [&](auto&& self, int k, int lo, int hi) -> void {
        const std::vector<int>& row = rows[size_t(k)];
        // The term of exactly k characters sorts first in its range. It must be passed here, since
        // the steps below read the character at k.
        while (lo < hi && int(_vocab[size_t(_sorted[size_t(lo)])].size()) == k) {
            if (k >= 2 && std::abs(k - lw) <= m && row[size_t(lw)] <= m)
                give(_sorted[size_t(lo)], row[size_t(lw)]);
            ++lo;
        }
        if (lo >= hi)
            return;
        // The terms left all go on beyond the word's length, so they share the distance of their
        // beginning plus one.
        if (k == lw && row[size_t(lw)] + 1 <= m)
            for (int x = lo; x < hi; ++x)
                give(_sorted[size_t(x)], row[size_t(lw)] + 1);
        if (k >= maxDepth)
            return;
        // The same cut as in _osa: once a whole row is above `m`, no longer term in this range can
        // match.
        if (*std::min_element(row.begin(), row.end()) > m)
            return;
        while (lo < hi) {
            const char c = _vocab[size_t(_sorted[size_t(lo)])][size_t(k)];
            // The range is sorted, so terms with the same next character stand together and share
            // one row: "tea" and "teak" have their first three rows worked out once.
            const int end = int(std::partition_point(_sorted.begin() + lo, _sorted.begin() + hi,
                                                     [&](int t) { return _vocab[size_t(t)][size_t(k)] == c; }) -
                                _sorted.begin());
            path[size_t(k)] = c;
            std::vector<int>& next = rows[size_t(k) + 1];
            const int i = k + 1;
            next[0] = i;
            for (int j = 1; j <= lw; ++j) {
                int v = std::min({row[size_t(j)] + 1, next[size_t(j - 1)] + 1,
                                  row[size_t(j - 1)] + (c == w[size_t(j - 1)] ? 0 : 1)});
                if (i > 1 && j > 1 && c == w[size_t(j - 2)] && path[size_t(i - 2)] == w[size_t(j - 1)])
                    v = std::min(v, rows[size_t(i - 2)][size_t(j - 2)] + 1);
                next[size_t(j)] = v;
            }
            // Deeper calls write only to rows after k + 1, so `row` is still intact for the next
            // character.
            self(self, k + 1, lo, end);
            lo = end;
        }
    };
    walk(walk, 0, 0, int(_sorted.size()));
}

void RetailSearchIndex::_sort(std::vector<Scored>& list) const
{
    // The list is in tie order (the visit order): a stable bucket sort by
    // score, higher first, gives score, name length, name rank, catalogue order.
    if (list.size() < 2)
        return;
    int top = 0;
    for (const Scored& x : list)
        top = std::max(top, x.score);
    // Bucket b takes the entries with score top - b. Scores 100, 80, 100 send the first and third
    // entry to places 0 and 1 and the second to place 2.
    std::vector<uint32_t> start(size_t(top) + 2, 0);
    for (const Scored& x : list)
        ++start[size_t(top - x.score) + 1];
    for (size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<Scored> out(list.size());
    for (const Scored& x : list)
        out[start[size_t(top - x.score)]++] = x;
    list.swap(out);
}

RetailSearchResultPtr RetailSearchIndex::_rank(const QString& q, const std::optional<QString>& s)
{
    const std::vector<std::string> words = _words(q);
    const int n = int(words.size());
    // A query of other characters only, such as "--", has no words and finds nothing.
    if (n == 0)
        return RetailSearchResult::emptyResult();
    std::string phrase;
    for (const auto& w : words)
        phrase += w;

    const size_t count = _entries.size();
    static thread_local Scratch sc;
    // The buffers belong to the thread and may come from another query or another index, so size
    // and contents are set anew.
    sc.exact.assign(count * size_t(n), 0);
    sc.sub.assign(count * size_t(n), 0);

    // Candidates in tie order: the SKU's entries, or all.
    const std::vector<int>* only = nullptr;
    static const std::vector<int> none;
    if (s) {
        // A null pointer means no SKU filter. An unknown SKU gets the empty list instead, so that
        // it finds nothing rather than everything.
        only = &none;
        for (size_t k = 0; k < _bySku.size(); ++k)
            if (_bySku[k].first == *s)
                only = &_bySkuOrdered[k];
    }

    for (int i = 0; i < n; ++i) {
        const std::string& w = words[size_t(i)];
        uint8_t* ex = sc.exact.data() + count * size_t(i);
        uint8_t* sub = sc.sub.data() + count * size_t(i);
        const auto range = _prefixRange(w);
        for (int k = range.first; k < range.second; ++k) {
            const int t = _sorted[size_t(k)];
            // Within the prefix range, equal length means the same word. The larger score wins
            // below, so an entry with both "tea" and "teak" gets 100 for "tea".
            const uint8_t score = _vocab[size_t(t)].size() == w.size() ? 100 : 80;
            for (uint32_t x = _postStart[size_t(t)]; x < _postStart[size_t(t) + 1]; ++x)
                ex[_post[x].entry] = std::max(ex[_post[x].entry], score);
        }
        // A substring counts only where the word is no prefix of any term of
        // the entry: the terms starting with it need no second look.
        _termsContaining(w, range, sc.terms);
        for (int t : sc.terms)
            for (uint32_t x = _postStart[size_t(t)]; x < _postStart[size_t(t) + 1]; ++x)
                sub[_post[x].entry] |= _post[x].roles;
    }
    // The score of one word in one entry: 100 for a whole word, 80 for a prefix, else 70 inside a
    // SKU word or 45 inside a name word. A match inside a barcode scores 0 here, but from three
    // characters on the phrase check can find it.
    auto wordScore = [&](int i, size_t e) -> int {
        const size_t at = count * size_t(i) + e;
        const int c = sc.exact[at];
        return c ? c : (sc.sub[at] & kSku) ? 70 : (sc.sub[at] & kName) ? 45 : 0;
    };
    // The run-together phrase matters only to entries that miss a word.
    const bool phraseUsed = phrase.size() >= 3;
    if (phraseUsed) {
        sc.miss.assign(count, 0);
        sc.mark.assign(count, 0);
        auto missing = [&](int e) {
            for (int i = 0; i < n; ++i)
                if (!wordScore(i, size_t(e))) {
                    sc.miss[size_t(e)] = 1;
                    return;
                }
        };
        if (only)
            for (int e : *only)
                missing(e);
        else
            for (size_t e = 0; e < count; ++e)
                missing(int(e));
        _entriesWithPhrase(phrase, sc.miss, sc.mark);
    }

    std::vector<Scored> exact;
    std::vector<int> candidates;
    auto visit = [&](int e) {
        int score = 0;
        bool hit = true;
        for (int i = 0; i < n; ++i) {
            const int c = wordScore(i, size_t(e));
            score += c;
            if (!c) {
                // The phrase replaces the sum by a flat 55 per word. "sunflower" is no term of
                // "Sun Flower", but its haystack contains it, so the entry scores 55.
                if (phraseUsed && sc.mark[size_t(e)])
                    score = 55 * n;
                else
                    hit = false;
                break;
            }
        }
        if (hit)
            exact.push_back({e, score});
        else
            candidates.push_back(e);
    };
    if (only)
        for (int e : *only)
            visit(e);
    else
        for (int e : _order)
            visit(e);

    _sort(exact);
    auto result = std::make_shared<RetailSearchResult>();
    result->source = _products;
    auto take = [&](const std::vector<Scored>& list) {
        for (const Scored& x : list)
            result->indices.push_back(x.entry);
    };
    if (int(exact.size()) >= kEnoughExact || candidates.empty()) {
        result->indices.reserve(exact.size());
        take(exact);
        return result;
    }
    // Fuzzy pass: per word, the best of the exact word score and the fuzzy
    // score over the entry's terms (the exact table already holds the first).
    sc.termFuzzy.assign(_vocab.size(), 0);
    for (int i = 0; i < n; ++i) {
        // The fuzzy scores go straight into the exact table, whose hits have already been copied
        // out. They are at most 40, so they never replace a whole word or prefix score.
        uint8_t* f = sc.exact.data() + count * size_t(i);
        sc.touched.clear();
        _fuzzyTable(words[size_t(i)], sc.termFuzzy, sc.touched);
        for (int t : sc.touched) {
            const uint8_t score = sc.termFuzzy[size_t(t)];
            // Only the touched terms are put back to zero, which readies the table for the next
            // word without a pass over the vocabulary.
            sc.termFuzzy[size_t(t)] = 0;
            for (uint32_t x = _postStart[size_t(t)]; x < _postStart[size_t(t) + 1]; ++x)
                f[_post[x].entry] = std::max(f[_post[x].entry], score);
        }
    }
    std::vector<Scored> full, partial;
    for (int e : candidates) {
        int score = 0, matched = 0;
        for (int i = 0; i < n; ++i) {
            // Substring scores are not part of this sum, since only the raised exact table is
            // read.
            const int f = sc.exact[count * size_t(i) + size_t(e)];
            score += f;
            if (f > 0)
                ++matched;
        }
        if (matched == n)
            full.push_back({e, score});
        else if (matched > 0 && exact.empty())
            partial.push_back({e, score});
    }
    if (!exact.empty()) {
        _sort(full);
        // Exact hits stay in front of fuzzy ones whatever their scores, and `fuzzy` is left unset
        // for such a mixed list.
        take(exact);
        take(full);
        return result;
    }
    std::vector<Scored>& chosen = full.empty() ? partial : full;
    _sort(chosen);
    take(chosen);
    // Marks a result that came from the fuzzy pass alone; an empty one is not marked.
    result->fuzzy = !result->indices.empty();
    return result;
}
