/*
 * Decides from the environment first, then from the Qt platform name, whether the run is headless.
 */
#include "platform/headless.h"

#include <QGuiApplication>

bool platform::isHeadless()
{
    if (qEnvironmentVariableIntValue("POS_TEST_HARNESS") == 1)
        return true;
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}
