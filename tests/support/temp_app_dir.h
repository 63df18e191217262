#pragma once
#include <QString>
#include <QTemporaryDir>

// A fresh app-support folder for one test: the preference store is opened
// empty on it, the clock and the deployment settings are reset.
// The peer address of this test process: loopback, on a port no other test
// process uses, so tests running side by side never hear each other's tickets.
QString testPeerAddress();

class TempAppDir {
public:
    TempAppDir();
    ~TempAppDir();
    QString path() const { return _dir.path(); }
    QString file(const QString& name) const;
    // Reopens the preference store from its file (as a new start would).
    bool reopenStore();

private:
    QTemporaryDir _dir;
};
