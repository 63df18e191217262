/*
 * Keeps one process-wide alert sound and builds it at its first use: a recorder in a headless run,
 * otherwise the platform's own. The platform sound starts detached programs, plays files through a
 * media player that lives on after the call, and falls back to the system beep when such a file
 * turns out unplayable. The current sound and the beep are function-local statics that install and
 * setSystemBeep replace. The beep is looked up each time it is needed, so it may be set before or
 * after the sound is built.
 */
#include "platform/alert_sound.h"

#include "platform/headless.h"

#include <QAudioOutput>
#include <QGuiApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QProcess>
#include <QUrl>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

static Q_LOGGING_CATEGORY(lcAlertSound, "pos.platform.sound")

    namespace
{

    // Whether GStreamer knows every element the in-process player links.
    // GStreamer is reached at run time so that nothing is linked for it; without
    // GStreamer at all Qt has no player either, and the answer is no.
    bool gstreamerHasPlayerElements()
    {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        return true;
#else
        // Version 0 asks for the library's runtime name, which is there without the development
        // package. QLibrary does not unload when it goes out of scope, so GStreamer stays loaded
        // for the player.
        QLibrary gst(QStringLiteral("gstreamer-1.0"), 0);
        if (!gst.load())
            return false;
        using InitCheck = int (*)(int*, char***, void**);
        using FactoryFind = void* (*)(const char*);
        using Unref = void (*)(void*);
        const auto initCheck = reinterpret_cast<InitCheck>(gst.resolve("gst_init_check"));
        const auto find = reinterpret_cast<FactoryFind>(gst.resolve("gst_element_factory_find"));
        const auto unref = reinterpret_cast<Unref>(gst.resolve("gst_object_unref"));
        // The pointers are checked before the call through initCheck, and GStreamer has to be
        // initialised before find may look up a factory.
        if (!initCheck || !find || !unref || !initCheck(nullptr, nullptr, nullptr))
            return false;
        const QStringList missing = AlertSounds::missingMediaElements([&](const QString& name) {
            void* factory = find(name.toLatin1().constData());
            // A found factory comes with a reference of its own, which has to be given back or it
            // leaks.
            if (factory)
                unref(factory);
            return factory != nullptr;
        });
        if (!missing.isEmpty())
            qCInfo(lcAlertSound) << "sound files are not played in-process; missing media elements:" << missing;
        return missing.isEmpty();
#endif
    }

    std::function<void()>& beeper()
    {
        static std::function<void()> beep;
        return beep;
    }

    void systemBeep()
    {
        // An empty beep is the normal state until setSystemBeep is called; calling an empty
        // std::function would throw, so only a log line is left.
        if (beeper())
            beeper()();
        else
            qCInfo(lcAlertSound) << "no system alert sound installed";
    }

    class SystemAlertSound : public AlertSound {
    public:
        explicit SystemAlertSound(std::function<bool()> canPlayFiles) : _canPlayFiles(std::move(canPlayFiles)) { }

        bool playsThroughProcess() const override
        {
#ifdef Q_OS_WIN
            return true;
#else
            return false;
#endif
        }

        void launchDetached(const QString& program, const QStringList& args, const QMap<QString, QString>& env) override
        {
            QProcess process;
            process.setProgram(program);
            process.setArguments(args);
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            // Starts from the whole system environment; an entry of env replaces a variable of the
            // same name.
            for (auto it = env.cbegin(); it != env.cend(); ++it)
                e.insert(it.key(), it.value());
            process.setProcessEnvironment(e);
            // The program outlives this object and nobody reads what it prints, so both output
            // streams go to the null device.
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
            process.setCreateProcessArgumentsModifier(
                [](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_NO_WINDOW; });
#endif
            if (!process.startDetached())
                qCInfo(lcAlertSound) << "could not start" << program;
        }

        bool playFile(const QString& path) override
        {
            // The application owns the player, so a sound still playing at exit is destroyed with
            // it; without an application there is no owner and no event loop to play in.
            auto* app = QCoreApplication::instance();
            if (!app)
                return false;
            // An empty optional means not asked yet, which differs from a stored no. The check is
            // costly, so later files reuse the answer, even if it was no.
            if (!_playable)
                _playable = _canPlayFiles ? _canPlayFiles() : gstreamerHasPlayerElements();
            if (!*_playable)
                return false;
            auto* player = new QMediaPlayer(app);
            auto* output = new QAudioOutput(player);
            output->setVolume(1.0);
            player->setAudioOutput(output);
            // The player is freed once it has finished or rejected the file. deleteLater is needed
            // because this runs inside the player's own signal.
            QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus s) {
                if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
                    player->deleteLater();
            });
            // An error can arrive after playFile has answered true, when the caller no longer
            // chooses a fallback, so the beep is sounded from here.
            QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                             [player](QMediaPlayer::Error, const QString& why) {
                                 qCInfo(lcAlertSound) << "sound file not played:" << why;
                                 systemBeep();
                                 player->deleteLater();
                             });
            player->setSource(QUrl::fromLocalFile(path));
            player->play();
            return true;
        }

        void systemAlert() override { systemBeep(); }

    private:
        std::function<bool()> _canPlayFiles;
        std::optional<bool> _playable;  // asked once, at the first file
    };

    std::shared_ptr<AlertSound>& currentSound()
    {
        static std::shared_ptr<AlertSound> s;
        return s;
    }

}  // namespace

AlertSound& AlertSounds::player()
{
    // A reference to the static pointer, so the assignments below are what later calls find. After
    // install(nullptr) the next call chooses again. The returned sound is valid until another one
    // is installed, unless the caller of install holds it too.
    auto& s = currentSound();
    if (!s) {
        if (platform::isHeadless())
            s = std::make_shared<RecordingAlertSound>();
        else
            s = platform();
    }
    return *s;
}

std::shared_ptr<AlertSound> AlertSounds::platform(std::function<bool()> canPlayFiles)
{
    return std::make_shared<SystemAlertSound>(std::move(canPlayFiles));
}

QStringList AlertSounds::missingMediaElements(const std::function<bool(const QString&)>& has)
{
    static const QStringList needed{
        QStringLiteral("uridecodebin"),  QStringLiteral("input-selector"), QStringLiteral("queue"),
        QStringLiteral("videoconvert"),  QStringLiteral("videoscale"),     QStringLiteral("audioconvert"),
        QStringLiteral("audioresample"), QStringLiteral("volume"),         QStringLiteral("autoaudiosink"),
    };
    QStringList missing;
    // Keeps the order of the list: if only "volume" and "queue" are unknown, the answer is
    // "queue", "volume". An empty answer means the player can be built.
    for (const QString& name : needed)
        if (!has(name))
            missing.append(name);
    return missing;
}

void AlertSounds::install(std::shared_ptr<AlertSound> sound) { currentSound() = std::move(sound); }

void AlertSounds::setSystemBeep(std::function<void()> beep) { beeper() = std::move(beep); }

std::shared_ptr<RecordingAlertSound> AlertSounds::record()
{
    auto r = std::make_shared<RecordingAlertSound>();
    install(r);
    return r;
}
