// One screen of the application left alone, for a measure of its processor
// share from outside (bench/idle_cpu.sh reads /proc/<pid>/stat): the screen is
// shown as the application shows it (1280×800, animations on, dark unless
// IDLE_LIGHT=1) and nothing but its own timers runs.
//   NAME: restaurant or retail (the sign-in screen in that skin), retail-cart
//   (the sale screen of the retail demo shop, cart empty; needs the stand-in at
//   POS_API_BASE_URL), bare (an empty window, for comparison).
// Prints "ready <pid>" once the screen has settled, then runs SECONDS more.
//   Run: ninja -C build bench_idle_screens && bench/idle_cpu.sh
//   or:  QT_QPA_PLATFORM=offscreen build/bench/bench_idle_screens NAME SECONDS
#include "bench_wait.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/pos_screen.h"
#include "server/api_service.h"
#include "session/account/shop_session.h"
#include "shell/login_screen.h"
#include "shell/login_skins.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    processheap::releaseFreePagesFromTimeToTime();
    QApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_idle_screens restaurant|retail|retail-cart|bare SECONDS\n");
        return 2;
    }
    const QString name = args.at(1);
    const int seconds = args.at(2).toInt();
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    look::loadFonts();
    const bool dark = qEnvironmentVariableIntValue("IDLE_LIGHT") == 0;
    theme::apply(dark);
    theme::darkValue().set(dark);

    Navigator nav;
    nav.resize(1280, 800);
    std::unique_ptr<ShopSession> session;
    if (name == QLatin1String("retail-cart")) {
        const Json login =
            QCoro::waitFor(ApiService().login(QStringLiteral("retail@demo.test"), QStringLiteral("demo1234")));
        if (json::member(login, "success") != Json(true)) {
            std::fprintf(stderr, "sign-in failed: %s\n", json::dump(login).c_str());
            return 1;
        }
        session = std::make_unique<ShopSession>();
        auto* screen = new PosScreen(*session);
        nav.replaceAll(screen, QStringLiteral("pos"));
        nav.show();
        if (!benchWaitUntil([&] { return !screen->state().products->empty(); }, 120000)) {
            std::fprintf(stderr, "the catalogue did not load\n");
            return 1;
        }
    } else if (name == QLatin1String("retail") || name == QLatin1String("restaurant")) {
        if (name == QLatin1String("retail"))
            PrefsStore::instance().setString(QString::fromLatin1(LoginSkinChoice::kPrefKey), QStringLiteral("retail"));
        nav.replaceAll(new LoginScreen, QStringLiteral("login"));
        nav.show();
    } else if (name == QLatin1String("bare")) {
        nav.replaceAll(new QWidget, QStringLiteral("bare"));
        nav.show();
    } else {
        std::fprintf(stderr, "unknown screen %s\n", qPrintable(name));
        return 2;
    }
    benchWaitUntil([] { return false; }, 3000);  // entrances and first loads settle
    std::printf("ready %lld\n", QCoreApplication::applicationPid());
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}
