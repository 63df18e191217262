/*
 * The table feeds a free screen area and an optional kept placement to WindowPlacement::initial
 * and compares the normal rectangle and maximized flag it returns. The other tests work on the
 * stored file: one saves and loads a placement, the other writes malformed content and expects
 * load to return nothing. An empty load result is also what initial takes as a first start, so the
 * two halves meet in the last check.
 */
#include "core/files.h"
#include "shell/window_placement.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

// Where the main window opens on screens of every size.
class WindowPlacementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithinTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("hasKept");
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<bool>("keptMaximized");
        QTest::addColumn<QRect>("normal");
        QTest::addColumn<bool>("maximized");
        // First start: maximized; the normal size never exceeds the screen.
        QTest::newRow("first start, 1024x600")
            << QRect(0, 0, 1024, 600) << false << QRect() << false << QRect(0, 0, 1024, 600) << true;
        // The width is centred, (1366 - 1280) / 2 = 43, while the usual height of 800 is cut to
        // the 736 available, which leaves y at 0.
        QTest::newRow("first start, 1366x768 less a panel")
            << QRect(0, 0, 1366, 736) << false << QRect() << false << QRect(43, 0, 1280, 736) << true;
        // Room both ways: x = (1920 - 1280) / 2 = 320 and y = (1080 - 800) / 2 = 140.
        QTest::newRow("first start, 1920x1080")
            << QRect(0, 0, 1920, 1080) << false << QRect() << false << QRect(320, 140, 1280, 800) << true;
        QTest::newRow("kept place that fits") << QRect(0, 0, 1920, 1080) << true << QRect(100, 50, 900, 700) << false
                                              << QRect(100, 50, 900, 700) << false;
        QTest::newRow("kept maximized") << QRect(0, 0, 1920, 1080) << true << QRect(100, 50, 900, 700) << true
                                        << QRect(100, 50, 900, 700) << true;
        QTest::newRow("kept on a bigger screen, now smaller")
            << QRect(0, 0, 1024, 600) << true << QRect(300, 200, 1600, 900) << false << QRect(0, 0, 1024, 600) << false;
        // The size is kept and the window moved back: 900 + 800 passes 1366, so x becomes 1366 -
        // 800 = 566, and y becomes 768 - 600 = 168.
        QTest::newRow("kept partly off screen") << QRect(0, 0, 1366, 768) << true << QRect(900, 500, 800, 600) << false
                                                << QRect(566, 168, 800, 600) << false;
        QTest::newRow("kept on a screen now gone")
            << QRect(0, 0, 1366, 768) << true << QRect(-1500, -40, 800, 600) << false << QRect(0, 0, 800, 600) << false;
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1366, 768) << true << QRect(2000, 100, 800, 600)
                                                    << false << QRect(2000, 100, 800, 600) << false;
    }
    void opensWithinTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(bool, hasKept);
        QFETCH(QRect, kept);
        QFETCH(bool, keptMaximized);
        QFETCH(QRect, normal);
        QFETCH(bool, maximized);
        // Left empty, this stands for a first start; the kept columns of such a row are not used.
        std::optional<WindowPlacement> k;
        if (hasKept)
            k = WindowPlacement{kept, keptMaximized};
        const WindowPlacement p = WindowPlacement::initial(available, k);
        QCOMPARE(p.normal, normal);
        QCOMPARE(p.maximized, maximized);
        QVERIFY(available.contains(p.normal));
    }

    void keptAcrossRuns()
    {
        TempAppDir dir;
        QVERIFY(!WindowPlacement::load());
        QVERIFY(WindowPlacement::save(WindowPlacement{QRect(12, 34, 900, 640), false}));
        const auto back = WindowPlacement::load();
        // QVERIFY leaves the test on failure, so back is not dereferenced below when it is empty.
        QVERIFY(back);
        QCOMPARE(back->normal, QRect(12, 34, 900, 640));
        QCOMPARE(back->maximized, false);
    }

    void damagedFileIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{x");
        QTest::newRow("a list") << QByteArray("[1,2]");
        QTest::newRow("missing height") << QByteArray(R"({"x":0,"y":0,"width":800})");
        QTest::newRow("zero width") << QByteArray(R"({"x":0,"y":0,"width":0,"height":600})");
        // 9999999999 does not fit a 32-bit int, whose largest value is 2147483647.
        QTest::newRow("absurd size") << QByteArray(R"({"x":0,"y":0,"width":9999999999,"height":600})");
        QTest::newRow("text") << QByteArray(R"({"x":"a","y":0,"width":800,"height":600})");
    }
    void damagedFileIsIgnored()
    {
        QFETCH(QByteArray, content);
        TempAppDir dir;
        // The write has to succeed: with no file at all load would also return nothing, and the
        // row would prove nothing about its content.
        QVERIFY(files::writeAtomic(dir.file(QString::fromLatin1(WindowPlacement::kFileName)), content));
        QVERIFY(!WindowPlacement::load());
        // It opens as on a first start.
        QCOMPARE(WindowPlacement::initial(QRect(0, 0, 1024, 600), WindowPlacement::load()).maximized, true);
    }
};

POS_TEST_CLASS(WindowPlacementTest)
#include "test_window_placement.moc"
