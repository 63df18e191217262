#pragma once
// Shared by the Direct Pay and Cash Out screen tests: a fresh app folder, a
// scripted back office, a connectivity seam, an empty retail queue and a
// navigator that shows the screen and its floating messages.
#include "core/deployment.h"
#include "core/json.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/tap_burst.h"
#include "offline/database_helper.h"
#include "offline/offline_sync.h"
#include "offline/retail_catalog_cache.h"
#include "platform/connectivity.h"
#include "server/request_frame.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QSqlQuery>
#include <QTest>
#include <memory>

struct MoneyScreenFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::shared_ptr<ManualConnectivity> net = std::make_shared<ManualConnectivity>();
    TestSession session;
    std::unique_ptr<Navigator> nav;

    MoneyScreenFixture()
    {
        DatabaseHelper::resetForTest();
        Connectivity::install(net);
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        nav = std::make_unique<Navigator>();
        nav->resize(900, 1200);
        nav->show();
        new TapBurst(nav.get());
    }
    ~MoneyScreenFixture()
    {
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session.end();
        Connectivity::resetForTest();
        DatabaseHelper::resetForTest();
        RequestFrame::dropConnections();
    }

    // A cashier's tap through the window on `control`, `gapMs` after the
    // previous press (QTest moves its clock on by its double-click interval
    // after every release: that is taken back).
    void tapOn(const QWidget* control, int gapMs)
    {
        const QPoint at = control->mapTo(nav.get(), control->rect().center());
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mousePress(nav->windowHandle(), Qt::LeftButton, {}, at, gapMs - 2);
        QTest::mouseRelease(nav->windowHandle(), Qt::LeftButton, {}, at, 1);
    }

    void offline() { net->setKinds({QStringLiteral("none")}); }

    void reply(const std::string& method, const std::string& path, int status, const std::string& body, int delayMs = 0)
    {
        server.on(method, "/api" + path, ScriptedServer::Reply{status, body, "application/json", delayMs});
    }

    template <typename Screen> Screen* show()
    {
        auto* s = new Screen();
        nav->push(s, QStringLiteral("screen"));
        return s;
    }

    // The floating messages on screen and waiting, in order.
    QStringList messages() const
    {
        QStringList all;
        if (auto* m = FloatingMessages::of(nav.get())) {
            if (!m->currentText().isEmpty())
                all << m->currentText();
            all << m->waitingTexts();
        }
        return all;
    }

    QList<OfflineQueueRow> queuedPayments() const { return QCoro::waitFor(DatabaseHelper::getPendingPayments()); }

    // Makes every later write to the payment queue fail (reads still work).
    static bool refuseQueueWrites()
    {
        QSqlQuery q(DatabaseHelper::database());
        return q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON payment_queue "
                                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }

    // The bodies the server received for `path`, parsed.
    QList<Json> bodies(const std::string& method, const std::string& path) const
    {
        QList<Json> out;
        for (const auto& r : server.requests())
            if (r.method == method && r.path == "/api" + path)
                out << json::parse(std::string_view(r.body)).value_or(Json());
        return out;
    }
};

inline QString jsonText(const Json& j) { return QString::fromStdString(json::dump(j)); }
