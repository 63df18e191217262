/*
 * Keeps the preference store able to start when its file is damaged, too large or holds entries
 * that do not belong. openStore() runs repair() before the store reads the file, then opens it,
 * falling back to reset() and finally to a store in memory; setAsideStrays() then moves stray
 * entries out to a file of their own. Backups come from repair(), when it finds the file valid,
 * and from backupNow(), whose file work runs on a worker thread. _isValid() decides what may
 * become a backup or be restored from one. One static flag keeps backupNow() runs from
 * overlapping.
 */
#include "core/prefs_guard.h"

#include "core/background.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "core/prefs_store.h"

#include "platform/clock.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {
bool& busy()
{
    static bool b = false;
    return b;
}
}  // namespace

QString PrefsGuard::_prefsFile() { return PrefsStore::defaultPath(); }

bool PrefsGuard::_oversized(const QString& file)
{
    const QFileInfo info(file);
    return info.isFile() && info.size() > kMaxFileBytes;
}

bool PrefsGuard::_isValid(const QString& file)
{
    if (!QFileInfo::exists(file) || _oversized(file))
        return false;
    const auto bytes = files::readAll(file);
    if (!bytes || bytes->trimmed().isEmpty())
        return false;
    // The same limits as the store's own parse: a file the store would refuse is never valid.
    return json::isObjectText(std::string_view(bytes->constData(), size_t(bytes->size())));
}

QString PrefsGuard::_keepAside(const QString& file, const QString& label)
{
    // Only a file is a damaged store: a folder (or anything else) in its place
    // is not ours to move, and the store then runs in memory.
    if (!QFileInfo(file).isFile())
        return QString();
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = file + QLatin1Char('.') + label + QLatin1Char('-') + stamp;
    // A second file kept aside within the same second would get the same name, so a number from 2
    // up is added until the name is free.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = file + QStringLiteral(".%1-%2-%3").arg(label, stamp).arg(n);
    if (!files::renameReplacing(file, aside))
        return QString();
    return aside;
}

namespace {
// The backup's file work; runs on a worker thread.
void backupFiles(const QString& file)
{
    const QString bak = file + QStringLiteral(".bak");
    const QString tmp = file + QStringLiteral(".bak.tmp");
    // Checked before and after the copy: the file may change in between, and the rename over the
    // old backup happens only once the copy itself is valid. Until then the previous backup stays
    // in place.
    if (!PrefsGuard::_isValid(file))
        return;
    if (!files::copyReplacing(file, tmp)) {
        files::removeIfExists(tmp);
        return;
    }
    if (PrefsGuard::_isValid(tmp))
        files::renameReplacing(tmp, bak);
    else
        files::removeIfExists(tmp);
}
}  // namespace

// Returns true when the file was restored from the backup or moved aside, and false when it was
// valid, missing or could not be dealt with.
QCoro::Task<bool> PrefsGuard::repair()
{
    const QString file = _prefsFile();
    const QString bak = file + QStringLiteral(".bak");
    if (!QFileInfo::exists(file))
        co_return false;
    if (_oversized(file)) {
        // Reading it would hold the start for seconds and take gigabytes.
        const qint64 size = QFileInfo(file).size();
        // Moved before the backup is copied in, so the oversized content is kept; if the move
        // fails, the file stays for openStore() to notice.
        const QString aside = _keepAside(file, QStringLiteral("oversize"));
        if (aside.isEmpty())
            co_return false;
        if (_isValid(bak) && files::copyReplacing(bak, file))
            qCWarning(lcCore) << "preference file of" << size << "bytes is over" << kMaxFileBytes << "; kept as"
                              << aside << "and restored from its backup";
        else
            qCWarning(lcCore) << "preference file of" << size << "bytes is over" << kMaxFileBytes << "; kept as"
                              << aside << "and starting empty";
        co_return true;
    }
    if (_isValid(file)) {
        // A valid file refreshes the backup here, so a later repair has recent content to restore.
        files::copyReplacing(file, bak);
        co_return false;
    }
    if (_isValid(bak)) {
        if (!files::copyReplacing(bak, file))
            co_return false;
        qCWarning(lcCore) << "preference file damaged; restored from its backup";
    } else {
        // Nothing valid is left: the damaged file is kept aside (someone may
        // still recover the staff profiles from it) and the store starts empty.
        const QString aside = _keepAside(file);
        if (aside.isEmpty())
            co_return false;
        qCWarning(lcCore) << "preference file damaged and no valid backup; kept as" << aside << "and starting empty";
    }
    co_return true;
}

QCoro::Task<> PrefsGuard::reset()
{
    const QString file = _prefsFile();
    if (QFileInfo::exists(file) && _keepAside(file).isEmpty())
        files::removeIfExists(file);
    // The backup goes too, since repair() could otherwise restore content that the store has just
    // failed to open.
    files::removeIfExists(file + QStringLiteral(".bak"));
    co_return;
}

QCoro::Task<> PrefsGuard::backupNow()
{
    // A call during a running backup is dropped, not queued. The flag is set before the first
    // suspension, so callers on one thread cannot both get past the check.
    if (busy())
        co_return;
    busy() = true;
    // Reading, checking and copying a store of megabytes stays off the interface thread.
    co_await QtConcurrent::run(background::worker(), backupFiles, _prefsFile());
    busy() = false;
}

void PrefsGuard::setBusyForTest(bool b) { busy() = b; }
bool PrefsGuard::isBusy() { return busy(); }

QCoro::Task<bool> PrefsGuard::openStore(StoreKeyRule rule)
{
    bool repaired = co_await repair();
    auto& store = PrefsStore::instance();
    if (_oversized(_prefsFile())) {
        // Still there (it could not be moved): never read.
        qCWarning(lcCore) << "preference file over" << kMaxFileBytes << "bytes cannot be moved aside; running in memory";
        store.openInMemory();
        co_return true;
    }
    // One retry follows on a store emptied by reset(); if that fails too, the session runs in
    // memory. Either way the result is true.
    if (!store.open()) {
        co_await reset();
        if (!store.open()) {
            qCWarning(lcCore) << "preference store cannot be opened; running in memory";
            store.openInMemory();
        }
        repaired = true;
    }
    if (rule.checks())
        setAsideStrays(store, rule);
    co_return repaired;
}

QString PrefsGuard::setAsideStrays(PrefsStore& store, const StoreKeyRule& rule)
{
    if (!rule.checks())
        return QString();
    Json aside = Json::object();
    QStringList keys;
    for (const QString& key : store.keys()) {
        const Json& value = store.value(key);
        QString why;
        if (rule.isRecord(key))
            continue;
        if (!rule.isSetting(key)) {
            why = QStringLiteral("not a setting");
        } else {
            // A string is measured by its own bytes, without quotes or escapes; other values by
            // their JSON text.
            const qint64 size = value.is_string() ? qint64(value.get_ref<const std::string&>().size())
                                                  : qint64(json::dump(value).size());
            if (size <= kMaxSettingBytes)
                continue;
            why = QStringLiteral("%1 bytes, over %2").arg(size).arg(kMaxSettingBytes);
        }
        qCWarning(lcCore) << "preference" << key << "set aside at start:" << why;
        aside[json::toStd(key)] = value;
        keys << key;
    }
    if (keys.isEmpty())
        return QString();
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString file = store.path() + QStringLiteral(".set-aside-") + stamp;
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = store.path() + QStringLiteral(".set-aside-%1-%2").arg(stamp).arg(n);
    const std::string text = json::dump(aside);
    // Written before anything is removed: if the write fails, the entries stay in the store and an
    // empty path is returned.
    if (!files::writeAtomic(file, QByteArray::fromStdString(text))) {
        qCWarning(lcCore) << keys.size() << "preference(s) that do not belong could not be set aside in" << file
                          << "; left in the store";
        return QString();
    }
    {
        PrefsStore::Batch batch(store);
        for (const QString& key : keys)
            store.remove(key);
        if (!batch.commit())
            qCWarning(lcCore) << "preferences set aside; the store leaves them at its next write";
    }
    qCWarning(lcCore) << keys.size() << "preference(s) set aside in" << file;
    return file;
}

bool PrefsGuard::clearStore() { return PrefsStore::instance().clear(); }

void PrefsGuard::flushAndBackUp()
{
    auto& store = PrefsStore::instance();
    // The backup copies the file on disk, so changes still in memory are flushed first.
    if (!store.isPersisted())
        store.flush();
    backupNow();
}

bool PrefsGuard::storePersisted() { return PrefsStore::instance().isPersisted(); }
