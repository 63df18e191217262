#pragma once
#include <QCoro/QCoroTask>

class MyApp;

// Runs start-up and shows the root view; the window is returned for tests.
QCoro::Task<MyApp*> startApplication();
