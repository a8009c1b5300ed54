#include "probe.h"

#include <QEventLoop>
#include <QWidget>
#include <algorithm>

namespace bench {

namespace {
BenchApplication* running = nullptr;
}

BenchApplication::BenchApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    running = this;
    m_gapTimer.setTimerType(Qt::PreciseTimer);
    m_gapTimer.setInterval(1);
    QObject::connect(&m_gapTimer, &QTimer::timeout, &m_gapTimer, [this] {
        const auto now = Clock::now();
        if (m_armed)
            m_longestGap = std::max(m_longestGap, millisecondsBetween(m_lastTick, now));
        m_lastTick = now;
    });
    m_gapTimer.start();
}

BenchApplication& benchApp() { return *running; }

bool BenchApplication::notify(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint && onPainted && receiver->isWidgetType()) {
        const auto began = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        onPainted(static_cast<QWidget*>(receiver), began);
        return handled;
    }
    if (type == QEvent::Timer && onTimerTicked && receiver != &m_gapTimer) {
        if (auto* timer = qobject_cast<QTimer*>(receiver)) {
            const auto began = Clock::now();
            const bool handled = QApplication::notify(receiver, event);
            onTimerTicked(timer, began);
            return handled;
        }
    }
    const bool handled = QApplication::notify(receiver, event);
    if (type == QEvent::WindowTitleChange && onTitleChanged && receiver->isWidgetType()
        && static_cast<QWidget*>(receiver)->isWindow())
        onTitleChanged(static_cast<QWidget*>(receiver));
    return handled;
}

void BenchApplication::armGapProbe()
{
    m_armed = true;
    m_longestGap = 0;
    m_lastTick = Clock::now();
}

double BenchApplication::longestGapMs()
{
    // The stretch since the last tick counts too: it may be the longest.
    return std::max(m_longestGap, millisecondsBetween(m_lastTick, Clock::now()));
}

bool runEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void settle(int milliseconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace bench
