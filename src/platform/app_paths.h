#pragma once
#include <QString>

// The application-support folder: Qt's AppDataLocation for the application
// name "Quillfern-POS" (on Linux $XDG_DATA_HOME/Quillfern-POS). Tests point
// it at a temporary folder.
class AppPaths {
public:
    static QString supportDir();  // created when missing
    static QString supportFile(const QString& name);
    static void setSupportDirOverride(const QString& dir);  // "" clears it
};
