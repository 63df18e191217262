// The book tables in SQLite, through Qt's SQL module. Each thread that serves
// requests has its own connection to one database (a shared-cache in-memory
// database, or the --data file); the shop's lock keeps one request at a time.
#include "shop.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace {

// What a collection's records are looked up by besides their id.
const char* refKeyOf(const std::string& coll)
{
    if (coll == "customers")
        return "mobile";
    if (coll == "expenses")
        return "reference_no";
    return "offline_id";
}

bool uniqueRef(const std::string& coll)
{
    return coll == "sales" || coll == "payments" || coll == "transfers" || coll == "expenses";
}

QString q(const std::string& s) { return QString::fromStdString(s); }

Json parseDoc(const QByteArray& b) { return Json::parse(b.constData(), b.constData() + b.size()); }

[[noreturn]] void fail(const QSqlQuery& query, const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + query.lastError().text().toStdString());
}

void run(QSqlQuery& query)
{
    if (!query.exec())
        fail(query, "books");
}

struct ThreadConnection {
    QSqlDatabase db;
    std::unordered_map<std::string, std::unique_ptr<QSqlQuery>> queries;
};

thread_local std::unique_ptr<ThreadConnection> tConnection;

}  // namespace

const std::vector<std::string>& Books::collections()
{
    static const std::vector<std::string> c{"products",  "customers", "sales",           "history",  "payments",
                                            "transfers", "expenses",  "expense_history", "deposits", "customer_ledger"};
    return c;
}

QSqlDatabase Books::connection()
{
    if (tConnection)
        return tConnection->db;
    static std::atomic<int> serial{0};
    const QString name = q(_name) + QString::number(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(q(_uri));
    if (_file.empty())
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_ENABLE_SHARED_CACHE"));
    else
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw std::runtime_error("cannot open the books: " + db.lastError().text().toStdString());
    tConnection = std::make_unique<ThreadConnection>();
    tConnection->db = db;
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"})
        if (!_file.empty())
            QSqlQuery(db).exec(QString::fromLatin1(pragma));
    return db;
}

QSqlQuery& Books::query(const char* sql)
{
    connection();
    std::unique_ptr<QSqlQuery>& slot = tConnection->queries[sql];
    if (!slot) {
        slot = std::make_unique<QSqlQuery>(tConnection->db);
        slot->setForwardOnly(true);
        if (!slot->prepare(QString::fromUtf8(sql)))
            fail(*slot, sql);
    }
    return *slot;
}

namespace {

// The table of a collection, checked against the known ones (names go into SQL text).
const std::string& table(const std::string& coll)
{
    for (const std::string& c : Books::collections())
        if (c == coll)
            return c;
    throw std::logic_error("no book list " + coll);
}

// Statement texts per collection, kept for the process (the query cache is keyed by them).
const char* sqlFor(const std::string& coll, const char* shape)
{
    static std::mutex m;
    static std::map<std::string, std::string> texts;
    std::lock_guard lock(m);
    const std::string key = coll + "\n" + shape;
    auto it = texts.find(key);
    if (it == texts.end()) {
        std::string s = shape;
        for (size_t at; (at = s.find("{t}")) != std::string::npos;)
            s.replace(at, 3, table(coll));
        it = texts.emplace(key, s).first;
    }
    return it->second.c_str();
}

}  // namespace

bool Books::open(const std::string& file, std::string* error)
{
    _file = file;
    static std::atomic<int> serial{0};
    _name = "books-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + "-";
    _uri = file.empty() ? "file:quillfern-" + _name + "?mode=memory&cache=shared" : file;
    try {
        QSqlDatabase db = connection();
        QSqlQuery s(db);
        auto exec = [&](const std::string& sql) {
            if (!s.exec(q(sql)))
                fail(s, sql.c_str());
        };
        for (const std::string& c : collections()) {
            exec("CREATE TABLE IF NOT EXISTS " + c +
                 " (seq INTEGER PRIMARY KEY, shop TEXT NOT NULL, id TEXT NOT NULL, ref TEXT NOT NULL,"
                 " customer_id TEXT NOT NULL, created_at TEXT NOT NULL, on_pos INTEGER NOT NULL, brief BLOB,"
                 " doc BLOB NOT NULL)");
            // By shop in list order (an index carries the rowid, seq), by id, by client key.
            exec("CREATE INDEX IF NOT EXISTS " + c + "_shop ON " + c + " (shop)");
            exec("CREATE INDEX IF NOT EXISTS " + c + "_id ON " + c + " (shop, id)");
            exec("CREATE INDEX IF NOT EXISTS " + c + "_key ON " + c + " (shop, ref)");
            exec("CREATE INDEX IF NOT EXISTS " + c + "_customer ON " + c + " (shop, customer_id)");
            exec("CREATE INDEX IF NOT EXISTS " + c + "_created ON " + c + " (shop, created_at)");
            // A client id is booked once per shop: a second booking fails the request.
            if (uniqueRef(c))
                exec("CREATE UNIQUE INDEX IF NOT EXISTS " + c + "_ref ON " + c + " (shop, ref) WHERE ref <> ''");
        }
        exec("CREATE TABLE IF NOT EXISTS booked (account TEXT NOT NULL, kind TEXT NOT NULL, client_id TEXT NOT "
             "NULL, status INTEGER NOT NULL, body BLOB NOT NULL, PRIMARY KEY (account, kind, client_id))");
        exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BLOB NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, email TEXT NOT NULL)");
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

void Books::countWrite()
{
    if (_failAfter > 0 && --_failAfter == 0) {
        _failAfter = -1;
        throw std::runtime_error("the books could not be written");
    }
}

void Books::checkNotListed(const std::string& shop, const std::string& coll)
{
    auto it = _loaded.find(shop + "/" + coll);
    if (it != _loaded.end() && it->second.write)
        throw std::logic_error("the list " + coll + " is being changed as a whole in this request");
}

void Books::bindRecord(QSqlQuery& query, const std::string& shop, const std::string& coll, const Json& doc,
                       const std::string& text)
{
    query.bindValue(0, q(shop));
    query.bindValue(1, q(::text(get(doc, "id"))));
    query.bindValue(2, q(::text(get(doc, refKeyOf(coll)))));
    query.bindValue(3, q(::text(get(doc, "customer_id"))));
    query.bindValue(4, q(::text(get(doc, "created_at"))));
    query.bindValue(5, get(doc, "is_active") != Json(false) ? 1 : 0);
    if (coll == "products")
        query.bindValue(6,
                        QByteArray::fromStdString(Json{{"id", get(doc, "id")},
                                                       {"name", get(doc, "name")},
                                                       {"unit_type", get(doc, "unit_type")},
                                                       {"unit_weight", get(doc, "unit_weight")}}
                                                      .dump()));
    else
        query.bindValue(6, QVariant(QMetaType(QMetaType::QByteArray)));
    query.bindValue(7, QByteArray::fromStdString(text));
}

std::optional<Books::Row> Books::byId(const std::string& shop, const std::string& coll, const Json& id)
{
    checkNotListed(shop, coll);
    QSqlQuery& s = query(sqlFor(coll, "SELECT seq, doc FROM {t} WHERE shop = ? AND id = ? ORDER BY seq LIMIT 1"));
    s.bindValue(0, q(shop));
    s.bindValue(1, q(text(id)));
    run(s);
    std::optional<Row> row;
    if (s.next())
        row = Row{s.value(0).toLongLong(), parseDoc(s.value(1).toByteArray())};
    s.finish();
    return row;
}

std::optional<Books::Row> Books::byRef(const std::string& shop, const std::string& coll, const std::string& ref)
{
    if (ref.empty())
        return std::nullopt;
    checkNotListed(shop, coll);
    QSqlQuery& s = query(sqlFor(coll, "SELECT seq, doc FROM {t} WHERE shop = ? AND ref = ? ORDER BY seq LIMIT 1"));
    s.bindValue(0, q(shop));
    s.bindValue(1, q(ref));
    run(s);
    std::optional<Row> row;
    if (s.next())
        row = Row{s.value(0).toLongLong(), parseDoc(s.value(1).toByteArray())};
    s.finish();
    return row;
}

namespace {

QString idArray(const std::set<std::string>& ids)
{
    Json a = Json::array();
    for (const std::string& id : ids)
        a.push_back(id);
    return q(a.dump());
}

}  // namespace

std::unordered_map<std::string, Json> Books::byIds(const std::string& shop, const std::string& coll,
                                                   const std::set<std::string>& ids)
{
    std::unordered_map<std::string, Json> out;
    if (ids.empty())
        return out;
    checkNotListed(shop, coll);
    QSqlQuery& s = query(
        sqlFor(coll, "SELECT id, doc FROM {t} WHERE shop = ? AND id IN (SELECT value FROM json_each(?)) ORDER BY seq"));
    s.bindValue(0, q(shop));
    s.bindValue(1, idArray(ids));
    run(s);
    while (s.next())
        out.emplace(s.value(0).toString().toStdString(), parseDoc(s.value(1).toByteArray()));
    s.finish();
    return out;
}

std::unordered_map<std::string, std::shared_ptr<const Json>> Books::productBriefs(const std::string& shop,
                                                                                  const std::set<std::string>& ids)
{
    std::unordered_map<std::string, std::shared_ptr<const Json>> out;
    if (ids.empty())
        return out;
    checkNotListed(shop, "products");
    QSqlQuery& s = query("SELECT id, seq FROM products WHERE shop = ? AND id IN (SELECT value FROM json_each(?)) "
                         "ORDER BY seq");
    s.bindValue(0, q(shop));
    s.bindValue(1, idArray(ids));
    run(s);
    std::vector<std::pair<std::string, long long>> found;
    while (s.next())
        found.emplace_back(s.value(0).toString().toStdString(), s.value(1).toLongLong());
    s.finish();
    Cache& cache = _briefs[shop + "/products"];
    for (const auto& [id, seq] : found) {
        std::shared_ptr<const Json>& brief = cache[seq];
        if (!brief) {
            QSqlQuery& b = query("SELECT brief FROM products WHERE seq = ?");
            b.bindValue(0, seq);
            run(b);
            if (b.next())
                brief = std::make_shared<const Json>(parseDoc(b.value(0).toByteArray()));
            b.finish();
        }
        if (brief)
            out.emplace(id, brief);
    }
    return out;
}

std::vector<std::shared_ptr<const Json>> Books::records(const std::string& shop, const std::string& coll)
{
    checkNotListed(shop, coll);
    QSqlQuery& s = query(sqlFor(coll, "SELECT seq FROM {t} WHERE shop = ? ORDER BY seq"));
    s.bindValue(0, q(shop));
    run(s);
    std::vector<long long> seqs;
    while (s.next())
        seqs.push_back(s.value(0).toLongLong());
    s.finish();
    Cache& cache = _cache[shop + "/" + coll];
    std::vector<std::shared_ptr<const Json>> out;
    out.reserve(seqs.size());
    for (long long seq : seqs) {
        std::shared_ptr<const Json>& doc = cache[seq];
        if (!doc) {
            QSqlQuery& d = query(sqlFor(coll, "SELECT doc FROM {t} WHERE seq = ?"));
            d.bindValue(0, seq);
            run(d);
            doc = std::make_shared<const Json>(d.next() ? parseDoc(d.value(0).toByteArray()) : Json());
            d.finish();
        }
        out.push_back(doc);
    }
    return out;
}

void Books::forget(const std::string& shop, const std::string& coll, long long seq)
{
    const std::string key = shop + "/" + coll;
    if (seq < 0) {
        _cache.erase(key);
        _briefs.erase(key);
    } else {
        if (auto it = _cache.find(key); it != _cache.end())
            it->second.erase(seq);
        if (auto it = _briefs.find(key); it != _briefs.end())
            it->second.erase(seq);
    }
    _touched.emplace_back(key, seq);
}

long long Books::insert(const std::string& shop, const std::string& coll, const Json& doc)
{
    checkNotListed(shop, coll);
    countWrite();
    QSqlQuery& s = query(sqlFor(
        coll, "INSERT INTO {t} (shop, id, ref, customer_id, created_at, on_pos, brief, doc) VALUES (?,?,?,?,?,?,?,?)"));
    bindRecord(s, shop, coll, doc, doc.dump());
    run(s);
    const long long seq = s.lastInsertId().toLongLong();
    s.finish();
    forget(shop, coll, seq);
    return seq;
}

void Books::update(const std::string& shop, const std::string& coll, const Row& row)
{
    checkNotListed(shop, coll);
    countWrite();
    QSqlQuery& s = query(sqlFor(coll,
                                "UPDATE {t} SET shop = ?, id = ?, ref = ?, customer_id = ?, created_at = ?, "
                                "on_pos = ?, brief = ?, doc = ? WHERE seq = ?"));
    bindRecord(s, shop, coll, row.doc, row.doc.dump());
    s.bindValue(8, row.seq);
    run(s);
    s.finish();
    forget(shop, coll, row.seq);
}

void Books::remove(const std::string& shop, const std::string& coll, long long seq)
{
    checkNotListed(shop, coll);
    countWrite();
    QSqlQuery& s = query(sqlFor(coll, "DELETE FROM {t} WHERE seq = ?"));
    s.bindValue(0, seq);
    run(s);
    s.finish();
    forget(shop, coll, seq);
}

Books::Loaded& Books::load(const std::string& shop, const std::string& coll)
{
    const std::string key = shop + "/" + coll;
    auto it = _loaded.find(key);
    if (it != _loaded.end())
        return it->second;
    Loaded& l = _loaded[key];
    QSqlQuery& s = query(sqlFor(coll, "SELECT seq, doc FROM {t} WHERE shop = ? ORDER BY seq"));
    s.bindValue(0, q(shop));
    run(s);
    while (s.next()) {
        const QByteArray b = s.value(1).toByteArray();
        l.seqs.push_back(s.value(0).toLongLong());
        l.texts.emplace_back(b.constData(), size_t(b.size()));
        l.list.push_back(parseDoc(b));
    }
    s.finish();
    return l;
}

Json& Books::list(const std::string& shop, const std::string& coll)
{
    Loaded& l = load(shop, coll);
    l.write = true;
    return l.list;
}

const Json& Books::view(const std::string& shop, const std::string& coll) { return load(shop, coll).list; }

// Writes what a request changed in a list: records edited in place, removed,
// or added at the end (the ways routes change lists).
void Books::writeBack(const std::string& shop, const std::string& coll, Loaded& l)
{
    forget(shop, coll, -1);
    const Json& now = l.list;
    const size_t n = l.texts.size(), m = now.is_array() ? now.size() : 0;
    auto update = [&](size_t i, const Json& doc, const std::string& text) {
        countWrite();
        QSqlQuery& s = query(sqlFor(coll,
                                    "UPDATE {t} SET shop = ?, id = ?, ref = ?, customer_id = ?, created_at = "
                                    "?, on_pos = ?, brief = ?, doc = ? WHERE seq = ?"));
        bindRecord(s, shop, coll, doc, text);
        s.bindValue(8, l.seqs[i]);
        run(s);
        s.finish();
    };
    auto drop = [&](size_t i) {
        countWrite();
        QSqlQuery& s = query(sqlFor(coll, "DELETE FROM {t} WHERE seq = ?"));
        s.bindValue(0, l.seqs[i]);
        run(s);
        s.finish();
    };
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        const std::string t = now[j].dump();
        if (t == l.texts[i]) {
            ++i, ++j;
            continue;
        }
        const Json was = Json::parse(l.texts[i]);
        const bool sameId = !get(was, "id").is_null() && text(get(was, "id")) == text(get(now[j], "id"));
        if (sameId || m - j >= n - i) {
            update(i, now[j], t);
            ++i, ++j;
        } else {
            drop(i++);
        }
    }
    for (; i < n; ++i)
        drop(i);
    for (; j < m; ++j) {
        countWrite();
        QSqlQuery& s = query(sqlFor(coll,
                                    "INSERT INTO {t} (shop, id, ref, customer_id, created_at, on_pos, brief, "
                                    "doc) VALUES (?,?,?,?,?,?,?,?)"));
        bindRecord(s, shop, coll, now[j], now[j].dump());
        run(s);
        s.finish();
    }
}

void Books::rawArray(std::string& out, const std::string& shop, const std::string& coll, bool onPosOnly)
{
    checkNotListed(shop, coll);
    QSqlQuery& size =
        query(onPosOnly ? sqlFor(coll, "SELECT SUM(LENGTH(doc) + 1) FROM {t} WHERE shop = ? AND on_pos = 1")
                        : sqlFor(coll, "SELECT SUM(LENGTH(doc) + 1) FROM {t} WHERE shop = ?"));
    size.bindValue(0, q(shop));
    run(size);
    out.reserve(out.size() + size_t(size.next() ? size.value(0).toLongLong() : 0) + 256);
    size.finish();
    QSqlQuery& s = query(onPosOnly ? sqlFor(coll, "SELECT doc FROM {t} WHERE shop = ? AND on_pos = 1 ORDER BY seq")
                                   : sqlFor(coll, "SELECT doc FROM {t} WHERE shop = ? ORDER BY seq"));
    s.bindValue(0, q(shop));
    run(s);
    out += '[';
    bool first = true;
    while (s.next()) {
        if (!first)
            out += ',';
        first = false;
        const QByteArray b = s.value(0).toByteArray();
        out.append(b.constData(), size_t(b.size()));
    }
    s.finish();
    out += ']';
}

void Books::replaceAll(const std::string& shop, const std::string& coll, const Json& records)
{
    checkNotListed(shop, coll);
    _loaded.erase(shop + "/" + coll);
    forget(shop, coll, -1);
    countWrite();
    QSqlQuery& d = query(sqlFor(coll, "DELETE FROM {t} WHERE shop = ?"));
    d.bindValue(0, q(shop));
    run(d);
    d.finish();
    if (records.is_array())
        for (const Json& r : records)
            insert(shop, coll, r);
}

long long Books::count(const std::string& shop, const std::string& coll)
{
    QSqlQuery& s = query(sqlFor(coll, "SELECT COUNT(*) FROM {t} WHERE shop = ?"));
    s.bindValue(0, q(shop));
    run(s);
    const long long n = s.next() ? s.value(0).toLongLong() : 0;
    s.finish();
    return n;
}

std::optional<std::pair<int, std::string>> Books::firstAnswer(const std::string& account, const std::string& kind,
                                                              const std::string& clientId)
{
    QSqlQuery& s = query("SELECT status, body FROM booked WHERE account = ? AND kind = ? AND client_id = ?");
    s.bindValue(0, q(account));
    s.bindValue(1, q(kind));
    s.bindValue(2, q(clientId));
    run(s);
    std::optional<std::pair<int, std::string>> out;
    if (s.next())
        out = std::pair{s.value(0).toInt(), s.value(1).toByteArray().toStdString()};
    s.finish();
    return out;
}

void Books::book(const std::string& account, const std::string& kind, const std::string& clientId, int status,
                 const std::string& body)
{
    countWrite();
    QSqlQuery& s = query("INSERT INTO booked (account, kind, client_id, status, body) VALUES (?,?,?,?,?)");
    s.bindValue(0, q(account));
    s.bindValue(1, q(kind));
    s.bindValue(2, q(clientId));
    s.bindValue(3, status);
    s.bindValue(4, QByteArray::fromStdString(body));
    run(s);
    s.finish();
}

std::optional<std::string> Books::meta(const std::string& key)
{
    QSqlQuery& s = query("SELECT value FROM meta WHERE key = ?");
    s.bindValue(0, q(key));
    run(s);
    std::optional<std::string> out;
    if (s.next())
        out = s.value(0).toByteArray().toStdString();
    s.finish();
    return out;
}

void Books::setMeta(const std::string& key, const std::string& value)
{
    countWrite();
    QSqlQuery& s = query("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = "
                         "excluded.value");
    s.bindValue(0, q(key));
    s.bindValue(1, QByteArray::fromStdString(value));
    run(s);
    s.finish();
}

std::map<std::string, std::string> Books::sessions()
{
    QSqlQuery& s = query("SELECT token, email FROM sessions");
    run(s);
    std::map<std::string, std::string> out;
    while (s.next())
        out[s.value(0).toString().toStdString()] = s.value(1).toString().toStdString();
    s.finish();
    return out;
}

void Books::setSession(const std::string& token, const std::string& email)
{
    countWrite();
    QSqlQuery& s = query("INSERT OR REPLACE INTO sessions (token, email) VALUES (?, ?)");
    s.bindValue(0, q(token));
    s.bindValue(1, q(email));
    run(s);
    s.finish();
}

void Books::dropSession(const std::string& token)
{
    countWrite();
    QSqlQuery& s = query("DELETE FROM sessions WHERE token = ?");
    s.bindValue(0, q(token));
    run(s);
    s.finish();
}

void Books::begin()
{
    if (!connection().transaction())
        throw std::runtime_error("cannot begin: " + connection().lastError().text().toStdString());
    _inTransaction = true;
    _loaded.clear();
    _touched.clear();
}

void Books::commit()
{
    for (auto& [key, l] : _loaded)
        if (l.write) {
            const size_t slash = key.find('/');
            writeBack(key.substr(0, slash), key.substr(slash + 1), l);
        }
    _loaded.clear();
    if (!connection().commit())
        throw std::runtime_error("cannot commit: " + connection().lastError().text().toStdString());
    _inTransaction = false;
    _touched.clear();
}

void Books::rollback()
{
    _loaded.clear();
    _inTransaction = false;
    connection().rollback();
    // What was read back after a write in this transaction may not hold any more.
    for (const auto& [key, seq] : _touched) {
        if (seq < 0) {
            _cache.erase(key);
            _briefs.erase(key);
        } else {
            if (auto it = _cache.find(key); it != _cache.end())
                it->second.erase(seq);
            if (auto it = _briefs.find(key); it != _briefs.end())
                it->second.erase(seq);
        }
    }
    _touched.clear();
}
