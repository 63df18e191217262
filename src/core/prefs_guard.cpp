#include "core/prefs_guard.h"

#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "core/prefs_store.h"

#include <QFileInfo>

namespace {
bool& busy()
{
    static bool b = false;
    return b;
}
}

QString PrefsGuard::_prefsFile() { return PrefsStore::defaultPath(); }

bool PrefsGuard::_isValid(const QString& file)
{
    if (!QFileInfo::exists(file))
        return false;
    const auto bytes = files::readAll(file);
    if (!bytes || bytes->trimmed().isEmpty())
        return false;
    const auto parsed = json::parse(*bytes);
    return parsed && parsed->is_object();
}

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
        if (!files::removeIfExists(file))
            co_return false;
        qCWarning(lcCore) << "preference file damaged and no valid backup; starting empty";
    }
    co_return true;
}

QCoro::Task<> PrefsGuard::reset()
{
    const QString file = _prefsFile();
    files::removeIfExists(file);
    files::removeIfExists(file + QStringLiteral(".bak"));
    co_return;
}

QCoro::Task<> PrefsGuard::backupNow()
{
    if (busy())
        co_return;
    busy() = true;
    const QString file = _prefsFile();
    const QString bak = file + QStringLiteral(".bak");
    const QString tmp = file + QStringLiteral(".bak.tmp");
    if (_isValid(file)) {
        if (!files::copyReplacing(file, tmp)) {
            files::removeIfExists(tmp);
            busy() = false;
            co_return;
        }
        if (_isValid(tmp))
            files::renameReplacing(tmp, bak);
        else
            files::removeIfExists(tmp);
    }
    busy() = false;
    co_return;
}

void PrefsGuard::setBusyForTest(bool b) { busy() = b; }
bool PrefsGuard::isBusy() { return busy(); }
