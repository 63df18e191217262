#pragma once
#include <QString>

// The application-support folder: Qt's AppDataLocation for the application
// name "Quillfern-POS" (on Linux $XDG_DATA_HOME/Quillfern-POS). Tests point
// it at a temporary folder. Nobody but the user may read it: it holds the
// PIN hash, sealed tokens, customers and pending sales.
class AppPaths {
public:
    static QString supportDir();  // created when missing, the user's alone (0700)
    // Makes the folder and everything in it the user's alone (folders 0700,
    // files 0600): a folder left by an older version was open to every user.
    static void keepPrivate();
    static QString supportFile(const QString& name);
    static void setSupportDirOverride(const QString& dir);  // "" clears it
};
