// Frames per second of the sign-in screen (password and PIN mode) and the splash, offscreen: each
// skin and brightness at 1280×800 and 799×800. For three seconds of the
// running animations: the frames the window painted per second, the processor
// time one frame took to paint, and the share of wall time spent painting
// (which a loaded machine inflates; the processor time it does not).
// "full" is the time of one repaint of the whole page (what a resize costs).
// "theme" is the time from a change of brightness to the painted page (the
// page restyled in place, there and back, per change); "rebuild" what building
// the page again costs, for comparison.
// Run: ninja -C build bench_login_fps && QT_QPA_PLATFORM=offscreen build/bench/bench_login_fps [--shots DIR] [--only NAME]
// (NAME: restaurant, retail or splash; a profiler then sees one screen only).
// LOGIN_FPS_WIDGETS=1 adds, per configuration, the interface thread's processor time per frame
// spent in the paint events of each widget class.
#include "core/display_settings.h"
#include "core/prefs_store.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "platform/app_paths.h"
#include "session/pin_auth.h"
#include "shell/login_decorations.h"
#include "shell/login_screen.h"
#include "shell/login_skins.h"
#include "shell/splash_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {
// Times the window's frames: each UpdateRequest paints the dirty widgets.
class TimingApp : public QApplication {
public:
    using QApplication::QApplication;
    QObject* window = nullptr;
    int frames = 0;
    qint64 paintNs = 0;
    qint64 cpuNs = 0;
    static qint64 processCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    bool byWidget = false;
    std::map<std::string, qint64> widgetNs;  // paint time per widget class
    static qint64 threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    bool notify(QObject* o, QEvent* e) override
    {
        if (byWidget && window && e->type() == QEvent::Paint) {
            const qint64 t0 = threadCpuNs();
            const bool r = QApplication::notify(o, e);
            widgetNs[o->metaObject()->className()] += threadCpuNs() - t0;
            return r;
        }
        if (o != window || e->type() != QEvent::UpdateRequest)
            return QApplication::notify(o, e);
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = processCpuNs();
        const bool r = QApplication::notify(o, e);
        paintNs += t.nsecsElapsed();
        cpuNs += processCpuNs() - cpu0;
        ++frames;
        return r;
    }
};

// Two saved users, one with a PIN: the screen opens in PIN mode with its list open.
void storeSavedUsers(bool on)
{
    auto& store = PrefsStore::instance();
    if (!on) {
        store.remove(QStringLiteral("known_users"));
        store.remove(QStringLiteral("pin_profiles"));
        return;
    }
    PinProfile p;
    p.name = QStringLiteral("Asha Verma");
    p.role = QStringLiteral("manager");
    p.token = QStringLiteral("bench");
    p.salt = PinAuth::_newSalt();
    p.hash = PinAuth::_hash(p.salt, QStringLiteral("1234"));
    Json known = Json::array(
        {Json{{"name", "Asha Verma"}, {"email", "asha@shop.in"}}, Json{{"name", "Ravi"}, {"email", "ravi@shop.in"}}});
    store.setString(QStringLiteral("known_users"), json::toQ(json::dump(known)));
    store.setString(QStringLiteral("pin_profiles"), json::toQ(json::dump(Json::array({p.toJson()}))));
}
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApp app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
    QString shots;
    const QStringList args = QApplication::arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--shots")); i >= 0 && i + 1 < args.size())
        shots = args.at(i + 1);
    QString only;
    if (const qsizetype i = args.indexOf(QStringLiteral("--only")); i >= 0 && i + 1 < args.size())
        only = args.at(i + 1);
    auto skip = [&only](const char* name) { return !only.isEmpty() && only != QLatin1String(name); };
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    look::loadFonts();
    Navigator::setAnimationsEnabled(false);
    app.byWidget = qEnvironmentVariableIntValue("LOGIN_FPS_WIDGETS") != 0;

    std::printf("%-10s %-8s %-5s %-9s %8s %10s %8s %9s %9s %10s\n", "skin", "mode", "theme", "size", "fps", "ms/frame",
                "busy", "full ms", "theme ms", "rebuild ms");
    std::printf("(ms/frame: processor time of the process per painted frame; busy: wall time spent painting)\n");
    for (bool pin : {false, true})
        for (bool retail : {false, true}) {
            if (skip(retail ? "retail" : "restaurant"))
                continue;
            for (bool dark : {true, false}) {
                for (QSize size : {QSize(1280, 800), QSize(799, 800)}) {
                    theme::apply(dark);
                    theme::darkValue().set(dark);
                    if (retail)
                        DisplaySettings::setLoginSkin(QStringLiteral("retail"));
                    else
                        DisplaySettings::forgetLoginSkin();
                    storeSavedUsers(pin);
                    Navigator nav;
                    auto* screen = new LoginScreen;
                    LoginSkinHost* host = screen->skin();
                    nav.replaceAll(screen, QStringLiteral("login"));
                    nav.resize(size);
                    nav.show();
                    while (!screen->usersLoaded())
                        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
                    QApplication::processEvents();
                    // LOGIN_FPS_HIDE=name,… hides pieces to see what a frame costs without them.
                    for (const QString& name : qEnvironmentVariable("LOGIN_FPS_HIDE").split(',', Qt::SkipEmptyParts))
                        for (QWidget* w : host->page()->findChildren<QWidget*>(name))
                            w->hide();

                    QElapsedTimer t;
                    t.start();
                    constexpr int kFull = 10;
                    for (int i = 0; i < kFull; ++i)
                        host->page()->grab();
                    const double fullMs = t.nsecsElapsed() / 1e6 / kFull;

                    app.window = &nav;
                    app.frames = 0;
                    app.paintNs = 0;
                    app.cpuNs = 0;
                    app.widgetNs.clear();
                    t.restart();
                    while (t.elapsed() < 3000)
                        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                    const double seconds = t.nsecsElapsed() / 1e9;
                    app.window = nullptr;
                    const double fps = app.frames / seconds;
                    const double msPerFrame = app.frames ? app.cpuNs / 1e6 / app.frames : 0;
                    const double busy = 100.0 * app.paintNs / 1e9 / seconds;

                    // A change of brightness and back, each painted.
                    constexpr int kFlips = 6;
                    t.restart();
                    for (int i = 0; i < kFlips; ++i) {
                        theme::darkValue().set(i % 2 == 0 ? !dark : dark);
                        QApplication::processEvents();
                        nav.repaint();
                    }
                    const double themeMs = t.nsecsElapsed() / 1e6 / kFlips;
                    if (!shots.isEmpty()) {
                        // The page in the other palette after a change, to set beside a fresh one.
                        theme::darkValue().set(!dark);
                        QApplication::processEvents();
                        nav.grab().save(QStringLiteral("%1/login_%2_%3_%4_%5_changed.png")
                                            .arg(shots,
                                                 retail ? QStringLiteral("retail") : QStringLiteral("restaurant"),
                                                 pin ? QStringLiteral("pin") : QStringLiteral("password"),
                                                 dark ? QStringLiteral("to_light") : QStringLiteral("to_dark"))
                                            .arg(size.width()));
                        theme::darkValue().set(dark);
                        QApplication::processEvents();
                    }
                    constexpr int kRebuilds = 3;
                    t.restart();
                    for (int i = 0; i < kRebuilds; ++i) {
                        host->rebuild();
                        QApplication::processEvents();
                        nav.repaint();
                    }
                    const double rebuildMs = t.nsecsElapsed() / 1e6 / kRebuilds;

                    std::printf("%-10s %-8s %-5s %4dx%-4d %8.1f %10.2f %7.1f%% %9.2f %9.2f %10.2f\n",
                                retail ? "retail" : "restaurant", pin ? "pin" : "password", dark ? "dark" : "light",
                                size.width(), size.height(), fps, msPerFrame, busy, fullMs, themeMs, rebuildMs);
                    if (app.byWidget && app.frames > 0)
                        for (const auto& [name, ns] : app.widgetNs)
                            std::printf("    %-34s %8.3f ms/frame\n", name.c_str(), ns / 1e6 / app.frames);
                    if (!shots.isEmpty())
                        nav.grab().save(QStringLiteral("%1/login_%2_%3_%4_%5.png")
                                            .arg(shots,
                                                 retail ? QStringLiteral("retail") : QStringLiteral("restaurant"),
                                                 pin ? QStringLiteral("pin") : QStringLiteral("password"),
                                                 dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                            .arg(size.width()));
                    std::fflush(stdout);
                }
            }
        }
    // The splash (its pulse rings and loader keep moving for its 3 s).
    storeSavedUsers(false);
    Navigator::setAnimationsEnabled(true);
    for (bool dark : {true, false}) {
        if (skip("splash"))
            break;
        for (QSize size : {QSize(1280, 800), QSize(799, 800)}) {
            theme::apply(dark);
            theme::darkValue().set(dark);
            Navigator nav;
            auto* splash = new SplashScreen;
            nav.replaceAll(splash, QStringLiteral("splash"));
            nav.resize(size);
            nav.show();
            QApplication::processEvents();
            app.window = &nav;
            app.frames = 0;
            app.paintNs = 0;
            app.cpuNs = 0;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 2500)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const double seconds = t.nsecsElapsed() / 1e9;
            app.window = nullptr;
            std::printf("%-10s %-8s %-5s %4dx%-4d %8.1f %10.2f %7.1f%% %9s\n", "splash", "-", dark ? "dark" : "light",
                        size.width(), size.height(), app.frames / seconds,
                        app.frames ? app.cpuNs / 1e6 / app.frames : 0, 100.0 * app.paintNs / 1e9 / seconds, "-");
            if (!shots.isEmpty())
                nav.grab().save(QStringLiteral("%1/splash_%2_%3.png")
                                    .arg(shots, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                    .arg(size.width()));
            std::fflush(stdout);
        }
    }
    return 0;
}
