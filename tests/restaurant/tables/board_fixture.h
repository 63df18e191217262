/*
 * Builds table, order and sale records as JSON and runs a table board on them against a scripted
 * server. A test scripts the server with live(), creates the board with make(), brings the records
 * in with load() or poll(), and then compares shown() or calls(). make() has to come before
 * load(), poll() and shown(), which use the board without a check. The address, clock and upload
 * state are shared by the whole process, so the constructor sets them anew for the next test.
 */
#pragma once
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "offline/offline_sales_sync.h"
#include "platform/alert_sound.h"
#include "platform/clock.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/peer_messages.h"
#include "restaurant/model/res_records.h"
#include "restaurant/shop/restaurant_shop.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_session.h"
#include "support/udp_listener.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <memory>

// Fixtures of the table board tests.
namespace boardtest {

// The price is fixed at 100, so line(1, 2) comes to 200.
inline Json line(qint64 id, qint64 qty, qint64 sent = 0)
{
    return Json{{"id", id}, {"name", "Item"}, {"price", 100.0}, {"qty", qty}, {"sent_qty", sent}};
}
// The id is the name as text, unlike order(), where it is a number. The status stays "occupied"
// even with an empty cart unless the caller passes another.
inline Json table(const char* name, const Json& cart, const char* status = "occupied")
{
    return Json{{"id", name}, {"name", name}, {"floor_name", "Main Floor"}, {"status", status}, {"cart", cart}};
}
// A queued sale of `ticket`; queuedSalesText: the text of such sales as the old queue key held them.
inline Json boardQueuedSale(const char* ticket)
{
    // The time part is fixed and only the ticket varies, so two sales of the same ticket share one
    // offline id.
    return Json{{"offline_id", std::string("OFF-1700000000000-") + ticket},
                {"table_name", ticket},
                {"cart", Json::array({line(1, 1)})},
                {"total_amount", 100.0}};
}
inline QString queuedSalesText(std::initializer_list<const char*> tickets)
{
    Json list = Json::array();
    for (const char* t : tickets)
        list.push_back(boardQueuedSale(t));
    return json::toQ(json::dump(list));
}
// The default cart holds a line with an id alone, without quantity or price.
inline Json order(qint64 id, const char* name, const char* floor, const Json& cart = Json::array({Json{{"id", 1}}}))
{
    return Json{{"id", id}, {"name", name}, {"floor_name", floor}, {"status", "occupied"}, {"cart", cart}};
}
// Both lists are present even when empty, and the tax is an empty object.
inline std::string reply(const Json& dineIn, const Json& special = Json::array())
{
    return json::dump(
        Json{{"status", true}, {"data", {{"dine_in", dineIn}, {"special", special}, {"tax", Json::object()}}}});
}
inline QString key(const char* k) { return QString::fromLatin1(k); }

// A board state against a scripted back office on 127.0.0.1; its socket binds a free loopback port.
struct BoardFixture {
    TempAppDir dir;
    ScriptedServer server;
    // Members are built in this order, so sounds are already being recorded when the session is
    // created.
    std::shared_ptr<RecordingAlertSound> sound = AlertSounds::record();
    TestSession session;
    std::unique_ptr<ResTableManagementScreenState> board;

    // The address and port settings must be in place before make() builds a board. The push reply
    // comes last, so a push is accepted without the test scripting one.
    BoardFixture()
    {
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        Deployment::overridePeerBroadcast(testPeerAddress());
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        ResTableManagementScreenState::setBindAnyPortForTest(true);
        Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0)));
        OfflineSalesSync::resetForTest();
        offlineupload::resetForTest();
        TestSession::lasting().forget();
        okPush();
    }
    // The board holds a pointer to the session's menu cache, so it has to go before the session
    // ends. Connections are dropped while the server member still exists.
    ~BoardFixture()
    {
        board.reset();
        session.end();
        ResTableManagementScreenState::setBindAnyPortForTest(false);
        AlertSounds::resetForTest();
        RequestFrame::dropConnections();
    }
    // On a second call the new board is built before the old one is destroyed, so both exist for a
    // moment; references to the old one end here.
    ResTableManagementScreenState& make()
    {
        board = std::make_unique<ResTableManagementScreenState>(session.tickets(), &session.restaurant().menuCache());
        board->toneHook = session.restaurant().newOrderAlerts().toneHook();
        return *board;
    }
    // The live tables, and the same carts as the live carts a push reads first.
    void live(const Json& dineIn, const Json& special = Json::array())
    {
        // Both replies come from the same records, so a push does not read carts that differ from
        // the tables on the board.
        server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{200, reply(dineIn, special)});
        serverCarts(dineIn, special);
    }
    // The records' carts as the live carts a push reads first.
    void serverCarts(const Json& dineIn, const Json& special = Json::array())
    {
        Json carts = Json::object();
        for (const Json* list : {&dineIn, &special})
            for (const Json& r : *list) {
                Json cart = json::member(r, "cart");
                // A cart may be a list, an object with "items", or either of these as text. Text
                // is decoded first, so that a text holding an object still gets its items taken
                // out below.
                if (cart.is_string())
                    cart = json::parse(cart.get_ref<const std::string&>()).value_or(Json::array());
                if (cart.is_object())
                    cart = json::member(cart, "items");
                // Free tables and records without a name get no live cart. Carts are keyed by
                // name, so a special order replaces a dine-in table of the same name.
                if (cart.is_array() && !cart.empty() && r.contains("name"))
                    carts[json::textOf(r["name"]).toStdString()] = cart;
            }
        server.on("GET", "/api/res/pos-data",
                  ScriptedServer::Reply{200, json::dump(Json{{"status", true}, {"data", {{"live_carts", carts}}}})});
    }
    void okPush()
    {
        server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{200, R"({"status":true})"});
        // Carts a test has already scripted are kept; the empty reply is only a fallback.
        if (!server.has("GET", "/api/res/pos-data"))
            server.on("GET", "/api/res/pos-data",
                      ScriptedServer::Reply{200, R"({"status":true,"data":{"live_carts":{}}})"});
    }
    void load() { QCoro::waitFor(board->loadTables()); }
    void poll() { QCoro::waitFor(board->_silentPollTables()); }
    // Names as shown, each with "free" or its signature.
    QStringList shown() const
    {
        // Dine-in tables come first, then special orders. A table with no cart gives for example
        // "T-1=free".
        QStringList out;
        for (const Json* list : {&board->_dineInTables, &board->_specialOrders})
            for (const Json& r : *list) {
                const QString sig = cart::signature(LiveTable::_parseCartList(json::member(r, "cart")));
                out << LiveTable::nameOf(r) + QLatin1Char('=') + (sig.isEmpty() ? QStringLiteral("free") : sig);
            }
        return out;
    }
    // Method and path of every request, in order.
    QStringList calls() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            out << QString::fromStdString(r.method + " " + r.path);
        return out;
    }
};

}  // namespace boardtest
