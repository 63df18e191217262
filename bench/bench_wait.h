#pragma once

// Runs the event loop until `done` holds or `ms` pass. It sleeps between events
// as the application's own loop does (a tight processEvents loop starves the
// worker threads whose results it waits for); a short tick re-checks `done`.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

inline bool benchWaitUntil(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(5);
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}
