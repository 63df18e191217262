#pragma once
// Shared by the server client tests: a fresh app folder and a scripted back
// office that the API base URL points at.
#include "core/deployment.h"
#include "core/json.h"
#include "server/request_frame.h"
#include "support/await.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

struct ApiFixture {
    TempAppDir dir;
    ScriptedServer server;

    ApiFixture()
    {
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        RequestFrame::setTimeoutScaleForTest(1.0);
    }
    ~ApiFixture()
    {
        RequestFrame::setTimeoutScaleForTest(1.0);
        // Kept-alive connections would hold the server's threads until their read time-out.
        RequestFrame::dropConnections();
    }

    // Scripts a JSON reply.
    void reply(const std::string& method, const std::string& path, int status, const std::string& body,
               const std::string& contentType = "application/json")
    {
        server.on(method, "/api" + path, ScriptedServer::Reply{status, body, contentType});
    }
};


inline Json parsed(const std::string& text) { return *json::parse(std::string_view(text)); }
inline QString jsonText(const Json& j) { return QString::fromStdString(json::dump(j)); }

// Whether `actual` has exactly the members of `expected`, in order; an
// expected text ending in "…" only has to start the actual text.
inline bool matchesPattern(const Json& actual, const Json& expected)
{
    if (expected.is_string()) {
        const std::string e = expected.get<std::string>();
        const std::string ell = "…";
        if (e.size() >= ell.size() && e.compare(e.size() - ell.size(), ell.size(), ell) == 0)
            return actual.is_string() && actual.get<std::string>().rfind(e.substr(0, e.size() - ell.size()), 0) == 0;
        return actual == expected;
    }
    if (expected.is_object()) {
        if (!actual.is_object() || actual.size() != expected.size())
            return false;
        auto a = actual.begin();
        for (auto e = expected.begin(); e != expected.end(); ++e, ++a)
            if (a.key() != e.key() || !matchesPattern(a.value(), e.value()))
                return false;
        return true;
    }
    return actual == expected;
}
