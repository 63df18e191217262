#pragma once
#include <QString>
#include <QTemporaryDir>

// A fresh app-support folder for one test: the preference store is opened
// empty on it, the clock and the deployment settings are reset.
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
