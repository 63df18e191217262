// Cold start to the first screen shown, and the cost of one preference write
// with a 2 MB store.   Run: ninja -C build bench_startup_and_prefs && build/bench/bench_startup_and_prefs
#include "app/application.h"
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "shell/my_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>

namespace {
QElapsedTimer g_sinceStart;

int coldStartOnce(int argc, char** argv, const QString& dir)
{
    g_sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
    AppPaths::setSupportDirOverride(dir);
    startApplication().then([&app](MyApp* window) {
        QTimer::singleShot(0, &app, [window, &app] {
            window->repaint();
            std::printf("%lld\n", static_cast<long long>(g_sinceStart.nsecsElapsed() / 1000));
            app.quit();
        });
    });
    return app.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--once")
        return coldStartOnce(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<double> starts;
    for (int i = 0; i < 7; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), dir.path()});
        p.waitForFinished(30000);
        starts.push_back(p.readAllStandardOutput().trimmed().toDouble() / 1000.0);
    }
    std::printf("cold start to first screen: median %.1f ms over %zu runs\n", median(starts), starts.size());

    AppPaths::setSupportDirOverride(dir.path());
    auto& store = PrefsStore::instance();
    store.open();
    // About 2 MB of queued sales.
    Json sales = Json::array();
    while (json::dump(sales).size() < 2'000'000)
        sales.push_back({{"offline_id", "OFF-1700000000000"}, {"table_name", "Table 4"}, {"total", 1234.5},
                         {"items", Json::array({{{"product_id", 17}, {"name", "Paneer Tikka"}, {"qty", 2}}})}});
    store.setValue(QStringLiteral("offline_sales"), sales);
    std::vector<double> writes;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        store.setInt(QStringLiteral("kot_serial_no"), i);
        writes.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("one preference write with a %.1f MB store: median %.2f ms over %zu writes\n",
                double(json::dump(store.all()).size()) / 1e6, median(writes), writes.size());
    return 0;
}
