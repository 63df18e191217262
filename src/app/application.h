#pragma once
#include <QCoro/QCoroTask>

class MyApp;

// Hands the server client the session steps it cannot reach itself: the
// business details and the offline vault after sign-in and catalogue loads,
// and the open session's token for every request.
void installServerHooks();

// Runs start-up and shows the root view; the window is returned for tests.
QCoro::Task<MyApp*> startApplication();
