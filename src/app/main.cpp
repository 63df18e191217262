/*
 * Sets the process-wide memory, painting, naming and platform choices, then launches start-up and
 * enters the event loop.
 */
#include "app/application.h"
#include "core/background.h"
#include "look/face_cache.h"
#include "offline/offline_files.h"
#include "platform/process_heap.h"
#include "platform_gui/gui_platform.h"

#include <QApplication>

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();
    QApplication app(argc, argv);
    look::limitPaintThreads();
    processheap::releaseFreePagesFromTimeToTime(background::worker());
    QApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
    QApplication::setOrganizationName(QString());
    QApplication::setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));
    GuiPlatform::install();
    OfflineFiles::setEnabled(true);
    // Returns at the coroutine's first real wait; the event loop below carries the rest.
    startApplication();
    return app.exec();
}
