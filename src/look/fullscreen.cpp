#include "look/fullscreen.h"

#include <QApplication>
#include <QWidget>

namespace {
QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->objectName() == QLatin1String("MyApp"))
            return w;
    return nullptr;
}
}

void Fullscreen::init() {}

bool Fullscreen::isOn()
{
    QWidget* w = mainWindow();
    return w && w->isFullScreen();
}

void Fullscreen::exitIfOn()
{
    if (QWidget* w = mainWindow(); w && w->isFullScreen())
        w->showNormal();
}
