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

// The lists where open() puts a unique index on shop and ref, for refs that are not empty. In the
// others, customers for one, several records may share a ref, and byRef() gives the one with the
// lowest seq.
bool uniqueRef(const std::string& coll)
{
    return coll == "sales" || coll == "payments" || coll == "transfers" || coll == "expenses";
}

QString q(const std::string& s) { return QString::fromStdString(s); }

Json parseDoc(const QByteArray& b) { return Json::parse(b.constData(), b.constData() + b.size()); }

// Qt reports SQL errors only through return values; throwing here makes a failed statement leave
// the calling method at once, so that the request can be rolled back.
[[noreturn]] void fail(const QSqlQuery& query, const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + query.lastError().text().toStdString());
}

void run(QSqlQuery& query)
{
    if (!query.exec())
        fail(query, "books");
}

// The order of the members matters: they are destroyed from last to first, so the prepared
// statements go before the connection they belong to.
struct ThreadConnection {
    QSqlDatabase db;
    std::unordered_map<std::string, std::unique_ptr<QSqlQuery>> queries;
};

// Qt allows a connection to be used only in the thread that made it, so each thread has its own.
// It is held per thread and not per Books object, so a thread has to stay with one Books.
thread_local std::unique_ptr<ThreadConnection> tConnection;

}  // namespace

// These names are the table names too: open() creates a table for each, and table() lets only
// these into SQL text. They must therefore be plain SQL names.
const std::vector<std::string>& Books::collections()
{
    static const std::vector<std::string> c{"products",  "customers", "sales",           "history",  "payments",
                                            "transfers", "expenses",  "expense_history", "deposits", "customer_ledger"};
    return c;
}

// Opens the thread's connection on first use and gives the same one afterwards. An in-memory
// database lasts only as long as some connection to it is open, so at least one thread using it
// has to live on.
QSqlDatabase Books::connection()
{
    if (tConnection)
        return tConnection->db;
    // Connection names are shared by the whole process, and adding one under a name in use would
    // replace the earlier connection; the counter keeps them apart.
    static std::atomic<int> serial{0};
    const QString name = q(_name) + QString::number(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(q(_uri));
    // The in-memory database is named by a URI, and the shared cache lets the connections of all
    // threads see the same tables. A file instead waits up to 5000 ms for another connection's
    // lock before it gives an error.
    if (_file.empty())
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_ENABLE_SHARED_CACHE"));
    else
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw std::runtime_error("cannot open the books: " + db.lastError().text().toStdString());
    // Set only once the database is open, so after a failure the next call tries again.
    tConnection = std::make_unique<ThreadConnection>();
    tConnection->db = db;
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"})
        if (!_file.empty())
            QSqlQuery(db).exec(QString::fromLatin1(pragma));
    return db;
}

// Gives the thread's prepared statement for this text, preparing it on first use. The caller
// binds, runs and finishes it. The same text always gives the same object, so a statement must not
// be asked for again while its rows are still being read.
QSqlQuery& Books::query(const char* sql)
{
    connection();
    std::unique_ptr<QSqlQuery>& slot = tConnection->queries[sql];
    if (!slot) {
        slot = std::make_unique<QSqlQuery>(tConnection->db);
        // Rows are read once from first to last, so Qt need not keep those already passed.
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
    // The texts are shared by all threads, hence the lock. Entries are never removed and a map
    // does not move its elements, so the returned pointer stays good after the lock is released.
    static std::mutex m;
    static std::map<std::string, std::string> texts;
    std::lock_guard lock(m);
    const std::string key = coll + "\n" + shape;
    auto it = texts.find(key);
    if (it == texts.end()) {
        std::string s = shape;
        // Fills in every {t}: for sales, "SELECT doc FROM {t}" becomes "SELECT doc FROM sales".
        // The loop ends because no table name contains {t}.
        for (size_t at; (at = s.find("{t}")) != std::string::npos;)
            s.replace(at, 3, table(coll));
        it = texts.emplace(key, s).first;
    }
    return it->second.c_str();
}

}  // namespace

// Creates what is missing and leaves existing tables as they are, so it can run on a new file or a
// used one. Errors do not leave as exceptions: the text goes to *error, which must point to a
// string, and the result is false.
bool Books::open(const std::string& file, std::string* error)
{
    _file = file;
    static std::atomic<int> serial{0};
    // The process id and a counter give each Books its own database name, such as "books-1234-1-",
    // so two in-memory ones in a process do not share tables.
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
            // seq is SQLite's rowid, so a new record is normally numbered above the highest one
            // present. Ordering by it gives the order of booking, which the reading methods rely
            // on.
            exec("CREATE TABLE IF NOT EXISTS " + c +
                 " (seq INTEGER PRIMARY KEY, shop TEXT NOT NULL, id TEXT NOT NULL, ref TEXT NOT NULL,"
                 " customer_id TEXT NOT NULL, created_at TEXT NOT NULL, on_pos INTEGER NOT NULL, brief BLOB,"
                 " doc BLOB NOT NULL, day TEXT NOT NULL DEFAULT '')");
            // Books kept by an earlier stand-in have no day yet.
            bool hasDay = false;
            if (!s.exec(q("PRAGMA table_info(" + c + ")")))
                fail(s, "table_info");
            // In the rows of table_info, column 1 is the name of the table's column.
            while (s.next())
                hasDay = hasDay || s.value(1).toString() == QLatin1String("day");
            // The pattern accepts a created_at that begins like a date: "2026-12-17 01:15" gives
            // the day "2026-12-17", while "5:01 AM" does not match and gets bookingDay().
            if (!hasDay) {  // undated records (an expense's time of day) count for today
                exec("ALTER TABLE " + c + " ADD COLUMN day TEXT NOT NULL DEFAULT ''");
                exec("UPDATE " + c +
                     " SET day = CASE WHEN created_at GLOB "
                     "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' THEN substr(created_at, 1, 10) ELSE '" +
                     bookingDay() + "' END");
            }
            // By shop in list order (an index carries the rowid, seq), by id,
            // by client key, by customer, by day.
            exec("CREATE INDEX IF NOT EXISTS " + c + "_shop ON " + c + " (shop)");
            exec("CREATE INDEX IF NOT EXISTS " + c + "_id ON " + c + " (shop, id)");
            exec("CREATE INDEX IF NOT EXISTS " + c + "_key ON " + c + " (shop, ref)");
            exec("CREATE INDEX IF NOT EXISTS " + c + "_customer ON " + c + " (shop, customer_id)");
            exec("DROP INDEX IF EXISTS " + c + "_created");
            exec("CREATE INDEX IF NOT EXISTS " + c + "_day ON " + c + " (shop, day)");
            // A client id is booked once per shop: a second booking fails the request.
            if (uniqueRef(c))
                exec("CREATE UNIQUE INDEX IF NOT EXISTS " + c + "_ref ON " + c + " (shop, ref) WHERE ref <> ''");
        }
        // Client ids by account and kind: status 0 while the request that
        // books it runs, then its answer.
        exec("CREATE TABLE IF NOT EXISTS booked (account TEXT NOT NULL, kind TEXT NOT NULL, client_id TEXT NOT "
             "NULL, status INTEGER NOT NULL, body BLOB NOT NULL, PRIMARY KEY (account, kind, client_id))");
        // lines and meta may be NULL, which liveTickets() hands back as no value at all.
        exec("CREATE TABLE IF NOT EXISTS live_carts (shop TEXT NOT NULL, ticket TEXT NOT NULL, position INTEGER NOT "
             "NULL, lines BLOB, meta BLOB, PRIMARY KEY (shop, ticket))");
        exec("CREATE TABLE IF NOT EXISTS holds (shop TEXT NOT NULL, position INTEGER NOT NULL, doc BLOB NOT NULL, "
             "PRIMARY KEY (shop, position))");
        exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BLOB NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, email TEXT NOT NULL)");
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

// Lets a chosen write fail. With _failAfter at 3 the first two writes pass and the third throws;
// the counter then goes to -1, so later ones pass again. Zero or less means off. The writing
// methods call this before their SQL, so the failing write changes nothing itself.
void Books::countWrite()
{
    if (_failAfter > 0 && --_failAfter == 0) {
        _failAfter = -1;
        throw std::runtime_error("the books could not be written");
    }
}

// Changes made through list() are only in memory until commit(). A direct query would miss them,
// and a direct write could be overwritten by them, so mixing the two in one request is refused. A
// list that was only viewed does not count.
void Books::checkNotListed(const std::string& shop, const std::string& coll)
{
    auto it = _loaded.find(shop + "/" + coll);
    if (it != _loaded.end() && it->second.write)
        throw std::logic_error("the list " + coll + " is being changed as a whole in this request");
}

namespace {

// What the replies show of a record in place of its id (the sale's product,
// the bill's customer), as JSON text; empty for lists without one.
std::string briefOf(const std::string& coll, const Json& doc)
{
    if (coll == "products")
        return Json{{"id", get(doc, "id")},
                    {"name", get(doc, "name")},
                    {"unit_type", get(doc, "unit_type")},
                    {"unit_weight", get(doc, "unit_weight")}}
            .dump();
    if (coll == "customers") {
        // The first key that is present wins, even if its value is empty; with neither, the
        // summary holds an empty string.
        auto either = [&](const char* key, const char* other) {
            return doc.contains(key) ? doc[key] : doc.contains(other) ? doc[other] : Json("");
        };
        return Json{{"id", get(doc, "id")},
                    {"name", get(doc, "name")},
                    {"mobile", either("mobile", "phone")},
                    {"address", either("address", "village")}}
            .dump();
    }
    return std::string();
}

// Must name the same lists as briefOf(): briefs() parses that result, and the empty text it gives
// for other lists is not JSON.
bool hasBriefs(const std::string& coll) { return coll == "products" || coll == "customers"; }

}  // namespace

// The positions 0 to 8 follow the column order of both the INSERT statements and kUpdateRecord, so
// a new column has to be added in all of them. text has to be the dump of doc, because writeBack()
// compares against the stored text.
void Books::bindRecord(QSqlQuery& query, const std::string& shop, const std::string& coll, const Json& doc,
                       const std::string& text, const std::string& day)
{
    query.bindValue(0, q(shop));
    query.bindValue(1, q(::text(get(doc, "id"))));
    query.bindValue(2, q(::text(get(doc, refKeyOf(coll)))));
    query.bindValue(3, q(::text(get(doc, "customer_id"))));
    query.bindValue(4, q(::text(get(doc, "created_at"))));
    // Only a plain JSON false takes a record off the till; any other value leaves it on.
    query.bindValue(5, get(doc, "is_active") != Json(false) ? 1 : 0);
    if (hasBriefs(coll))
        query.bindValue(6, QByteArray::fromStdString(briefOf(coll, doc)));
    else
        query.bindValue(6, QVariant(QMetaType(QMetaType::QByteArray)));
    query.bindValue(7, QByteArray::fromStdString(text));
    // A day given by the caller wins over the one in created_at. If both are empty, an update
    // keeps the stored day and an insert stores an empty one.
    query.bindValue(8, q(day.empty() ? dayOfStamp(::text(get(doc, "created_at"))) : day));
}

// Ids are not unique in the table, so the record with the lowest seq is taken. The Row is a copy:
// a change to it is stored only by passing it to update().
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
    // Ends the read. A cached statement left in the middle of its rows would stay active and keep
    // its read lock.
    s.finish();
    return row;
}

std::optional<Books::Row> Books::byRef(const std::string& shop, const std::string& coll, const std::string& ref)
{
    // An empty ref means the record has no client key; many records may share it, so it identifies
    // none.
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

// Packs the ids into one JSON array, {a, b} becoming ["a","b"], which json_each() unpacks in the
// query. The SQL text then stays the same for any number of ids, so one prepared statement serves
// them all.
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
    // emplace keeps the first entry of an id, so with the order by seq the earliest record wins,
    // as in byId(). Ids without a record are simply absent from the result.
    while (s.next())
        out.emplace(s.value(0).toString().toStdString(), parseDoc(s.value(1).toByteArray()));
    s.finish();
    return out;
}

// Finds the seq of each id first, then takes the summaries from the cache by seq and reads only
// those not there yet. Lists without summaries give an empty result.
std::unordered_map<std::string, Books::Shared> Books::briefs(const std::string& shop, const std::string& coll,
                                                             const std::set<std::string>& ids)
{
    std::unordered_map<std::string, Shared> out;
    if (ids.empty() || !hasBriefs(coll))
        return out;
    checkNotListed(shop, coll);
    const std::string key = shop + "/" + coll;
    QSqlQuery& s = query(
        sqlFor(coll, "SELECT id, seq FROM {t} WHERE shop = ? AND id IN (SELECT value FROM json_each(?)) ORDER BY seq"));
    s.bindValue(0, q(shop));
    s.bindValue(1, idArray(ids));
    run(s);
    // The rows are gathered and the statement finished before any summary is read, so the two
    // reads do not overlap.
    std::vector<std::pair<std::string, long long>> found;
    while (s.next())
        found.emplace_back(s.value(0).toString().toStdString(), s.value(1).toLongLong());
    s.finish();
    Cache& cache = _briefs[key];
    for (const auto& [id, seq] : found) {
        if (out.count(id))
            continue;  // the first record of an id
        Shared& brief = cache[seq];
        if (!brief) {
            QSqlQuery& b = query(sqlFor(coll, "SELECT brief, doc FROM {t} WHERE seq = ?"));
            b.bindValue(0, seq);
            run(b);
            if (b.next()) {
                const QByteArray stored = b.value(0).toByteArray();
                // Records kept by an earlier stand-in may have no summary yet.
                brief = std::make_shared<const Json>(
                    stored.isEmpty() ? Json::parse(briefOf(coll, parseDoc(b.value(1).toByteArray())))
                                     : parseDoc(stored));
            }
            b.finish();
        }
        if (brief)
            out.emplace(id, brief);
    }
    // Ids that were looked for in vain are remembered: when a record with such an id is added,
    // noteBrief() raises the number that shows earlier replies to be out of date.
    std::set<std::string>& missing = _missing[key];
    for (const std::string& id : ids)
        if (!out.count(id))
            missing.insert(id);
    return out;
}

// The parsed records at `seqs`, from the cache or read: one by one for a few,
// in one pass of `allSql` (bound with the shop and `day`) for many.
std::vector<Books::Shared> Books::cached(const std::string& shop, const std::string& coll,
                                         const std::vector<long long>& seqs, const char* allSql, const std::string& day)
{
    Cache& cache = _cache[shop + "/" + coll];
    size_t misses = 0;
    // Counts what the cache lacks, to choose between the two ways of reading. With 500 records and
    // 10 of them missing, 10 single reads are made; with all 500 missing, one pass reads them
    // together.
    for (long long seq : seqs)
        misses += cache.count(seq) ? 0 : 1;
    if (misses > 32) {
        QSqlQuery& all = query(allSql);
        all.bindValue(0, q(shop));
        // allSql has a second placeholder only when a day is given, so the two have to be passed
        // together.
        if (!day.empty())
            all.bindValue(1, q(day));
        run(all);
        while (all.next()) {
            Shared& doc = cache[all.value(0).toLongLong()];
            // Only gaps are filled. Records already parsed are kept, so pointers handed out
            // earlier and the cache go on sharing one object.
            if (!doc)
                doc = std::make_shared<const Json>(parseDoc(all.value(1).toByteArray()));
        }
        all.finish();
    }
    std::vector<Shared> out;
    out.reserve(seqs.size());
    for (long long seq : seqs) {
        Shared& doc = cache[seq];
        if (!doc) {
            QSqlQuery& d = query(sqlFor(coll, "SELECT doc FROM {t} WHERE seq = ?"));
            d.bindValue(0, seq);
            run(d);
            // A seq without a row gives a null record, so the result still has one entry for each
            // seq, in the same order.
            doc = std::make_shared<const Json>(d.next() ? parseDoc(d.value(0).toByteArray()) : Json());
            d.finish();
        }
        out.push_back(doc);
    }
    return out;
}

// The seqs are read from the table on every call, so additions, removals and order are current;
// only the parsed records come from the cache. The result shares ownership, so it stays usable
// after the cache drops an entry.
std::vector<Books::Shared> Books::records(const std::string& shop, const std::string& coll)
{
    checkNotListed(shop, coll);
    QSqlQuery& s = query(sqlFor(coll, "SELECT seq FROM {t} WHERE shop = ? ORDER BY seq"));
    s.bindValue(0, q(shop));
    run(s);
    std::vector<long long> seqs;
    while (s.next())
        seqs.push_back(s.value(0).toLongLong());
    s.finish();
    return cached(shop, coll, seqs, sqlFor(coll, "SELECT seq, doc FROM {t} WHERE shop = ?"), std::string());
}

std::vector<Books::Shared> Books::records(const std::string& shop, const std::string& coll, const std::string& day)
{
    checkNotListed(shop, coll);
    // An empty day marks records without a date, so it is not accepted as a day to ask for.
    if (day.empty())
        return {};
    QSqlQuery& s = query(sqlFor(coll, "SELECT seq FROM {t} WHERE shop = ? AND day = ? ORDER BY seq"));
    s.bindValue(0, q(shop));
    s.bindValue(1, q(day));
    run(s);
    std::vector<long long> seqs;
    while (s.next())
        seqs.push_back(s.value(0).toLongLong());
    s.finish();
    return cached(shop, coll, seqs, sqlFor(coll, "SELECT seq, doc FROM {t} WHERE shop = ? AND day = ?"), day);
}

// Clears what is kept in memory for one record, or for the whole list when seq is negative, and
// raises the list's number either way. The database is not touched.
void Books::drop(const std::string& key, long long seq)
{
    ++_generation[key];
    if (seq < 0) {
        _cache.erase(key);
        _briefs.erase(key);
        _texts.erase(key);
        return;
    }
    if (auto it = _cache.find(key); it != _cache.end())
        it->second.erase(seq);
    if (auto it = _briefs.find(key); it != _briefs.end())
        it->second.erase(seq);
    // The raw texts are only marked, not removed: rawArray() reads the marked rows again and so
    // also learns whether they still exist.
    if (auto it = _texts.find(key); it != _texts.end())
        it->second.stale.insert(seq);
}

// Besides clearing the caches this notes the record in _touched, so that rollback() can clear it a
// second time.
void Books::forget(const std::string& shop, const std::string& coll, long long seq)
{
    const std::string key = shop + "/" + coll;
    drop(key, seq);
    _touched.emplace_back(key, seq);
}

// Starts at 0 and only grows, also on rollback. Whoever keeps a result together with this number
// can tell from an equal number that the list has not changed since.
long long Books::generation(const std::string& shop, const std::string& coll) { return _generation[shop + "/" + coll]; }

long long Books::briefGeneration(const std::string& shop, const std::string& coll)
{
    return _briefGeneration[shop + "/" + coll];
}

// Raises the summary number only when a summary shown elsewhere may change: a new price for a
// product leaves it alone, a new name does not. It has to run before the write, because it
// compares with the summary still in the table. A seq of -1 means an insert, and a null doc a
// removal.
void Books::noteBrief(const std::string& shop, const std::string& coll, long long seq, const Json* doc)
{
    if (!hasBriefs(coll))
        return;
    const std::string key = shop + "/" + coll;
    if (seq < 0) {  // a new record: it matters only where an id was looked for and missed
        auto it = _missing.find(key);
        // The id is taken off the missing ones as it is found, so one insert answers for it once.
        if (doc && it != _missing.end() && it->second.erase(text(get(*doc, "id"))))
            ++_briefGeneration[key];
        return;
    }
    if (!doc) {
        ++_briefGeneration[key];
        return;
    }
    QSqlQuery& b = query(sqlFor(coll, "SELECT brief FROM {t} WHERE seq = ?"));
    b.bindValue(0, seq);
    run(b);
    const std::string before = b.next() ? b.value(0).toByteArray().toStdString() : std::string();
    b.finish();
    // A record stored without a summary compares as empty text, so its next update counts as a
    // change.
    if (before != briefOf(coll, *doc))
        ++_briefGeneration[key];
}

// Returns the new record's seq. It is known only after the INSERT, so the caches are told last;
// rawArray() needs that note to pick up the new row.
long long Books::insert(const std::string& shop, const std::string& coll, const Json& doc, const std::string& day)
{
    checkNotListed(shop, coll);
    countWrite();
    noteBrief(shop, coll, -1, &doc);
    QSqlQuery& s = query(sqlFor(coll,
                                "INSERT INTO {t} (shop, id, ref, customer_id, created_at, on_pos, brief, doc, day) "
                                "VALUES (?,?,?,?,?,?,?,?,?)"));
    bindRecord(s, shop, coll, doc, doc.dump(), day);
    run(s);
    const long long seq = s.lastInsertId().toLongLong();
    s.finish();
    forget(shop, coll, seq);
    return seq;
}

namespace {

// A record's columns again; its day stays unless its created_at names one.
const char* const kUpdateRecord = "UPDATE {t} SET shop = ?, id = ?, ref = ?, customer_id = ?, created_at = ?, "
                                  "on_pos = ?, brief = ?, doc = ?, day = COALESCE(NULLIF(?, ''), day) WHERE seq = ?";

}  // namespace

void Books::update(const std::string& shop, const std::string& coll, const Row& row)
{
    checkNotListed(shop, coll);
    countWrite();
    noteBrief(shop, coll, row.seq, &row.doc);
    QSqlQuery& s = query(sqlFor(coll, kUpdateRecord));
    // No day is passed, so the stored one stays unless created_at gives another.
    bindRecord(s, shop, coll, row.doc, row.doc.dump(), std::string());
    s.bindValue(9, row.seq);
    run(s);
    s.finish();
    forget(shop, coll, row.seq);
}

// The row is found by seq alone, which is unique across the shops of a table; shop serves for the
// caches and has to be the record's own.
void Books::remove(const std::string& shop, const std::string& coll, long long seq)
{
    checkNotListed(shop, coll);
    countWrite();
    noteBrief(shop, coll, seq, nullptr);
    QSqlQuery& s = query(sqlFor(coll, "DELETE FROM {t} WHERE seq = ?"));
    s.bindValue(0, seq);
    run(s);
    s.finish();
    forget(shop, coll, seq);
}

// Reads a list once per request and gives the same object after that, so view() following list()
// shows the edits made so far. seqs, texts and list run in parallel: entry i of each belongs to
// the same row, and texts keeps the stored form for writeBack() to compare with.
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

// Marks the list for writing, even if the caller then changes nothing. From here until the request
// ends, the methods that call checkNotListed() refuse this list. The reference is good until
// commit() or rollback() clears the loaded lists.
Json& Books::list(const std::string& shop, const std::string& coll)
{
    Loaded& l = load(shop, coll);
    l.write = true;
    return l.list;
}

// Gives the list as it was first loaded in this request; a later insert(), update() or remove()
// does not show in it.
const Json& Books::view(const std::string& shop, const std::string& coll) { return load(shop, coll).list; }

// Writes what a request changed in a list: records edited in place, removed,
// or added at the end (the ways routes change lists).
void Books::writeBack(const std::string& shop, const std::string& coll, Loaded& l)
{
    // The statements below change rows without telling the caches one by one, so the whole list is
    // dropped from them here.
    forget(shop, coll, -1);
    if (hasBriefs(coll))
        ++_briefGeneration[shop + "/" + coll];
    const Json& now = l.list;
    // n counts the stored rows and m the records now; a list that is no longer an array counts as
    // empty, so all its rows are deleted.
    const size_t n = l.texts.size(), m = now.is_array() ? now.size() : 0;
    auto update = [&](size_t i, const Json& doc, const std::string& text) {
        countWrite();
        QSqlQuery& s = query(sqlFor(coll, kUpdateRecord));
        bindRecord(s, shop, coll, doc, text, std::string());
        s.bindValue(9, l.seqs[i]);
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
    // Walks both sides together. From A, B, C to A, C: A is equal and skipped; C meets B with
    // another id and only one record left against two rows, so B is deleted; then C meets C.
    // Unchanged records cost no write.
    while (i < n && j < m) {
        const std::string t = now[j].dump();
        if (t == l.texts[i]) {
            ++i, ++j;
            continue;
        }
        const Json was = Json::parse(l.texts[i]);
        const bool sameId = !get(was, "id").is_null() && text(get(was, "id")) == text(get(now[j], "id"));
        // When at least as many records as rows remain, nothing needs to have been removed, so the
        // row is overwritten even if its id differs: A, B to A, X turns the row of B into X.
        if (sameId || m - j >= n - i) {
            update(i, now[j], t);
            ++i, ++j;
        } else {
            drop(i++);
        }
    }
    // Of these two loops at most one has work: either rows are left over and deleted, or records
    // are left over and added at the end with new seqs.
    for (; i < n; ++i)
        drop(i);
    for (; j < m; ++j) {
        countWrite();
        QSqlQuery& s = query(sqlFor(coll,
                                    "INSERT INTO {t} (shop, id, ref, customer_id, created_at, on_pos, brief, doc, "
                                    "day) VALUES (?,?,?,?,?,?,?,?,?)"));
        bindRecord(s, shop, coll, now[j], now[j].dump(), std::string());
        run(s);
        s.finish();
    }
}

// Appends the list to out as a JSON array put together from the stored texts, without parsing any.
// The texts stay in memory; after a change only the rows marked stale are read again. An empty
// list gives [].
void Books::rawArray(std::string& out, const std::string& shop, const std::string& coll, bool onPosOnly)
{
    checkNotListed(shop, coll);
    Texts& texts = _texts[shop + "/" + coll];
    if (!texts.loaded) {
        QSqlQuery& s = query(sqlFor(coll, "SELECT seq, on_pos, doc FROM {t} WHERE shop = ? ORDER BY seq"));
        s.bindValue(0, q(shop));
        run(s);
        texts.rows.clear();
        while (s.next()) {
            const QByteArray b = s.value(2).toByteArray();
            texts.rows[s.value(0).toLongLong()] = {s.value(1).toInt() != 0,
                                                   std::string(b.constData(), size_t(b.size()))};
        }
        s.finish();
        texts.loaded = true;
        texts.stale.clear();
    }
    // A marked row may have been added, changed or deleted: if it is found its text is stored,
    // otherwise its entry goes.
    for (long long seq : texts.stale) {
        QSqlQuery& s = query(sqlFor(coll, "SELECT on_pos, doc FROM {t} WHERE seq = ? AND shop = ?"));
        s.bindValue(0, seq);
        s.bindValue(1, q(shop));
        run(s);
        if (s.next()) {
            const QByteArray b = s.value(1).toByteArray();
            texts.rows[seq] = {s.value(0).toInt() != 0, std::string(b.constData(), size_t(b.size()))};
        } else {
            texts.rows.erase(seq);
        }
        s.finish();
    }
    texts.stale.clear();
    // Two brackets, and each text with a comma. Rows that onPosOnly leaves out are counted too, so
    // this is an upper limit and the appending below does not need to grow the string.
    size_t size = 2;
    for (const auto& [seq, row] : texts.rows)
        size += row.second.size() + 1;
    out.reserve(out.size() + size + 256);
    out += '[';
    bool first = true;
    for (const auto& [seq, row] : texts.rows) {
        if (onPosOnly && !row.first)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += row.second;
    }
    out += ']';
}

// Empties the list and books the records one by one, giving them new seqs in their order. Anything
// but an array leaves the list empty. Inside a transaction, a failure halfway is undone by
// rollback().
void Books::replaceAll(const std::string& shop, const std::string& coll, const Json& records)
{
    checkNotListed(shop, coll);
    // Drops a copy loaded by view(), which would otherwise go on showing the old records in this
    // request.
    _loaded.erase(shop + "/" + coll);
    forget(shop, coll, -1);
    if (hasBriefs(coll))
        ++_briefGeneration[shop + "/" + coll];
    countWrite();
    QSqlQuery& d = query(sqlFor(coll, "DELETE FROM {t} WHERE shop = ?"));
    d.bindValue(0, q(shop));
    run(d);
    d.finish();
    if (records.is_array())
        for (const Json& r : records)
            insert(shop, coll, r);
}

// Counts the rows in the table, so records added through list() are included only after commit()
// has written them.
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
    // Status 0 is a claim without an answer yet, and is reported like a client id never seen.
    if (s.next() && s.value(0).toInt() != 0)
        out = std::pair{s.value(0).toInt(), s.value(1).toByteArray().toStdString()};
    s.finish();
    return out;
}

// Returns the earlier answer if there is one, to be sent again instead of booking twice. No value
// means the id is now claimed: the caller does the work and stores its answer with book(). When
// the transaction is rolled back the claim goes with it, so the client can try again.
std::optional<std::pair<int, std::string>> Books::claim(const std::string& account, const std::string& kind,
                                                        const std::string& clientId)
{
    if (auto first = firstAnswer(account, kind, clientId))
        return first;
    // The claim comes first in the transaction: the key lets no second one in
    // (another connection waits for this transaction, then reads the answer).
    countWrite();
    QSqlQuery& s = query("INSERT INTO booked (account, kind, client_id, status, body) VALUES (?,?,?,0,'') "
                         "ON CONFLICT (account, kind, client_id) DO NOTHING");
    s.bindValue(0, q(account));
    s.bindValue(1, q(kind));
    s.bindValue(2, q(clientId));
    run(s);
    s.finish();
    return std::nullopt;
}

// Fills in the claim, or adds the row if there was none. Only a row with status 0 is changed:
// after an answer of 200 is stored, booking 409 for the same id leaves the 200. A real answer must
// therefore never have status 0.
void Books::book(const std::string& account, const std::string& kind, const std::string& clientId, int status,
                 const std::string& body)
{
    countWrite();
    QSqlQuery& s = query("INSERT INTO booked (account, kind, client_id, status, body) VALUES (?,?,?,?,?) "
                         "ON CONFLICT (account, kind, client_id) DO UPDATE SET status = excluded.status, "
                         "body = excluded.body WHERE booked.status = 0");
    s.bindValue(0, q(account));
    s.bindValue(1, q(kind));
    s.bindValue(2, q(clientId));
    s.bindValue(3, status);
    s.bindValue(4, QByteArray::fromStdString(body));
    run(s);
    s.finish();
}

std::map<std::string, Books::LiveTicket> Books::liveTickets(const std::string& shop)
{
    QSqlQuery& s = query("SELECT ticket, position, lines, meta FROM live_carts WHERE shop = ?");
    s.bindValue(0, q(shop));
    run(s);
    std::map<std::string, LiveTicket> out;
    auto textOf = [&](int column) -> std::optional<std::string> {
        if (s.value(column).isNull())
            return std::nullopt;
        return s.value(column).toByteArray().toStdString();
    };
    while (s.next())
        out[s.value(0).toString().toStdString()] = {s.value(1).toLongLong(), textOf(2), textOf(3)};
    s.finish();
    return out;
}

void Books::putLiveTicket(const std::string& shop, const std::string& ticket, const LiveTicket& t)
{
    countWrite();
    // The whole row is replaced, so lines and meta must both be given each time; one left out is
    // stored as NULL and its earlier value is lost.
    QSqlQuery& s = query("INSERT OR REPLACE INTO live_carts (shop, ticket, position, lines, meta) VALUES (?,?,?,?,?)");
    s.bindValue(0, q(shop));
    s.bindValue(1, q(ticket));
    s.bindValue(2, t.position);
    const QVariant none{QMetaType(QMetaType::QByteArray)};
    s.bindValue(3, t.lines ? QVariant(QByteArray::fromStdString(*t.lines)) : none);
    s.bindValue(4, t.meta ? QVariant(QByteArray::fromStdString(*t.meta)) : none);
    run(s);
    s.finish();
}

void Books::dropLiveTicket(const std::string& shop, const std::string& ticket)
{
    countWrite();
    QSqlQuery& s = query("DELETE FROM live_carts WHERE shop = ? AND ticket = ?");
    s.bindValue(0, q(shop));
    s.bindValue(1, q(ticket));
    run(s);
    s.finish();
}

std::vector<std::string> Books::holds(const std::string& shop)
{
    QSqlQuery& s = query("SELECT doc FROM holds WHERE shop = ? ORDER BY position");
    s.bindValue(0, q(shop));
    run(s);
    std::vector<std::string> out;
    while (s.next())
        out.push_back(s.value(0).toByteArray().toStdString());
    s.finish();
    return out;
}

void Books::putHolds(const std::string& shop, const std::vector<std::string>& docs)
{
    // Counted once for the whole list, however many statements follow.
    countWrite();
    QSqlQuery& d = query("DELETE FROM holds WHERE shop = ?");
    d.bindValue(0, q(shop));
    run(d);
    d.finish();
    for (size_t i = 0; i < docs.size(); ++i) {
        QSqlQuery& s = query("INSERT INTO holds (shop, position, doc) VALUES (?,?,?)");
        s.bindValue(0, q(shop));
        // Positions are given anew from 0, so the order of docs is the order holds() returns.
        s.bindValue(1, qlonglong(i));
        s.bindValue(2, QByteArray::fromStdString(docs[i]));
        run(s);
        s.finish();
    }
}

// No value means the key was never set, which differs from a key set to an empty text.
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
    // The token is the key, so setting it again changes its email instead of adding a second
    // session.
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

// Starts a request's transaction with no lists loaded, so load() reads them fresh from the tables.
// If the transaction cannot start, nothing is changed here.
void Books::begin()
{
    if (!connection().transaction())
        throw std::runtime_error("cannot begin: " + connection().lastError().text().toStdString());
    _inTransaction = true;
    _loaded.clear();
    _touched.clear();
}

// Edits made through list() reach the tables here, inside the same transaction as the direct
// writes, so all of them hold or none. If a write or the commit throws, the transaction is still
// open and the caller has to call rollback().
void Books::commit()
{
    for (auto& [key, l] : _loaded)
        if (l.write) {
            // Keys read "shop/collection" and are split at the first slash, so a shop's name must
            // not contain one.
            const size_t slash = key.find('/');
            writeBack(key.substr(0, slash), key.substr(slash + 1), l);
        }
    _loaded.clear();
    if (!connection().commit())
        throw std::runtime_error("cannot commit: " + connection().lastError().text().toStdString());
    _inTransaction = false;
    // Cleared only after the commit has succeeded, because until then rollback() still needs the
    // entries.
    _touched.clear();
}

// Edits made through list() were never written, so clearing the loaded lists is enough to lose
// them.
void Books::rollback()
{
    _loaded.clear();
    _inTransaction = false;
    connection().rollback();
    // What was read back after a write in this transaction may not hold any more.
    for (const auto& [key, seq] : _touched) {
        // Calls drop() and not forget(), which would add to _touched while it is being walked. The
        // numbers rise again, so results kept during the failed request no longer match.
        drop(key, seq);
        ++_briefGeneration[key];
    }
    _touched.clear();
}
