#pragma once
#include "offline/offline_sync.h"
#include "session/account/shop_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

// A shop session for one test, current while it lives (its account is the
// stored session keys). The services that attach to it (the retail drainer,
// the restaurant alerts) start fresh and die with it, as at a sign-out.
class TestSession {
public:
    TestSession() : _session(new ShopSession) { ShopSession::setCurrent(_session); }
    ~TestSession()
    {
        end();
        // A drain its session left with a row on the way ends before the next test.
        QDeadlineTimer deadline(3000);
        while (OfflineSync::isDraining() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    ShopSession& operator*() const { return *_session; }
    ShopSession* get() const { return _session; }
    OfflineSync& drainer() const { return *OfflineSync::of(*_session); }
    // Signs out: the session and its services go now.
    void end() { delete _session.data(); }

private:
    QPointer<ShopSession> _session;
};
