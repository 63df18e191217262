#pragma once
#include "core/deployment.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "manager/manager_api.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"

#include <QTest>
#include <memory>

// The manager console's tests start alike: a scratch app folder, a scripted
// back office signed in with a token and the manager pass code, and a
// navigator on screen with its animations off.
struct ConsoleFixture {
    std::unique_ptr<TempAppDir> dir;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<Navigator> nav;
    bool animationsWere = false;

    [[nodiscard]] bool start()
    {
        dir = std::make_unique<TempAppDir>();
        server = std::make_unique<ScriptedServer>();
        Deployment::overrideApiBaseUrl(server->url(QStringLiteral("/api")));
        if (!SessionKeys::writeToken(QStringLiteral("tok-1")))
            return false;
        ManagerApi::passcode = QStringLiteral("2468");
        animationsWere = Navigator::animationsEnabled();
        Navigator::setAnimationsEnabled(false);
        nav = std::make_unique<Navigator>();
        nav->show();
        return QTest::qWaitForWindowExposed(nav.get());
    }
    void stop()
    {
        nav.reset();
        RequestFrame::dropConnections();
        server.reset();
        dir.reset();
        ManagerApi::passcode.reset();
        // As found: the classes after this one in the process expect their own default.
        Navigator::setAnimationsEnabled(animationsWere);
    }
    QString toast() const { return FloatingMessages::of(nav.get())->currentText(); }
    // The route on top when its object name is `name`.
    QWidget* top(const char* name) const
    {
        QWidget* t = nav->top();
        return t && t->objectName() == QLatin1String(name) ? t : nullptr;
    }
};
