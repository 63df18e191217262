// The business dashboard: painting a trend of 365 points, and the full
// repaint of the dashboard with a year's reply (goal: 16 ms a frame).
//   Run: ninja -C build bench_manager_dashboard && QT_QPA_PLATFORM=offscreen build/bench/bench_manager_dashboard
// With --shots DIR it saves the whole page in light and dark at 760, 1024 and
// 1600 px instead (for checking the layout by eye).
#include "core/deployment.h"
#include "core/json.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "manager/business_dashboard_view.h"
#include "manager/dashboard_charts.h"
#include "manager/manager_api.h"
#include "platform/app_paths.h"

#include "loopback_server.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <httplib.h>
#include <thread>
#include <vector>

namespace {
// Takes the samples by value, so sorting them leaves the caller's vector in its own order. It
// needs at least one sample, because front() and back() are read without a check. With an even
// count the median is the upper of the two middle values: for 40 samples v[20], the 21st smallest.
void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-48s min %7.2f  median %7.2f  max %7.2f ms (%zu)\n", what, v.front(), v[v.size() / 2], v.back(),
                v.size());
}

// Builds the reply from loop indexes and constants alone, with no clock or random source, so each
// run lays out and paints the same page and its figures can be compared.
Json yearReply()
{
    Json labels = Json::array(), amount = Json::array(), orders = Json::array();
    // Labels run from 1 to 28 and start again, so i = 28 gives "1 Mar" a second time and labels
    // are not unique. The amounts are a sine wave of about 57 points with a seven-step ramp of 0
    // to 5400 on top, which keeps the line uneven from point to point.
    for (int i = 0; i < 365; ++i) {
        labels.push_back(std::to_string(1 + i % 28) + " Mar");
        amount.push_back(20000 + 8000 * std::sin(i / 9.0) + (i % 7) * 900);
        orders.push_back(40 + i % 23);
    }
    Json bills = Json::array();
    // The moduli mix the row states: bills 0, 9 and 18 are suspicious, each fourth one from 0 has
    // 100 due, and each third one from 0 is paid in cash.
    for (int i = 0; i < 20; ++i)
        bills.push_back({{"invoice", "RTL-" + std::to_string(4000 + i)},
                         {"id", i + 1},
                         {"is_suspicious", i % 9 == 0},
                         {"date", "2026-12-14 10:00"},
                         {"customer", "Walk-in"},
                         {"type", "Counter"},
                         {"billed_by", "Anita Shah"},
                         {"payment_method", i % 3 ? "upi" : "cash"},
                         {"payment_type", "cash"},
                         {"total", 450.5 + i},
                         {"status", "Completed"},
                         {"due", i % 4 ? 0 : 100}});
    Json hoursL = Json::array(), hoursA = Json::array();
    // Only hours 9 to 21 have sales, rising from 34500 to 40500; the others stay in the list as
    // zeros, so labels and amounts keep 24 entries each.
    for (int h = 0; h < 24; ++h) {
        hoursL.push_back(std::to_string(h));
        hoursA.push_back(h > 8 && h < 22 ? 30000.0 + h * 500 : 0.0);
    }
    Json rows = Json::array();
    // These six rows serve four lists below (order types, billed by, taken by, top products), so
    // each row carries the keys of all of them.
    for (int i = 0; i < 6; ++i)
        rows.push_back({{"name", "Staff " + std::to_string(i)},
                        {"amount", 100000.0 / (i + 1)},
                        {"bills", "120"},
                        {"collected", 90000.0 / (i + 1)},
                        {"orders", "80"},
                        {"type", "Counter"},
                        {"qty", 12.5}});
    // Braces in which every entry is a pair starting with a string become a JSON object, others an
    // array: "methods" is an object, "expense_by_account" an array of two objects. The totals
    // agree with each other: 7.5e6 sales over 16000 orders is 468.75, paid plus due is 7.5e6, and
    // 16000 bills at 20 a page make 800 pages.
    return {{"range", {{"preset", "custom"}, {"label", "1 Jan – 31 Dec 2026"}, {"days", 365}}},
            {"business", "Shah General Store"},
            {"updated_at", "10:30"},
            {"kpi",
             {{"sales", 7.5e6},
              {"tax", 1.8e5},
              {"discount", 2.2e4},
              {"orders", 16000},
              {"avg", 468.75},
              {"paid", 7.2e6},
              {"due", 3.0e5}}},
            {"prev", {{"sales", 6.9e6}, {"orders", 15000}, {"paid", 6.6e6}}},
            {"expense_total", 4.1e5},
            {"prev_expense", 3.9e5},
            {"voided", {{"count", 12}, {"amount", 5400}}},
            {"customer_due_total", 42000},
            {"customer_due_count", 9},
            {"trend", {{"labels", labels}, {"amount", amount}, {"orders", orders}}},
            {"trend_monthly", false},
            {"pie",
             {{"count", 40},
              {"labels", {"Rice", "Dal", "Oil", "Sugar", "Soap", "Tea", "Wire", "Notebook"}},
              {"amount", {900000, 700000, 650000, 400000, 300000, 200000, 150000, 90000}},
              {"share", 78.2}}},
            {"hours", {{"labels", hoursL}, {"amount", hoursA}}},
            {"order_types", rows},
            {"methods", {{"Cash", 3.1e6}, {"UPI", 3.6e6}, {"Card", 5.0e5}}},
            {"billed_by", rows},
            {"taken_by", rows},
            {"top_products", rows},
            {"unpaid_bills", Json::array()},
            {"customer_dues", Json::array()},
            {"expense_by_type", {{"expense", {{"count", 200}}}, {"cash_in", {{"amount", 730000}, {"count", 365}}}}},
            {"expense_by_method", {{"cash", 210000}, {"upi", 200000}}},
            {"expense_by_account", {{{"name", "Rent"}, {"amount", 216000}}, {{"name", "Tea"}, {"amount", 40000}}}},
            {"recent_expenses", Json::array()},
            {"bills", {{"data", bills}, {"page", 1}, {"last_page", 800}, {"total", 16000}}}};
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    Navigator::setAnimationsEnabled(false);
    const Json reply = yearReply();

    {
        // The chart is timed alone first, before any server or view exists, on the same series the
        // dashboard gets later.
        QStringList labels;
        QList<double> amounts;
        QList<qint64> orders;
        for (const Json& v : reply["trend"]["labels"])
            labels << QString::fromStdString(v.get<std::string>());
        for (const Json& v : reply["trend"]["amount"])
            amounts << v.get<double>();
        for (const Json& v : reply["trend"]["orders"])
            orders << v.get<qint64>();
        TrendChart chart(labels, amounts, orders);
        chart.resize(1000, 290);
        QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> times;
        // Nothing about the chart changes between these passes. A slow first pass shows up in the
        // max column and hardly moves the median.
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer t;
            t.start();
            chart.render(&image);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        print("trend of 365 points, 1000 x 290", times);
        // A frame of its animation: nothing can come from the picture of the last one.
        times.clear();
        // The jump goes to the value the motion is already heading for, so the chart is drawn in
        // its final state; the jump itself is inside the timed span.
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer t;
            t.start();
            chart.motion()->jumpTo(chart.motion()->target());
            chart.render(&image);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        print("trend of 365 points, a frame drawn afresh", times);
    }

    // Serialised once, so a request costs the server no JSON work. The handler holds it by
    // reference, so it must outlive the serving thread.
    const std::string body = json::dump(reply);
    httplib::Server server;
    prepareLoopbackServer(server);
    server.Get("/api/retail-manager/overview",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    // Binding before the thread starts makes the port known here, for the base URL below.
    const int port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind() blocks until stop(), and this thread has to keep running Qt events to
    // receive the replies.
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    // Set before the first view is built, so its requests go to the loopback server. The handler
    // ignores the request, passcode included.
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
    ManagerApi::passcode = QStringLiteral("2468");

    // Without a directory after it, "--shots" falls through to the timing run.
    if (argc > 2 && QByteArray(argv[1]) == "--shots") {
        for (bool dark : {false, true}) {
            theme::apply(dark);
            for (int width : {760, 1024, 1600}) {
                Navigator nav;
                nav.resize(width, 1000);
                auto* view = new BusinessDashboardView(ManagerApi::Session::of(nullptr));
                nav.replaceAll(view, QStringLiteral("dashboard"));
                nav.show();
                while (!view->data() || view->isLoading())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                // Extra event rounds let queued layout and paint work finish before the size hint
                // is read.
                for (int i = 0; i < 20; ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("dashboardScroll"));
                QWidget* page = scroll ? scroll->widget() : view;
                // Stretches the page to its full height, so the picture includes what would
                // otherwise need scrolling; the width stays as laid out.
                page->resize(page->width(), page->sizeHint().height());
                const QString file = QStringLiteral("%1/dashboard_%2_%3.png")
                                         .arg(QString::fromLocal8Bit(argv[2]))
                                         .arg(width)
                                         .arg(dark ? "dark" : "light");
                page->grab().save(file);
                std::printf("saved %s\n", qPrintable(file));
            }
        }
        // stop() makes the listening call return; the thread must then be joined, since destroying
        // a joinable std::thread ends the program.
        server.stop();
        serving.join();
        return 0;
    }
    for (int width : {1600, 1024, 760}) {
        Navigator nav;
        nav.resize(width, 1000);
        auto* view = new BusinessDashboardView(ManagerApi::Session::of(nullptr));
        nav.replaceAll(view, QStringLiteral("dashboard"));
        nav.show();
        // Started after show(), so constructing and showing the view are not in the load figure.
        QElapsedTimer load;
        load.start();
        while (!view->data() || view->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        std::printf("width %d: first load and build %.1f ms\n", width, load.nsecsElapsed() / 1e6);
        std::vector<double> repaint;
        // repaint() paints before it returns, where update() would only queue the work and leave
        // nothing to time.
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer t;
            t.start();
            view->repaint();
            repaint.push_back(t.nsecsElapsed() / 1e6);
        }
        print("  full repaint of the visible dashboard", repaint);
        std::vector<double> rebuild;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            view->_load(true);
            // The first load already supplied data, so only the loading flag is watched. It must
            // be up when _load() returns, or this would time a bare repaint.
            while (view->isLoading())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            view->repaint();
            rebuild.push_back(t.nsecsElapsed() / 1e6);
        }
        print("  quiet reload: request, rebuild and paint", rebuild);
    }
    server.stop();
    serving.join();
    return 0;
}
