// Sign-in and sign-out: the form post of the sign-in screen and the end of a session.
#include "shop.h"

#include <httplib.h>
#include <random>

namespace {

// Builds 40 hex digits, one per round: gen() % 16 gives an index from 0 to 15. The generator is
// static, so it is seeded once and later calls carry on its sequence.
std::string newToken()
{
    static std::random_device rd;
    static std::mt19937_64 gen(rd());
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 40; ++i)
        t += hex[gen() % 16];
    return t;
}

}  // namespace

void registerAuthRoutes(httplib::Server& server, Shop& shop)
{
    server.Post("/api/login", [&shop](const httplib::Request& req, httplib::Response& res) {
        Shop::Work work(shop, &res);
        const std::string email = req.get_param_value("email");
        const std::string password = req.get_param_value("password");
        if (email.empty() || password.empty()) {
            sendJson(res, 422, {{"status", false}, {"message", "The email and password fields are required."}});
            return;
        }
        Json* account = shop.account(email);
        // An unknown email and a wrong password get the same reply. An account with no password
        // field compares as empty, which cannot match because an empty password was refused above.
        if (!account || account->value("password", "") != password) {
            sendJson(res, 401, {{"status", false}, {"message", "Invalid email or password."}});
            return;
        }
        const std::string token = newToken();
        // The session is recorded twice, in the sessions map and in the books; logout has to
        // remove both.
        shop.sessions[token] = email;
        shop.books.setSession(token, email);
        const Json& business = shop.shopOf(*account)["business"];
        // Role falls back to salesman, restaurant_mode to 0 and the business fields to empty text
        // when their key is absent; id and name have no fallback.
        Json user{{"id", (*account)["id"]},
                  {"name", (*account)["name"]},
                  {"email", email},
                  {"role", account->value("role", "salesman")},
                  {"restaurant_mode", account->value("restaurant_mode", 0)},
                  {"business_name", business.value("name", "")},
                  {"business_address", business.value("address", "")},
                  {"mobile_number", business.value("mobile", "")},
                  {"gst_number", business.value("gst", "")}};
        sendJson(res, 200,
                 {{"status", true}, {"message", "Login successful"}, {"data", {{"token", token}, {"user", user}}}});
    });

    server.Post("/api/logout", [&shop](const httplib::Request& req, httplib::Response& res) {
        Shop::Work work(shop, &res);
        if (!signedIn(shop, req, res))
            return;
        // The token is what follows the first seven characters, the length of "Bearer ". substr
        // throws on a shorter header, so this step relies on the signedIn check having come first.
        const std::string token = req.get_header_value("Authorization").substr(7);
        shop.sessions.erase(token);
        shop.books.dropSession(token);
        sendJson(res, 200, {{"status", true}, {"success", true}, {"message", "Logged out"}});
    });
}
