#pragma once
#include "core/deployment.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/secret_box.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/product_images.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_printer_settings.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <memory>
#include <string_view>

// A JSON literal of a test.

// An order screen model against a scripted back office on 127.0.0.1, in a
// fresh app-support folder; the peer socket binds a free loopback port.
struct OrderFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::unique_ptr<ResPosScreenModel> model;

    OrderFixture()
    {
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        PeerBroadcast::setBindAnyPortForTest(true);
        ProductImages::resetForTest();
        OrderChannels::resetForTest();
        Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0)));
        // The till loaded the shop's rates once (a shop without GST): its bills may go.
        PrefsStore::instance().setString(QStringLiteral("cache_tax"), QStringLiteral("{}"));
        // A push reads the server's live carts first: none, unless a test scripts them.
        server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, posData(Json{{"live_carts", Json::object()}})});
    }
    ~OrderFixture()
    {
        model.reset();
        Deployment::overridePeerKey(QString());
        PeerBroadcast::setBindAnyPortForTest(false);
        ProductImages::resetForTest();
        RequestFrame::dropConnections();
    }
    ResPosScreenModel& make()
    {
        model = std::make_unique<ResPosScreenModel>();
        return *model;
    }
    ResPosScreenState& s() { return model->state(); }
    // The operator's printer list, stored and read as the screen reads it at its start.
    void usePrinters(const Json& list)
    {
        PrefsStore::instance().setValue(QString::fromLatin1(ResPrinterSettings::kKey), list);
        QCoro::waitFor(model->printerSettings().loadPrinterSettings());
    }
    const Json& printerList() { return model->printerSettings().printers(); }

    static Json line(qint64 id, qint64 qty, const char* name = "Item")
    {
        return Json{{"id", id}, {"name", name}, {"price", 100.0}, {"qty", qty}, {"sent_qty", 0}};
    }
    // Pushes are taken; a push reads the server's live carts first (none, unless scripted).
    void okPush()
    {
        server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{200, R"({"status":true})"});
        if (!server.has("GET", "/api/res/pos-data"))
            server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, posData(Json{{"live_carts", Json::object()}})});
    }
    int pushes() const { return server.count("POST", "/api/res/sync-live-cart"); }
    // The i-th push's body, its lines without their identities.
    Json pushBody(size_t i) const
    {
        size_t n = 0;
        for (const auto& r : server.requests())
            if (r.path == "/api/res/sync-live-cart" && n++ == i)
                return withoutLineIds(json::parse(r.body).value_or(Json()));
        return Json();
    }
    static std::string posData(const Json& data) { return json::dump(Json{{"status", true}, {"data", data}}); }
};

// The preference file as it is on disk: what a kill at this instant would leave.
inline Json storedOnDisk()
{
    Json all = Json::object();
    QFile file(PrefsStore::instance().path());
    if (file.open(QIODevice::ReadOnly))
        all = json::parse(file.readAll()).value_or(Json::object());
    // The till's records, kept in the offline database beside the file.
    if (!QFileInfo::exists(AppPaths::supportFile(DatabaseHelper::fileName())))
        return all;
    auto reading = DatabaseHelper::onDiskThread([](QSqlDatabase& db) {
        Json records = Json::object();
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT name, value FROM till_records")))
            while (q.next())
                records[q.value(0).toString().toStdString()] =
                    json::parse(q.value(1).toString().toStdString()).value_or(Json());
        return records;
    });
    const Json records = DatabaseHelper::waitFor(std::move(reading)).value.value_or(Json::object());
    for (auto it = records.begin(); it != records.end(); ++it)
        all[it.key()] = it.value();
    return all;
}

// A JSON text kept under `key` in `prefs` (a stored object), decoded; null when absent.
inline Json storedText(const Json& prefs, const char* key)
{
    const Json& v = json::member(prefs, key);
    return v.is_string() ? json::parse(v.get_ref<const std::string&>()).value_or(Json()) : Json();
}

// A child process's till, for kill tests: the app folder `args[0]`, the back
// office `args[1]`, signed in, peers on loopback.
inline void openChildTill(const QStringList& args)
{
    AppPaths::setSupportDirOverride(args.value(0));
    SecretBox::setKeyDirOverride(args.value(0));
    PrefsStore::instance().open(PrefsStore::defaultPath());
    Deployment::overrideApiBaseUrl(args.value(1));
    Deployment::overridePeerBroadcast(testPeerAddress());
    SessionKeys::writeToken(QStringLiteral("tok-1"));
    PeerBroadcast::setBindAnyPortForTest(true);
}
