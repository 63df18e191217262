// Cold start to the first painted frame (against a bare Qt window of the same
// size in the same run), and the cost of preference writes with a 2 MB and a
// 16 MB store against a plain write + fsync + rename of the same bytes; with
// --junk, a start and a store write with 50 MB of junk in the settings file
// (the start sets it aside: the first start pays for that once); with
// --session, cold starts of a till left signed in (a stored session of the
// restaurant and of the retail demo shop, against the stand-in on 127.0.0.1)
// to the home's first painted frame, beside the bare window.
//   Run: ninja -C build bench_startup_and_prefs quillfern-backoffice &&
//        build/bench/bench_startup_and_prefs [--start-only | --junk | --session]
//   (the start-up figures need a display, or QT_QPA_PLATFORM=offscreen)
#include "app/application.h"
#include "app/store_key_rule.h"
#include "bench_standin.h"
#include "core/background.h"
#include "core/files.h"
#include "core/prefs_guard.h"
#include "core/prefs_store.h"
#include "look/face_cache.h"
#include "offline/offline_files.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "platform_gui/gui_platform.h"
#include "shell/my_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {
QElapsedTimer g_sinceStart;

// Prints the time from process start to the end of the first painted frame,
// then quits: the end of the first outermost event dispatch (an expose, an
// update request) during which any widget of a shown window was painted. A
// window covered by opaque children never gets a paint event of its own, so
// waiting for one would time a later frame (the splash's hand-over).
class FirstFrameApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (_done)
            return QApplication::notify(receiver, event);
        if (event->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(receiver);
            if (w && w->window()->isVisible())
                _painted = true;
        }
        ++_depth;
        const bool handled = QApplication::notify(receiver, event);
        --_depth;
        if (_depth == 0 && _painted && !_done) {
            _done = true;
            std::printf("%lld\n", static_cast<long long>(g_sinceStart.nsecsElapsed() / 1000));
            std::fflush(stdout);
            QTimer::singleShot(0, this, &QCoreApplication::quit);
        }
        return handled;
    }

private:
    int _depth = 0;
    bool _painted = false;
    bool _done = false;
};

int coldStartOnce(int argc, char** argv, const QString& dir, bool bare)
{
    g_sinceStart.start();
    if (!bare)
        processheap::keepLargeBuffers();
    FirstFrameApp app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
    AppPaths::setSupportDirOverride(dir);
    std::unique_ptr<QWidget> plain;
    if (bare) {
        // The same top-level size and attributes as the application's window.
        plain = std::make_unique<QWidget>();
        plain->resize(1280, 800);
        plain->show();
    } else {
        // As the application's main() starts.
        look::limitPaintThreads();
        processheap::releaseFreePagesFromTimeToTime(background::worker());
        GuiPlatform::install();
        OfflineFiles::setEnabled(true);
        startApplication();
    }
    return app.exec();
}

struct Figures {
    double min, median, max;
};

Figures figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void print(const char* what, const std::vector<double>& v)
{
    const Figures f = figures(v);
    std::printf("%-58s min %7.2f  median %7.2f  max %7.2f ms (%zu runs)\n", what, f.min, f.median, f.max, v.size());
}

// Where a started application finds the stand-in (empty: nowhere).
QString g_apiBase;

std::vector<double> coldStarts(const QString& dir, bool bare, int runs)
{
    std::vector<double> out;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        if (!g_apiBase.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("POS_API_BASE_URL"), g_apiBase);
            // Peers and map look-ups stay on this machine.
            env.insert(QStringLiteral("POS_PEER_BROADCAST"), QStringLiteral("127.0.0.1:9"));
            env.insert(QStringLiteral("POS_GEOCODE_URL"), QStringLiteral("http://127.0.0.1:9"));
            p.setProcessEnvironment(env);
        }
        QStringList args{QStringLiteral("--once"), dir};
        if (bare)
            args << QStringLiteral("--bare");
        p.start(QCoreApplication::applicationFilePath(), args);
        p.waitForFinished(30000);
        const double v = p.readAllStandardOutput().trimmed().toDouble() / 1000.0;
        if (v > 0)
            out.push_back(v);
    }
    return out;
}

// The anchor: the same bytes written, synced and renamed into place.
double plainWrite(const QString& path, const QByteArray& bytes)
{
    QElapsedTimer t;
    t.start();
    const QByteArray tmp = (path + QStringLiteral(".plain")).toLocal8Bit();
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return 0;
    qsizetype off = 0;
    while (off < bytes.size()) {
        const auto n = ::write(fd, bytes.constData() + off, size_t(bytes.size() - off));
        if (n <= 0)
            break;
        off += n;
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp.constData(), (path + QStringLiteral(".anchor")).toLocal8Bit().constData());
    return t.nsecsElapsed() / 1e6;
}

void prefsWrites(const QString& dir, qsizetype targetBytes)
{
    AppPaths::setSupportDirOverride(dir);
    auto& store = PrefsStore::instance();
    store.open();
    store.clear();
    Json sales = Json::array();
    // Sized from one entry's text: dumping the whole list per entry would be quadratic.
    const size_t entryBytes =
        json::dump(Json{{"offline_id", "OFF-1700000000000"},
                        {"table_name", "Table 4"},
                        {"total", 1234.5},
                        {"items", Json::array({{{"product_id", 17}, {"name", "Paneer Tikka"}, {"qty", 2}}})}})
            .size() +
        1;
    for (size_t bytes = 0; bytes < size_t(targetBytes); bytes += entryBytes)
        sales.push_back({{"offline_id", "OFF-1700000000000"},
                         {"table_name", "Table 4"},
                         {"total", 1234.5},
                         {"items", Json::array({{{"product_id", 17}, {"name", "Paneer Tikka"}, {"qty", 2}}})}});
    // Stored as text, as the queues are.
    store.setString(QStringLiteral("offline_sales"), json::toQ(json::dump(sales)));
    const QByteArray bytes = json::dumpBytes(store.all());
    const double mb = double(bytes.size()) / 1e6;

    std::vector<double> writes, anchor, action;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        store.setInt(QStringLiteral("kot_serial_no"), i);
        writes.push_back(t.nsecsElapsed() / 1e6);
        anchor.push_back(plainWrite(store.path(), bytes));
        // A kitchen ticket's three keys as one action.
        t.restart();
        {
            PrefsStore::Batch batch(store);
            store.setBool(QStringLiteral("kot_show_sku"), i % 2 == 0);
            store.setString(QStringLiteral("kot_serial_date"), QStringLiteral("2026-12-14"));
            store.setInt(QStringLiteral("kot_serial_no"), i);
        }
        action.push_back(t.nsecsElapsed() / 1e6);
    }
    char label[128];
    std::snprintf(label, sizeof label, "one preference write, %.1f MB store", mb);
    print(label, writes);
    std::snprintf(label, sizeof label, "plain write+fsync+rename of the same %.1f MB", mb);
    print(label, anchor);
    std::snprintf(label, sizeof label, "three-key action (one batch), %.1f MB store", mb);
    print(label, action);
    QFile::remove(store.path() + QStringLiteral(".anchor"));
}
// A signed-in restaurant till's settings file with `junkBytes` of junk under one key.
void writeJunkStore(const QString& dir, qsizetype junkBytes)
{
    Json store = Json::object();
    store["auth_token"] = "t";
    store["restaurant_mode"] = 1;
    store["kot_serial_no"] = 7;
    if (junkBytes > 0)
        store["junk"] = std::string(size_t(junkBytes), 'j');
    QFile::remove(dir + QStringLiteral("/preferences.json.bak"));
    files::writeAtomic(dir + QStringLiteral("/preferences.json"), json::dumpBytes(store));
}

// Opening the store, and a money step's store write after it, with the junk
// kept (as before) and with it set aside at the open (as now).
void junkWrites(const QString& dir)
{
    AppPaths::setSupportDirOverride(dir);
    auto& store = PrefsStore::instance();
    for (bool setAside : {false, true}) {
        std::vector<double> opens, writes;
        for (int i = 0; i < 7; ++i) {
            writeJunkStore(dir, 50'000'000);
            QElapsedTimer t;
            t.start();
            store.open();
            if (setAside)
                PrefsGuard::setAsideStrays(store, storekeyrule::rule());
            opens.push_back(t.nsecsElapsed() / 1e6);
            for (int w = 0; w < 5; ++w) {
                t.restart();
                {
                    PrefsStore::Batch batch(store);
                    store.setInt(QStringLiteral("kot_serial_no"), i * 10 + w);
                    store.setString(QStringLiteral("res_sales_in_flight"), QStringLiteral("[]"));
                }
                writes.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        print(setAside ? "open, 50 MB junk set aside at the open" : "open, 50 MB junk kept", opens);
        print(setAside ? "a money step's store write after it: set aside" : "a money step's store write: junk kept",
              writes);
    }
    for (const QString& f : QDir(dir).entryList({QStringLiteral("preferences.json.set-aside-*")}, QDir::Files))
        QFile::remove(dir + QLatin1Char('/') + f);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--once")
        return coldStartOnce(argc, argv, QString::fromLocal8Bit(argv[2]), argc >= 4 && QByteArray(argv[3]) == "--bare");

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (app.arguments().contains(QStringLiteral("--junk"))) {
        std::vector<double> first, next;
        for (int i = 0; i < 5; ++i) {
            writeJunkStore(dir.path(), 50'000'000);
            for (double v : coldStarts(dir.path(), false, 1))
                first.push_back(v);
            for (double v : coldStarts(dir.path(), false, 1))
                next.push_back(v);
        }
        print("cold start, 50 MB junk in the settings file", first);
        print("the start after it (the junk set aside)", next);
        writeJunkStore(dir.path(), 0);
        print("cold start, no junk", coldStarts(dir.path(), false, 5));
        junkWrites(dir.path());
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--session"))) {
        BenchStandIn standIn;
        for (const char* email : {"restaurant@demo.test", "retail@demo.test"}) {
            QTemporaryDir home;
            AppPaths::setSupportDirOverride(home.path());
            PrefsStore::instance().open(PrefsStore::defaultPath());
            // The sign-in stores the session in the home's settings, as a till left signed in has it.
            if (!standIn.start(1000, QString::fromLatin1(email)))
                return 1;
            PrefsStore::instance().flush();
            g_apiBase = standIn.apiBase();
            std::vector<double> appStarts, bareStarts;
            for (int i = 0; i < 7; ++i) {
                for (double v : coldStarts(home.path(), false, 1))
                    appStarts.push_back(v);
                for (double v : coldStarts(home.path(), true, 1))
                    bareStarts.push_back(v);
            }
            standIn.stop();
            const std::string shop = std::string(email).substr(0, std::string(email).find('@'));
            print(("cold start, stored session, " + shop + " home: application").c_str(), appStarts);
            print(("cold start, stored session, " + shop + " home: bare Qt window").c_str(), bareStarts);
            if (!appStarts.empty() && !bareStarts.empty())
                std::printf("%-58s x%.2f\n", "median application / median bare",
                            figures(appStarts).median / figures(bareStarts).median);
        }
        return 0;
    }
    std::vector<double> appStarts, bareStarts;
    // Interleaved so that both see the same load.
    for (int i = 0; i < 7; ++i) {
        for (double v : coldStarts(dir.path(), false, 1))
            appStarts.push_back(v);
        for (double v : coldStarts(dir.path(), true, 1))
            bareStarts.push_back(v);
    }
    if (!appStarts.empty())
        print("cold start to the first painted frame: application", appStarts);
    if (!bareStarts.empty())
        print("cold start to the first painted frame: bare Qt window", bareStarts);

    if (app.arguments().contains(QStringLiteral("--start-only")))
        return 0;
    prefsWrites(dir.path(), 2'000'000);
    prefsWrites(dir.path(), 16'000'000);
    return 0;
}
