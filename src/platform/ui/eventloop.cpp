/*
 * Lets pending events run in the middle of long work, reports failures of event handlers, and ends
 * the program. Ending sets a flag shared by the whole program, drops the windows and then calls a
 * replaceable function that stops the event loops. Code that yields can find the flag set when
 * control comes back to it.
 */
#include "platform/ui/eventloop.h"

#include "platform/failure.h"
#include "platform/ui/twips.h"
#include "platform/ui/window.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

#include <chrono>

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

namespace {
long long monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

PacedYield::PacedYield(Input input) : m_input(input) { }

bool PacedYield::operator()()
{
    constexpr long long Pace = 1'000'000;
    // The first call runs events whatever the time. After that, calls return false until Pace,
    // 1,000,000 ns or one millisecond, has passed.
    if (!m_first && monotonicNs() < m_nextNs)
        return false;
    m_first = false;
    if (m_input == Input::Taken)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    else
        // Posted events only (paints among them) and the window system's other than input.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers
                                        | QEventLoop::X11ExcludeTimers);
    // Counted from the end of the event run, so slow handlers don't use up the caller's share of
    // time.
    m_nextNs = monotonicNs() + Pace;
    return true;
}

void setMousePointer(MousePointer pointer)
{
    if (pointer == MousePointer::Hourglass) {
        // Qt stacks override cursors. Pushing only onto an empty stack keeps repeated calls from
        // piling up.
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

double screenWidth()
{
    return pixelsToTwips(screenPixels().width());
}
double screenHeight()
{
    return pixelsToTwips(screenPixels().height());
}

void endProgram()
{
    // Set first, so whatever runs during the next two steps already sees the program as ended.
    ended = true;
    Window::forgetAll();
    ender()();
}

bool programEnded()
{
    return ended;
}

void setProgramEnder(std::function<void()> newEnder)
{
    ender() = std::move(newEnder);
}
void resetProgramEnded()
{
    ended = false;
}

void deliver(const std::function<void()>& handler, const char* file, int line) noexcept
{
    // The failure comes back as a value and is logged; an exception leaving this noexcept function
    // would terminate the program.
    if (const std::optional<Failure> failure = failureOf(handler, file, line))
        qWarning("Pixolet: a command failed: %s", failure->what());
}

} // namespace platform
