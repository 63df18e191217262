#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The shop key that signs what the tills of a shop tell each other. One till
// makes it and shows it as a short code; the others are given the same code.
// POS_PEER_KEY, when set, wins over the code kept on this till. The code is
// kept sealed (SecretBox) in its own file of the app folder, so a sign-out,
// which clears the settings, leaves the till signing.
class PeerKeySetting {
public:
    static constexpr const char* kFileName = "peer_key";
    enum class Source { None, Environment, Till };

    // The key's bytes; empty when the till has none (its broadcasts go unsigned).
    static QByteArray key();
    static Source source();
    // The code kept on this till, grouped ("7KQ2-M9XD-…"); nothing when none
    // or when it cannot be opened (another user's, a lost sealing key).
    static std::optional<QString> tillCode();
    // A new random code of 16 characters (80 bits) in groups of four.
    static QString newCode();
    // The code as typed, grouped: case, blanks and dashes do not matter, O
    // reads as 0 and I or L as 1; nothing when it is not 16 code characters.
    static std::optional<QString> normalised(const QString& typed);
    // Keeps a code (typed or made); false when it is not one or was not written.
    static bool save(const QString& code);
    // This till signs no more (POS_PEER_KEY still does); false when not removed.
    static bool forget();
    // "Broadcasts to the other tills are signed with the shop key." or why not.
    static QString statusText();
};
