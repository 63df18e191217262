#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A scripted stand-in back office on 127.0.0.1 (plain HTTP, its own thread).
// It records every request and answers each method and path as scripted:
// a status and body, after a delay, never, by closing the connection, or with
// a reply that never ends. Unscripted paths answer 404.
class ScriptedServer {
public:
    struct Request {
        std::string method;
        std::string path;    // decoded path
        std::string target;  // path and query as sent (still percent-encoded)
        std::string body;
        std::multimap<std::string, std::string> headers;  // names in lower case
        std::map<std::string, std::string> params;        // query and form fields
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };
    struct Reply {
        int status = 200;
        std::string body = "{}";
        std::string contentType = "application/json";
        int delayMs = 0;
        bool never = false;    // holds the request until the server stops
        bool drop = false;     // closes the connection without a reply
        bool trickle = false;  // sends a reply that never ends, a byte at a time, until the server stops
        // > 0: sends a reply that never ends, this many bytes at a time with
        // `floodPauseMs` between them (0: as fast as the connection takes them),
        // until the client leaves or the server stops.
        size_t floodChunk = 0;
        int floodPauseMs = 0;
        // >= 0: a reply whose Content-Length says this many bytes, sent as fast
        // as the connection takes them (made as they go, never held whole).
        long long declaredLength = -1;
        std::string location;  // a Location header (redirects)
    };
    using Handler = std::function<Reply(const Request&)>;

    ScriptedServer();
    ~ScriptedServer();

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" followed by `prefix`.
    QString url(const QString& prefix = QString()) const;

    void on(const std::string& method, const std::string& path, Reply reply);
    void on(const std::string& method, const std::string& path, Handler handler);
    void clearScript();
    // Whether `method` `path` is scripted.
    bool has(const std::string& method, const std::string& path) const;

    std::vector<Request> requests() const;
    int count(const std::string& method, const std::string& path) const;
    Request last() const;
    // The newest request to `method` `path`: safe when background polls may arrive after it.
    Request last(const std::string& method, const std::string& path) const;
    void clearRequests();
    // Waits (spinning the event loop) until `n` requests have arrived.
    bool waitForRequests(size_t n, int timeoutMs = 5000) const;

private:
    Reply answer(const Request& r);

    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::map<std::string, Handler> _script;  // "METHOD path"
    std::vector<Request> _requests;
    std::atomic<bool> _stopping{false};
};
