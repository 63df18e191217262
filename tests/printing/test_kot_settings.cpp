/*
 * Checks the daily ticket number: how it is taken, given back, stored and restarted on a new day.
 * KotSettings keeps its state in memory and writes it to PrefsStore, so each test starts with a
 * fresh store, a reset of that memory and a fixed clock, then calls loadFrom() before taking
 * numbers. Moving the clock or reloading then shows which of the two copies an answer comes from.
 */
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "printing/kot_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {
const QDateTime kNoon(QDate(2025, 3, 7), QTime(12, 0));
int take() { return QCoro::waitFor(KotSettings::takeSerial()); }
void release(int n) { QCoro::waitFor(KotSettings::releaseSerial(n)); }
}  // namespace

class KotSettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        KotSettings::resetForTest();
        // The number belongs to a date, so a real clock could pass midnight in the middle of a
        // test.
        Clock::set(kNoon);
    }
    void cleanup() { _dir.reset(); }

    void firstTicketEver()
    {
        KotSettings::loadFrom(PrefsStore::instance());
        QVERIFY(KotSettings::showSku());
        QCOMPARE(KotSettings::lastSerialToday(), 0);
        // Compared with its own earlier value, since what matters is that one take moves it by
        // exactly one.
        const int tick = KotSettings::serialTick().value();
        QCOMPARE(take(), 1);
        QCOMPARE(KotSettings::serialTick().value(), tick + 1);
        auto& s = PrefsStore::instance();
        QCOMPARE(*s.getString(QStringLiteral("kot_serial_date")), QStringLiteral("2025-03-07"));
        QCOMPARE(*s.getInt(QStringLiteral("kot_serial_no")), 1);
        QCOMPARE(*s.getBool(QStringLiteral("kot_show_sku")), true);
        QCOMPARE(s.keys(), QStringList({"kot_show_sku", "kot_serial_date", "kot_serial_no"}));
    }

    void storedYesterdayStartsAgain()
    {
        auto& s = PrefsStore::instance();
        s.setString(QStringLiteral("kot_serial_date"), QStringLiteral("2025-03-06"));
        // The date is the day before kNoon, so 57 is ignored and numbering starts at 1.
        s.setInt(QStringLiteral("kot_serial_no"), 57);
        KotSettings::loadFrom(s);
        QCOMPARE(KotSettings::lastSerialToday(), 0);
        QCOMPARE(take(), 1);
        QCOMPARE(KotSettings::lastSerialToday(), 1);
    }

    void giveBack_data()
    {
        QTest::addColumn<int>("released");
        QTest::addColumn<int>("next");
        // Numbers 1, 2 and 3 are out. Giving back 3 makes it next again, while giving back 2
        // leaves 4 next, because 3 is still in use.
        QTest::newRow("last number comes back") << 3 << 3;
        QTest::newRow("an earlier one stays used") << 2 << 4;
        QTest::newRow("zero changes nothing") << 0 << 4;
        QTest::newRow("a future one changes nothing") << 4 << 4;
    }
    void giveBack()
    {
        QFETCH(int, released);
        QFETCH(int, next);
        KotSettings::loadFrom(PrefsStore::instance());
        take();
        take();
        QCOMPARE(take(), 3);
        release(released);
        QCOMPARE(take(), next);
    }

    void giveBackAfterMidnightIsRefused()
    {
        KotSettings::loadFrom(PrefsStore::instance());
        Clock::set(QDateTime(QDate(2025, 3, 7), QTime(23, 59)));
        QCOMPARE(take(), 1);
        Clock::set(QDateTime(QDate(2025, 3, 8), QTime(0, 1)));
        release(1);
        // The ticket was numbered on the 7th, so giving it back on the 8th changes neither number
        // nor date. The next take gives 1 because the day is new.
        QCOMPARE(KotSettings::serialNo(), 1);
        QCOMPARE(KotSettings::serialDate(), QStringLiteral("2025-03-07"));
        QCOMPARE(take(), 1);
    }

    void overlappingTakesDiffer()
    {
        KotSettings::loadFrom(PrefsStore::instance());
        // Both takes are begun before either is waited for, so the second must not read the number
        // before the first has claimed it.
        auto a = KotSettings::takeSerial();
        auto b = KotSettings::takeSerial();
        QCOMPARE(QCoro::waitFor(std::move(a)), 1);
        QCOMPARE(QCoro::waitFor(std::move(b)), 2);
    }

    void survivesAClearedStore()
    {
        auto& s = PrefsStore::instance();
        KotSettings::loadFrom(s);
        QCoro::waitFor(KotSettings::setShowSku(false));
        take();
        take();
        s.clear();
        // The store is empty now, so what persist() writes can come only from memory.
        QCoro::waitFor(KotSettings::persist());
        QVERIFY(_dir->reopenStore());
        // Clears the memory copy, so the values checked below must have been read back from the
        // reopened store.
        KotSettings::resetForTest();
        KotSettings::loadFrom(s);
        QVERIFY(!KotSettings::showSku());
        QCOMPARE(KotSettings::lastSerialToday(), 2);
    }

    void label() { QCOMPARE(KotSettings::label(12), QStringLiteral("KOT - 12")); }
};

POS_TEST_CLASS(KotSettingsTest)
#include "test_kot_settings.moc"
