/*
 * Starts Qt, creates the shared application object and the main window, and runs the event loop.
 */
#include "app/application.h"
#include "app/frmmain.h"
#include "platform/system/workers.h"
#include "platform/ui/session.h"
#include "platform/ui/window.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv)
{
    platform::chooseDisplayPlatform();
    platform::startQtWorkers();
    QApplication qt(argc, argv);
    const platform::QtTranslations qtTexts(QLocale::system());
    QApplication::setApplicationName(QStringLiteral("Pixolet"));
    QGuiApplication::setDesktopFileName(QStringLiteral(PIXOLET_APP_ID));
    // Qt's own rule would quit when the last visible window closes; here the unload handler quits.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::Window::setLastUnloadHandler([] { QCoreApplication::quit(); });

    // Declared before the window, which keeps a reference to it, so it is destroyed after it.
    app::Application application;
    app::frmmain main(application);
    main.load();
    main.show();
    return QApplication::exec();
}
