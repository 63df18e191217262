/*
 * Registers two callbacks, one making the Qt printing service and one beeping; no printing service
 * is made here.
 */
#include "platform_gui/gui_platform.h"

#include "platform/alert_sound.h"
#include "platform/printer_service.h"
#include "platform_gui/qt_printer_service.h"

#include <QApplication>

void GuiPlatform::install()
{
    Printers::setSystemFactory([] { return std::make_unique<QtPrinterService>(); });
    AlertSounds::setSystemBeep([] { QApplication::beep(); });
}
