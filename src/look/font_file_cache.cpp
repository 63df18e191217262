#include "look/font_file_cache.h"

#include "core/test_harness.h"
#include "look/look_log.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

namespace fontfilecache {

namespace {
    // Bumped when a decoder's output changes, so older kept files are not used.
    constexpr char kFormat[] = "1";
    constexpr char kMagic[4] = {'Q', 'F', 'F', 'C'};
    constexpr qsizetype kHeader = 4 + 8 + 8;       // magic, the font's length and hash
    constexpr qint64 kMaxKept = 32 * 1024 * 1024;  // far above any bundled font

    QString& folderOverride()
    {
        static QString dir;
        return dir;
    }

    // A quick hash (a few instructions a byte): it tells a damaged file, not a forged one.
    // (qHash is seeded per process: a kept file must be found by the next run.)
    quint64 hashOf(QByteArrayView bytes, quint64 seed = 0x51f0)
    {
        constexpr quint64 kPrime = 0x9E3779B97F4A7C15ull;
        quint64 h = seed ^ (quint64(bytes.size()) * kPrime);
        const char* p = bytes.data();
        qsizetype n = bytes.size();
        for (; n >= 8; p += 8, n -= 8) {
            quint64 w;
            memcpy(&w, p, 8);
            h = (h ^ w) * kPrime;
            h ^= h >> 29;
        }
        for (; n > 0; ++p, --n)
            h = (h ^ quint8(*p)) * kPrime;
        return h ^ (h >> 32);
    }

    QByteArray digest(const QByteArray& font)
    {
        char out[16];
        qToBigEndian(quint64(font.size()), out);
        qToBigEndian(hashOf(font), out + 8);
        return QByteArray(out, 16);
    }

    // The font bytes of a kept file that is whole; empty otherwise.
    QByteArray readKept(const QString& path)
    {
        // Only a plain file of a font's size: a pipe or device in its place would
        // block or never end, a huge foreign file would be read whole.
        const QFileInfo info(path);
        if (!info.isFile() || info.size() <= kHeader || info.size() > kMaxKept)
            return {};
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.read(kMaxKept + 1);
        if (all.size() <= kHeader || !all.startsWith(QByteArray(kMagic, 4)))
            return {};
        QByteArray font = all.mid(kHeader);
        if (digest(font) != all.mid(4, 16))
            return {};
        return font;
    }

    void keep(const QString& path, const QByteArray& font)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            qCInfo(lcLook) << "font cache not written:" << f.errorString();
            return;
        }
        f.write(kMagic, 4);
        f.write(digest(font));
        f.write(font);
        if (!f.commit())
            qCInfo(lcLook) << "font cache not written:" << f.errorString();
    }
}  // namespace

QString folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    // Tests keep nothing unless they name a folder.
    if (TestHarness::isActive())
        return {};
    const QString support = AppPaths::supportDir();
    return support.isEmpty() ? QString() : QDir(support).filePath(QStringLiteral("font-cache"));
}

void setFolderForTest(const QString& dir) { folderOverride() = dir; }

QString pathFor(const QString& name, const QByteArray& source)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return {};
    const quint64 key = hashOf(source, hashOf(QByteArray(kFormat) + name.toUtf8()));
    const QString safe =
        QString(name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return QDir(dir).filePath(safe + QLatin1Char('-') + QString::number(key, 16) + QStringLiteral(".ttf"));
}

QByteArray sfnt(const QString& name, const QByteArray& source,
                const std::function<QByteArray(const QByteArray&)>& decode)
{
    const QString path = pathFor(name, source);
    if (!path.isEmpty()) {
        QByteArray kept = readKept(path);
        if (!kept.isEmpty())
            return kept;
    }
    QByteArray font = decode(source);
    if (!font.isEmpty() && !path.isEmpty())
        keep(path, font);
    return font;
}

}  // namespace fontfilecache
