#pragma once
#include "core/json.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The preference store: one JSON object file ("preferences.json" in the
// app-support folder) held whole in memory. Every change rewrites the file
// through a temporary file and a rename, so a crash at any instant leaves
// either the old or the new file.
//
// A typed getter answers nothing for a missing key or a value of another kind.
// A setter changes memory first, then writes; it answers whether the write
// reached the disk (inside a Batch: true, and the batch answers for the write).
// Setting the value a key already holds once the file holds it changes
// nothing: no write, no new revision, no `changed`.
// When the file cannot be written (the store was opened in
// memory after a failed open), every later change tries again.
//
// A change made with Write::Soon (a cache refreshed from the server, nothing
// that cannot be fetched again) is in memory at once; the file is written a
// moment later on a worker thread, once for all such changes. Any change made
// with Write::Now, flush(), open(), quitting the application and the end of
// the QCoreApplication write it at once.
//
// A change that must be on disk before the caller goes on, without holding
// the interface thread (a money record before its request leaves), is made in
// a Batch ended with commitInBackground(): memory changes at once, the file is
// written on the worker thread after every write started before it, and the
// caller awaits the answer. Writes land in the order their content was taken.
//
// The till's records (the keys a RecordShelf holds: tickets, pending bills,
// money on its way) are not kept in the file: they live in the shelf beside
// it (a table of the offline database), read with the file at open() and
// written by the same writes, all records of one write in one transaction,
// so the records a money step changes land together or not at all. Such
// keys still in the file (an earlier version's) move into the shelf at
// open(): copied in one transaction, then dropped from the file; a key the
// shelf holds already keeps the shelf's value. A write whose settings did
// not change leaves the file alone.
class PrefsStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "preferences.json";
    // The wait before a Write::Soon change is written: after the frame it came with.
    static constexpr int kSoonWriteDelayMs = 50;

    enum class Write { Now, Soon };

    // Where the till's records live beside the file.
    struct RecordShelf {
        // Whether the key is a record kept in the shelf.
        std::function<bool(const std::string& key)> holds;
        // Every record of the shelf beside the store file at `storePath`,
        // key to value; nothing when there is no shelf there or it cannot be
        // read (its records then stay in the file).
        std::function<std::optional<Json>(const QString& storePath)> load;
        // One transaction: each key set to its value's JSON text, or deleted
        // (nothing). Answers why it failed, "" when it landed.
        // `alongside` runs in the same transaction, after the changes (see Alongside).
        using Change = std::pair<std::string, std::optional<std::string>>;
        std::function<QString(const QString& storePath, const std::vector<Change>& changes,
                              const std::vector<std::function<void()>>& alongside)>
            write;
        bool isSet() const { return holds && load && write; }
    };
    // Takes effect at the next open().
    void setRecordShelf(RecordShelf shelf);

    // A write of the shelf's database that belongs to a money step (a queue
    // row, a journal state), landed in the same transaction as the records of
    // the batch it joins (Batch::alongside): `statements` runs on the
    // database's thread inside that transaction (an exception rolls the whole
    // write back); `landed`, on the store's thread, is told whether it
    // landed. Without a shelf the statements run on their own.
    struct Alongside {
        std::function<void()> statements;
        std::function<void(bool landed)> landed;
    };
    // Whether the open store keeps its records in the shelf.
    bool recordsOnShelf() const { return _shelfOn; }

    PrefsStore();
    // Writes a pending change before it goes.
    ~PrefsStore() override;

    // The one store of the process.
    static PrefsStore& instance();
    // The store's file in the app-support folder.
    static QString defaultPath();

    // Loads the file at `path` (a missing file gives an empty store).
    // False when the file exists but cannot be read or is not a JSON object:
    // the store is then not open.
    bool open(const QString& path = defaultPath());
    // Opens empty, bound to `path`; nothing is read. Used when the file cannot
    // be opened even after a reset: changes keep trying to reach the file.
    void openInMemory(const QString& path = defaultPath());
    bool isOpen() const { return _open; }
    QString path() const { return _path; }
    // Whether the last write reached the file.
    bool isPersisted() const { return _persisted; }
    // Why the last write that ran did not reach the file ("No space left on
    // device"); "" when it did. Any thread.
    QString lastWriteError() const;

    bool contains(const QString& key) const;
    QStringList keys() const;
    const Json& all() const { return _data; }
    // The raw stored value, null when missing.
    const Json& value(const QString& key) const;

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setBool(const QString& key, bool value);
    bool setStringList(const QString& key, const QStringList& value);
    // With Write::Soon: true at once (memory changed, file write scheduled).
    bool setValue(const QString& key, const Json& value, Write when = Write::Now);
    bool remove(const QString& key);
    bool clear();

    // Writes the current content now (after a failed write, or to put a
    // scheduled write on disk); waits for a write running on the worker.
    bool flush();
    // Whether a Write::Soon change has not reached the file yet (scheduled or being written).
    bool hasPendingWrite() const;
    // Writes the content as it is now on the worker thread, after every write
    // started before it; answers whether the file was reached (with this
    // content or a newer one).
    QFuture<bool> writeInBackground();

    // Tests: runs before each write of the file, on the thread that writes it
    // (before the write takes its turn: a later write may pass a held one).
    void setWriteHookForTest(std::function<void()> hook);

    // Holds back the writes of the changes made while it lives, then writes
    // the store once: one write per user action that sets several keys.
    // Batches nest; the outermost one writes.
    class Batch {
    public:
        explicit Batch(PrefsStore& store);
        ~Batch();
        // Writes now (when outermost) and answers whether the file was reached.
        bool commit();
        // Ends the batch now; the outermost one is written by writeInBackground().
        // Nested, or with nothing changed, it answers at once as commit() does.
        QFuture<bool> commitInBackground();
        // Lands `a` with the batch's records (the outermost batch's write).
        void alongside(Alongside a);
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PrefsStore& _store;
        bool _done = false;
    };

    // Grows on every change of `key` and on every open or clear; lets a
    // reader skip work when nothing it reads has changed.
    quint64 revisionOf(const QString& key) const;

Q_SIGNALS:
    void changed(const QString& key);  // "" after clear()

private:
    bool write();
    // The records changed since they last landed in the shelf (a value, or nothing: deleted).
    struct ShelfPart {
        std::string key;
        quint64 revision = 0;
        std::optional<Json> value;
    };
    bool onShelf(const std::string& key) const { return _shelfOn && _shelf.holds(key); }
    std::vector<ShelfPart> shelfChanges() const;
    // Under _fileLock: lands `parts` and the waiting Alongside writes taken
    // at or before `seq` in one transaction; false (with why) when it failed.
    // The Alongside writes' `landed` go to `told` with the answer.
    using Told = std::vector<std::pair<std::function<void(bool)>, bool>>;
    bool landOnShelf(const std::vector<ShelfPart>& parts, const QString& path, quint64 seq, Told& told);
    // The Alongside writes added since the last write, now waiting for the write numbered `seq`.
    void takeAlongside(quint64 seq);
    // Tells each `landed` on the store's thread.
    void tell(Told told);
    // Under _fileLock: writes the file's text unless it is what the file holds already.
    bool writeFile(const QString& path, const QByteArray& text);
    // Reads the shelf at open() and moves the file's records into it.
    void openShelf(const QString& path);
    // After a change: writes now, or marks the batch dirty; Soon schedules the write.
    bool changedNow(Write when = Write::Now);
    void resetCaches();
    void scheduleSoonWrite();
    void startSoonWrite();
    // Writes the current content on the worker; `done`, when given, gets the answer.
    void startWorkerWrite(std::function<void(bool)> done);
    void runWriteHook();
    // Waits for the worker's write, then writes now when a Soon change is still pending.
    void settle();

    using Piece = std::shared_ptr<const std::string>;
    // One member's text, `"key":value`, and the object's text from its members' pieces in order.
    static Piece pieceOf(const std::string& key, const Json& value);
    static QByteArray joined(const std::vector<Piece>& pieces);
    QByteArray textOfAll();
    QString _path;
    Json _data = Json::object();
    bool _open = false;
    bool _persisted = true;
    int _batchDepth = 0;
    bool _batchDirty = false;
    // Serialised text of each member, so a write re-serialises only what changed.
    std::unordered_map<std::string, Piece> _textCache;
    bool _soonPending = false;
    QTimer _soonTimer;
    QThreadPool _writer;
    // Writes of the file in the order their content was taken: an older one never lands last.
    mutable QMutex _fileLock;
    std::atomic<quint64> _writtenSeq{0};
    bool _lastWriteOk = true;          // under _fileLock
    QString _lastWriteError;           // under _fileLock
    std::function<void()> _writeHook;  // under _fileLock
    quint64 _writeSeq = 0;
    std::atomic<int> _writesRunning{0};
    QMetaObject::Connection _quitHook;
    std::unordered_map<std::string, quint64> _revisions;
    RecordShelf _shelf;
    bool _shelfOn = false;
    std::vector<Alongside> _alongsideOpen;  // the store's thread
    // Alongside writes by the write that took them; the first write at or after lands them (under _fileLock).
    std::vector<std::pair<quint64, Alongside>> _alongsideWaiting;
    // The revision of each record as the shelf holds it (under _fileLock).
    std::unordered_map<std::string, quint64> _shelfLanded;
    // The text the file holds, when this store wrote or read it (under _fileLock).
    std::optional<QByteArray> _fileText;
    quint64 _counter = 0;
    quint64 _baseRevision = 0;
};
