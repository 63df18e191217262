#pragma once
#include "core/deployment.h"
#include "server/api_service.h"
#include "support/temp_app_dir.h"
#include "tools/backoffice_process.h"

#include <QCoro/QCoroTask>
#include <QTest>

// The stand-in back office as the board's tests use it: one process per test
// class, started in initTestCase (skipped when it is not built) ...
#define BOARD_BACKOFFICE_START(process)                                                                                \
    do {                                                                                                               \
        if (!BackofficeProcess::isBuilt())                                                                             \
            QSKIP("quillfern-backoffice is not built");                                                                \
        QVERIFY((process).start());                                                                                    \
    } while (false)

// ... and per test a fresh app folder with the stand-in as the server, peers
// on the discard port, signed in as the sample restaurant (`signedIn`).
struct BoardBackofficeShop {
    TempAppDir dir;
    ApiService api;
    bool signedIn = false;
    explicit BoardBackofficeShop(const BackofficeProcess& backoffice)
    {
        Deployment::overrideApiBaseUrl(backoffice.apiUrl());
        Deployment::overridePeerBroadcast(testPeerAddress());
        signedIn = QCoro::waitFor(api.login("restaurant@demo.test", "demo1234"))["success"] == Json(true);
    }
};
