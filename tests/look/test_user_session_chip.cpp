/*
 * Exercises a chip that shows who is signed in, since when and for how long: its text formats,
 * what it drops in a narrow window, its ticking, its repaints and its one write to the store. The
 * formatting tests call the helpers directly. The others prepare a TempAppDir and the stored
 * "user_name" or "login_at", open a Bar, and let the event loop run until the chip has filled
 * itself in. Time comes from Clock, which tests set and advance by hand, so expected texts are
 * exact.
 */
#include "core/prefs_store.h"
#include "look/ui_scale.h"
#include "look/user_session_chip.h"
#include "platform/clock.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QHBoxLayout>
#include <QTest>

class UserSessionChipTest : public QObject {
    Q_OBJECT
    const QDateTime _now{QDate(2026, 12, 13), QTime(16, 35, 12)};

    // A window of `width` design pixels holding one chip, shown.
    struct Bar {
        QWidget window;
        UserSessionChip* chip;
        explicit Bar(int width)
        {
            // These are widget pixels; they equal design pixels only at scale 1.0. At 1.2, a width
            // of 900 stands for 900 / 1.2 = 750.
            window.resize(width, 60);
            auto* l = new QHBoxLayout(&window);
            chip = new UserSessionChip;
            // Adding the chip to the layout makes the window its parent, so the window deletes it
            // and `chip` must not be used once the Bar is gone.
            l->addWidget(chip);
            window.show();
        }
    };

    // Counts the paint events that reach one widget from the moment the counter is created, so
    // earlier paints are left out. The count is of deliveries, not of update() calls, which Qt may
    // merge.
    struct PaintCounter : QObject {
        int paints = 0;
        explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            // Returning false passes the event on, so the widget still paints as usual while it is
            // watched.
            return false;
        }
    };

private Q_SLOTS:
    // Below an hour the text is mm:ss, from an hour on h:mm:ss with the hours unpadded. For
    // example, 307'000 ms is 307 s, or 5 * 60 + 7, giving "05:07".
    void duration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("9 s") << qint64(9'000) << "00:09";
        QTest::newRow("fraction dropped") << qint64(9'999) << "00:09";
        QTest::newRow("5 min 7 s") << qint64(307'000) << "05:07";
        QTest::newRow("59:59") << qint64(3'599'000) << "59:59";
        QTest::newRow("one hour") << qint64(3'600'000) << "1:00:00";
        QTest::newRow("1 h 2 min 3 s") << qint64(3'723'000) << "1:02:03";
        // Hours keep counting past 24; there is no day part.
        QTest::newRow("past a day") << qint64(27 * 3'600'000LL) << "27:00:00";
        // A sign-in time later than the present gives a negative span, which reads as zero.
        QTest::newRow("clock set back") << qint64(-5'000) << "00:00";
    }
    void duration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(UserSessionChip::_duration(ms), text);
    }

    // The date is added only when it differs from the Clock's date, here 13 December 2026.
    void clock_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QString>("text");
        const QDate today(2026, 12, 13);
        QTest::newRow("morning") << QDateTime(today, QTime(9, 5)) << "9:05 AM";
        // Hour 0 is written as 12 in the 12-hour form, and the hour has no leading zero while the
        // minutes do.
        QTest::newRow("midnight") << QDateTime(today, QTime(0, 7)) << "12:07 AM";
        QTest::newRow("noon") << QDateTime(today, QTime(12, 0)) << "12:00 PM";
        QTest::newRow("evening") << QDateTime(today, QTime(21, 40)) << "9:40 PM";
        QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(21, 40)) << "12 Dec, 9:40 PM";
        // Day and month match today's, so this row fails if the year is left out of the
        // comparison.
        QTest::newRow("same day last year") << QDateTime(today.addYears(-1), QTime(8, 1)) << "13 Dec, 8:01 AM";
        QTest::newRow("single-digit day") << QDateTime(QDate(2026, 3, 4), QTime(13, 30)) << "4 Mar, 1:30 PM";
    }
    void clock()
    {
        QFETCH(QDateTime, t);
        QFETCH(QString, text);
        TempAppDir dir;
        // "Today" is taken from Clock, so it must be set before the text is made.
        Clock::set(_now);
        QCOMPARE(UserSessionChip::_clock(t), text);
    }

    // Leading blanks are skipped and the first letter is put in upper case; a name of blanks alone
    // gives a question mark.
    void initial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("lower case") << "ravi"
                                    << "R";
        QTest::newRow("leading blanks") << "  meena"
                                        << "M";
        QTest::newRow("blanks") << "   "
                                << "?";
        QTest::newRow("empty") << ""
                               << "?";
    }
    void initial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(UserSessionChip::_initial(name), initial);
    }

    // Content by window width; the tooltip is the same at every width.
    void widthRules_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QStringList>("lines");
        // Sign-in at 15:55:12 and the present at 16:35:12 are exactly 40 minutes apart.
        const QString full = QStringLiteral("3:55 PM \u00B7 40:00");
        QTest::newRow("900") << 900 << 1.0 << QStringList{"Ravi", full};
        // 820 is the narrowest width with both lines; one pixel less leaves the running time
        // alone, which is still there at 560 and gone at 500.
        QTest::newRow("820") << 820 << 1.0 << QStringList{"Ravi", full};
        QTest::newRow("819") << 819 << 1.0 << QStringList{"40:00"};
        QTest::newRow("700") << 700 << 1.0 << QStringList{"40:00"};
        QTest::newRow("560") << 560 << 1.0 << QStringList{"40:00"};
        QTest::newRow("500") << 500 << 1.0 << QStringList{};
        // The width counts in design pixels: 900 wide at scale 1.2 is 750.
        QTest::newRow("900 at 1.2") << 900 << 1.2 << QStringList{"40:00"};
        // 600 / 0.7 is about 857 design pixels, above 820, so a window of fewer real pixels than
        // the 700 row shows more.
        QTest::newRow("600 at 0.7") << 600 << 0.7 << QStringList{"Ravi", full};
    }
    void widthRules()
    {
        QFETCH(int, width);
        QFETCH(double, scale);
        QFETCH(QStringList, lines);
        TempAppDir dir;
        Clock::set(_now);
        // Passing false keeps the scale out of the store, and it is in force before the Bar is
        // built and laid out.
        QCoro::waitFor(UiScale::set(scale, false));
        auto& store = PrefsStore::instance();
        store.setString("user_name", "Ravi");
        store.setString("login_at", "2026-12-13T15:55:12.000");

        Bar bar(width);
        QTRY_COMPARE(bar.chip->userName(), QStringLiteral("Ravi"));
        QCOMPARE(bar.chip->visibleLines(), lines);
        QCOMPARE(bar.chip->toolTip(), QStringLiteral("Ravi  \u00B7  logged in 3:55 PM  \u00B7  running 40:00"));
        QVERIFY(bar.chip->sizeHint().width() > 0);
        // The scale outlives the test and this class has no cleanup(), so it is put back here for
        // the rows and classes that follow.
        QCoro::waitFor(UiScale::set(1.0, false));
    }

    void ticksAndFollowsTheWindow()
    {
        TempAppDir dir;
        Clock::set(_now);
        PrefsStore::instance().setString("user_name", "Ravi");
        PrefsStore::instance().setString("login_at", "2026-12-13T15:55:12.000");
        Bar bar(900);
        QTRY_VERIFY(!bar.chip->isEmpty());
        // Moves Clock on by one second; the wait below gives the chip time to notice and go from
        // 40:00 to 40:01.
        Clock::advance(1000);
        QTRY_COMPARE(bar.chip->runningText(), QStringLiteral("40:01"));
        QVERIFY(bar.chip->toolTip().endsWith(QStringLiteral("  \u00B7  running 40:01")));
        const int wide = bar.chip->sizeHint().width();
        bar.window.resize(700, 60);
        // Read straight after resize(), with no wait, so the chip has to change its content while
        // the resize is being handled.
        const int middle = bar.chip->sizeHint().width();
        bar.window.resize(500, 60);
        const int narrow = bar.chip->sizeHint().width();
        QVERIFY(wide > middle);
        QVERIFY(middle > narrow);
        QCOMPARE(narrow, 40);  // margins, padding and the avatar alone
    }

    // A tick repaints the chip alone, over the picture it kept of what lies
    // beneath; a repaint from beneath takes a new picture.
    void repaintsOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("chipPaints");
        QTest::addColumn<int>("windowPaints");
        QTest::addColumn<int>("picturesTaken");
        QTest::newRow("tick") << 900 << true << 1 << 0 << 0;
        QTest::newRow("tick, running time alone") << 700 << true << 1 << 0 << 0;
        // With only the avatar showing, a tick changes nothing visible, so no paint is expected,
        // although the running time itself still moves on.
        QTest::newRow("tick, avatar alone") << 500 << true << 0 << 0 << 0;
        // The window paints twice: its own repaint, and the picture the chip takes.
        QTest::newRow("window repainted") << 900 << false << 1 << 2 << 1;
    }
    void repaintsOnlyWhatChanged()
    {
        QFETCH(int, width);
        QFETCH(bool, tick);
        QFETCH(int, chipPaints);
        QFETCH(int, windowPaints);
        QFETCH(int, picturesTaken);
        TempAppDir dir;
        Clock::set(_now);
        PrefsStore::instance().setString("user_name", "Ravi");
        PrefsStore::instance().setString("login_at", "2026-12-13T15:55:12.000");
        Bar bar(width);
        QVERIFY(QTest::qWaitForWindowExposed(&bar.window));
        QTRY_VERIFY(!bar.chip->isEmpty());
        QTRY_VERIFY(bar.chip->underTaken() > 0);
        // Lets the paints and layout work from opening the window run out before the counters are
        // installed; otherwise they would be added to the numbers under test.
        QTest::qWait(50);
        QCoreApplication::processEvents();

        PaintCounter onWindow(&bar.window);
        PaintCounter onChip(bar.chip);
        // The chip has already taken at least one picture by now, so only the difference from this
        // count is compared.
        const int taken = bar.chip->underTaken();
        if (tick) {
            Clock::advance(1000);
            QTRY_COMPARE(bar.chip->runningText(), QStringLiteral("40:01"));
        } else {
            bar.window.update();
        }
        // A wait for zero would succeed at once and prove nothing, so it is used only when a paint
        // is due. The event pass after it lets a surplus paint arrive before the exact comparison.
        if (chipPaints > 0)
            QTRY_COMPARE(onChip.paints, chipPaints);
        QCoreApplication::processEvents();
        QCOMPARE(onChip.paints, chipPaints);
        QCOMPARE(onWindow.paints, windowPaints);
        QCOMPARE(bar.chip->underTaken() - taken, picturesTaken);
    }

    void writesLoginAtOnlyWhenMissing()
    {
        TempAppDir dir;
        Clock::set(_now);
        auto& store = PrefsStore::instance();
        store.setString("login_at", "");
        Bar bar(900);
        QTRY_VERIFY(bar.chip->signInTime().has_value());
        // The chip has stored the Clock's present time, 16:35:12 with milliseconds, and counts
        // from it, hence 00:00 next.
        QCOMPARE(store.getString("login_at").value(), QStringLiteral("2026-12-13T16:35:12.000"));
        QCOMPARE(bar.chip->runningText(), QStringLiteral("00:00"));
        // No name: the avatar reads "?" and the tooltip starts with the session.
        QCOMPARE(bar.chip->visibleLines(), (QStringList{"4:35 PM \u00B7 00:00"}));
        QCOMPARE(bar.chip->toolTip(), QStringLiteral("Session started 4:35 PM  \u00B7  running 00:00"));
        Clock::advance(1000);
        QTRY_COMPARE(bar.chip->runningText(), QStringLiteral("00:01"));

        // A stored time, even an unreadable one, is never overwritten.
        store.setString("login_at", "not a time");
        store.setString("user_name", "Ravi");
        Bar second(900);
        // Once the name is there the second chip has read the store, so the check that "login_at"
        // is unchanged does not come too early.
        QTRY_COMPARE(second.chip->userName(), QStringLiteral("Ravi"));
        QCOMPARE(store.getString("login_at").value(), QStringLiteral("not a time"));
        // An unreadable time gives no sign-in time and a running time of zero, yet the name is
        // still shown.
        QVERIFY(!second.chip->signInTime());
        QCOMPARE(second.chip->runningText(), QStringLiteral("00:00"));
    }

    void emptySessionTakesNoSpace()
    {
        TempAppDir dir;
        PrefsStore::instance().setString("login_at", "garbage");
        Bar bar(900);
        // The expected state is also the state before loading, so there is no change to wait for;
        // a short fixed pause gives the chip its chance to load.
        QTest::qWait(20);
        QVERIFY(bar.chip->isEmpty());
        // With neither a name nor a readable time the hint is 0 by 0, so the layout sets no room
        // aside for the chip.
        QCOMPARE(bar.chip->sizeHint(), QSize(0, 0));
        QVERIFY(bar.chip->toolTip().isEmpty());
    }
};

POS_TEST_CLASS(UserSessionChipTest)
#include "test_user_session_chip.moc"
