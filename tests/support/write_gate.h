#pragma once
#include "core/prefs_store.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>

// A slow disk for the preference store: its writes made off the interface
// thread wait at the gate until the test lets them through; writes made on
// the interface thread pass and are counted.
class WriteGate {
public:
    explicit WriteGate(PrefsStore& store) : _store(store), _ui(QThread::currentThread())
    {
        _store.setWriteHookForTest([this] {
            if (QThread::currentThread() == _ui) {
                ++_onInterfaceThread;
                return;
            }
            ++_held;
            // Never forever: a test that forgets to open the gate fails on its checks, not by hanging.
            _open.tryAcquire(1, 20000);
        });
    }
    ~WriteGate()
    {
        _open.release(1000);
        _store.flush();  // waits for the writes still at the gate
        _store.setWriteHookForTest({});
    }
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;

    // Writes that reached the gate (let through or waiting).
    int held() const { return _held.load(); }
    int onInterfaceThread() const { return _onInterfaceThread.load(); }
    // Lets `n` writes through.
    void letThrough(int n = 1) { _open.release(n); }
    void openForGood() { _open.release(1000); }

private:
    PrefsStore& _store;
    QThread* _ui;
    QSemaphore _open;
    std::atomic<int> _held{0};
    std::atomic<int> _onInterfaceThread{0};
};
