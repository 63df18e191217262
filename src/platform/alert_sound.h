#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The sounds of the restaurant alerts: a detached process that plays a file
// (Windows), a sound file played in-process (elsewhere) and the platform's
// alert sound. None of them waits for the sound to end.
class AlertSound {
public:
    virtual ~AlertSound() = default;

    // Whether sound files are played by launching a process (Windows) rather
    // than in-process.
    virtual bool playsThroughProcess() const = 0;
    // Starts `program` directly (no shell), hidden, not awaited, with `env`
    // added to its environment. A failure to start is not reported.
    virtual void launchDetached(const QString& program, const QStringList& args, const QMap<QString, QString>& env) = 0;
    // Plays the file in-process; false when it cannot be started at all.
    virtual bool playFile(const QString& path) = 0;
    // The platform's alert sound.
    virtual void systemAlert() = 0;
};

// Records what would have sounded; the default of tests and headless runs.
class RecordingAlertSound : public AlertSound {
public:
    struct Launch {
        QString program;
        QStringList args;
        QMap<QString, QString> env;
    };

    bool throughProcess = true;
    bool fileOk = true;  // what playFile answers
    QList<Launch> launches;
    QStringList playedFiles;
    int systemAlerts = 0;

    bool playsThroughProcess() const override { return throughProcess; }
    void launchDetached(const QString& program, const QStringList& args, const QMap<QString, QString>& env) override
    {
        launches.append({program, args, env});
    }
    bool playFile(const QString& path) override
    {
        playedFiles.append(path);
        return fileOk;
    }
    void systemAlert() override { ++systemAlerts; }
    int total() const { return int(launches.size() + playedFiles.size()) + systemAlerts; }
};

// The one place the process reaches its alert sounds. The platform's own
// unless a test installed another; headless runs (offscreen platform or
// POS_TEST_HARNESS=1) get a recording one.
class AlertSounds {
public:
    static AlertSound& player();
    static void install(std::shared_ptr<AlertSound> sound);
    // Installs and returns a fresh recorder.
    static std::shared_ptr<RecordingAlertSound> record();
    static void resetForTest() { install(nullptr); }
    // How the platform's alert sound is made; the gui part installs the
    // windowing system's beep (see GuiPlatform).
    static void setSystemBeep(std::function<void()> beep);

    // The platform's own sounds. `canPlayFiles` tells whether the in-process
    // player may be built; the default asks the media backend once.
    static std::shared_ptr<AlertSound> platform(std::function<bool()> canPlayFiles = {});

    // The media elements the in-process player needs that `has` does not
    // know. Qt's GStreamer player links these while it is being constructed
    // and crashes when one is missing (GStreamer without its base plugins).
    static QStringList missingMediaElements(const std::function<bool(const QString&)>& has);
};
