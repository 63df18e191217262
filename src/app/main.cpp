#include "app/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
    QApplication::setOrganizationName(QString());
    QApplication::setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));
    startApplication();
    return app.exec();
}
