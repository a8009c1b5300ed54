/*
 * Times the GUI thread from within its event delivery and finds when a widget's pixels last
 * changed. notify() passes events on and reports paints, timer ticks and title changes to
 * callbacks, while a second thread keeps a probe event in the queue to show how long the GUI
 * thread stays busy. pixelsOf() reduces a painted widget to a hash, and PixelHistory searches a
 * list of such results backwards for the last change.
 */
#include "probe.h"

#include <QBackingStore>
#include <QEventLoop>
#include <QHashFunctions>
#include <QImage>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <iterator>

namespace bench {

namespace {
BenchApplication* running = nullptr;
}

namespace {
const QEvent::Type ProbeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
} // namespace

BenchApplication::BenchApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    running = this;
    m_prober = std::thread([this] {
        while (!m_stop) {
            // Reset each round, because a failed exchange overwrites it with the waiting probe's
            // time. The exchange succeeds only while no probe waits, so a busy GUI thread meets
            // one probe and not a backlog. The time is stored before the event is posted, so the
            // handler finds it.
            long long none = 0;
            if (m_postedNs.compare_exchange_strong(none, nowNs()))
                QCoreApplication::postEvent(this, new QEvent(ProbeEvent));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

BenchApplication::~BenchApplication()
{
    // The thread posts to this object and must end before it does; destroying a std::thread that
    // was not joined would also terminate the process.
    m_stop = true;
    m_prober.join();
}

void BenchApplication::customEvent(QEvent* event)
{
    if (event->type() != ProbeEvent)
        return QApplication::customEvent(event);
    const long long posted = m_postedNs.exchange(0);
    // A probe posted before the arming counts from the arming.
    if (m_armed && posted > 0)
        m_longestGap = std::max(m_longestGap, (nowNs() - std::max(posted, m_armedNs)) / 1e6);
}

BenchApplication& benchApp()
{
    return *running;
}

bool BenchApplication::notify(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The callback runs after delivery, when the new pixels are in the backing store, but gets the
    // time taken before it.
    if (type == QEvent::Paint && onPainted && receiver->isWidgetType()) {
        const auto began = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        onPainted(static_cast<QWidget*>(receiver), began);
        return handled;
    }
    if (type == QEvent::Timer && onTimerTicked) {
        // Timer events for objects that use QObject::startTimer have another kind of receiver and
        // fall through to plain delivery.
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
    // Armed at 100 ms, a probe posted at 98 and handled at 130 counts as 30 ms, not 32.
    m_armedNs = nowNs();
    m_longestGap = 0;
}

double BenchApplication::longestGapMs()
{
    // A probe still waiting counts too: it may be the longest.
    const long long posted = m_postedNs.load();
    return std::max(m_longestGap, posted > 0 ? (nowNs() - std::max(posted, m_armedNs)) / 1e6 : 0.0);
}

std::optional<Pixels> pixelsOf(QWidget* widget)
{
    QWidget* top = widget->window();
    QBackingStore* store = top->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    const QImage& image = *static_cast<QImage*>(device);
    const qreal ratio = image.devicePixelRatio();
    const QRect logical(widget->mapTo(top, QPoint(0, 0)), widget->size());
    // Turns logical units into device pixels: at a ratio of 1.5, a left of 5 becomes 7 and a width
    // of 11 becomes 17. Clipping keeps the row reads inside the image.
    const QRect area = QRect(QPoint(qFloor(logical.left() * ratio), qFloor(logical.top() * ratio)),
                             QSize(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio)))
                           .intersected(image.rect());
    Pixels pixels;
    // A widget wholly outside the image gives hash 0 and uniform, which differs from the empty
    // result for a store that can't be read.
    if (area.isEmpty())
        return pixels;
    const int bytesPerPixel = image.depth() / 8;
    const qsizetype rowBytes = qsizetype(area.width()) * bytesPerPixel;
    const uchar* first = image.constScanLine(area.top()) + qsizetype(area.left()) * bytesPerPixel;
    std::size_t hash = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = image.constScanLine(y) + qsizetype(area.left()) * bytesPerPixel;
        // Each row's hash seeds the next, so the order of rows matters. The uniform check stops at
        // the first differing pixel, but the hashing goes on.
        hash = qHashBits(row, static_cast<size_t>(rowBytes), hash);
        if (pixels.uniform)
            for (qsizetype x = 0; x < rowBytes && pixels.uniform; x += bytesPerPixel)
                pixels.uniform = std::equal(row + x, row + x + bytesPerPixel, first);
    }
    pixels.hash = hash;
    return pixels;
}

void PixelHistory::painted(Clock::time_point at, std::optional<Pixels> pixels)
{
    // Paints must be added in order of time, as settledBetween() relies on it to find its range.
    m_paints.push_back({at, pixels});
}

std::optional<Pixels> PixelHistory::last() const
{
    return m_paints.empty() ? m_before : m_paints.back().pixels;
}

std::optional<Clock::time_point> PixelHistory::settledBetween(Clock::time_point from, Clock::time_point to) const
{
    auto first = m_paints.begin();
    while (first != m_paints.end() && first->at < from)
        ++first;
    auto end = first;
    while (end != m_paints.end() && end->at < to)
        ++end;
    if (first == end)
        return std::nullopt;
    const std::optional<Pixels> final = std::prev(end)->pixels;
    if (!final)
        return first->at;
    // Walks back over paints equal to the last one. With A at 10, B at 20 and B at 30 the answer
    // is 20; with A, B, A it is the second A.
    auto change = end;
    while (change != first && std::prev(change)->pixels == final)
        --change;
    return change->at;
}

std::optional<Clock::time_point> PixelHistory::settled() const
{
    if (m_paints.empty())
        return std::nullopt;
    const std::optional<Pixels> final = m_paints.back().pixels;
    // Unreadable pixels can't be compared, so the first paint is the answer.
    if (!final)
        return m_paints.front().at;
    auto change = m_paints.end();
    while (change != m_paints.begin() && std::prev(change)->pixels == final)
        --change;
    // Painted again and again with what it showed before: nothing changed.
    if (change == m_paints.begin() && m_before == final)
        return std::nullopt;
    return change->at;
}

bool runEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Tested before the deadline, so a condition that already holds succeeds even with a timeout
    // of 0.
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        // Blocks until an event arrives; the probes, posted about every millisecond, wake it in an
        // idle program so that the deadline is checked.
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
