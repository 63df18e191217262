/*
 * Holds one yes-or-no setting for the whole process and mirrors it as a single word in a small
 * text file. Loading reads the file at most once, and setting changes the value first and then
 * writes the file. Both share the loaded flag, so a load after a set cannot bring back the older
 * choice.
 */
#include "offline/retail_cart_mode.h"

#include "core/files.h"
#include "offline/offline_files.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct ModeState {
    bool loaded = false;
};

ModeState& retailCartModeState()
{
    static ModeState s;
    return s;
}

}  // namespace

Observable<bool>& RetailCartMode::separateLines()
{
    static Observable<bool> value(true);
    return value;
}

std::optional<QString> RetailCartMode::_file()
{
    if (!OfflineFiles::enabled())
        return std::nullopt;
    const QString dir = AppPaths::supportDir();
    if (dir.isEmpty())
        return std::nullopt;
    return AppPaths::supportFile(QString::fromLatin1(kFileName));
}

QCoro::Task<> RetailCartMode::ensureLoaded()
{
    auto& s = retailCartModeState();
    if (s.loaded)
        co_return;
    // Set before reading, so a missing or unreadable file is not tried again and the current value
    // stands.
    s.loaded = true;
    const auto file = _file();
    if (!file)
        co_return;
    const auto bytes = files::readAll(*file);
    if (!bytes)
        co_return;
    // Trimming lets a trailing line break pass; any other word leaves the value unchanged.
    const QString text = QString::fromUtf8(*bytes).trimmed();
    if (text == QLatin1String("merge"))
        separateLines().set(false);
    else if (text == QLatin1String("separate"))
        separateLines().set(true);
}

QCoro::Task<> RetailCartMode::set(bool value)
{
    retailCartModeState().loaded = true;
    separateLines().set(value);
    const auto file = _file();
    if (!file)
        co_return;
    // QFile does not create missing folders, so the open would fail without this.
    QDir().mkpath(QFileInfo(*file).absolutePath());
    QFile f(*file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(value ? "separate" : "merge");
}

void RetailCartMode::resetForTest()
{
    retailCartModeState() = ModeState{};
    separateLines().set(true);
}
