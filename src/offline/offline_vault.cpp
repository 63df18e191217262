/*
 * Copies the queue and cart values of the preference store into JSON files and merges them back
 * after a sign-in or a store repair. A timer drives flush, which collects the values, hands
 * serialising and writing to a worker and notes the result in one process-wide VaultState. Parking
 * writes the account's own file before the live file is removed, and restoring merges that file
 * before deleting it. Queues are joined item by item by id, while a cart value is taken or left
 * whole. An epoch counter in the shared state keeps a late write from being recorded after
 * parking.
 */
#include "offline/offline_vault.h"

#include "core/background.h"
#include "core/dates.h"
#include "core/files.h"
#include "core/prefs_store.h"
#include "offline/offline_log.h"
#include "offline/res_queue.h"
#include "offline/stored_keys.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <set>

namespace {

constexpr int kMirrorIntervalMs = 3000;
const QString kLiveName = QStringLiteral("live.json");

// The worker lambda in flush works on copies and a shared buffer, so this struct is not touched
// from the worker thread and needs no lock for it.
struct VaultState {
    QPointer<QTimer> timer;
    // No value means the content of the live file is unknown: the next flush then serialises and
    // writes, whatever the revision says.
    std::optional<QByteArray> lastText;  // last text written to the live file
    // What the last written text was made of: the live file and the store's
    // revisions of the keys it reads. Equal means nothing to do.
    QString lastFile;
    // The highest revision among the mirrored keys, as mirroredRevision gives it, not the revision
    // of one key.
    quint64 lastRevision = 0;
    // Bumped when the live file is removed, so a write still in flight is not taken as current.
    quint64 epoch = 0;
    // Kept here so that parkCurrent and resetForTest can wait for a write that flush started.
    QFuture<bool> inFlight;
    // Stays set while flush is suspended on the worker, so a timer tick in that time returns at
    // once instead of starting a second write.
    bool busy = false;
};

VaultState& offlineVaultState()
{
    static VaultState s;
    return s;
}

// Clears the busy flag on every way out of flush.
struct BusyGuard {
    ~BusyGuard() { offlineVaultState().busy = false; }
};

// Compares exact text: "[]" is empty, "[ ]" is not. holdsOfflineData trims first and also takes
// "null" as empty.
bool isEmptyValue(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("[]") || text == QLatin1String("{}");
}

// Reads the stored account at each call, so it has to run while that account is still stored. The
// result is empty when there is neither an e-mail nor a user name.
QString sessionIdentity()
{
    const ShopSession::Account account = ShopSession::storedAccount();
    return OfflineVault::_identity(account.email, account.userName.value_or(QString()));
}

bool hasValue(const Json& data, const QString& key) { return !json::member(data, json::toStd(key)).is_null(); }

}  // namespace

const QStringList& OfflineVault::queueKeys()
{
    static const QStringList keys{QLatin1String(storedkeys::kOfflineSales), QLatin1String(storedkeys::kOfflineExpenses),
                                  QLatin1String(storedkeys::kOfflineCustomers),
                                  QLatin1String(storedkeys::kPendingPayments)};
    return keys;
}

const QStringList& OfflineVault::cartKeys()
{
    // The restaurant's unsent ticket edits go with the tickets: without them
    // the next first load would let the server's copy replace those tickets.
    static const QStringList keys{QLatin1String(storedkeys::kMasterCarts), QLatin1String(storedkeys::kHeldCarts),
                                  QLatin1String(storedkeys::kTableCustomers),
                                  QLatin1String(storedkeys::kUnpushedTickets)};
    return keys;
}

// Names the field by which _union recognises the same item in two lists. Sales, expenses and any
// key not listed here fall through to offline_id.
QString OfflineVault::idKeyOf(const QString& queueKey)
{
    if (queueKey == QLatin1String(storedkeys::kOfflineCustomers))
        return QStringLiteral("mobile");
    if (queueKey == QLatin1String(storedkeys::kPendingPayments))
        return QStringLiteral("invoice");
    return QStringLiteral("offline_id");
}

std::optional<QString> OfflineVault::_dir()
{
    const QString dir = QDir(AppPaths::supportDir()).filePath(QStringLiteral("offline_vault"));
    // mkpath also succeeds when the directory exists, so each call may run it, and a directory
    // removed meanwhile is made again.
    if (!QDir().mkpath(dir))
        return std::nullopt;
    return dir;
}

std::optional<QString> OfflineVault::_file(const QString& name)
{
    auto dir = _dir();
    if (!dir)
        return std::nullopt;
    return QDir(*dir).filePath(name);
}

bool OfflineVault::_writeAtomic(const QString& file, const QByteArray& text)
{
    // The temporary file lies beside the target, as live.json.tmp beside live.json. Its name does
    // not end in .json, so parkedEntryCount passes over a leftover one.
    return files::writeVia(file + QStringLiteral(".tmp"), file, text);
}

QString OfflineVault::_identity(const QString& email, const QString& name)
{
    // Trimming and lower case make different spellings of one account meet in the same parked
    // file. The "email:" and "user:" prefixes keep a user name from matching an equal e-mail text.
    const QString e = email.trimmed().toLower();
    if (!e.isEmpty())
        return QStringLiteral("email:") + e;
    const QString n = name.trimmed().toLower();
    if (!n.isEmpty())
        return QStringLiteral("user:") + n;
    return QString();
}

QString OfflineVault::_parkedName(const QString& identity)
{
    // Derived from the account, never the account text itself: safe as a file name.
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex();
    // Takes 16 of the 40 hex digits. The same identity gives the same name, which is how _park
    // finds an earlier file to merge with and restoreForAccount finds it again.
    return QStringLiteral("parked_") + QString::fromLatin1(digest.left(16)) + QStringLiteral(".json");
}

std::optional<Json> OfflineVault::_collect(const PrefsStore& store)
{
    Json data = Json::object();
    QStringList keys = queueKeys();
    keys += cartKeys();
    for (const QString& key : keys) {
        Json v = store.value(key);
        if (v.is_null())
            continue;
        // The unsent ticket edits are an object in the store; the vault keeps text.
        if (v.is_object() && key == QLatin1String(storedkeys::kUnpushedTickets))
            v = json::dump(v);
        if (!v.is_string()) {
            // One bad value must not cost the copies of the others.
            qCWarning(lcOffline) << "vault: key" << key << "does not hold text; not copied";
            continue;
        }
        // The text serves only for the emptiness test; the value itself goes into the result
        // unchanged.
        const QString text = json::toQ(v.get<std::string>());
        if (isEmptyValue(text))
            continue;
        data[json::toStd(key)] = v;
    }
    return data;
}

// A file that is absent, unreadable, not JSON or not an object gives the same empty result, so
// callers cannot tell these cases apart.
std::optional<Json> OfflineVault::_read(const QString& file)
{
    auto bytes = files::readAll(file);
    if (!bytes)
        return std::nullopt;
    auto value = json::parse(*bytes);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// Accepts a list either as JSON text, as the store keeps it, or as an array. Anything else becomes
// an empty list, so callers can iterate or count without checks.
Json OfflineVault::_decodeList(const Json& value)
{
    if (value.is_string()) {
        auto decoded = json::parse(std::string_view(value.get_ref<const std::string&>()));
        if (decoded && decoded->is_array())
            return *decoded;
        return Json::array();
    }
    return value.is_array() ? value : Json::array();
}

// With first holding ids a and b, and second holding b and c, the result is a, b, c, and b is the
// item from first. Repeats inside one list are dropped too. Items without an id are the same only
// when their whole text is equal.
std::string OfflineVault::_union(const QString& key, const Json& first, const Json& second)
{
    const std::string idKey = json::toStd(idKeyOf(key));
    Json kept = Json::array();
    std::set<std::string> seen;
    auto walk = [&](const Json& list) {
        for (const Json& item : list) {
            // An id and a whole item's text live in separate name spaces.
            std::string id;
            const Json& idValue = json::member(item, idKey);
            if (item.is_object() && !idValue.is_null())
                id = "id:" + json::toStd(json::textOf(idValue));
            else
                id = "item:" + json::dump(item);
            if (seen.insert(id).second)
                kept.push_back(item);
        }
    };
    walk(_decodeList(first));
    walk(_decodeList(second));
    return json::dump(kept);
}

// Used when an account is parked again before its earlier file was restored. Queues are joined
// with the old items first. For carts the incoming value wins, as it is the later one, and an old
// cart with no incoming value stays because the result starts from old.
Json OfflineVault::_mergeMaps(const Json& old, const Json& incoming)
{
    Json merged = old.is_object() ? old : Json::object();
    for (const QString& key : queueKeys()) {
        if (!hasValue(old, key) && !hasValue(incoming, key))
            continue;
        const std::string k = json::toStd(key);
        merged[k] = _union(key, json::member(old, k), json::member(incoming, k));
    }
    for (const QString& key : cartKeys()) {
        if (hasValue(incoming, key))
            merged[json::toStd(key)] = json::member(incoming, json::toStd(key));
    }
    return merged;
}

// The store comes first in the union, so for an id held on both sides the store's item stays. An
// empty result is not written, which avoids creating keys that hold nothing.
void OfflineVault::_mergeInto(PrefsStore& store, const Json& data)
{
    for (const QString& key : queueKeys()) {
        if (!hasValue(data, key))
            continue;
        const std::string text = _union(key, store.value(key), json::member(data, json::toStd(key)));
        if (text != "[]")
            store.setString(key, json::toQ(text));
    }
    for (const QString& key : cartKeys()) {
        const Json& incoming = json::member(data, json::toStd(key));
        if (!incoming.is_string())
            continue;
        const Json& current = store.value(key);
        // A value that is not text counts as occupied, even an empty object, and is left alone.
        const bool vacant =
            current.is_null() || (current.is_string() && isEmptyValue(json::toQ(current.get<std::string>())));
        // A cart already in the store is newer than the vault's copy.
        if (vacant)
            store.setString(key, json::toQ(incoming.get<std::string>()));
    }
}

bool OfflineVault::_park(const QString& identity, const Json& data)
{
    // Having no data to park counts as success, so parkCurrent goes on to remove the live file.
    if (identity.isEmpty() || !data.is_object() || data.empty())
        return true;
    auto file = _file(_parkedName(identity));
    if (!file)
        return false;
    Json merged = data;
    if (auto old = _read(*file)) {
        const Json& oldData = json::member(*old, "data");
        merged = _mergeMaps(oldData.is_object() ? oldData : Json::object(), data);
    }
    Json parked = Json::object();
    parked["identity"] = json::toStd(identity);
    parked["parked_at"] = json::toStd(dates::isoLocal(Clock::now()));
    parked["data"] = merged;
    return _writeAtomic(*file, json::dumpBytes(parked));
}

namespace {
// The e-mail and the user name count as well because the live file carries the identity made from
// them. Revisions of 5, 9 and 7 give 9. This works as a change test only while a changed key gets
// a revision above all earlier ones.
quint64 mirroredRevision(const PrefsStore& store)
{
    quint64 r =
        std::max(store.revisionOf(QLatin1String(SessionKeys::kAccountEmail)),
                 store.revisionOf(QLatin1String(SessionKeys::kUserName)));
    for (const QStringList* keys : {&OfflineVault::queueKeys(), &OfflineVault::cartKeys()})
        for (const QString& key : *keys)
            r = std::max(r, store.revisionOf(key));
    return r;
}
}  // namespace

QCoro::Task<> OfflineVault::flush()
{
    auto& s = offlineVaultState();
    if (s.busy)
        co_return;
    // There is no suspension between the test and this line, so two calls on one thread cannot
    // both get past it. The guard is created after the test, so a call that returned early does
    // not clear the flag of the running one.
    s.busy = true;
    const BusyGuard guard;

    auto& store = PrefsStore::instance();
    // A store that is not open would mirror as empty and wipe the last good copy.
    if (!store.isOpen())
        co_return;
    auto file = _file(kLiveName);
    if (!file)
        co_return;
    // Taken before collecting. A change made while the worker writes raises the revision above
    // this one, and the next run picks it up.
    const quint64 revision = mirroredRevision(store);
    if (s.lastText && s.lastFile == *file && s.lastRevision == revision)
        co_return;
    auto data = _collect(store);
    if (!data)
        co_return;
    Json live = Json::object();
    live["identity"] = json::toStd(sessionIdentity());
    live["data"] = std::move(*data);

    // Serialising, comparing and writing megabytes: on the background thread.
    const quint64 epoch = s.epoch;
    auto text = std::make_shared<QByteArray>();
    // The earlier text is only comparable when it was written to this same path.
    const std::optional<QByteArray> previous = s.lastFile == *file ? s.lastText : std::nullopt;
    s.inFlight = QtConcurrent::run(background::worker(), [live = std::move(live), previous, path = *file, text]() {
        *text = json::dumpBytes(live);
        // A revision can rise while the text stays equal, as when a key is set to its old value.
        // Returning true skips the disk write and still lets the new revision be recorded.
        if (previous && *previous == *text)
            return true;
        return _writeAtomic(path, *text);
    });
    const bool written = co_await s.inFlight;
    if (epoch != s.epoch)
        co_return;
    if (written) {
        s.lastText = std::move(*text);
        s.lastFile = *file;
        s.lastRevision = revision;
    } else {
        qCWarning(lcOffline) << "vault: live file not written; next run tries again";
    }
}

void OfflineVault::startMirroring()
{
    auto& s = offlineVaultState();
    // A restart must not leave two timers running. On the first call the pointer is null and
    // delete does nothing.
    delete s.timer.data();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kMirrorIntervalMs);
    // A QCoro task starts at once and runs on when its handle is dropped, so the result of flush
    // can be ignored here.
    QObject::connect(timer, &QTimer::timeout, timer, [] { flush(); });
    timer->start();
    s.timer = timer;
    flush();
}

QCoro::Task<> OfflineVault::parkCurrent()
{
    auto& store = PrefsStore::instance();
    auto data = _collect(store);
    // Without a parked copy the live file is the only one left: keep it.
    if (!data || !_park(sessionIdentity(), *data)) {
        qCWarning(lcOffline) << "vault: the current account could not be parked";
        co_return;
    }
    // The queued sales and expenses stay in the offline database, parked under the account.
    ResQueue::park(sessionIdentity());
    // A mirror write still running would bring the live file back.
    auto& s = offlineVaultState();
    // Raised before the wait, so the flush that resumes afterwards sees a different epoch and does
    // not record its text as the current content of a file that is gone.
    ++s.epoch;
    if (s.inFlight.isRunning())
        s.inFlight.waitForFinished();
    if (auto live = _file(kLiveName))
        files::removeIfExists(*live);
    // Without this, a store with an unchanged revision would make the next flush return early and
    // the live file would stay missing.
    s.lastText.reset();
}

QCoro::Task<> OfflineVault::restoreForAccount(const QString& email, const QString& name)
{
    auto& store = PrefsStore::instance();
    QStringList identities;
    // An account may have been parked under its e-mail or, lacking one, under its name, so both
    // are tried. The e-mail file is merged first and so wins for equal ids and for carts.
    for (const QString& id : {_identity(email, QString()), _identity(QString(), name)}) {
        if (!id.isEmpty() && !identities.contains(id))
            identities << id;
    }
    for (const QString& id : identities)
        ResQueue::unpark(id);
    for (const QString& id : identities) {
        auto file = _file(_parkedName(id));
        if (!file)
            co_return;
        auto parked = _read(*file);
        if (!parked)
            continue;
        const Json& data = json::member(*parked, "data");
        if (!data.is_null() && !data.is_object())
            continue;  // damaged: neither merged nor deleted
        _mergeInto(store, data.is_object() ? data : Json::object());
        // The file goes only after its content is merged. If it cannot be removed, a later restore
        // merges it again, and the union by id adds no second item for an id the store still
        // holds.
        if (!files::removeIfExists(*file))
            co_return;
    }
    co_await flush();
}

bool OfflineVault::holdsOfflineData()
{
    const auto& store = PrefsStore::instance();
    QStringList keys = queueKeys();
    keys += cartKeys();
    for (const QString& key : keys) {
        const Json& v = store.value(key);
        if (v.is_null())
            continue;
        if (v.is_string()) {
            const QString t = json::toQ(v.get<std::string>()).trimmed();
            if (t.isEmpty() || t == QLatin1String("[]") || t == QLatin1String("{}") || t == QLatin1String("null"))
                continue;
        }
        // A value that is not text counts as held whatever it contains, so a doubtful case answers
        // yes.
        return true;
    }
    return false;
}

QCoro::Task<> OfflineVault::recoverAfterPrefsRepair() { return recoverAfterPrefsRepair(PrefsStore::instance()); }

QCoro::Task<> OfflineVault::recoverAfterPrefsRepair(PrefsStore& store)
{
    auto live = _file(kLiveName);
    if (!live)
        co_return;
    auto content = _read(*live);
    if (!content)
        co_return;
    const Json& rawData = json::member(*content, "data");
    const Json data = rawData.is_object() ? rawData : Json::object();
    const QString fileIdentity = json::textOr(json::member(*content, "identity"));
    // The mirror is merged when a token is stored and the file names the same account or none.
    // Otherwise it is parked under the file's own identity, so one account's queue does not enter
    // another's store. The live file stays in either case until something replaces it.
    if (!ShopSession::tokenStored() || (!fileIdentity.isEmpty() && fileIdentity != sessionIdentity())) {
        if (!_park(fileIdentity, data))
            qCWarning(lcOffline) << "vault: the last mirror could not be parked";
    } else {
        _mergeInto(store, data);
    }
}

QCoro::Task<int> OfflineVault::parkedEntryCount()
{
    int total = ResQueue::parkedCount();
    auto dir = _dir();
    if (!dir)
        co_return total;
    const QFileInfoList entries = QDir(*dir).entryInfoList(QDir::Files);
    for (const QFileInfo& info : entries) {
        const QString path = info.filePath();
        if (!path.contains(QLatin1String("parked_")) || !path.endsWith(QLatin1String(".json")))
            continue;
        auto parked = _read(path);
        if (!parked)
            continue;
        const Json& data = json::member(*parked, "data");
        // A file without a given key adds 0, as _decodeList turns the missing value into an empty
        // list. Lists of 2 and 3 items add 5.
        for (const QString& key : queueKeys())
            total += int(_decodeList(json::member(data, json::toStd(key))).size());
    }
    co_return total;
}

bool OfflineVault::_isBusy() { return offlineVaultState().busy; }

void OfflineVault::resetForTest()
{
    // The wait comes first so that no write lands after the reset. lastFile and lastRevision may
    // keep their values, since flush uses them only together with lastText.
    auto& s = offlineVaultState();
    if (s.inFlight.isRunning())
        s.inFlight.waitForFinished();
    ++s.epoch;
    delete s.timer.data();
    s.timer.clear();
    s.lastText.reset();
    s.busy = false;
}
