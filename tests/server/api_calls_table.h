/*
 * Builds a table of API requests, so that a test can run the same check over many ApiService
 * methods. Each entry pairs the verb and path the server should see with a function that makes the
 * call using sample arguments. Building the table sends nothing; a request goes out when the
 * entry's run is called, and await waits for it. A test sets up the server's reply first, then
 * calls run.
 */
#pragma once
// Every ApiService request with sample arguments, by name, for sweeps over
// all methods (headers, time-outs).
#include "api_fixture.h"
#include "server/api_service.h"

#include <functional>
#include <map>
#include <string>

struct ApiCall {
    std::string method;  // HTTP verb
    // Already includes "/api", while ApiFixture::reply adds that prefix itself. Give this path to
    // server.on directly, or the prefix is doubled.
    std::string path;    // as the server sees it (decoded), under /api unless it starts with "/api/chef"
    // Makes the call and drops its result, so a sweep has to judge by what the server received or
    // by other effects.
    std::function<void()> run;
};

// Creates a new table on each call. The map is sorted by name, so a sweep runs in alphabetical
// order and not in the order written below.
inline std::map<std::string, ApiCall> allApiCalls()
{
    // Each function below captures its own copy of this object, so the entries still work after
    // this function returns. Capturing by reference would leave them pointing at a dead local. The
    // copies are const inside the lambdas, so the methods called must be const.
    ApiService api;
    std::map<std::string, ApiCall> m;
    // Adding a name a second time replaces the earlier entry without any error, so the names must
    // stay unique.
    auto add = [&](const std::string& name, const std::string& verb, const std::string& path, std::function<void()> f) {
        m[name] = ApiCall{verb, path, std::move(f)};
    };
    // A small body shared by the calls that take a free-form JSON payload; each function keeps its
    // own copy.
    const Json sale{{"total", 2.0}};
    add("login", "POST", "/api/login", [api] { await(api.login("a@b.c", "pw")); });
    add("postLogout", "POST", "/api/logout", [api] { await(api.postLogout()); });
    add("fetchPosData", "GET", "/api/pos/data", [api] { await(api.fetchPosData()); });
    add("submitSale", "POST", "/api/pos/sale", [api, sale] { await(api.submitSale(sale)); });
    add("submitDirectPayment", "POST", "/api/pos/direct-payment",
        [api, sale] { await(api.submitDirectPayment(sale)); });
    add("submitCashOut", "POST", "/api/pos/transfer", [api] { await(api.submitCashOut("cash", "r", "id-1", 10.0)); });
    add("fetchDailyStats", "GET", "/api/pos/daily-stats", [api] { await(api.fetchDailyStats()); });
    add("fetchSalesHistory", "GET", "/api/pos/sales-history", [api] { await(api.fetchSalesHistory()); });
    // The argument ends up in the path, so "7" here and the "/7" in the expected path must change
    // together. The same holds for the other deletes below.
    add("deleteSale", "DELETE", "/api/pos/sale/7", [api] { await(api.deleteSale("7")); });
    add("createCustomer", "POST", "/api/pos/customer", [api] { await(api.createCustomer("Asha", "98")); });
    // The one entry under /api/chef, the exception named at the path field.
    add("fetchKitchenStatus", "GET", "/api/chef/kitchen-status", [api] { await(api.fetchKitchenStatus()); });
    add("postCustomerTransaction", "POST", "/api/res/customer-transaction",
        [api] { await(api.postCustomerTransaction(5, "Bill 1", "debit", 100.0)); });
    add("submitResSale", "POST", "/api/res/sales", [api, sale] { await(api.submitResSale(sale)); });
    add("submitResExpense", "POST", "/api/res/expense", [api, sale] { await(api.submitResExpense(sale)); });
    add("setCustomerSuspicious", "POST", "/api/res/customer-suspicious",
        [api] { await(api.setCustomerSuspicious(5, "n", true)); });
    // An empty array is passed on purpose: a default-made Json would be null, not a list.
    add("syncOfflineResSales", "POST", "/api/res/sync-sales", [api] { await(api.syncOfflineResSales(Json::array())); });
    add("syncOfflineResExpenses", "POST", "/api/res/sync-expenses",
        [api] { await(api.syncOfflineResExpenses(Json::array())); });
    add("fetchResSalesHistory", "GET", "/api/res/sales-history", [api] { await(api.fetchResSalesHistory()); });
    add("fetchLiveTables", "GET", "/api/res/live-tables", [api] { await(api.fetchLiveTables()); });
    add("fetchResPosData", "GET", "/api/res/pos-data", [api] { await(api.fetchResPosData()); });
    add("syncLiveResCart", "POST", "/api/res/sync-live-cart", [api] { await(api.syncLiveResCart(Json::object())); });
    add("holdResCart", "POST", "/api/res/hold-cart", [api, sale] { await(api.holdResCart(sale)); });
    add("deleteHoldCart", "DELETE", "/api/res/hold-cart/T1", [api] { await(api.deleteHoldCart("T1")); });
    // Takes the id as a number, while deleteSale and deleteResPrinter take text; in the path they
    // look alike.
    add("deleteResSale", "DELETE", "/api/res/sales/9", [api] { await(api.deleteResSale(9)); });
    add("verifyDeletePasscode", "POST", "/api/res/verify-passcode", [api] { await(api.verifyDeletePasscode("1234")); });
    add("fetchResPrinters", "GET", "/api/res/printers", [api] { await(api.fetchResPrinters()); });
    // Has the same path as fetchResPrinters and differs only in the verb, so a scripted reply must
    // be set for verb and path together.
    add("saveResPrinter", "POST", "/api/res/printers", [api] { await(api.saveResPrinter("K", "127.0.0.1", "9100")); });
    add("deleteResPrinter", "DELETE", "/api/res/printers/3", [api] { await(api.deleteResPrinter("3")); });
    add("fetchAggregatorChannels", "GET", "/api/res/aggregator-channels",
        [api] { await(api.fetchAggregatorChannels()); });
    add("createResTable", "POST", "/api/res/tables/create", [api] { await(api.createResTable("T9", "Ground")); });
    add("updateResTable", "POST", "/api/res/tables/update", [api] { await(api.updateResTable(4, "T9", "Ground")); });
    add("renameResFloor", "POST", "/api/res/floors/rename", [api] { await(api.renameResFloor("A", "B")); });
    add("confirmAppDinePayment", "POST", "/api/res/app-dine/confirm-payment",
        [api] { await(api.confirmAppDinePayment("T1")); });
    add("rejectAppOrder", "POST", "/api/res/reject-app-order", [api] { await(api.rejectAppOrder("c1")); });
    add("markAppOrderReady", "POST", "/api/res/mark-app-order-ready", [api] { await(api.markAppOrderReady("c1")); });
    // Goes to the delivery group of paths, although the other app order calls are under /api/res.
    add("markAppOrderReceived", "POST", "/api/delivery/mark-received",
        [api] { await(api.markAppOrderReceived("o1", Json::array())); });
    return m;
}
