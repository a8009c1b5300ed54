#pragma once
// What the benchmark sees of the program from outside: every event the application delivers goes
// through notify(), so paints, caption changes and timer ticks can be timed without a hook in the
// program's own code.

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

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
    // Called after a QTimer has handled its tick.
    std::function<void(QTimer*, Clock::time_point began)> onTimerTicked;

    ~BenchApplication() override;

    // The longest the GUI thread went without handling its posted events since the last
    // armGapProbe(): a thread posts one every millisecond (while none is waiting) and each is
    // timed from its posting to its handling. Paints are posted events too, so this is the longest
    // the window could not repaint; it is also the longest it could not react, but while a scan
    // counts a folder, when it repaints without taking input.
    void armGapProbe();
    double longestGapMs();

protected:
    void customEvent(QEvent* event) override;

private:
    std::thread m_prober;
    std::atomic<bool> m_stop = false;
    std::atomic<long long> m_postedNs = 0; // when the waiting probe was posted; 0: none waiting
    long long m_armedNs = 0;
    double m_longestGap = 0;
    bool m_armed = false;
};

BenchApplication& benchApp();

// What a widget showed after a paint: a hash of its pixels in its window's backing store (the
// pixels that go to the screen), and whether they are all of one colour.
struct Pixels {
    std::size_t hash = 0;
    bool uniform = true;
    bool operator==(const Pixels& other) const { return hash == other.hash; }
};
// Nothing when the window's backing store can't be read as an image.
std::optional<Pixels> pixelsOf(QWidget* widget);

// The paints of one widget over a stretch of time, and when it last changed to what it shows.
class PixelHistory {
public:
    void before(std::optional<Pixels> pixels) { m_before = pixels; }
    void painted(Clock::time_point at, std::optional<Pixels> pixels);
    bool empty() const { return m_paints.empty(); }
    std::optional<Pixels> last() const;
    // When the widget first showed what it shows now, that is its last pixel change; nothing when
    // every paint showed what it showed before the stretch began (it was only painted again).
    std::optional<Clock::time_point> settled() const;
    // The last pixel change among the paints from `from` to before `to` (one step of many), and what
    // they ended on; nothing when there were none.
    std::optional<Clock::time_point> settledBetween(Clock::time_point from, Clock::time_point to) const;
    Clock::time_point lastPaint() const { return m_paints.back().at; }

private:
    struct Paint {
        Clock::time_point at;
        std::optional<Pixels> pixels;
    };
    std::optional<Pixels> m_before;
    std::vector<Paint> m_paints;
};

// Runs the event loop until `done` holds or `timeoutMs` passed; returns whether it holds.
bool runEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Lets everything pending (paints included) run, then returns.
void settle(int milliseconds = 50);

} // namespace bench
