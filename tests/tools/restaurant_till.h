/*
 * Signs in once on construction, then sends requests with the bearer token it received. The
 * reading helpers all go through send(), which reports a missing answer as status 0.
 */
#pragma once
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

// Plain HTTP to a running stand-in as the sample restaurant account.
class RestaurantTill {
public:
    using J = nlohmann::ordered_json;

    explicit RestaurantTill(unsigned short port) : _client("127.0.0.1", port)
    {
        _client.set_read_timeout(10, 0);
        auto r =
            _client.Post("/api/login", httplib::Params{{"email", "restaurant@demo.test"}, {"password", "demo1234"}});
        // A refused sign-in leaves the token empty, so check signedIn() before sending anything.
        if (r && r->status == 200)
            _token = J::parse(r->body)["data"]["token"].get<std::string>();
    }
    bool signedIn() const { return !_token.empty(); }
    // The status (0 without an answer) and the body read leniently.
    std::pair<int, J> send(const std::string& verb, const std::string& path, const J& body = {})
    {
        const httplib::Headers h{{"Authorization", "Bearer " + _token}};
        // A verb other than GET or DELETE goes out as a POST; those two ignore `body`.
        httplib::Result r = verb == "GET" ? _client.Get(path, h)
            : verb == "DELETE"            ? _client.Delete(path, h)
                                          : _client.Post(path, h, body.dump(), "application/json");
        if (!r)
            return {0, J()};
        // With exceptions turned off, a body that is not JSON comes back as a discarded value.
        return {r->status, J::parse(r->body, nullptr, false)};
    }
    // The body of a 200, else null.
    J get(const std::string& path)
    {
        auto [status, body] = send("GET", path);
        return status == 200 ? body : J();
    }
    // After a failed request get() returns null, and looking up a key in that null gives null
    // again instead of throwing.
    J history() { return get("/api/res/sales-history")["data"]; }

private:
    httplib::Client _client;
    std::string _token;
};
