/*
 * Turns a secret into text that can be stored and back again. Sealed text is the prefix followed
 * by Base64: of the DPAPI blob on Windows, elsewhere of a nonce followed by the libsodium box.
 * Outside Windows both directions fetch the key through userKey, which starts libsodium and reads
 * the key file, or makes it, on each call. Failure is reported by value: seal gives an empty
 * string, unseal gives nothing.
 */
#include "platform/secret_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <dpapi.h>
#include <windows.h>
#else
#include <cstdio>
#include <sodium.h>
#include <sys/stat.h>
#endif

Q_LOGGING_CATEGORY(lcSecret, "pos.platform.secret")

namespace {
QString& keyDirOverride()
{
    static QString d;
    return d;
}

#ifndef Q_OS_WIN
// Creates the folder too, so makeKey can write there on first use.
QString keyPath()
{
    QString dir = keyDirOverride();
    if (dir.isEmpty())
        dir =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quillfern-POS");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/secret.key");
}

// Writes a fresh key, readable by this user only; nothing when it cannot.
std::optional<QByteArray> makeKey(const QString& path)
{
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    const QString temp = path + QStringLiteral(".new");
    // A file left by an interrupted run would make the NewOnly open below fail.
    QFile::remove(temp);
    QFile f(temp);
    // Hides the file from other users from the moment it is created, before chmod runs. The mask
    // belongs to the whole process, so it is put back right after the write.
    const mode_t old = ::umask(077);
    // A short write or a failed flush counts as failure, which keeps the rename from happening.
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(key) == key.size() && f.flush();
    f.close();
    ::umask(old);
    const QByteArray p = QFile::encodeName(temp);
    ::chmod(p.constData(), 0600);
    // Replaced in one step: a half-written key never takes the old one's place.
    ok = ok && ::rename(p.constData(), QFile::encodeName(path).constData()) == 0;
    // The key file at `path`, if there was one, is still as it was; only the temporary file goes.
    if (!ok) {
        QFile::remove(temp);
        return std::nullopt;
    }
    return key;
}

// The per-user key, made on first use, and made anew when the file is damaged.
std::optional<QByteArray> userKey()
{
    // Must come before other libsodium calls; seal and unseal rely on this one. Calling it again
    // is harmless: it returns 1 once initialised.
    if (sodium_init() < 0)
        return std::nullopt;
    const QString path = keyPath();
    QFile f(path);
    // A key file that exists but can't be opened gives nothing rather than a new key, since
    // replacing it would lose what was sealed with it. Only a wrong length leads on to makeKey.
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray key = f.readAll();
        f.close();
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
        qCWarning(lcSecret).noquote()
            << QStringLiteral("the key file holds %1 bytes instead of %2: it is damaged and replaced by a new key; "
                              "secrets sealed with the old key can no longer be opened (sign in again)")
                   .arg(key.size())
                   .arg(int(crypto_secretbox_KEYBYTES));
    }
    return makeKey(path);
}
#endif
}  // namespace

bool SecretBox::isSealed(const QString& stored) { return stored.startsWith(QLatin1String(kPrefix)); }

QString SecretBox::seal(const QString& plain)
{
    const QByteArray msg = plain.toUtf8();
#ifdef Q_OS_WIN
    DATA_BLOB in{DWORD(msg.size()), reinterpret_cast<BYTE*>(const_cast<char*>(msg.constData()))};
    DATA_BLOB out{};
    // UI_FORBIDDEN makes the call fail instead of showing a prompt.
    if (!CryptProtectData(&in, L"Quillfern-POS", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        qCWarning(lcSecret) << "could not seal a secret";
        return QString();
    }
    // Copied first, because Windows allocated the output and it must be released with LocalFree.
    const QByteArray sealed(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64());
#else
    const auto key = userKey();
    if (!key) {
        qCWarning(lcSecret) << "no key to seal a secret with";
        return QString();
    }
    // Layout: 24 bytes of nonce, 16 of authentication tag, then as many bytes as the message.
    // "hello" makes 24 + 16 + 5 = 45 bytes, 60 characters in Base64 and 70 with the prefix.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A fresh nonce for each message: repeating one under the same key would break the encryption.
    // It needs no secrecy and is stored in front for unseal to read.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                          msg.size(), nonce, reinterpret_cast<const unsigned char*>(key->constData()));
    return QLatin1String(kPrefix) + QString::fromLatin1(box.toBase64());
#endif
}

std::optional<QString> SecretBox::unseal(const QString& stored)
{
    // Text without the prefix is handed back untouched, so values stored before sealing keep
    // working.
    if (!isSealed(stored))
        return stored;
    const QByteArray box = QByteArray::fromBase64(stored.mid(int(qstrlen(kPrefix))).toLatin1());
#ifdef Q_OS_WIN
    DATA_BLOB in{DWORD(box.size()), reinterpret_cast<BYTE*>(const_cast<char*>(box.constData()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    const QByteArray plain(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return QString::fromUtf8(plain);
#else
    const auto key = userKey();
    // Fewer than 40 bytes can't hold nonce and tag, and the unsigned subtractions below would wrap
    // round. Exactly 40 is a sealed empty text.
    if (!key || box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
    const auto cipherLen = size_t(box.size()) - crypto_secretbox_NONCEBYTES;
    QByteArray plain(int(cipherLen - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // The tag is checked before anything is decrypted: a changed byte or another key, such as one
    // just made for a lost file, ends in nothing rather than garbage.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipherLen, nonce,
                                   reinterpret_cast<const unsigned char*>(key->constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
#endif
}

void SecretBox::setKeyDirOverride(const QString& dir) { keyDirOverride() = dir; }
