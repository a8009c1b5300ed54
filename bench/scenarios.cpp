#include "scenarios.h"

#include "probe.h"

#include "app/application.h"
#include "app/frmmain.h"
#include "platform/failure.h"
#include "platform/pictures/picture.h"
#include "platform/system/folders.h"
#include "platform/system/programinfo.h"
#include "platform/ui/eventloop.h"
#include "prefs/settings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace bench {

namespace {

const QString IdleCaption = QStringLiteral("Pixolet ");
constexpr int Thumbnails = 42;

struct Failed : std::runtime_error {
    explicit Failed(const QString& why) : std::runtime_error(why.toStdString()) {}
};

class Report {
public:
    void sample(const QString& name, double value)
    {
        QJsonArray list = m_samples.value(name).toArray();
        list.append(value);
        m_samples[name] = list;
    }
    void value(const QString& name, const QJsonValue& v) { m_values[name] = v; }
    QJsonObject json() const { return {{QStringLiteral("samples"), m_samples}, {QStringLiteral("values"), m_values}}; }

private:
    QJsonObject m_samples;
    QJsonObject m_values;
};

// What the window showed after a moment: when the caption went back to "Pixolet ", and when each
// thumbnail was first painted with a picture.
struct Watch {
    Clock::time_point start;
    std::optional<Clock::time_point> idle;
    std::vector<std::optional<Clock::time_point>> shown = std::vector<std::optional<Clock::time_point>>(Thumbnails);
    double thumbnailPaintMs = 0;
    int thumbnailPaints = 0;
};

// A fresh program with its own settings folder and its main window shown, as a person starts it.
class Session {
public:
    Session(const ScenarioOptions& options, int showTimeMs = 1000, bool autoSize = false) : m_options(options)
    {
        if (!m_config.isValid())
            throw Failed(QStringLiteral("no temporary folder for the settings"));
        // Nothing the benchmark does should end the program; if something does, the scenario fails
        // (see disarm) instead of this process leaving its event loops.
        platform::resetProgramEnded();
        platform::setProgramEnder([] {});
        m_application = std::make_unique<app::Application>(platform::SettingsStore(m_config.path()));
        state::Preferences preferences;
        preferences.SettingsAppName = platform::programInfo().productName;
        preferences.StartFolder = folder(QStringLiteral("empty"));
        preferences.ShowTimeMs = static_cast<std::int16_t>(showTimeMs);
        preferences.AutoSizeImages = autoSize;
        if (!prefs::SavePreferences(preferences, m_application->settings))
            throw Failed(QStringLiteral("the settings could not be written"));
        m_main = std::make_unique<app::frmmain>(*m_application);
        m_main->load();
        m_main->show();
        for (int k = 0; k < m_main->Image1.count(); ++k)
            m_thumbnailIndex.insert(m_main->Image1[k].widget(), k);
        benchApp().onPainted = [this](QWidget* widget, Clock::time_point began) { painted(widget, began); };
        benchApp().onTitleChanged = [this](QWidget* window) {
            if (m_watch && window == m_main->widget() && !m_watch->idle && m_main->caption() == IdleCaption)
                m_watch->idle = Clock::now();
        };
        if (!runEventsUntil([&] { return m_main->widget()->isVisible(); }, 10000))
            throw Failed(QStringLiteral("the main window did not appear"));
        settle(200);
    }

    ~Session()
    {
        benchApp().onPainted = nullptr;
        benchApp().onTitleChanged = nullptr;
        benchApp().onTimerTicked = nullptr;
        m_main.reset();
    }

    QString folder(const QString& name) const { return QDir(m_options.corpus).filePath(name); }
    app::frmmain& main() { return *m_main; }
    state::BrowserState& browser() { return m_application->browser; }

    // Chooses a folder in the folder list and waits until its scan is over.
    Watch openFolder(const QString& path, int timeoutMs = 600000)
    {
        if (!QFileInfo(path).isDir())
            throw Failed(path + QStringLiteral(": no such folder; make the corpus again"));
        Watch& watch = arm();
        benchApp().armGapProbe();
        m_main->Dir1.setPath(path);
        if (!runEventsUntil([&] { return watch.idle.has_value(); }, timeoutMs))
            throw Failed(QStringLiteral("the scan of %1 did not end").arg(path));
        // The first picture's paint may still be on its way when the scan was quick.
        runEventsUntil([&] { return allPaintedThatShow(watch); }, 5000);
        return disarm();
    }

    // Presses a toolbar button and waits until the page shows all it will show.
    Watch turnPage(const char* key, int timeoutMs = 600000)
    {
        QToolButton* button = m_main->Toolbar1.button(QString::fromLatin1(key));
        if (!button || !button->isEnabled())
            throw Failed(QStringLiteral("%1 can't be pressed now").arg(QString::fromLatin1(key)));
        Watch& watch = arm();
        benchApp().armGapProbe();
        button->click();
        if (!runEventsUntil([&] { return watch.idle.has_value() && allPaintedThatShow(watch); }, timeoutMs))
            throw Failed(QStringLiteral("the page turn %1 did not end").arg(QString::fromLatin1(key)));
        return disarm();
    }

    double lastGapMs() const { return m_lastGap; }

    int thumbnailsWithPictures() const
    {
        int n = 0;
        for (int k = 0; k < Thumbnails; ++k)
            n += !m_main->Image1[k].picture().isEmpty();
        return n;
    }

    // The files shown on the current page, as they are named on disk.
    QStringList pageFiles() const
    {
        const auto& state = m_application->browser;
        QHash<QString, QString> onDisk;
        const QDir dir(state.CurrentFolder);
        for (const QString& name : dir.entryList(QDir::Files))
            onDisk.insert(name.toUpper(), name);
        QStringList files;
        for (int k = 0; k < Thumbnails; ++k) {
            const QString shown = m_main->Image1[k].toolTipText();
            if (!shown.isEmpty())
                files << dir.filePath(onDisk.value(shown, shown));
        }
        return files;
    }

    // Called by a picture watcher of a scenario after each paint outside the main window.
    std::function<void(QWidget*, Clock::time_point began)> onOtherPaint;

private:
    Watch& arm()
    {
        // Every scan and page turn ends by setting the caption to "Pixolet "; another caption
        // before it makes sure that end is seen even when the caption was "Pixolet " already.
        m_main->setCaption(QStringLiteral("Pixolet benchmark"));
        settle(30);
        m_watch.emplace();
        m_watch->start = Clock::now();
        return *m_watch;
    }

    Watch disarm()
    {
        m_lastGap = benchApp().longestGapMs();
        if (platform::programEnded())
            throw Failed(QStringLiteral("the program ended"));
        Watch done = *m_watch;
        m_watch.reset();
        return done;
    }

    bool allPaintedThatShow(const Watch& watch) const
    {
        for (int k = 0; k < Thumbnails; ++k)
            if (!m_main->Image1[k].picture().isEmpty() && !watch.shown[static_cast<std::size_t>(k)])
                return false;
        return true;
    }

    void painted(QWidget* widget, Clock::time_point began)
    {
        const auto now = Clock::now();
        if (m_watch) {
            const auto found = m_thumbnailIndex.constFind(widget);
            if (found != m_thumbnailIndex.constEnd()) {
                const int k = found.value();
                m_watch->thumbnailPaintMs += millisecondsBetween(began, now);
                ++m_watch->thumbnailPaints;
                auto& shown = m_watch->shown[static_cast<std::size_t>(k)];
                if (!shown && !m_main->Image1[k].picture().isEmpty())
                    shown = now;
                return;
            }
        }
        if (onOtherPaint && widget->window() != m_main->widget())
            onOtherPaint(widget, began);
    }

    ScenarioOptions m_options;
    QTemporaryDir m_config;
    std::unique_ptr<app::Application> m_application;
    std::unique_ptr<app::frmmain> m_main;
    QHash<QWidget*, int> m_thumbnailIndex;
    std::optional<Watch> m_watch;
    double m_lastGap = 0;
};

Clock::time_point lastShown(const Watch& watch)
{
    Clock::time_point end = watch.idle.value_or(watch.start);
    for (const auto& shown : watch.shown)
        if (shown)
            end = std::max(end, *shown);
    return end;
}

std::optional<Clock::time_point> firstShown(const Watch& watch)
{
    std::optional<Clock::time_point> first;
    for (const auto& shown : watch.shown)
        if (shown && (!first || *shown < *first))
            first = shown;
    return first;
}

QString pagesFolder(const QString& set) { return QStringLiteral("pages-") + set; }

// NEXT over a page of 42 pictures and back, again and again.
void pageFill(Session& session, const QString& set, int runs, Report& report)
{
    session.openFolder(session.folder(pagesFolder(set)));
    if (session.browser().PageCount < 3)
        throw Failed(pagesFolder(set) + QStringLiteral(" holds fewer than two pages of pictures"));
    const QSize thumbnail = session.main().Image1[0].drawnDevicePixels();
    QStringList files;
    for (int run = 0; run < runs; ++run) {
        const Watch next = session.turnPage("NEXT");
        const int shown = session.thumbnailsWithPictures();
        if (shown != Thumbnails)
            throw Failed(QStringLiteral("the second page showed %1 pictures, not %2").arg(shown).arg(Thumbnails));
        report.sample(QStringLiteral("fillMs"), millisecondsBetween(next.start, lastShown(next)));
        report.sample(QStringLiteral("gapMs"), session.lastGapMs());
        report.sample(QStringLiteral("thumbnailPaintMs"), next.thumbnailPaintMs);
        if (run == 0) {
            files = session.pageFiles();
            report.value(QStringLiteral("files"), QJsonArray::fromStringList(files));
        }
        session.turnPage("PREV");
        report.sample(QStringLiteral("gapMs"), session.lastGapMs());

        // The program's loader alone over the same files, at the thumbnail's size: timed in the
        // same run, so that the share of the fill it takes is not skewed by what else the machine does.
        const auto start = Clock::now();
        for (const QString& path : files)
            (void)platform::loadPicture(path, thumbnail);
        report.sample(QStringLiteral("loaderMs"), millisecondsBetween(start, Clock::now()));
    }
    report.value(QStringLiteral("thumbnailSize"), QStringLiteral("%1x%2").arg(thumbnail.width()).arg(thumbnail.height()));
}

// Qt's JPEG reader alone over a page's files at 1/8 scale (the scale djpeg is given), on one
// thread and on all: what a decode at the thumbnail's size can cost in this process.
void decodeAlone(const QStringList& files, int runs, Report& report)
{
    if (files.isEmpty())
        throw Failed(QStringLiteral("no files to decode"));
    std::atomic<int> unreadable = 0;
    auto scaledRead = [&unreadable](const QString& path) {
        QImageReader reader(path);
        const QSize size = reader.size();
        reader.setScaledSize(QSize((size.width() + 7) / 8, (size.height() + 7) / 8));
        if (reader.read().isNull())
            ++unreadable;
    };
    QStringList work = files;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        for (const QString& path : files)
            scaledRead(path);
        report.sample(QStringLiteral("qtScaledOneThreadMs"), millisecondsBetween(start, Clock::now()));

        start = Clock::now();
        QtConcurrent::blockingMap(work, scaledRead);
        report.sample(QStringLiteral("qtScaledAllThreadsMs"), millisecondsBetween(start, Clock::now()));
    }
    if (unreadable > 0)
        throw Failed(QStringLiteral("Qt's reader could not read %1 of the files").arg(unreadable.load()));
    report.value(QStringLiteral("threads"), QThreadPool::globalInstance()->maxThreadCount());
}

void scan(Session& session, const QString& entries, int runs, Report& report)
{
    const QString target = session.folder(QStringLiteral("entries-") + entries);
    for (int run = 0; run < runs; ++run) {
        session.openFolder(session.folder(QStringLiteral("empty")));
        const Watch watch = session.openFolder(target);
        const double scanMs = millisecondsBetween(watch.start, *watch.idle);
        report.sample(QStringLiteral("scanMs"), scanMs);
        report.sample(QStringLiteral("gapMs"), session.lastGapMs());
        if (const auto first = firstShown(watch))
            report.sample(QStringLiteral("firstThumbnailMs"), millisecondsBetween(watch.start, *first));
        report.sample(QStringLiteral("thumbnailPaintMs"), watch.thumbnailPaintMs);
    }
    report.value(QStringLiteral("pictures"), session.browser().FileCount - 1);
    report.value(QStringLiteral("shown"), session.thumbnailsWithPictures());

    // Parts of the scan done alone: the folder list's own refill (with its change handler let go
    // for the moment), and one pass of the program's enumeration with the picture test.
    platform::DirList& folders = session.main().Dir1;
    for (int run = 0; run < runs; ++run) {
        folders.setPath(session.folder(QStringLiteral("empty")));
        auto handler = std::exchange(folders.onChange, nullptr);
        const auto start = Clock::now();
        folders.setPath(target);
        report.sample(QStringLiteral("folderListMs"), millisecondsBetween(start, Clock::now()));
        folders.onChange = std::move(handler);
    }
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        platform::FolderEnumeration folder(target + QLatin1Char('/'));
        int pictures = 0;
        for (QString name = folder.next(); !name.isEmpty(); name = folder.next()) {
            const QString upper = name.toUpper();
            for (const char* ending : {".GIF", ".JPG", ".BMP", ".JPEG", ".ICO", ".WMF", ".EMF"})
                if (upper.endsWith(QLatin1String(ending))) {
                    ++pictures;
                    break;
                }
        }
        report.sample(QStringLiteral("enumerationMs"), millisecondsBetween(start, Clock::now()));
        (void)pictures;
    }
}

// Every page of a folder: the scan shows page 1, NEXT to the last page, PREV back to page 1.
void browseEveryPage(Session& session, const QString& folder, Report& report)
{
    const Watch first = session.openFolder(session.folder(folder));
    report.sample(QStringLiteral("pageMs"), millisecondsBetween(first.start, lastShown(first)));
    int turns = 0;
    while (session.browser().CurrentPage < session.browser().PageCount) {
        const Watch turn = session.turnPage("NEXT");
        report.sample(QStringLiteral("pageMs"), millisecondsBetween(turn.start, lastShown(turn)));
        ++turns;
    }
    while (session.browser().CurrentPage > 1) {
        const Watch turn = session.turnPage("PREV");
        report.sample(QStringLiteral("pageMs"), millisecondsBetween(turn.start, lastShown(turn)));
        ++turns;
    }
    report.value(QStringLiteral("pages"), session.browser().PageCount);
    report.value(QStringLiteral("turns"), turns);
}

// The window other than the main window that holds `widget`, and whether `widget` is one of its
// picture controls with a picture in it.
struct OtherWindowPaint {
    platform::Window* window = nullptr;
    bool picture = false;
};

OtherWindowPaint otherWindowPaint(platform::Window& main, QWidget* widget)
{
    for (platform::Window* window : platform::Window::loadedWindows()) {
        if (window == &main || widget->window() != window->widget())
            continue;
        for (platform::Control* control : window->controls())
            // Shown: painted with the pixels a worker (or the helper) decoded for it.
            if (auto* image = dynamic_cast<platform::Image*>(control); image && image->widget() == widget)
                return {window, !image->picture().isEmpty() && image->pictureShown()};
        return {window, false};
    }
    return {};
}

// As the user closes a window with its frame's close box, once the current event is done.
void closeSoon(platform::Window& window)
{
    QPointer<QWidget> target = window.widget();
    QTimer::singleShot(0, target.data(), [target] {
        if (target)
            target->close();
    });
}

// Closes every window but the main window when a modal scenario has run too long.
class Watchdog {
public:
    Watchdog(int milliseconds, platform::Window& main)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, &main] {
            m_fired = true;
            for (platform::Window* window : platform::Window::loadedWindows())
                if (window != &main)
                    closeSoon(*window);
        });
        m_timer.start(milliseconds);
    }
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

void skipHeader(const QString& path)
{
    try {
        (void)platform::loadPicture(path);
    } catch (const platform::Failure&) {
    }
}

// A press on the thumbnail of the folder's one picture, until the viewer has painted it; and the
// longest the window was blocked meanwhile.
void viewerOpen(Session& session, const QString& folder, int runs, Report& report)
{
    session.openFolder(session.folder(folder));
    platform::Image& thumbnail = session.main().Image1[0];
    if (thumbnail.picture().isEmpty())
        throw Failed(QStringLiteral("the picture of %1 shows no thumbnail").arg(folder));
    for (int run = 0; run < runs; ++run) {
        std::optional<Clock::time_point> shown;
        bool opened = false;
        session.onOtherPaint = [&](QWidget* widget, Clock::time_point) {
            const OtherWindowPaint paint = otherWindowPaint(session.main(), widget);
            if (!paint.window)
                return;
            opened = true;
            if (paint.picture && !shown) {
                shown = Clock::now();
                closeSoon(*paint.window);
            }
        };
        settle(30);
        Watchdog watchdog(30000, session.main());
        QWidget* target = thumbnail.widget();
        benchApp().armGapProbe();
        const auto start = Clock::now();
        // The viewer is modal: the press returns when it has closed.
        QTest::mousePress(target, Qt::LeftButton, {}, target->rect().center());
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->rect().center());
        session.onOtherPaint = nullptr;
        report.sample(QStringLiteral("gapMs"), benchApp().longestGapMs());
        // What of that block the header check takes, which the opening runs on the GUI thread.
        const QString path = session.pageFiles().value(0);
        const auto headerStart = Clock::now();
        skipHeader(path);
        report.sample(QStringLiteral("headerMs"), millisecondsBetween(headerStart, Clock::now()));
        if (watchdog.fired())
            throw Failed(opened ? QStringLiteral("the viewer did not show its picture within 30 s")
                                : QStringLiteral("no viewer appeared within 30 s"));
        if (!shown)
            throw Failed(QStringLiteral("pressing a thumbnail opened no viewer"));
        report.sample(QStringLiteral("openMs"), millisecondsBetween(start, *shown));
        settle(100);
    }
}

constexpr int SlideIntervalMs = 1000;

// SLIDE over a few 6000 x 4000 photos: each step from the tick of the viewer's timer until the
// viewer has painted the next photo.
void slideStep(Session& session, int runs, Report& report)
{
    session.openFolder(session.folder(QStringLiteral("slides-6000")));
    QToolButton* slide = session.main().Toolbar1.button(QStringLiteral("SLIDE"));
    if (!slide || !slide->isEnabled())
        throw Failed(QStringLiteral("SLIDE can't be pressed now"));

    struct Tick {
        Clock::time_point began, ended;
    };
    std::optional<Clock::time_point> shown;
    std::optional<Tick> pending;
    platform::Window* viewer = nullptr;
    int steps = 0;
    bool closing = false;
    auto stepDone = [&](Clock::time_point end) {
        report.sample(QStringLiteral("stepMs"), millisecondsBetween(pending->began, end));
        pending.reset();
        if (++steps >= runs && !closing) {
            closing = true;
            closeSoon(*viewer);
        }
    };
    session.onOtherPaint = [&](QWidget* widget, Clock::time_point) {
        const OtherWindowPaint paint = otherWindowPaint(session.main(), widget);
        if (!paint.window || !paint.picture)
            return;
        viewer = paint.window;
        const auto now = Clock::now();
        if (!shown)
            shown = now;
        if (pending)
            stepDone(now);
    };
    benchApp().onTimerTicked = [&](QTimer* timer, Clock::time_point began) {
        if (!viewer || closing || timer->interval() != SlideIntervalMs)
            return;
        const auto now = Clock::now();
        // A step that painted nothing after its tick painted inside it.
        if (pending)
            stepDone(pending->ended);
        report.sample(QStringLiteral("tickMs"), millisecondsBetween(began, now));
        pending = Tick{began, now};
    };

    settle(30);
    Watchdog watchdog(30000 + runs * 5 * SlideIntervalMs, session.main());
    benchApp().armGapProbe();
    const auto start = Clock::now();
    slide->click();
    report.sample(QStringLiteral("gapMs"), benchApp().longestGapMs());
    session.onOtherPaint = nullptr;
    benchApp().onTimerTicked = nullptr;
    if (!shown)
        throw Failed(QStringLiteral("SLIDE showed no picture"));
    report.sample(QStringLiteral("openMs"), millisecondsBetween(start, *shown));
    if (steps < runs)
        throw Failed(QStringLiteral("the slide show made %1 of %2 steps").arg(steps).arg(runs));
}

// The resident memory of this process and of its children (the metafile helpers), sampled every few
// milliseconds on a thread of its own: the most they held together.
class MemorySampler {
public:
    MemorySampler() : m_thread([this] { sample(); }) {}
    ~MemorySampler() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double peakAllMiB() const { return double(m_peakAll.load()) / (1 << 20); }
    double peakChildrenMiB() const { return double(m_peakChildren.load()) / (1 << 20); }
    int mostChildren() const { return m_mostChildren.load(); }

private:
    static qint64 residentBytes(const QString& pid)
    {
        QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
    }
    void sample()
    {
        const QString self = QString::number(::getpid());
        while (!m_stop) {
            qint64 children = 0;
            int count = 0;
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                if (pid.isEmpty() || !pid[0].isDigit() || pid == self)
                    continue;
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray line = stat.readAll();
                // The parent's id is the second field after the command, which is in parentheses.
                const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
                if (fields.value(1) == self.toLatin1()) {
                    children += residentBytes(pid);
                    ++count;
                }
            }
            const qint64 all = residentBytes(self) + children;
            m_peakAll = std::max(m_peakAll.load(), all);
            m_peakChildren = std::max(m_peakChildren.load(), children);
            m_mostChildren = std::max(m_mostChildren.load(), count);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peakAll{0};
    std::atomic<qint64> m_peakChildren{0};
    std::atomic<int> m_mostChildren{0};
    std::thread m_thread;
};

// A page of 42 heavy pictures: the scan until every thumbnail shows (or stays blank), the longest
// the window was blocked, and the memory of the program and its helpers together.
void heavyFolder(Session& session, const QString& folder, Report& report)
{
    MemorySampler memory;
    const Watch watch = session.openFolder(session.folder(folder), 1800000);
    memory.stop();
    report.sample(QStringLiteral("pageMs"), millisecondsBetween(watch.start, lastShown(watch)));
    report.sample(QStringLiteral("gapMs"), session.lastGapMs());
    report.value(QStringLiteral("shown"), session.thumbnailsWithPictures());
    report.value(QStringLiteral("peakAllMiB"), memory.peakAllMiB());
    report.value(QStringLiteral("peakHelpersMiB"), memory.peakChildrenMiB());
    report.value(QStringLiteral("mostHelpers"), memory.mostChildren());
}

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

QStringList scenarioNames()
{
    return {
        QStringLiteral("pagefill:4000"), QStringLiteral("pagefill:gif"), QStringLiteral("pagefill:bmp"),
        QStringLiteral("decode"),        QStringLiteral("scan:1000"),    QStringLiteral("scan:10000"),
        QStringLiteral("scan:100000"),   QStringLiteral("browse:6000"),  QStringLiteral("viewer:open"),
        QStringLiteral("slide:autosize"), QStringLiteral("slide:fixed"),
        QStringLiteral("viewer:jpeg65500"), QStringLiteral("viewer:emf"), QStringLiteral("viewer:wmf"),
        QStringLiteral("viewer:frame"), QStringLiteral("heavy:jpeg"), QStringLiteral("heavy:emf"),
    };
}

QJsonObject runScenario(int& argc, char** argv, const ScenarioOptions& options)
{
    // The real windows, offscreen: nothing appears on a screen and no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixolet"));
    QApplication::setQuitOnLastWindowClosed(false);

    Report report;
    QJsonObject result;
    try {
        const QString kind = options.name.section(QLatin1Char(':'), 0, 0);
        const QString what = options.name.section(QLatin1Char(':'), 1);
        if (!scenarioNames().contains(options.name))
            throw Failed(QStringLiteral("no scenario named ") + options.name);
        if (kind == QLatin1String("pagefill")) {
            Session session(options);
            pageFill(session, what, options.runs, report);
        } else if (kind == QLatin1String("decode")) {
            decodeAlone(options.files, options.runs, report);
        } else if (kind == QLatin1String("scan")) {
            Session session(options);
            scan(session, what, options.runs, report);
        } else if (kind == QLatin1String("browse")) {
            Session session(options);
            browseEveryPage(session, QStringLiteral("photos-") + what, report);
        } else if (kind == QLatin1String("viewer")) {
            Session session(options);
            viewerOpen(session, what == QLatin1String("open") ? QStringLiteral("viewer-6000") : QStringLiteral("viewer-") + what,
                       options.runs, report);
        } else if (kind == QLatin1String("heavy")) {
            Session session(options);
            heavyFolder(session, QStringLiteral("heavy-") + what + QStringLiteral("-42"), report);
        } else if (kind == QLatin1String("slide")) {
            Session session(options, SlideIntervalMs, what == QLatin1String("autosize"));
            slideStep(session, options.runs, report);
        }
        result = report.json();
    } catch (const std::exception& failure) {
        result = report.json();
        result[QStringLiteral("error")] = QString::fromUtf8(failure.what());
    }
    result[QStringLiteral("peakResidentKiB")] = peakResidentKiB();
    return result;
}

} // namespace bench
