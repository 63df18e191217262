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

bool PrefsGuard::_isValid(const QString& file)
{
    if (!QFileInfo::exists(file))
        return false;
    const auto bytes = files::readAll(file);
    if (!bytes || bytes->trimmed().isEmpty())
        return false;
    // The same limits as the store's own parse: a file the store would refuse is never valid.
    return json::isObjectText(std::string_view(bytes->constData(), size_t(bytes->size())));
}

QString PrefsGuard::_keepAside(const QString& file)
{
    // Only a file is a damaged store: a folder (or anything else) in its place
    // is not ours to move, and the store then runs in memory.
    if (!QFileInfo(file).isFile())
        return QString();
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = file + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = file + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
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

QCoro::Task<bool> PrefsGuard::repair()
{
    const QString file = _prefsFile();
    const QString bak = file + QStringLiteral(".bak");
    if (!QFileInfo::exists(file))
        co_return false;
    if (_isValid(file)) {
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
    files::removeIfExists(file + QStringLiteral(".bak"));
    co_return;
}

QCoro::Task<> PrefsGuard::backupNow()
{
    if (busy())
        co_return;
    busy() = true;
    // Reading, checking and copying a store of megabytes stays off the interface thread.
    co_await QtConcurrent::run(background::worker(), backupFiles, _prefsFile());
    busy() = false;
}

void PrefsGuard::setBusyForTest(bool b) { busy() = b; }
bool PrefsGuard::isBusy() { return busy(); }

QCoro::Task<bool> PrefsGuard::openStore()
{
    bool repaired = co_await repair();
    auto& store = PrefsStore::instance();
    if (!store.open()) {
        co_await reset();
        if (!store.open()) {
            qCWarning(lcCore) << "preference store cannot be opened; running in memory";
            store.openInMemory();
        }
        repaired = true;
    }
    co_return repaired;
}

bool PrefsGuard::clearStore() { return PrefsStore::instance().clear(); }

void PrefsGuard::flushAndBackUp()
{
    auto& store = PrefsStore::instance();
    if (!store.isPersisted())
        store.flush();
    backupNow();
}

bool PrefsGuard::storePersisted() { return PrefsStore::instance().isPersisted(); }
