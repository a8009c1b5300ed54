#pragma once
// What the benchmark sees of the program from outside: every event the application delivers goes
// through notify(), so paints, caption changes and timer ticks can be timed without a hook in the
// program's own code.

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class BenchApplication : public QApplication {
public:
    BenchApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Called after a widget has finished painting, with the time the paint began.
    std::function<void(QWidget*, Clock::time_point began)> onPainted;
    // Called when a top-level widget's title has changed.
    std::function<void(QWidget*)> onTitleChanged;
    // Called after a QTimer (other than the gap probe) has handled its tick.
    std::function<void(QTimer*, Clock::time_point began)> onTimerTicked;

    // The longest stretch the event loop went without running the gap probe's 1 ms timer, that is
    // the longest the window could not react, since the last armGapProbe().
    void armGapProbe();
    double longestGapMs();

private:
    QTimer m_gapTimer;
    Clock::time_point m_lastTick;
    double m_longestGap = 0;
    bool m_armed = false;
};

BenchApplication& benchApp();

// Runs the event loop until `done` holds or `timeoutMs` passed; returns whether it holds.
bool runEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Lets everything pending (paints included) run, then returns.
void settle(int milliseconds = 50);

} // namespace bench
