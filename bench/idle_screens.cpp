// One screen of the application left alone, for a measure of its processor
// share from outside (/proc/<pid>/stat) and of what it paints: the screen is
// shown as the application shows it (1280×800, animations on, dark unless
// IDLE_LIGHT=1) and nothing but its own timers runs. bench/idle_cpu.sh
// measures the running application itself, with `bare` beside it as the anchor.
//   NAME: restaurant or retail (the sign-in screen in that skin), retail-cart
//   (the sale screen of the retail demo shop, cart empty; needs the stand-in at
//   POS_API_BASE_URL), board (the whole application as it starts when left
//   signed in to the restaurant demo shop: the restaurant home on the table
//   board with its poll, tick, address lines and alerts; needs the stand-in),
//   bare (for comparison: a plain QWidget of the application's size on screen, none
//   of the application's theme, fonts, frame or heap timers), sleeper (no window: a loop that
//   sleeps 1 ms at a time and prints "still FROM TO", in seconds of
//   CLOCK_MONOTONIC, whenever it overslept by over 2 ms: the whole machine
//   stood still; it runs until killed).
// Prints "ready <pid>" once the screen has settled, then runs SECONDS more, and
// at the end its own processor share over them (utime+stime, as idle_cpu.sh
// reads it from outside).
// IDLE_PAINTS=1: at the end, what was painted after "ready" (per widget class:
// paint events, device pixels of their regions, milliseconds) on stderr.
//   Run: QT_QPA_PLATFORM=offscreen build/bench/bench_idle_screens NAME SECONDS
#include "app/application.h"
#include "bench_wait.h"
#include "core/background.h"
#include "core/display_settings.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "look/face_cache.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "offline/offline_files.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "platform_gui/gui_platform.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/pos_screen.h"
#include "server/api_service.h"
#include "shell/login_screen.h"
#include "shell/login_skins.h"
#include "shop/signed_in_shop.h"
#include "still_sleeper.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMap>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Paint events per widget class, counted through notify() so each one's time is known.
class IdlePaintTally : public QApplication {
public:
    using QApplication::QApplication;
    bool counting = false;
    struct Row {
        qint64 events = 0, pixels = 0, ns = 0;
    };
    QMap<QString, Row> rows;

    bool notify(QObject* receiver, QEvent* e) override
    {
        if (!counting || e->type() != QEvent::Paint || !receiver->isWidgetType())
            return QApplication::notify(receiver, e);
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, e);
        const qreal dpr = static_cast<QWidget*>(receiver)->devicePixelRatioF();
        qint64 px = 0;
        for (const QRect& rect : static_cast<QPaintEvent*>(e)->region())
            px += qint64(rect.width() * dpr) * qint64(rect.height() * dpr);
        // A plain widget is told apart by its name, else by its parent's class.
        QString what = QString::fromLatin1(receiver->metaObject()->className());
        if (what == QLatin1String("QWidget"))
            what += QLatin1Char(' ') +
                (!receiver->objectName().isEmpty() ? receiver->objectName()
                     : receiver->parent()
                     ? QStringLiteral("in ") + QString::fromLatin1(receiver->parent()->metaObject()->className())
                     : QString());
        Row& row = rows[what];
        ++row.events;
        row.pixels += px;
        row.ns += t.nsecsElapsed();
        return r;
    }

    void print(int seconds) const
    {
        std::fprintf(stderr, "%-44s %9s %12s %9s\n", "painted (per second)", "events", "pixels", "ms");
        for (auto it = rows.begin(); it != rows.end(); ++it)
            std::fprintf(stderr, "%-44s %9.1f %12.0f %9.2f\n", qPrintable(it.key()), double(it->events) / seconds,
                         double(it->pixels) / seconds, it->ns / 1e6 / seconds);
    }
};
}  // namespace

namespace {
// Waits for the screen to settle, says "ready PID", runs SECONDS more and prints its own processor share over them.
int runUntilQuit(IdlePaintTally& app, const QString& name, int seconds)
{
    // Entrances and first loads settle; a signed-in home also warms the receipt fonts 3 s after it shows.
    benchWaitUntil([] { return false; }, name == QLatin1String("board") ? 6000 : 3000);
    std::printf("ready %lld\n", QCoreApplication::applicationPid());
    std::fflush(stdout);
    app.counting = qEnvironmentVariableIntValue("IDLE_PAINTS") != 0;
    const auto cpuSeconds = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double cpu0 = cpuSeconds();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    const int rc = QApplication::exec();
    std::printf("%s: %.2f %% of a core over %d s\n", qPrintable(name), 100 * (cpuSeconds() - cpu0) / seconds, seconds);
    if (app.counting)
        app.print(seconds);
    return rc;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string_view(argv[1]) == "sleeper") {
        std::printf("ready %d\n", int(getpid()));
        std::fflush(stdout);
        // Runs until killed, as the anchors beside it are.
        const std::atomic_bool stop{false};
        sleepOneMsAtATime(-1, stop, [](double from, double to) {
            std::printf("still %.3f %.3f\n", from / 1e3, to / 1e3);
            std::fflush(stdout);
        });
        return 0;
    }
    const bool bare = argc >= 2 && std::string_view(argv[1]) == "bare";
    // The anchor is a plain window: none of the application's heap settings, theme, fonts or frame.
    if (!bare)
        processheap::keepLargeBuffers();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    IdlePaintTally app(argc, argv);
    std::unique_ptr<QWidget> bareWindow;
    if (bare) {
        bareWindow = std::make_unique<QWidget>();
        bareWindow->resize(1280, 800);
        bareWindow->show();
    }
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_idle_screens restaurant|retail|retail-cart|board|bare SECONDS\n");
        return 2;
    }
    const QString name = args.at(1);
    const int seconds = args.at(2).toInt();
    if (bare)
        return runUntilQuit(app, name, seconds);
    look::limitPaintThreads();  // as the application does
    processheap::releaseFreePagesFromTimeToTime(background::worker());
    QApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    look::loadFonts();
    const bool dark = qEnvironmentVariableIntValue("IDLE_LIGHT") == 0;
    theme::apply(dark);
    theme::darkValue().set(dark);

    Navigator nav;
    nav.resize(1280, 800);
    std::unique_ptr<SignedInShop> session;
    if (name == QLatin1String("retail-cart")) {
        const Json login =
            QCoro::waitFor(ApiService().login(QStringLiteral("retail@demo.test"), QStringLiteral("demo1234")));
        if (json::member(login, "success") != Json(true)) {
            std::fprintf(stderr, "sign-in failed: %s\n", json::dump(login).c_str());
            return 1;
        }
        session = std::make_unique<SignedInShop>();
        auto* screen = new PosScreen(*session);
        nav.replaceAll(screen, QStringLiteral("pos"));
        nav.show();
        if (!benchWaitUntil([&] { return !screen->state().products->empty(); }, 120000)) {
            std::fprintf(stderr, "the catalogue did not load\n");
            return 1;
        }
    } else if (name == QLatin1String("retail") || name == QLatin1String("restaurant")) {
        if (name == QLatin1String("retail"))
            DisplaySettings::setLoginSkin(QStringLiteral("retail"));
        nav.replaceAll(new LoginScreen, QStringLiteral("login"));
        nav.show();
    } else if (name == QLatin1String("board")) {
        // As a till left signed in starts: the session stored by a sign-in, then the application's own start-up.
        const Json login =
            QCoro::waitFor(ApiService().login(QStringLiteral("restaurant@demo.test"), QStringLiteral("demo1234")));
        if (json::member(login, "success") != Json(true)) {
            std::fprintf(stderr, "sign-in failed: %s\n", json::dump(login).c_str());
            return 1;
        }
        PrefsStore::instance().flush();
        GuiPlatform::install();
        OfflineFiles::setEnabled(true);
        startApplication();
        const auto board = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = w->findChild<ResTableManagementScreen*>())
                    return b->isVisible() && !b->state()._isLoading;
            return false;
        };
        if (!benchWaitUntil(board, 60000)) {
            std::fprintf(stderr, "the table board did not load\n");
            return 1;
        }
    } else {
        std::fprintf(stderr, "unknown screen %s\n", qPrintable(name));
        return 2;
    }
    return runUntilQuit(app, name, seconds);
}
