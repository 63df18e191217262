/*
 * Tests the retail product search, first on small hand-made catalogues and then against Reference,
 * a slow second implementation of the same ranking. The helpers build product lists as JSON and
 * turn results back into names for comparing. Reference prepares lower-case entries once; its rank
 * makes a first pass for equal, prefix and substring hits, then a fuzzy pass over the products
 * left over. The last test feeds one seeded random catalogue to both sides and compares size,
 * fuzzy flag and name order, so a change to the ranking rules has to be made in both places.
 */
#include "retail/sale/model/retail_search_index.h"
#include "support/test_runner.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

namespace {

// Null and empty are kept apart: a null sku or barcode leaves the key out of the product, while an
// empty text is stored as an empty value.
Json product(int id, const QString& name, const QString& sku = QString(), const QString& barcode = QString())
{
    Json p = {{"id", id}, {"name", json::toStd(name)}};
    if (!sku.isNull())
        p["sku"] = json::toStd(sku);
    if (!barcode.isNull())
        p["barcode"] = json::toStd(barcode);
    return p;
}

// The list is const and shared, so a test can hold the same pointer it gave to the index and
// compare the two later.
RetailProductListPtr listOf(std::vector<Json> items)
{
    return std::make_shared<const RetailProductList>(std::move(items));
}

QStringList names(const RetailSearchResult& r)
{
    QStringList out;
    for (int i = 0; i < r.size(); ++i)
        out << json::textOf(json::member(r.at(i), "name"));
    return out;
}

// The ranking written out the plain way, one product and one term at a time:
// what the index must agree with on any catalogue.
struct Reference {
    // One product prepared for matching. The name and SKU stay whole for the substring tests,
    // terms holds the separate words, and hay holds those words run together.
    struct E {
        int index;
        QString name, sku, hay;
        std::vector<std::string> terms;
    };
    std::vector<E> entries;
    // Terms are gathered in the order name, SKU, barcode. Because hay joins them without
    // separators, a phrase can match across a word break, and even across the border between two
    // fields.
    explicit Reference(const RetailProductList& list)
    {
        for (int i = 0; i < int(list.size()); ++i) {
            E e{i,
                json::textOf(json::member(list[size_t(i)], "name")).toLower(),
                json::textOf(json::member(list[size_t(i)], "sku")).toLower(),
                {},
                {}};
            const QString barcode = json::textOf(json::member(list[size_t(i)], "barcode")).toLower();
            // The casts give the braced list one element type. Without them it would mix QString*
            // and const QString*, and the type of the list could not be deduced.
            for (const QString* t :
                 {static_cast<const QString*>(&e.name), static_cast<const QString*>(&e.sku), &barcode})
                for (const auto& w : RetailSearchIndex::_words(*t)) {
                    e.terms.push_back(w);
                    e.hay += QString::fromStdString(w);
                }
            entries.push_back(std::move(e));
        }
    }
    // Scores a query word against one term: 100 when equal, 80 when the term starts with the word,
    // otherwise 0. For the term "salt", "salt" gives 100, "sal" gives 80 and "alt" gives 0.
    // Calling rfind with position 0 looks only at the start of the term.
    static int wordTerm(const std::string& w, const std::string& t)
    {
        return t == w ? 100 : (t.rfind(w, 0) == 0 ? 80 : 0);
    }
    // Points into entries, which is filled in the constructor and left alone by the const rank, so
    // the pointers stay valid while a ranking is built.
    struct S {
        const E* e;
        int score;
    };
    // Higher score first, then the shorter name, then the names in text order. The sort is stable,
    // so products equal in all three keep their catalogue order.
    static void sort(std::vector<S>& v)
    {
        std::stable_sort(v.begin(), v.end(), [](const S& a, const S& b) {
            if (a.score != b.score)
                return a.score > b.score;
            if (a.e->name.size() != b.e->name.size())
                return a.e->name.size() < b.e->name.size();
            return a.e->name < b.e->name;
        });
    }
    // Items as (score-equal groups may differ in order): returned as the list of
    // indices plus the group key of each, so ties compare as sets.
    std::pair<std::vector<std::tuple<int, int, QString>>, bool> rank(const QString& q,
                                                                     const std::optional<QString>& s) const
    {
        const auto words = RetailSearchIndex::_words(q);
        const int n = int(words.size());
        // A query without words gives an empty result that is not fuzzy. Listing the whole
        // catalogue for a blank query is left to search.
        if (n == 0)
            return {{}, false};
        // The query words run together, to be looked up in hay: "tata salt" becomes "tatasalt".
        QString phrase;
        for (const auto& w : words)
            phrase += QString::fromStdString(w);
        std::vector<S> exact;
        std::vector<const E*> cands;
        for (const E& e : entries) {
            // The entry's SKU is already lower-case, so the filter must be passed in lower-case
            // too. Skipping here keeps other SKUs out of cands as well, and so out of the fuzzy
            // pass.
            if (s && e.sku != *s)
                continue;
            // A run-together phrase needs at least three characters; shorter ones would turn up by
            // chance in many joined texts.
            const bool ph = phrase.size() >= 3 && e.hay.contains(phrase);
            int score = 0;
            bool hit = true;
            for (const auto& w : words) {
                int c = 0;
                for (const auto& t : e.terms)
                    c = std::max(c, wordTerm(w, t));
                const QString qw = QString::fromStdString(w);
                // Substring matches count only when no term equals or starts with the word. The
                // SKU is tried before the name, 70 against 45, so a word found in both gets 70.
                if (!c)
                    c = !e.sku.isEmpty() && e.sku.contains(qw) ? 70 : e.name.contains(qw) ? 45 : 0;
                score += c;
                // The first word that finds nothing decides the product. If the phrase is in hay,
                // the sum so far is replaced by 55 for each query word, for example 110 for two
                // words; otherwise the product moves on to the fuzzy candidates.
                if (!c) {
                    if (ph)
                        score = 55 * n;
                    else
                        hit = false;
                    break;
                }
            }
            if (hit)
                exact.push_back({&e, score});
            else
                cands.push_back(&e);
        }
        sort(exact);
        auto out = [](const std::vector<S>& v) {
            std::vector<std::tuple<int, int, QString>> r;
            for (const S& x : v)
                r.emplace_back(x.e->index, x.score, x.e->name);
            return r;
        };
        // With 24 or more hits the fuzzy pass is skipped and the sorted hits are the whole answer.
        if (exact.size() >= 24)
            return {out(exact), false};
        std::vector<S> full, partial;
        for (const E* e : cands) {
            int score = 0, matched = 0;
            for (const auto& w : words) {
                int f = 0;
                for (const auto& t : e->terms) {
                    const int ws = wordTerm(w, t);
                    // Here a word counts by equality, prefix or fuzzy score only. The substring
                    // scores of the first pass are not used again, so a word found just inside a
                    // name can still be unmatched here.
                    f = std::max(f, ws >= 1 ? ws : RetailSearchIndex::_fuzzyWordScore(w, t));
                }
                score += f;
                matched += f > 0;
            }
            // A product goes into full when each query word matched some term. One that matched
            // only some of the words is kept only while there are no exact hits at all.
            if (matched == n)
                full.push_back({e, score});
            else if (matched > 0 && exact.empty())
                partial.push_back({e, score});
        }
        // Fuzzy matches are sorted by themselves and put after the exact hits, whatever their
        // scores. The result then does not count as fuzzy, because it starts with real hits.
        if (!exact.empty()) {
            sort(full);
            auto r = out(exact);
            for (auto& x : out(full))
                r.push_back(x);
            return {r, false};
        }
        // Partial matches are a last resort, used only when no product matched all the words. The
        // flag is true only if something was found, so an empty answer is not reported as fuzzy.
        auto& chosen = full.empty() ? partial : full;
        sort(chosen);
        return {out(chosen), !chosen.empty()};
    }
};

}  // namespace

// The retail search: ranking, the fuzzy pass, the last-result cache.
class RetailSearchIndexTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ranking_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<bool>("fuzzy");
        // Three products have a term starting with "sal" and score 80 each. "Salt" wins by length;
        // "Rock Salt 1kg" and "Tata Salt 1kg" both have 13 characters, so text order puts Rock
        // second.
        QTest::newRow("prefix, shorter name first") << "sal" << QStringList{"Salt", "Rock Salt 1kg"} << false;
        QTest::newRow("two words equal") << "tata salt" << QStringList{"Tata Salt 1kg"} << false;
        QTest::newRow("fuzzy one edit") << "sugr" << QStringList{"Sugar"} << true;
        // "tomatoes" is three letters longer than "tomst", too far for the whole word. Its first
        // five letters, "tomat", differ from the query in one place only.
        QTest::newRow("fuzzy through the prefix rule") << "tomst" << QStringList{"Tomatoes"} << true;
        // Unlike a blank query, which lists the whole catalogue, a query of punctuation finds
        // nothing.
        QTest::newRow("punctuation only") << "--" << QStringList{} << false;
        // The hyphen keeps "parleg" from being a substring of the name, so it has to be found in
        // the run-together words.
        QTest::newRow("run together") << "parleg" << QStringList{"Parle-G 100g"} << false;
        QTest::newRow("sku substring") << "pg" << QStringList{"Parle-G 100g"} << false;
        QTest::newRow("barcode") << "8901" << QStringList{"Parle-G 100g"} << false;
        QTest::newRow("two letters never fuzzy") << "xq" << QStringList{} << false;
        QTest::newRow("non-Latin name found by SKU") << "hindi" << QStringList{"नमक"} << false;
    }
    void ranking()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, first);
        QFETCH(bool, fuzzy);
        RetailSearchIndex index(listOf({product(1, "Rock Salt 1kg"), product(2, "Salt"), product(3, "Sugar"),
                                        product(4, "Tata Salt 1kg"), product(5, "Tata Tea"), product(6, "Tomatoes"),
                                        product(7, "Parle-G 100g", "PG-1", "8901"), product(8, "नमक", "HINDI")}));
        const auto r = index.search(query, std::nullopt);
        QCOMPARE(names(*r).mid(0, first.size()), first);
        // The comparison above looks only at the head of the result, so with no expected names it
        // would pass for any result. The size check makes the empty rows count.
        if (first.isEmpty())
            QCOMPARE(r->size(), 0);
        QCOMPARE(r->fuzzy, fuzzy);
    }

    // "Tata Tea" matches "tata" but not "salt", so it is a partial match: shown when it is alone,
    // dropped as soon as "Tata Salt 1kg" matches both words.
    void partialMatchesOnlyWithoutAnyExactHit()
    {
        RetailSearchIndex alone(listOf({product(1, "Tata Tea")}));
        // One word of two matches: listed only when nothing matched better.
        QCOMPARE(names(*alone.search(QStringLiteral("tata salt"), std::nullopt)), QStringList{"Tata Tea"});
        RetailSearchIndex both(listOf({product(1, "Tata Tea"), product(2, "Tata Salt 1kg")}));
        QCOMPARE(names(*both.search(QStringLiteral("tata salt"), std::nullopt)), QStringList{"Tata Salt 1kg"});
    }

    void fuzzyFollowsExactHitsBelow24_data()
    {
        QTest::addColumn<int>("exactHits");
        QTest::addColumn<int>("expected");
        // Both rows expect 24 results for different reasons: 23 hits plus the similar product, or
        // 24 hits and nothing added. The name check at the end of the test tells them apart.
        QTest::newRow("23 exact: similar ones follow") << 23 << 24;
        QTest::newRow("24 exact: none added") << 24 << 24;
    }
    void fuzzyFollowsExactHitsBelow24()
    {
        QFETCH(int, exactHits);
        QFETCH(int, expected);
        std::vector<Json> list;
        for (int i = 0; i < exactHits; ++i)
            list.push_back(product(i, QStringLiteral("Soap %1").arg(i)));
        list.push_back(product(100, "Saop Bar"));  // one transposition away
        RetailSearchIndex index(listOf(std::move(list)));
        const auto r = index.search(QStringLiteral("soap"), std::nullopt);
        QCOMPARE(r->size(), expected);
        QVERIFY(!r->fuzzy);
        if (exactHits == 23)
            QCOMPARE(json::textOf(json::member(r->at(23), "name")), QStringLiteral("Saop Bar"));
    }

    void emptyQueryAndSkuFilter()
    {
        const auto list = listOf({product(1, "Salt", "GRAIN"), product(2, "Sugar", "grain"),
                                  product(3, "Soap", "PERSONAL"), product(4, "Sago", "OTHER")});
        RetailSearchIndex index(list);
        const auto all = index.search(QStringLiteral("  "), std::nullopt);
        QVERIFY(all->all);
        // Comparing two shared pointers compares addresses, so a copy with equal contents would
        // fail.
        QCOMPARE(all->source, list);  // the list itself, not a copy
        QCOMPARE(names(*index.search(QString(), QStringLiteral("Grain"))), (QStringList{"Salt", "Sugar"}));
        // The filter keeps other SKUs out of both passes.
        QCOMPARE(names(*index.search(QStringLiteral("s"), QStringLiteral("GRAIN"))), (QStringList{"Salt", "Sugar"}));
        // "sgo" is one edit away from "sago", but that product has the SKU OTHER, so the filter
        // must leave nothing.
        QCOMPARE(index.search(QStringLiteral("sgo"), QStringLiteral("GRAIN"))->size(), 0);
    }

    // Asking again with the same text returns the very same result object. The key is the text as
    // typed: " Salt" gives a new object with the same names. Holding a keeps its address from
    // being reused, which makes the pointer comparison reliable.
    void lastResultIsKeptPerKey()
    {
        RetailSearchIndex index(listOf({product(1, "Salt"), product(2, "Sugar")}));
        const auto a = index.search(QStringLiteral("salt"), std::nullopt);
        QCOMPARE(index.search(QStringLiteral("salt"), std::nullopt), a);
        const auto b = index.search(QStringLiteral(" Salt"), std::nullopt);
        QVERIFY(b != a);
        QCOMPARE(names(*b), names(*a));
    }

    // One edit gives 30; two edits, or one edit against the start of a longer term, give 20. These
    // lie below the 45 that a plain substring of the name earns for a word in the first pass.
    void editDistance_data()
    {
        QTest::addColumn<QString>("w");
        QTest::addColumn<QString>("t");
        QTest::addColumn<int>("score");
        QTest::newRow("one edit") << "sugr"
                                  << "sugar" << 30;
        QTest::newRow("transposition") << "saop"
                                       << "soap" << 30;
        // One letter replaced and one added make two edits, which a word of five letters may have.
        QTest::newRow("two edits, 5 letters") << "tomto"
                                              << "tamtoo" << 20;
        // A swap and an added letter also make two edits, but four letters are too few for that,
        // so the score is 0.
        QTest::newRow("two edits with 4 letters") << "sgur"
                                                  << "sugar" << 0;
        QTest::newRow("prefix plus one") << "tomst"
                                         << "tomatoes" << 20;
        QTest::newRow("term of one letter") << "abc"
                                            << "a" << 0;
        QTest::newRow("word of two letters") << "ab"
                                             << "ac" << 0;
        QTest::newRow("three edits, 9 letters") << "chocolate"
                                                << "chacolite" << 20;
    }
    void editDistance()
    {
        QFETCH(QString, w);
        QFETCH(QString, t);
        QFETCH(int, score);
        QCOMPARE(RetailSearchIndex::_fuzzyWordScore(w.toStdString(), t.toStdString()), score);
    }

    // The index against the plain ranking on random catalogues and queries.
    void agreesWithThePlainRanking()
    {
        // The fixed seed gives the same catalogue and queries on each run, so a failure can be
        // repeated. Adding or moving a draw changes everything drawn after it.
        QRandomGenerator rng(2026);
        const QStringList stems{"salt",   "sugar",  "soap",   "tea",  "tata", "rice", "basmati",
                                "oil",    "sun",    "flower", "dal",  "toor", "atta", "wheat",
                                "chilli", "masala", "ghee",   "milk", "curd", "bread"};
        const QStringList skus{"GRAIN", "OIL", "PG-1", "BEV", "", "DAIRY"};
        std::vector<Json> list;
        for (int i = 0; i < 600; ++i) {
            QStringList words;
            const int n = 1 + int(rng.bounded(3));
            for (int k = 0; k < n; ++k) {
                QString w = stems[int(rng.bounded(stems.size()))];
                if (rng.bounded(5) == 0)
                    w += QString::number(rng.bounded(10));
                words << w;
            }
            if (rng.bounded(4) == 0)
                words << QStringLiteral("%1kg").arg(rng.bounded(5) + 1);
            QString name = words.join(rng.bounded(3) == 0 ? u'-' : u' ');
            // At least one stem is always drawn, so the name has a first character to change. The
            // capital also makes both sides prove that they ignore case.
            name[0] = name[0].toUpper();
            // An empty SKU is stored as an empty value, while about half of the products get no
            // barcode key at all. The barcodes run from 8900000 to 8999999, so the query "89"
            // matches each of them by prefix.
            list.push_back(product(i, name, skus[int(rng.bounded(skus.size()))],
                                   rng.bounded(2) ? QString::number(8900000 + rng.bounded(100000)) : QString()));
        }
        const auto products = listOf(list);
        RetailSearchIndex index(products);
        const Reference ref(*products);
        QStringList queries{"sal",         "sugr",         "tomst", "salt1kg", "tata salt", "sunflower", "sunflwer",
                            "rce",         "basmti",       "pg1",   "pg",      "89",        "890",       "oil sun",
                            "chili masla", "ghe",          "milkk", "xyz",     "a",         "1kg",       "wheatatta",
                            "ta",          "dal toor 2kg", "bred",  "cur"};
        for (int i = 0; i < 60; ++i) {
            QString w = stems[int(rng.bounded(stems.size()))];
            // Keeps between two letters and the whole stem: for "salt", bounded(3) gives 0 to 2,
            // so cut is 2 to 4.
            const int cut = 2 + int(rng.bounded(uint(w.size() - 1)));
            w = w.left(cut);
            // Dropping a letter only from words longer than three leaves at least three, which is
            // enough for the fuzzy rules to apply.
            if (rng.bounded(2) && w.size() > 3)
                w.remove(int(rng.bounded(uint(w.size()))), 1);
            queries << w;
        }
        for (const QString& q : queries) {
            for (const std::optional<QString>& s :
                 {std::optional<QString>(), std::optional<QString>(QStringLiteral("grain"))}) {
                // Calls the ranking directly, so the filter is given in lower-case, the form in
                // which Reference compares it.
                const auto got = index._rank(q, s);
                const auto [want, fuzzy] = ref.rank(q, s);
                // Checked before the loop, because want is indexed with positions of got.
                QVERIFY2(got->size() == int(want.size()),
                         qPrintable(q + QStringLiteral(": %1 vs %2").arg(got->size()).arg(want.size())));
                QCOMPARE(got->fuzzy, fuzzy);
                // Ties (equal score, length and name) may come in either order.
                for (int k = 0; k < got->size(); ++k) {
                    // Only the name is compared. Products that tie have the same lower-case name,
                    // so either order passes; the index and score in want take no part in the
                    // check.
                    const auto& [idx, score, name] = want[size_t(k)];
                    const QString gotName = json::textOf(json::member(got->at(k), "name")).toLower();
                    QVERIFY2(gotName == name, qPrintable(q + u' ' + gotName + QStringLiteral(" vs ") + name));
                }
            }
        }
    }
};

POS_TEST_CLASS(RetailSearchIndexTest)
#include "test_retail_search.moc"
