#pragma once

#include <httplib.h>

// Set-up shared by the stand-in servers on 127.0.0.1 (the demo's back office,
// the tests' scripted server, the benchmarks).
inline void prepareLoopbackServer(httplib::Server& server, bool noDelay = true)
{
    // Without it each reply's header and body writes wait on the client's delayed ACK (about 40 ms a request).
    server.set_tcp_nodelay(noDelay);
    // Qt asks for compressed replies; over loopback, compressing a large reply
    // costs far more than sending it (a 3 MB list spent most of its time in brotli),
    // which would hide the client's own speed.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
}
