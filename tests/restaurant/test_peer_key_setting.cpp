/*
 * Checks how a till keeps the key that signs its broadcasts to other tills, from the typed code to
 * the settings tile. The first test feeds typed codes through the clean-up, the save and the
 * read-back. The second looks at the file on disk and at which source the key is taken from. The
 * third drives two tiles one after the other, with the key carried between them as text. Each test
 * makes its own TempAppDir first, so no key is left over from the test before.
 */
#include "core/deployment.h"
#include "restaurant/home/peer_key_tile.h"
#include "restaurant/model/peer_key_setting.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class PeerKeySettingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codesAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");  // "" : not a code
        QTest::newRow("as shown") << "7KQ2-M9XD-4HTB-0W1Z" << "7KQ2-M9XD-4HTB-0W1Z";
        QTest::newRow("lower case, blanks") << " 7kq2 m9xd 4htb 0w1z " << "7KQ2-M9XD-4HTB-0W1Z";
        // The letters are read as the digits they resemble: OWIZ at the end becomes 0W1Z, and the
        // missing hyphens are put back after each group of four.
        QTest::newRow("O, I and L for 0 and 1") << "7KQ2M9XD4HTBOWIZ" << "7KQ2-M9XD-4HTB-0W1Z";
        QTest::newRow("one character short") << "7KQ2-M9XD-4HTB-0W1" << "";
        QTest::newRow("a U, which no code has") << "7KQ2-M9XD-4HTB-0W1U" << "";
        QTest::newRow("another alphabet") << "7KQ2-M9XD-4HTB-0W1Ж" << "";
        QTest::newRow("empty") << "" << "";
    }
    void codesAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        TempAppDir dir;
        // A refused code comes back as no value, which value_or turns into the empty text that the
        // table uses for "not a code".
        QCOMPARE(PeerKeySetting::normalised(typed).value_or(QString()), kept);
        QCOMPARE(PeerKeySetting::save(typed), !kept.isEmpty());
        QCOMPARE(PeerKeySetting::key(), kept.toUtf8());
    }

    // The key is kept sealed, readable by this user only, across a sign-out;
    // POS_PEER_KEY wins over it.
    void keptSealedAndEnvironmentWins()
    {
        TempAppDir dir;
        QCOMPARE(PeerKeySetting::source(), PeerKeySetting::Source::None);
        const QString code = PeerKeySetting::newCode();
        QVERIFY(PeerKeySetting::normalised(code));
        QVERIFY(PeerKeySetting::save(code));
        QFile file(dir.file(QString::fromLatin1(PeerKeySetting::kFileName)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(code.toUtf8()));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(PeerKeySetting::source(), PeerKeySetting::Source::Till);
        QCOMPARE(PeerKeySetting::key(), code.toUtf8());
        Deployment::overridePeerKey(QStringLiteral("from-env"));
        QCOMPARE(PeerKeySetting::source(), PeerKeySetting::Source::Environment);
        QCOMPARE(PeerKeySetting::key(), QByteArray("from-env"));
        // The override has to be lifted first: while it is set it hides the till's own key, and
        // forgetting that key could not be seen in source().
        Deployment::overridePeerKey(QString());
        QVERIFY(PeerKeySetting::forget());
        QCOMPARE(PeerKeySetting::source(), PeerKeySetting::Source::None);
        QVERIFY(PeerKeySetting::key().isEmpty());
    }

    // The first till makes the key and shows it; another till is given it.
    void tileMakesShowsAndTakesTheKey()
    {
        TempAppDir dir;
        // Declared outside the block because the code must outlive the first tile; the second tile
        // is given it below.
        QString shown;
        {
            PeerKeyTile first(SettingsTileStyle{});
            QVERIFY(first.subtitle().contains(QStringLiteral("not signed")));
            QTest::mouseClick(first.makeButton(), Qt::LeftButton);
            QCOMPARE(first.subtitle(), QStringLiteral("Broadcasts signed"));
            shown = first.codeText();
            QCOMPARE(shown, *PeerKeySetting::tillCode());
            QTest::mouseClick(first.showButton(), Qt::LeftButton);  // hidden again
            QVERIFY(!first.codeText().contains(shown));
        }
        // Both tiles use the same store, so the key is removed to make the second one start like a
        // till that has none.
        QVERIFY(PeerKeySetting::forget());
        PeerKeyTile other(SettingsTileStyle{});
        other.codeField()->setText(QStringLiteral("not a key"));
        QTest::mouseClick(other.saveButton(), Qt::LeftButton);
        QVERIFY(other.errorText().startsWith(QStringLiteral("That is not a shop key")));
        QCOMPARE(PeerKeySetting::source(), PeerKeySetting::Source::None);
        other.codeField()->setText(shown.toLower().remove(QLatin1Char('-')));
        QTest::mouseClick(other.saveButton(), Qt::LeftButton);
        QCOMPARE(PeerKeySetting::tillCode().value_or(QString()), shown);
        QCOMPARE(other.subtitle(), QStringLiteral("Broadcasts signed"));
        QTest::mouseClick(other.removeButton(), Qt::LeftButton);
        QCOMPARE(PeerKeySetting::source(), PeerKeySetting::Source::None);
    }
};

POS_TEST_CLASS(PeerKeySettingTest)
#include "test_peer_key_setting.moc"
