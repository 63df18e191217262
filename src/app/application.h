#pragma once
#include <QCoro/QCoroTask>

class MyApp;

// Hands the server client the session steps it cannot reach itself
// (business details, offline vault) after sign-in and catalogue loads.
void installServerHooks();

// Runs start-up and shows the root view; the window is returned for tests.
QCoro::Task<MyApp*> startApplication();
