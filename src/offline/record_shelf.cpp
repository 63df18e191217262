/*
 * Keeps seven preference keys as rows of a database table by supplying the three callbacks of a
 * PrefsStore::RecordShelf. The load callback's answer tells the store what was found: no value
 * means the shelf could not be used, while an object, even an empty one, means it was read. The
 * write callback puts the changed rows and the caller's own statements into one transaction. Both
 * hand their SQL to DatabaseHelper, wait for it, and report a failure through their return value.
 */
#include "offline/record_shelf.h"

#include "offline/database_helper.h"
#include "offline/offline_log.h"
#include "offline/stored_keys.h"
#include "platform/app_paths.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <array>

namespace {

// Whether the store's file is the one beside the offline database.
bool recordShelfBesideDatabase(const QString& storePath)
{
    if (storePath.isEmpty())
        return false;
    const QString db = AppPaths::supportFile(DatabaseHelper::fileName());
    // Only the folders are compared, so /a/x.json matches a database at /a/y.db but not one at
    // /a/b/y.db; symbolic links are not resolved.
    return QFileInfo(storePath).absolutePath() == QFileInfo(db).absolutePath();
}

// Throws so that the first failing statement stops the work; nothing after it in the lambda runs.
[[noreturn]] void recordShelfFail(const QString& what, const QSqlError& e)
{
    throw OfflineDbError(QStringLiteral("till records: %1: %2").arg(what, e.text()).toStdString());
}

}  // namespace

bool recordshelf::holds(const std::string& key)
{
    // Built once, on the first call, and compared whole: a key that merely starts with one of
    // these is not held.
    static const std::array<std::string, 7> keys{
        storedkeys::kMasterCarts,       storedkeys::kUnpushedTickets,  storedkeys::kTicketBillIds,
        storedkeys::kPendingPayments,   storedkeys::kSalesInFlight,    storedkeys::kExpensesInFlight,
        storedkeys::kAccountEntriesInFlight,
    };
    for (const std::string& k : keys)
        if (k == key)
            return true;
    return false;
}

PrefsStore::RecordShelf recordshelf::shelf()
{
    PrefsStore::RecordShelf s;
    s.holds = &recordshelf::holds;
    s.load = [](const QString& storePath) -> std::optional<Json> {
        if (!recordShelfBesideDatabase(storePath))
            return std::nullopt;
        // No database yet: nothing on the shelf; the first record written creates it.
        if (!QFileInfo::exists(AppPaths::supportFile(DatabaseHelper::fileName())))
            return Json::object();
        auto reading = DatabaseHelper::onDiskThread([](QSqlDatabase& db) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT name, value FROM till_records")))
                recordShelfFail(QStringLiteral("reading"), q.lastError());
            Json all = Json::object();
            while (q.next()) {
                const QString name = q.value(0).toString();
                auto value = json::parse(q.value(1).toString().toStdString());
                if (!value) {
                    // Left in its row (a later write of the key replaces it); never read as empty.
                    qCWarning(lcOffline) << "till records: the stored" << name << "is not JSON; not read";
                    continue;
                }
                all[json::toStd(name)] = std::move(*value);
            }
            return all;
        });
        auto answer = DatabaseHelper::waitFor(std::move(reading));
        if (!answer.ok()) {
            qCWarning(lcOffline) << "till records: the offline database cannot be read; the records stay in the "
                                    "settings file:"
                                 << answer.error;
            return std::nullopt;
        }
        return answer.take();
    };
    // The store's path is not used here. An empty string returned means success; otherwise it is
    // the error text.
    s.write = [](const QString&, const std::vector<PrefsStore::RecordShelf::Change>& changes,
                 const std::vector<std::function<void()>>& alongside) -> QString {
        // The lambda takes copies of both lists because the work runs on the database's thread,
        // not in this call.
        auto writing = DatabaseHelper::transaction(
            QStringLiteral("writing the till's records"), [changes, alongside](QSqlDatabase& db) {
                QSqlQuery set(db);
                set.prepare(QStringLiteral("INSERT INTO till_records (name, value) VALUES (?, ?) "
                                           "ON CONFLICT(name) DO UPDATE SET value = excluded.value"));
                QSqlQuery drop(db);
                drop.prepare(QStringLiteral("DELETE FROM till_records WHERE name = ?"));
                for (const auto& [key, text] : changes) {
                    // A change with text is upserted and one without is deleted: k with the text
                    // [] binds k, then [], to the insert; k with no text binds k alone to the
                    // delete. The bind order must follow the question marks.
                    QSqlQuery& q = text ? set : drop;
                    q.addBindValue(json::toQ(key));
                    if (text)
                        q.addBindValue(QString::fromStdString(*text));
                    if (!q.exec())
                        recordShelfFail(QStringLiteral("writing %1").arg(json::toQ(key)), q.lastError());
                }
                // The money step's own rows (a queue row, a journal state), on this connection.
                for (const auto& statements : alongside)
                    if (statements)
                        statements();
                return true;
            });
        auto answer = DatabaseHelper::waitFor(std::move(writing));
        return answer.ok() ? QString() : answer.error;
    };
    return s;
}

void recordshelf::install() { PrefsStore::instance().setRecordShelf(shelf()); }
