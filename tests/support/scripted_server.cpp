/*
 * One handler serves every method and path: it copies the request into _requests, looks up the
 * script and plays the Reply it gets. It runs on the HTTP library's threads while tests script and
 * query from their own, so _mutex guards both the script and the record. The Reply's modes are
 * tried in a fixed order: never, delay, drop, trickle, flood, declared length, then a plain body.
 * Loops that wait or stream watch _stopping, which lets the destructor finish.
 */
#include "support/scripted_server.h"

#include "loopback_server.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>
#include <chrono>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Closes the server side of the connection a request came on, found by its
// two ports, so the client sees the connection end without a reply.
void closeConnection(int serverPort, int clientPort)
{
    // The descriptor is not handed to the handler, so the open ones are searched, past the three
    // standard streams.
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_in local{}, peer{};
        socklen_t n = sizeof local, m = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0 || local.sin_family != AF_INET)
            continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &m) != 0)
            continue;
        // A client in the same process has a socket with the two ports swapped, so matching local
        // to server and peer to client picks the server's end only.
        if (ntohs(local.sin_port) == serverPort && ntohs(peer.sin_port) == clientPort) {
            ::shutdown(fd, SHUT_RDWR);
            // The socket is shut down but not closed, as the descriptor still belongs to the HTTP
            // library.
            return;
        }
    }
}

}  // namespace

std::string ScriptedServer::Request::header(const std::string& name) const
{
    // Names are stored in lower case, so the one asked for is lowered too: "Content-Type" finds
    // "content-type".
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), ::tolower);
    auto it = headers.find(n);
    return it == headers.end() ? std::string() : it->second;
}

bool ScriptedServer::Request::hasHeader(const std::string& name) const
{
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), ::tolower);
    return headers.count(n) > 0;
}

ScriptedServer::ScriptedServer() : _server(std::make_unique<httplib::Server>())
{
    prepareLoopbackServer(*_server);
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.body = req.body;
        for (const auto& [k, v] : req.headers) {
            std::string n = k;
            std::transform(n.begin(), n.end(), n.begin(), ::tolower);
            r.headers.emplace(n, v);
        }
        // A repeated parameter keeps its last value, whereas repeated headers are all kept.
        for (const auto& [k, v] : req.params)
            r.params[k] = v;
        {
            // Recorded before the answer is worked out, so a request that is held or delayed can
            // already be counted.
            std::lock_guard lock(_mutex);
            _requests.push_back(r);
        }
        Reply reply = answer(r);
        if (reply.never) {
            while (!_stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        // Sleeps in steps of 10 ms to notice a stop soon; a delay of 25 takes three steps, about
        // 30 ms.
        for (int waited = 0; waited < reply.delayMs && !_stopping; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (reply.drop) {
            closeConnection(_port, req.remote_port);
            return;
        }
        res.status = reply.status;
        if (!reply.location.empty())
            res.set_header("Location", reply.location);
        if (reply.trickle) {
            res.set_chunked_content_provider(reply.contentType.c_str(), [this](size_t, httplib::DataSink& sink) {
                if (_stopping)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return sink.write(" ", 1);
            });
            return;
        }
        if (reply.floodChunk > 0) {
            // Copied into the provider, which runs after this handler has returned and its reply
            // is gone.
            const std::string chunk(reply.floodChunk, ' ');
            const int pause = reply.floodPauseMs;
            res.set_chunked_content_provider(reply.contentType.c_str(),
                                             [this, chunk, pause](size_t, httplib::DataSink& sink) {
                                                 if (_stopping)
                                                     return false;
                                                 if (pause > 0)
                                                     std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                                                 return sink.write(chunk.data(), chunk.size());
                                             });
            return;
        }
        if (reply.declaredLength >= 0) {
            const std::string piece(64 * 1024, ' ');
            res.set_content_provider(size_t(reply.declaredLength), reply.contentType.c_str(),
                                     [this, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (_stopping)
                                             return false;
                                         (void)offset;
                                         // Sends at most 64 KiB a call and is called again for the
                                         // rest: 100000 bytes go as 65536 and then 34464.
                                         return sink.write(piece.data(), std::min(length, piece.size()));
                                     });
            return;
        }
        res.set_content(reply.body, reply.contentType.c_str());
    };
    _server->Get(".*", handle);
    _server->Post(".*", handle);
    _server->Put(".*", handle);
    _server->Delete(".*", handle);
    _server->Patch(".*", handle);
    // One request per connection: a kept-alive connection would hold a worker
    // until its read time-out when the server stops.
    _server->set_keep_alive_max_count(1);
    // The port is known before the thread starts, so url() is valid as soon as the constructor
    // returns.
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // stop() is a no-op until the listen loop runs; wait for it so a quick
    // destruction cannot hang in join().
    for (int i = 0; i < 5000 && !_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer()
{
    // Set before stop() and join(), so that handlers still holding a request leave their loops and
    // the thread can end.
    _stopping = true;
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

QString ScriptedServer::url(const QString& prefix) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port) + prefix;
}

void ScriptedServer::on(const std::string& method, const std::string& path, Reply reply)
{
    on(method, path, Handler([reply](const Request&) { return reply; }));
}

void ScriptedServer::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(_mutex);
    // Scripting the same method and path again replaces the earlier answer.
    _script[method + " " + path] = std::move(handler);
}

bool ScriptedServer::has(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(_mutex);
    return _script.count(method + " " + path) > 0;
}

void ScriptedServer::clearScript()
{
    std::lock_guard lock(_mutex);
    _script.clear();
}

ScriptedServer::Reply ScriptedServer::answer(const Request& r)
{
    // The handler is copied under the lock and called without it. One that blocks, or that calls
    // back into this server, would otherwise lock out on(), count() and the rest.
    Handler h;
    {
        std::lock_guard lock(_mutex);
        auto it = _script.find(r.method + " " + r.path);
        if (it != _script.end())
            h = it->second;
    }
    if (!h)
        return Reply{404, R"({"message":"not found"})"};
    return h(r);
}

std::vector<ScriptedServer::Request> ScriptedServer::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

int ScriptedServer::count(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(_mutex);
    return int(std::count_if(_requests.begin(), _requests.end(),
                             [&](const Request& r) { return r.method == method && r.path == path; }));
}

ScriptedServer::Request ScriptedServer::last() const
{
    std::lock_guard lock(_mutex);
    return _requests.empty() ? Request{} : _requests.back();
}

ScriptedServer::Request ScriptedServer::last(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(_mutex);
    // Searched from the newest back; an empty Request means that none matched.
    for (auto it = _requests.rbegin(); it != _requests.rend(); ++it)
        if (it->method == method && it->path == path)
            return *it;
    return Request{};
}

void ScriptedServer::clearRequests()
{
    std::lock_guard lock(_mutex);
    _requests.clear();
}

bool ScriptedServer::waitForRequests(size_t n, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        {
            std::lock_guard lock(_mutex);
            if (_requests.size() >= n)
                return true;
        }
        // Waits with the lock released, so that requests can be recorded meanwhile.
        QTest::qWait(5);
    }
    // One last look after the deadline, which also makes a timeout of 0 a plain check.
    std::lock_guard lock(_mutex);
    return _requests.size() >= n;
}
