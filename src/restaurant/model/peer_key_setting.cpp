/*
 * Supplies the key that signs broadcasts between tills: the deployment's key if there is one,
 * otherwise a code kept sealed in a file on this till. Typed and stored codes both pass through
 * normalised(), so that the same code gives the same key bytes on each till. save() seals and
 * writes the code, and tillCode() reads and unseals it on each call; as no copy is kept in memory,
 * a save or forget() takes effect at the next key().
 */
#include "restaurant/model/peer_key_setting.h"

#include "core/deployment.h"
#include "core/files.h"
#include "platform/app_paths.h"
#include "platform/secret_box.h"
#include "restaurant/model/restaurant_log.h"

#include <QFile>
#include <QRandomGenerator>
#include <cstring>

namespace {
// Crockford's base32: no I, L, O or U, so a code read aloud is not mistaken.
constexpr char kPeerKeyAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Counted without dashes. Each character is one of 32, worth 5 bits, so a code carries 80 bits.
constexpr int kPeerKeyLength = 16;

QString peerKeyPath() { return AppPaths::supportFile(QString::fromLatin1(PeerKeySetting::kFileName)); }

QString peerKeyGrouped(const QString& bare)
{
    QString out;
    for (int i = 0; i < bare.size(); ++i) {
        // Sixteen characters get dashes before positions 4, 8 and 12, giving four groups of four
        // with none at the start.
        if (i > 0 && i % 4 == 0)
            out += QLatin1Char('-');
        out += bare.at(i);
    }
    return out;
}
}  // namespace

QByteArray PeerKeySetting::key()
{
    const QByteArray deployed = Deployment::peerKey();
    if (!deployed.isEmpty())
        return deployed;
    const auto code = tillCode();
    // The dashes are part of the key bytes, so every till has to use the grouped form.
    return code ? code->toUtf8() : QByteArray();
}

PeerKeySetting::Source PeerKeySetting::source()
{
    // Asks in the same order as key(), so the source named is that of the key in use.
    if (!Deployment::peerKey().isEmpty())
        return Source::Environment;
    return tillCode() ? Source::Till : Source::None;
}

std::optional<QString> PeerKeySetting::tillCode()
{
    const QString path = peerKeyPath();
    if (!QFile::exists(path))
        return std::nullopt;
    const auto bytes = files::readAll(path);
    if (!bytes)
        return std::nullopt;
    const auto plain = SecretBox::unseal(QString::fromUtf8(bytes->trimmed()));
    if (!plain) {
        qCWarning(lcRestaurant) << "the shop key kept on this till cannot be opened; broadcasts go unsigned";
        return std::nullopt;
    }
    // Checked again after unsealing: content that is not a well-formed code counts as no code.
    return normalised(*plain);
}

QString PeerKeySetting::newCode()
{
    QString bare;
    auto* random = QRandomGenerator::system();
    // bounded(32) gives 0 to 31, exactly the alphabet's positions, each equally likely. The system
    // generator is used because the code is a secret.
    for (int i = 0; i < kPeerKeyLength; ++i)
        bare += QLatin1Char(kPeerKeyAlphabet[random->bounded(32)]);
    return peerKeyGrouped(bare);
}

std::optional<QString> PeerKeySetting::normalised(const QString& typed)
{
    QString bare;
    for (QChar c : typed.toUpper()) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        // Letters the alphabet leaves out are read as the digits they resemble: "olive" becomes
        // 011VE. A U has no such digit and is refused below.
        if (c == QLatin1Char('O'))
            c = QLatin1Char('0');
        else if (c == QLatin1Char('I') || c == QLatin1Char('L'))
            c = QLatin1Char('1');
        // The range is tested before the cast, which could otherwise cut a foreign letter down to
        // a valid one: U+0141 would turn into "A".
        if (c.unicode() > 127 || !std::strchr(kPeerKeyAlphabet, char(c.unicode())))
            return std::nullopt;
        bare += c;
    }
    if (bare.size() != kPeerKeyLength)
        return std::nullopt;
    return peerKeyGrouped(bare);
}

bool PeerKeySetting::save(const QString& code)
{
    const auto clean = normalised(code);
    if (!clean)
        return false;
    const QString sealed = SecretBox::seal(*clean);
    // If sealing did not work, nothing is written and a code saved earlier stays in place.
    if (!SecretBox::isSealed(sealed))
        return false;  // never kept in the clear
    if (!files::writeAtomic(peerKeyPath(), sealed.toUtf8())) {
        qCWarning(lcRestaurant) << "the shop key could not be written";
        return false;
    }
    QFile::setPermissions(peerKeyPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool PeerKeySetting::forget() { return files::removeIfExists(peerKeyPath()); }

QString PeerKeySetting::statusText()
{
    switch (source()) {
    case Source::Environment:
        return QStringLiteral("Broadcasts to the other tills are signed (key set by POS_PEER_KEY).");
    case Source::Till:
        return QStringLiteral("Broadcasts to the other tills are signed with the shop key.");
    case Source::None:
        break;
    }
    // Also reached when a code is kept on this till but cannot be opened, since tillCode() then
    // returns nothing.
    return QStringLiteral("Broadcasts are not signed: the other tills take them only as a cue to ask the server.");
}
