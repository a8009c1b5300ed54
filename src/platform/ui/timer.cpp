/*
 * Runs a QTimer that starts at one second as soon as the control is made, and passes its ticks
 * through deliver to onTimer if that is set.
 */
#include "platform/ui/timer.h"

#include "platform/ui/eventloop.h"

#include <QTimer>

namespace platform {

Timer::Timer(Window& window, QString name) : PlainControl(window, std::move(name)), m_timer(std::make_unique<QTimer>())
{
    m_timer->setInterval(1000);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        if (onTimer)
            deliver(onTimer);
    });
    m_timer->start();
}

Timer::~Timer() = default;

// A stopped timer reads as 0, although the QTimer still holds its last interval.
int Timer::interval() const
{
    return m_timer->isActive() ? m_timer->interval() : 0;
}

void Timer::setInterval(int milliseconds)
{
    if (milliseconds <= 0) {
        m_timer->stop();
        return;
    }
    // Starting a running timer again begins a full new interval from now.
    m_timer->start(milliseconds);
}

} // namespace platform
