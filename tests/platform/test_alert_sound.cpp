#include "platform/alert_sound.h"
#include "support/test_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A stand-in sound file in `dir`; empty when it cannot be written.
QString soundFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("notification.mp3");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("ID3") != 3)
        return QString();
    return path;
}
}  // namespace

class AlertSoundTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingElements_data()
    {
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("missing");
        const QStringList all{"uridecodebin", "input-selector", "queue",  "videoconvert", "videoscale",
                              "audioconvert", "audioresample",  "volume", "autoaudiosink"};
        QTest::newRow("full install") << all << QStringList{};
        // GStreamer's core plugin alone, as a bare system has it.
        QTest::newRow("core elements only")
            << QStringList{"queue", "input-selector", "fakesink", "identity"}
            << QStringList{"uridecodebin",  "videoconvert", "videoscale",   "audioconvert",
                           "audioresample", "volume",       "autoaudiosink"};
        QStringList noSink = all;
        noSink.removeAll("autoaudiosink");
        QTest::newRow("no audio sink") << noSink << QStringList{"autoaudiosink"};
        QTest::newRow("no GStreamer elements") << QStringList{} << all;
    }
    void missingElements()
    {
        QFETCH(QStringList, known);
        QFETCH(QStringList, missing);
        QCOMPARE(AlertSounds::missingMediaElements([&](const QString& name) { return known.contains(name); }), missing);
    }

    // Without the elements no player is built: the caller falls back to the
    // platform's alert sound. The backend is asked once.
    void noPlayerWithoutElements()
    {
        QTemporaryDir dir;
        const QString file = soundFile(dir);
        QVERIFY(!file.isEmpty());

        int asked = 0;
        auto sound = AlertSounds::platform([&] {
            ++asked;
            return false;
        });
        QVERIFY(!sound->playsThroughProcess() || QSysInfo::productType() == QLatin1String("windows"));
        QVERIFY(!sound->playFile(file));
        QVERIFY(!sound->playFile(file));
        QCOMPARE(asked, 1);
    }

    // The platform's alert sound is the beep the gui part installs; without
    // one it is silent rather than failing.
    void systemAlertUsesTheInstalledBeep()
    {
        auto sound = AlertSounds::platform([] { return false; });
        sound->systemAlert();
        int beeps = 0;
        AlertSounds::setSystemBeep([&beeps] { ++beeps; });
        sound->systemAlert();
        sound->systemAlert();
        AlertSounds::setSystemBeep({});
        sound->systemAlert();
        QCOMPARE(beeps, 2);
    }

    // The real backend of this machine: the file is played or declined, and
    // the process goes on either way.
    void realBackendDoesNotCrash()
    {
        QTemporaryDir dir;
        const QString file = soundFile(dir);
        QVERIFY(!file.isEmpty());
        auto sound = AlertSounds::platform();
        sound->playFile(file);
        QTest::qWait(50);
    }
};

POS_TEST_CLASS(AlertSoundTest)
#include "test_alert_sound.moc"
