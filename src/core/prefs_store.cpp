/*
 * Keeps a JSON object in memory and carries its changes to a file and, when a shelf is on, to that
 * shelf. A setter changes _data, gives the key a new revision and calls changedNow(), which writes
 * at once, marks the open batch dirty or starts a short timer. write() on the store's thread and
 * startWorkerWrite() on the pool's thread both take a numbered snapshot, then land it under
 * _fileLock, the shelf first and the file second. A snapshot older than what has landed is
 * skipped. _data, the text cache, the revisions and _persisted belong to the store's thread, so
 * the worker hands its results back through a queued call.
 */
#include "core/prefs_store.h"

#include "core/files.h"
#include "core/log.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPromise>
#include <tuple>
#include <utility>
#include <vector>

PrefsStore::PrefsStore()
{
    _soonTimer.setSingleShot(true);
    _soonTimer.setInterval(kSoonWriteDelayMs);
    connect(&_soonTimer, &QTimer::timeout, this, &PrefsStore::startSoonWrite);
    // With a single thread, background writes run in the order they were started.
    _writer.setMaxThreadCount(1);
}

PrefsStore::~PrefsStore() { settle(); }

PrefsStore& PrefsStore::instance()
{
    // The store is never deleted, so its destructor does not run for this instance; the post
    // routine settles it instead. The routine is a plain function pointer and cannot capture s, so
    // it asks instance() again.
    static PrefsStore* store = [] {
        auto* s = new PrefsStore;  // lives for the process
        // A change still waiting for its write reaches the file as the application ends.
        qAddPostRoutine([] { PrefsStore::instance().settle(); });
        return s;
    }();
    return *store;
}

QString PrefsStore::defaultPath() { return AppPaths::supportFile(QString::fromLatin1(kFileName)); }

// Raising _baseRevision gives every key a new revision at once, even those without an entry. With
// _counter at 7 the base becomes 8, and the next change of a key gets 9.
void PrefsStore::resetCaches()
{
    _textCache.clear();
    _revisions.clear();
    _baseRevision = ++_counter;
}

quint64 PrefsStore::revisionOf(const QString& key) const
{
    auto it = _revisions.find(json::toStd(key));
    return it == _revisions.end() ? _baseRevision : std::max(_baseRevision, it->second);
}

bool PrefsStore::open(const QString& path)
{
    // Comes before _path and _data are replaced, so a pending change still goes to the old file
    // with the old content.
    settle();
    resetCaches();
    _open = false;
    _path = path;
    _data = Json::object();
    _persisted = true;
    _shelfOn = false;
    {
        QMutexLocker lock(&_fileLock);
        _shelfLanded.clear();
        _fileText.reset();
    }
    // A missing file is not an error, and the shelf is still read, since it can hold records
    // without the file.
    if (!QFileInfo::exists(path)) {
        _open = true;
        openShelf(path);
        return true;
    }
    const auto bytes = files::readAll(path);
    if (!bytes) {
        qCWarning(lcCore) << "preference file unreadable" << path;
        return false;
    }
    const auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object()) {
        qCWarning(lcCore) << "preference file is not a JSON object" << path;
        return false;
    }
    _data = *parsed;
    {
        QMutexLocker lock(&_fileLock);
        // Lets writeFile() skip a write that would produce the same bytes. A file with a space
        // after a member's colon differs from what joined() builds, so it is rewritten by the next
        // write.
        _fileText = *bytes;
    }
    _open = true;
    openShelf(path);
    return true;
}

void PrefsStore::setRecordShelf(RecordShelf shelf) { _shelf = std::move(shelf); }

// Merges the file's records with the shelf's. Say the file holds a, b and c, of which b and c are
// records, and the shelf holds c and d: b is copied to the shelf, c takes the shelf's value, d is
// added to _data, and the file is rewritten with a alone. Returning early leaves _shelfOn false,
// so records go on being written to the file.
void PrefsStore::openShelf(const QString& path)
{
    if (!_shelf.isSet())
        return;
    const std::optional<Json> held = _shelf.load(path);
    if (!held || !held->is_object())
        return;
    // Records an earlier version kept in the file: copied in one transaction, then dropped from the file.
    std::vector<RecordShelf::Change> moves;
    bool fileHasRecords = false;
    for (auto it = _data.begin(); it != _data.end(); ++it) {
        if (!_shelf.holds(it.key()))
            continue;
        fileHasRecords = true;
        if (!held->contains(it.key()))
            moves.emplace_back(it.key(), json::dump(it.value()));
    }
    // Held to the end because _shelfLanded and writeFile() both need it; textOfAll() below does
    // not take the lock itself.
    QMutexLocker lock(&_fileLock);
    if (!moves.empty()) {
        if (const QString why = _shelf.write(path, moves, {}); !why.isEmpty()) {
            qCWarning(lcCore) << "the records in the preference file stay there: the offline database could not "
                                 "take them:"
                              << why;
            return;
        }
        QStringList names;
        for (const auto& m : moves)
            names << json::toQ(m.first);
        qCInfo(lcCore).noquote() << "moved from the preference file into the offline database:"
                                 << names.join(QStringLiteral(", "));
    }
    // Must be set before textOfAll() runs below, which leaves records out of the text only while
    // the shelf is on.
    _shelfOn = true;
    Json kept = Json::object();
    for (auto it = _data.begin(); it != _data.end(); ++it) {
        if (!_shelf.holds(it.key()) || !held->contains(it.key())) {
            kept[it.key()] = std::move(it.value());
            if (_shelf.holds(it.key()))
                _shelfLanded[it.key()] = _baseRevision;
            continue;
        }
        if (held->at(it.key()) != it.value())
            qCWarning(lcCore) << "the preference file's" << json::toQ(it.key())
                              << "differs from the offline database's (a restored copy?); the database's is kept";
        // An untouched key's revisionOf() is the base revision, so this mark makes shelfChanges()
        // see the record as already landed.
        _shelfLanded[it.key()] = _baseRevision;
    }
    for (auto it = held->begin(); it != held->end(); ++it) {
        kept[it.key()] = it.value();
        _shelfLanded[it.key()] = _baseRevision;
    }
    _data = std::move(kept);
    // Without records in the file there is nothing to drop, and opening does not rewrite it. After
    // a failure the records exist in both places, and the next open again prefers the shelf's.
    if (fileHasRecords && !writeFile(path, textOfAll()))
        qCWarning(lcCore) << "the moved records are still in the preference file (it could not be written); the "
                             "offline database's copy is read";
}

// Compares each record's revision with the one that last landed. A record loaded at base 5 is
// marked 5; setting it makes its revision 6, so it is listed until a write carrying 6 succeeds.
// The marks do not move when a write fails, so the next write tries the same records again.
std::vector<PrefsStore::ShelfPart> PrefsStore::shelfChanges() const
{
    std::vector<ShelfPart> parts;
    if (!_shelfOn)
        return parts;
    QMutexLocker lock(&_fileLock);
    // A record that landed but is gone from _data is a deletion, sent without a value. clear()
    // leaves _shelfLanded alone, so it deletes the landed records this way.
    for (const auto& [key, revision] : _shelfLanded)
        if (!_data.contains(key))
            parts.push_back({key, 0, std::nullopt});
    for (auto it = _data.begin(); it != _data.end(); ++it) {
        if (!_shelf.holds(it.key()))
            continue;
        const quint64 revision = revisionOf(json::toQ(it.key()));
        const auto landed = _shelfLanded.find(it.key());
        if (landed == _shelfLanded.end() || landed->second != revision)
            parts.push_back({it.key(), revision, it.value()});
    }
    return parts;
}

void PrefsStore::takeAlongside(quint64 seq)
{
    if (_alongsideOpen.empty())
        return;
    QMutexLocker lock(&_fileLock);
    // The number ties these statements to the snapshot with the records they belong to. An earlier
    // write still waiting for the worker has a lower number and leaves them alone.
    for (Alongside& a : _alongsideOpen)
        _alongsideWaiting.emplace_back(seq, std::move(a));
    _alongsideOpen.clear();
}

void PrefsStore::tell(Told told)
{
    for (auto& [landed, ok] : told)
        if (landed)
            landed(ok);
}

bool PrefsStore::landOnShelf(const std::vector<ShelfPart>& parts, const QString& path, quint64 seq, Told& told)
{
    std::vector<std::function<void()>> statements;
    std::vector<std::function<void(bool)>> landed;
    // Entries of earlier numbers are taken as well. If write 5 passes write 4, it lands the
    // statements of both, and write 4 is then skipped by its caller.
    for (auto it = _alongsideWaiting.begin(); it != _alongsideWaiting.end();) {
        if (it->first > seq) {
            ++it;
            continue;
        }
        statements.push_back(std::move(it->second.statements));
        landed.push_back(std::move(it->second.landed));
        it = _alongsideWaiting.erase(it);
    }
    if (parts.empty() && statements.empty())
        return true;
    std::vector<RecordShelf::Change> changes;
    changes.reserve(parts.size());
    for (const ShelfPart& p : parts)
        changes.emplace_back(p.key, p.value ? std::optional<std::string>(json::dump(*p.value)) : std::nullopt);
    QString why;
    if (_shelf.isSet()) {
        why = _shelf.write(path, changes, statements);
    } else {
        // No database beside the store: each statement on its own.
        try {
            for (const auto& s : statements)
                if (s)
                    s();
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
    }
    // The answers are collected, not called, because _fileLock is held here and this may be the
    // worker's thread.
    for (auto& l : landed)
        told.emplace_back(std::move(l), why.isEmpty());
    if (!why.isEmpty()) {
        _lastWriteError = why;
        qCWarning(lcCore) << "the till's records could not be written to the offline database:" << why;
        return false;
    }
    // Reached only after success. The mark is the revision in the snapshot, not the current one,
    // so a record changed again in the meantime still counts as unwritten.
    for (const ShelfPart& p : parts) {
        if (p.value)
            _shelfLanded[p.key] = p.revision;
        else
            _shelfLanded.erase(p.key);
    }
    return true;
}

bool PrefsStore::writeFile(const QString& path, const QByteArray& text)
{
    // A change that touched only records yields the same text and leaves the file alone.
    if (_fileText && *_fileText == text)
        return true;
    const bool ok = files::writeAtomic(path, text, &_lastWriteError);
    if (ok)
        _fileText = text;
    else
        _fileText.reset();
    return ok;
}

void PrefsStore::openInMemory(const QString& path)
{
    settle();
    resetCaches();
    _path = path;
    _data = Json::object();
    _open = true;
    // Being unpersisted turns off the shortcut in setValue() and makes remove() of a missing key
    // write too, so each such call tries the file again.
    _persisted = false;
    _shelfOn = false;
    QMutexLocker lock(&_fileLock);
    _shelfLanded.clear();
    _fileText.reset();
}

bool PrefsStore::contains(const QString& key) const { return _data.contains(json::toStd(key)); }

QStringList PrefsStore::keys() const
{
    QStringList out;
    for (auto it = _data.begin(); it != _data.end(); ++it)
        out << json::toQ(it.key());
    return out;
}

const Json& PrefsStore::value(const QString& key) const { return json::member(_data, json::toStd(key)); }

std::optional<QString> PrefsStore::getString(const QString& key) const
{
    const Json& v = value(key);
    // value() answers null for a missing key, so this one test covers both a missing key and a
    // value of another kind.
    if (!v.is_string())
        return std::nullopt;
    return json::toQ(v.get_ref<const std::string&>());
}

std::optional<qint64> PrefsStore::getInt(const QString& key) const
{
    const Json& v = value(key);
    // A number stored with a fraction part, even 3.0, is a floating value in JSON terms and gives
    // nothing here, while getDouble() accepts integers too.
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<qint64>();
    return std::nullopt;
}

std::optional<double> PrefsStore::getDouble(const QString& key) const
{
    const Json& v = value(key);
    if (v.is_number())
        return v.get<double>();
    return std::nullopt;
}

std::optional<bool> PrefsStore::getBool(const QString& key) const
{
    const Json& v = value(key);
    if (v.is_boolean())
        return v.get<bool>();
    return std::nullopt;
}

std::optional<QStringList> PrefsStore::getStringList(const QString& key) const
{
    const Json& v = value(key);
    if (!v.is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& e : v) {
        // One element of another kind rejects the whole list; an empty array gives an empty list.
        if (!e.is_string())
            return std::nullopt;
        out << json::toQ(e.get_ref<const std::string&>());
    }
    return out;
}

bool PrefsStore::setValue(const QString& key, const Json& v, Write when)
{
    const std::string k = json::toStd(key);
    // The value the file holds (or a pending write will): nothing changes, as
    // removing a missing key. A cache refreshed from the server sets the same
    // values again and again.
    if (const auto held = _data.find(k); _persisted && held != _data.end() && *held == v)
        return true;
    _data[k] = v;
    // The old text must go before changedNow(), since textOfAll() reuses whatever the cache holds
    // and would write the old value.
    _textCache.erase(k);
    _revisions[k] = ++_counter;
    const bool ok = changedNow(when);
    // Sent after the write attempt, whatever its result, because memory has changed either way.
    Q_EMIT changed(key);
    return ok;
}

bool PrefsStore::setString(const QString& key, const QString& v) { return setValue(key, json::toStd(v)); }
bool PrefsStore::setInt(const QString& key, qint64 v) { return setValue(key, v); }
bool PrefsStore::setDouble(const QString& key, double v) { return setValue(key, v); }
bool PrefsStore::setBool(const QString& key, bool v) { return setValue(key, v); }
bool PrefsStore::setStringList(const QString& key, const QStringList& v)
{
    return setValue(key, json::fromStringList(v));
}

bool PrefsStore::remove(const QString& key)
{
    const std::string k = json::toStd(key);
    if (!_data.contains(k))
        return _persisted || changedNow();
    _data.erase(k);
    _textCache.erase(k);
    _revisions[k] = ++_counter;
    const bool ok = changedNow();
    Q_EMIT changed(key);
    return ok;
}

bool PrefsStore::clear()
{
    _data = Json::object();
    resetCaches();
    const bool ok = changedNow();
    Q_EMIT changed(QString());
    return ok;
}

bool PrefsStore::flush()
{
    _writer.waitForDone();
    return write();
}

// startWorkerWrite() clears _soonPending and raises _writesRunning in one go on the store's
// thread, so a caller there sees no gap between the two.
bool PrefsStore::hasPendingWrite() const { return _soonPending || _writesRunning.load() > 0; }

QFuture<bool> PrefsStore::writeInBackground()
{
    if (_path.isEmpty()) {
        // No file: the Alongside writes waiting for this write do not land either.
        for (Alongside& a : std::exchange(_alongsideOpen, {}))
            if (a.landed)
                a.landed(false);
        return QtFuture::makeReadyFuture(false);
    }
    // Shared because std::function needs a copyable callable and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    startWorkerWrite([promise](bool ok) {
        promise->addResult(ok);
        promise->finish();
    });
    return answer;
}

QString PrefsStore::lastWriteError() const
{
    QMutexLocker lock(&_fileLock);
    // _lastWriteError may keep the reason of an earlier failure, so _lastWriteOk decides whether
    // it counts.
    return _lastWriteOk ? QString() : _lastWriteError;
}

void PrefsStore::setWriteHookForTest(std::function<void()> hook)
{
    QMutexLocker lock(&_fileLock);
    _writeHook = std::move(hook);
}

void PrefsStore::runWriteHook()
{
    std::function<void()> hook;
    {
        // The hook is copied and then run outside the lock, so one that blocks does not hold up
        // other writes.
        QMutexLocker lock(&_fileLock);
        hook = _writeHook;
    }
    if (hook)
        hook();
}

// Unlike flush(), writes only when a Soon change is waiting. The worker goes first, so a
// background write already started is on its way out before the store closes or changes path.
void PrefsStore::settle()
{
    _writer.waitForDone();
    if (_soonPending)
        write();
}

bool PrefsStore::changedNow(Write when)
{
    // Soon changes do not mark a batch dirty. If the batch writes before the timer fires, that
    // write takes them along, as it takes the whole of _data.
    if (when == Write::Soon) {
        scheduleSoonWrite();
        return true;
    }
    if (_batchDepth > 0) {
        _batchDirty = true;
        return true;
    }
    return write();
}

PrefsStore::Batch::Batch(PrefsStore& store) : _store(store) { ++_store._batchDepth; }

PrefsStore::Batch::~Batch() { commit(); }

bool PrefsStore::Batch::commit()
{
    if (_done)
        return _store._persisted;
    _done = true;
    // The decrement happens on every first call. An inner batch takes the depth from 2 to 1 and
    // returns, leaving _batchDirty set for the outer one. The destructor's later commit() stops at
    // _done, so the depth is not lowered twice.
    if (--_store._batchDepth > 0 || !_store._batchDirty)
        return _store._persisted;
    _store._batchDirty = false;
    return _store.write();
}

QFuture<bool> PrefsStore::Batch::commitInBackground()
{
    if (_done)
        return QtFuture::makeReadyFuture(bool(_store._persisted));
    _done = true;
    if (--_store._batchDepth > 0 || !_store._batchDirty)
        return QtFuture::makeReadyFuture(bool(_store._persisted));
    // Cleared before the write starts, so a batch opened while the worker runs begins with its own
    // dirty mark.
    _store._batchDirty = false;
    return _store.writeInBackground();
}

void PrefsStore::Batch::alongside(Alongside a)
{
    _store._alongsideOpen.push_back(std::move(a));
    // Makes the batch write even when no key changed, otherwise the statements would wait for some
    // later write.
    _store._batchDirty = true;
}

// The key goes through the JSON writer so that its quotes and escapes are right: key a with value
// 1 gives "a":1. joined() then turns "a":1 and "b":2 into {"a":1,"b":2}, and no pieces into {}.
PrefsStore::Piece PrefsStore::pieceOf(const std::string& key, const Json& value)
{
    std::string piece = json::dump(Json(key));
    piece += ':';
    piece += json::dump(value);
    return std::make_shared<const std::string>(std::move(piece));
}

QByteArray PrefsStore::joined(const std::vector<Piece>& pieces)
{
    // The same text as dumping the whole object, built from per-member pieces.
    QByteArray text;
    text += '{';
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            text += ',';
        text.append(pieces[i]->data(), qsizetype(pieces[i]->size()));
    }
    text += '}';
    return text;
}

// Fills the cache as it goes, so it must run on the store's thread. Members not changed since the
// last call are not serialised again.
QByteArray PrefsStore::textOfAll()
{
    std::vector<Piece> pieces;
    pieces.reserve(_data.size());
    for (auto it = _data.begin(); it != _data.end(); ++it) {
        if (onShelf(it.key()))
            continue;
        auto cached = _textCache.find(it.key());
        if (cached == _textCache.end())
            cached = _textCache.emplace(it.key(), pieceOf(it.key(), it.value())).first;
        pieces.push_back(cached->second);
    }
    return joined(pieces);
}

bool PrefsStore::write()
{
    if (_path.isEmpty()) {
        for (Alongside& a : std::exchange(_alongsideOpen, {}))
            if (a.landed)
                a.landed(false);
        return false;
    }
    // The content is taken before the number, with both on the store's thread, so a higher number
    // always means content at least as new.
    const QByteArray text = textOfAll();
    const std::vector<ShelfPart> shelved = shelfChanges();
    _soonPending = false;
    _soonTimer.stop();
    const quint64 seq = ++_writeSeq;
    takeAlongside(seq);
    runWriteHook();
    Told told;
    {
        QMutexLocker lock(&_fileLock);
        const bool shelfOk = landOnShelf(shelved, _path, seq, told);
        // writeFile() below may put its own reason into _lastWriteError, so the shelf's is saved
        // and restored.
        const QString shelfError = _lastWriteError;
        // The file is tried even when the shelf failed, as writeFile() stands on the left of the
        // &&.
        _persisted = writeFile(_path, text) && shelfOk;
        if (!shelfOk)
            _lastWriteError = shelfError;
        _writtenSeq = seq;
        _lastWriteOk = _persisted;
    }
    // Called after the lock is released: a callback that asks lastWriteError() would otherwise
    // wait for a lock its own thread holds.
    tell(std::move(told));
    if (!_persisted)
        qCWarning(lcCore) << "preference file could not be written; will retry on the next change";
    return _persisted;
}

void PrefsStore::scheduleSoonWrite()
{
    _soonPending = true;
    if (auto* app = QCoreApplication::instance(); app && !_quitHook)
        _quitHook = connect(app, &QCoreApplication::aboutToQuit, this, [this] { settle(); });
    // Not restarted by later changes: a steady stream of them still reaches the file.
    if (!_soonTimer.isActive())
        _soonTimer.start();
}

void PrefsStore::startSoonWrite()
{
    if (!_soonPending)
        return;
    if (_path.isEmpty()) {
        _soonPending = false;
        return;
    }
    startWorkerWrite({});
}

// Takes the snapshot on the store's thread and leaves serialising and disk work to the worker,
// which must not read _data. Cached pieces are immutable and shared, so they cross threads without
// a copy, while members without one are copied as values.
void PrefsStore::startWorkerWrite(std::function<void(bool)> done)
{
    // This write takes every change made so far, Soon ones included.
    _soonPending = false;
    _soonTimer.stop();
    // The content as it is now: unchanged members share their text, changed ones are copied.
    struct Part {
        Piece text;
        std::string key;
        Json value;
        quint64 revision = 0;
    };
    auto parts = std::make_shared<std::vector<Part>>();
    parts->reserve(_data.size());
    for (auto it = _data.begin(); it != _data.end(); ++it) {
        if (onShelf(it.key()))
            continue;
        const auto cached = _textCache.find(it.key());
        if (cached != _textCache.end()) {
            parts->push_back({cached->second, {}, {}, 0});
        } else {
            const auto rev = _revisions.find(it.key());
            parts->push_back({nullptr, it.key(), it.value(), rev == _revisions.end() ? 0 : rev->second});
        }
    }
    auto shelved = std::make_shared<const std::vector<ShelfPart>>(shelfChanges());
    const quint64 seq = ++_writeSeq;
    takeAlongside(seq);
    const quint64 base = _baseRevision;
    const QString path = _path;
    ++_writesRunning;
    _writer.start([this, parts, shelved, seq, base, path, done = std::move(done)] {
        std::vector<std::tuple<std::string, Piece, quint64>> fresh;
        std::vector<Piece> pieces;
        pieces.reserve(parts->size());
        for (Part& p : *parts) {
            if (!p.text) {
                p.text = pieceOf(p.key, p.value);
                fresh.emplace_back(std::move(p.key), p.text, p.revision);
            }
            pieces.push_back(p.text);
        }
        const QByteArray text = joined(pieces);
        bool ok = true;
        runWriteHook();
        Told told;
        {
            QMutexLocker lock(&_fileLock);
            // A write of newer content already landed: this one would undo it, and that one answers
            // (it landed this one's Alongside writes too).
            if (seq > _writtenSeq) {
                // Skipping is decided under the same lock as the write, so no newer write can land
                // between the check and this one.
                const bool shelfOk = landOnShelf(*shelved, path, seq, told);
                const QString shelfError = _lastWriteError;
                ok = writeFile(path, text) && shelfOk;
                if (!shelfOk)
                    _lastWriteError = shelfError;
                _writtenSeq = seq;
                _lastWriteOk = ok;
            } else {
                // The newer write stands for this one, so its result is the answer.
                ok = _lastWriteOk;
            }
        }
        // The cache, the revisions, _persisted and the landed callbacks belong to the store's
        // thread, so the worker only queues this step.
        QMetaObject::invokeMethod(
            this,
            [this, fresh = std::move(fresh), seq, base, ok, told = std::move(told)]() mutable {
                // An open or clear since the snapshot has raised the base, and these texts then
                // belong to content that is gone.
                if (base == _baseRevision) {
                    for (auto& [key, piece, revision] : fresh) {
                        const auto rev = _revisions.find(key);
                        // A text taken at revision 12 is dropped if the key was set again at 13
                        // meanwhile; caching it would bring the old value back at the next write.
                        if (rev != _revisions.end() && rev->second == revision)
                            _textCache.emplace(std::move(key), std::move(piece));
                    }
                }
                // Only the latest write sets _persisted, so a late report from an older one cannot
                // replace a newer result.
                if (seq == _writeSeq) {
                    _persisted = ok;
                    if (!ok)
                        qCWarning(lcCore) << "preference file could not be written; will retry on the next change";
                }
                tell(std::move(told));
            },
            Qt::QueuedConnection);
        --_writesRunning;
        // After the store's own update above: its event comes first.
        if (done)
            done(ok);
    });
}
