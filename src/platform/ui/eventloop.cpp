#include "platform/ui/eventloop.h"

#include "platform/failure.h"
#include "platform/ui/twips.h"
#include "platform/ui/window.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

namespace platform {

namespace {
bool ended = false;
std::function<void()>& ender()
{
    static std::function<void()> quit = [] { QCoreApplication::exit(0); };
    return quit;
}
} // namespace

void yield()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void setMousePointer(MousePointer pointer)
{
    if (pointer == MousePointer::Hourglass) {
        if (!QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

MousePointer mousePointer()
{
    return QApplication::overrideCursor() ? MousePointer::Hourglass : MousePointer::Default;
}

static QSize screenPixels()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

double screenWidth() { return pixelsToTwips(screenPixels().width()); }
double screenHeight() { return pixelsToTwips(screenPixels().height()); }

void endProgram()
{
    ended = true;
    Window::forgetAll();
    ender()();
}

bool programEnded() { return ended; }

void setProgramEnder(std::function<void()> newEnder) { ender() = std::move(newEnder); }
void resetProgramEnded() { ended = false; }

void deliver(const std::function<void()>& handler, const char* file, int line) noexcept
{
    try {
        handler();
    } catch (const Failure& failure) {
        qWarning("Pixolet: a command failed: %s", failure.what());
    } catch (const std::exception& fault) {
        reportFault(fault.what(), file, line);
    } catch (...) {
        reportFault("an exception of unknown type", file, line);
    }
}

} // namespace platform
