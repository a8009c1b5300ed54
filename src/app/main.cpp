#include "app/application.h"
#include "app/frmmain.h"
#include "platform/system/workers.h"
#include "platform/ui/window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::startQtWorkers();
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixolet"));
    QApplication::setQuitOnLastWindowClosed(false);
    platform::Window::setLastUnloadHandler([] { QCoreApplication::quit(); });

    app::Application application;
    app::frmmain main(application);
    main.load();
    main.show();
    return QApplication::exec();
}
