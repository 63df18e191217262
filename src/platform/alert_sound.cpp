#include "platform/alert_sound.h"

#include <QApplication>
#include <QAudioOutput>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QProcess>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

static Q_LOGGING_CATEGORY(lcAlertSound, "pos.platform.sound")

namespace {

class SystemAlertSound : public AlertSound {
public:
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
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        process.setProcessEnvironment(e);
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
        auto* app = QCoreApplication::instance();
        if (!app)
            return false;
        auto* player = new QMediaPlayer(app);
        auto* output = new QAudioOutput(player);
        output->setVolume(1.0);
        player->setAudioOutput(output);
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
                player->deleteLater();
        });
        QObject::connect(player, &QMediaPlayer::errorOccurred, player, [player](QMediaPlayer::Error, const QString& why) {
            qCInfo(lcAlertSound) << "sound file not played:" << why;
            QApplication::beep();
            player->deleteLater();
        });
        player->setSource(QUrl::fromLocalFile(path));
        player->play();
        return true;
    }

    void systemAlert() override { QApplication::beep(); }
};

bool headless()
{
    if (qEnvironmentVariableIntValue("POS_TEST_HARNESS") == 1)
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

std::shared_ptr<AlertSound>& current()
{
    static std::shared_ptr<AlertSound> s;
    return s;
}

} // namespace

AlertSound& AlertSounds::player()
{
    auto& s = current();
    if (!s) {
        if (headless())
            s = std::make_shared<RecordingAlertSound>();
        else
            s = std::make_shared<SystemAlertSound>();
    }
    return *s;
}

void AlertSounds::install(std::shared_ptr<AlertSound> sound) { current() = std::move(sound); }

std::shared_ptr<RecordingAlertSound> AlertSounds::record()
{
    auto r = std::make_shared<RecordingAlertSound>();
    install(r);
    return r;
}
