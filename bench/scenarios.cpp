#include "scenarios.h"

#include "floor.h"
#include "probe.h"

#include "app/application.h"
#include "app/frmmain.h"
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
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QWindow>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace bench {

namespace {

const QString IdleCaption = QStringLiteral("Pixolet ");
constexpr int Thumbnails = 42;

struct Failed : std::runtime_error {
    explicit Failed(const QString& why) : std::runtime_error(why.toStdString()) { }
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

// This process's resident memory now and its high-water mark, in KiB (/proc/self/status).
qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// From here on the high-water mark counts anew (writing 5 to clear_refs resets it).
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Input as a person gives it: through the window system's queue of the widget's window, at a
// point of the widget (its centre unless given).
QWindow* windowOf(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        throw Failed(QStringLiteral("a window without a native window can't be given input"));
    return window;
}
QPoint inWindow(QWidget* widget, std::optional<QPoint> at = std::nullopt)
{
    return widget->mapTo(widget->window(), at.value_or(widget->rect().center()));
}
void click(QWidget* widget)
{
    QTest::mouseClick(windowOf(widget), Qt::LeftButton, {}, inWindow(widget));
}

// What the window showed after an input: when the caption went back to "Pixolet ", and each
// watched widget's paints with their pixels.
struct Watch {
    Clock::time_point start;
    std::optional<Clock::time_point> idle;
    std::vector<PixelHistory> thumbnails = std::vector<PixelHistory>(Thumbnails);
    PixelHistory pageIndicator, progress;
    Clock::time_point lastPaint;
    double thumbnailPaintMs = 0;
};

// The last pixel change of a page or scan: the latest time a watched widget came to show what it
// shows at the end (the thumbnails, the page indicator, the progress bar).
Clock::time_point lastChange(const Watch& watch)
{
    Clock::time_point end = watch.idle.value_or(watch.start);
    auto later = [&](const PixelHistory& history) {
        if (const auto settled = history.settled())
            end = std::max(end, *settled);
    };
    for (const PixelHistory& thumbnail : watch.thumbnails)
        later(thumbnail);
    later(watch.pageIndicator);
    later(watch.progress);
    return end;
}

// The first thumbnail that came to show a picture.
std::optional<Clock::time_point> firstShown(const Watch& watch)
{
    std::optional<Clock::time_point> first;
    for (const PixelHistory& thumbnail : watch.thumbnails) {
        const auto pixels = thumbnail.last();
        const auto settled = thumbnail.settled();
        if (settled && pixels && !pixels->uniform && (!first || *settled < *first))
            first = settled;
    }
    return first;
}

int thumbnailsShowingPixels(const Watch& watch)
{
    int n = 0;
    for (const PixelHistory& thumbnail : watch.thumbnails) {
        const auto pixels = thumbnail.last();
        n += pixels && !pixels->uniform;
    }
    return n;
}

// A fresh program with its own settings folder and its main window shown, as a person starts it:
// in the corpus's own folder, whose subfolders the folder list offers.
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
        preferences.StartFolder = QDir::cleanPath(m_options.corpus);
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
        if (!runEventsUntil([&] { return m_main->widget()->isVisible() && m_main->widget()->windowHandle(); }, 10000))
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

    QString folder(const QString& name) const { return QDir::cleanPath(QDir(m_options.corpus).filePath(name)); }
    QString root() const { return QDir::cleanPath(m_options.corpus); }
    app::frmmain& main() { return *m_main; }
    state::BrowserState& browser() { return m_application->browser; }

    // Opens a folder as a person does, with a double click on its row in the folder list (the
    // folder is a subfolder or an ancestor of the one shown), and waits until the scan is over and
    // the window shows all it will show.
    Watch openFolder(const QString& path, int timeoutMs = 600000)
    {
        if (!QFileInfo(path).isDir())
            throw Failed(path + QStringLiteral(": no such folder; make the corpus again"));
        auto* list = qobject_cast<QListWidget*>(m_main->Dir1.widget());
        if (!list)
            throw Failed(QStringLiteral("the folder list is no list"));
        QListWidgetItem* row = nullptr;
        auto findRow = [&] {
            for (int r = 0; r < list->count(); ++r)
                if (list->item(r)->data(Qt::UserRole).toString() == path)
                    return row = list->item(r), true;
            return false;
        };
        // The subfolders are listed a moment after a move.
        if (!runEventsUntil(findRow, 60000))
            throw Failed(QStringLiteral("the folder list offers no row for %1").arg(path));
        list->scrollToItem(row);
        settle(30);
        const QPoint at = list->visualItemRect(row).center();
        Watch& watch = arm();
        QTest::mouseDClick(windowOf(list), Qt::LeftButton, {}, list->viewport()->mapTo(list->window(), at));
        if (!runEventsUntil([&] { return watch.idle.has_value(); }, timeoutMs))
            throw Failed(QStringLiteral("the scan of %1 did not end").arg(path));
        if (browser().CurrentFolder != path + QLatin1Char('/'))
            throw Failed(QStringLiteral("the double click opened %1, not %2").arg(browser().CurrentFolder, path));
        finish(watch, timeoutMs);
        return disarm();
    }

    // Clicks a toolbar button and waits until the page shows all it will show.
    Watch turnPage(const char* key, int timeoutMs = 600000)
    {
        QToolButton* button = m_main->Toolbar1.button(QString::fromLatin1(key));
        if (!button || !button->isEnabled())
            throw Failed(QStringLiteral("%1 can't be pressed now").arg(QString::fromLatin1(key)));
        Watch& watch = arm();
        click(button);
        if (!runEventsUntil([&] { return watch.idle.has_value(); }, timeoutMs))
            throw Failed(QStringLiteral("the page turn %1 did not end").arg(QString::fromLatin1(key)));
        finish(watch, timeoutMs);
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

    // Called after each paint outside the main window.
    std::function<void(QWidget*, Clock::time_point began)> onOtherPaint;

private:
    Watch& arm()
    {
        // Every scan and page turn ends by setting the caption to "Pixolet "; another caption
        // before it makes sure that end is seen even when the caption was "Pixolet " already.
        m_main->setCaption(QStringLiteral("Pixolet benchmark"));
        settle(30);
        m_watch.emplace();
        for (int k = 0; k < Thumbnails; ++k)
            m_watch->thumbnails[static_cast<std::size_t>(k)].before(pixelsOf(m_main->Image1[k].widget()));
        m_watch->pageIndicator.before(pixelsOf(m_main->Text1.widget()));
        m_watch->progress.before(pixelsOf(m_main->ProgressBar1.widget()));
        benchApp().armGapProbe();
        m_watch->start = m_watch->lastPaint = Clock::now();
        return *m_watch;
    }

    // After the caption's "Pixolet ": the paints still due, until the watched widgets have been
    // quiet for a while.
    void finish(Watch& watch, int timeoutMs)
    {
        runEventsUntil([&] { return allPaintedThatShow(watch); }, timeoutMs);
        runEventsUntil([&] { return millisecondsBetween(watch.lastPaint, Clock::now()) > 150; }, 5000);
    }

    Watch disarm()
    {
        m_lastGap = benchApp().longestGapMs();
        if (platform::programEnded())
            throw Failed(QStringLiteral("the program ended"));
        Watch done = std::move(*m_watch);
        m_watch.reset();
        return done;
    }

    bool allPaintedThatShow(const Watch& watch) const
    {
        for (int k = 0; k < Thumbnails; ++k)
            if (!m_main->Image1[k].picture().isEmpty() && watch.thumbnails[static_cast<std::size_t>(k)].empty())
                return false;
        return true;
    }

    void painted(QWidget* widget, Clock::time_point began)
    {
        if (m_watch) {
            const auto found = m_thumbnailIndex.constFind(widget);
            const bool thumbnail = found != m_thumbnailIndex.constEnd();
            PixelHistory* history = thumbnail      ? &m_watch->thumbnails[static_cast<std::size_t>(found.value())]
                : widget == m_main->Text1.widget() ? &m_watch->pageIndicator
                : widget == m_main->ProgressBar1.widget() ? &m_watch->progress
                                                          : nullptr;
            if (history) {
                const auto now = Clock::now();
                if (thumbnail)
                    m_watch->thumbnailPaintMs += millisecondsBetween(began, now);
                history->painted(now, pixelsOf(widget));
                m_watch->lastPaint = now;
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

QString pagesFolder(const QString& set)
{
    return QStringLiteral("pages-") + set;
}

void previewFloor(const QStringList& files, Report& report)
{
    const auto floor = exifPreviewMs(files);
    if (!floor)
        throw Failed(QStringLiteral("not every file of the page has an EXIF preview that libjpeg-turbo decodes"));
    report.sample(QStringLiteral("previewFloorMs"), *floor);
}

// NEXT over a page of 42 pictures and back, again and again; after each turn there and back, the
// floor over the same files in this process.
void pageFill(Session& session, const QString& set, int runs, Report& report)
{
    session.openFolder(session.folder(pagesFolder(set)));
    if (session.browser().PageCount < 3)
        throw Failed(pagesFolder(set) + QStringLiteral(" holds fewer than two pages of pictures"));
    const bool camera = set == QLatin1String("camera");
    const bool jpeg = set == QLatin1String("4000") || camera;
    const QSize thumbnail = session.main().Image1[0].drawnDevicePixels();
    QStringList files;
    for (int run = 0; run < runs; ++run) {
        const Watch next = session.turnPage("NEXT");
        const int shown = session.thumbnailsWithPictures();
        if (shown != Thumbnails)
            throw Failed(QStringLiteral("the second page showed %1 pictures, not %2").arg(shown).arg(Thumbnails));
        report.sample(QStringLiteral("fillMs"), millisecondsBetween(next.start, lastChange(next)));
        report.sample(QStringLiteral("gapMs"), session.lastGapMs());
        report.sample(QStringLiteral("thumbnailPaintMs"), next.thumbnailPaintMs);
        if (run == 0) {
            files = session.pageFiles();
            report.value(QStringLiteral("files"), QJsonArray::fromStringList(files));
        }
        session.turnPage("PREV");
        report.sample(QStringLiteral("gapMs"), session.lastGapMs());

        if (jpeg) {
            const auto floor = jpegEighthMs(files);
            if (!floor)
                throw Failed(QStringLiteral("libjpeg-turbo could not decode the page's files"));
            report.sample(QStringLiteral("floorMs"), *floor);
        }
        if (camera)
            previewFloor(files, report);
        // The program's loader alone over the same files, at the thumbnail's size.
        const auto start = Clock::now();
        for (const QString& path : files)
            (void)platform::loadPicture(path, thumbnail);
        report.sample(QStringLiteral("loaderMs"), millisecondsBetween(start, Clock::now()));
    }
    report.value(QStringLiteral("thumbnailSize"),
                 QStringLiteral("%1x%2").arg(thumbnail.width()).arg(thumbnail.height()));
    report.value(QStringLiteral("cores"), usableCores());
}

// The first page this process shows, opened by a double click on its folder, and the later pages of
// the same size (NEXT, PREV, NEXT); then the floors over the first page's files.
void firstPage(Session& session, const QString& set, Report& report)
{
    const Watch first = session.openFolder(session.folder(pagesFolder(set)));
    report.sample(QStringLiteral("firstPageMs"), millisecondsBetween(first.start, lastChange(first)));
    report.sample(QStringLiteral("gapMs"), session.lastGapMs());
    if (session.thumbnailsWithPictures() != Thumbnails)
        throw Failed(QStringLiteral("the first page showed %1 pictures").arg(session.thumbnailsWithPictures()));
    const QStringList files = session.pageFiles();
    for (const char* key : {"NEXT", "PREV", "NEXT"}) {
        const Watch later = session.turnPage(key);
        report.sample(QStringLiteral("laterPageMs"), millisecondsBetween(later.start, lastChange(later)));
        report.sample(QStringLiteral("gapMs"), session.lastGapMs());
    }
    const auto floor = jpegEighthMs(files);
    if (!floor)
        throw Failed(QStringLiteral("libjpeg-turbo could not decode the page's files"));
    report.sample(QStringLiteral("floorMs"), *floor);
    if (set == QLatin1String("camera"))
        previewFloor(files, report);
}

// Qt's JPEG reader alone over a page's files at 1/8 scale, on one thread and on all: what a decode
// at the thumbnail's size can cost through Qt in this process.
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
        const auto floor = jpegEighthMs(files);
        if (floor)
            report.sample(QStringLiteral("floorMs"), *floor);
    }
    if (unreadable > 0)
        throw Failed(QStringLiteral("Qt's reader could not read %1 of the files").arg(unreadable.load()));
    report.value(QStringLiteral("threads"), QThreadPool::globalInstance()->maxThreadCount());
}

// One scan by input: from the corpus folder into `target`, with the memory it took and then the
// floor (two readdir passes over the same folder) in the same process.
void scanOnce(Session& session, const QString& target, int entries, Report& report)
{
    if (session.browser().CurrentFolder != session.root() + QLatin1Char('/'))
        session.openFolder(session.root());
    settle(100);
    const qint64 before = statusKiB("VmRSS:");
    resetPeakMemory();
    const Watch watch = session.openFolder(target);
    const qint64 peak = statusKiB("VmHWM:");
    report.sample(QStringLiteral("scanMs"), millisecondsBetween(watch.start, lastChange(watch)));
    report.sample(QStringLiteral("captionMs"), millisecondsBetween(watch.start, *watch.idle));
    report.sample(QStringLiteral("gapMs"), session.lastGapMs());
    if (const auto first = firstShown(watch))
        report.sample(QStringLiteral("firstThumbnailMs"), millisecondsBetween(watch.start, *first));
    if (before > 0 && peak > 0)
        report.sample(QStringLiteral("bytesPerEntry"), double(std::max<qint64>(0, peak - before)) * 1024 / entries);
    if (before > 0 && peak > 0 && peak < before)
        report.value(QStringLiteral("memoryClamped"), true);
    if (const auto floor = readdirMs(target))
        report.sample(QStringLiteral("floorMs"), *floor);
    else
        throw Failed(target + QStringLiteral(" can't be read"));
}

void scan(Session& session, const QString& entries, int runs, bool parts, Report& report)
{
    const QString target = session.folder(QStringLiteral("entries-") + entries);
    for (int run = 0; run < runs; ++run)
        scanOnce(session, target, entries.toInt(), report);
    report.value(QStringLiteral("pictures"), session.browser().FileCount - 1);
    report.value(QStringLiteral("shown"), session.thumbnailsWithPictures());
    if (!parts)
        return;

    // Parts of the scan done alone: the folder list's read of the subfolders, and one pass of the
    // program's enumeration as each of the scan's passes makes it.
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        (void)platform::subfolders(target);
        report.sample(QStringLiteral("subfoldersMs"), millisecondsBetween(start, Clock::now()));

        start = Clock::now();
        int pictures = 0;
        {
            platform::FolderEnumeration folder(target + QLatin1Char('/'));
            folder.keepOnlyEndings({QStringLiteral(".GIF"), QStringLiteral(".JPG"), QStringLiteral(".BMP"),
                                    QStringLiteral(".JPEG"), QStringLiteral(".ICO"), QStringLiteral(".WMF"),
                                    QStringLiteral(".EMF")});
            for (QString name = folder.next(); !name.isEmpty(); name = folder.next())
                ++pictures;
        }
        report.sample(QStringLiteral("countingMs"), millisecondsBetween(start, Clock::now()));

        start = Clock::now();
        int names = 0;
        {
            const platform::NameEndings endings({QStringLiteral(".GIF"), QStringLiteral(".JPG"), QStringLiteral(".BMP"),
                                                 QStringLiteral(".JPEG"), QStringLiteral(".ICO"),
                                                 QStringLiteral(".WMF"), QStringLiteral(".EMF")});
            platform::FolderEnumeration folder(target + QLatin1Char('/'));
            while (folder.advance())
                if (endings.matchUpperCased(folder.currentBytes()))
                    names += !folder.currentNameUpperCased().isEmpty() + !folder.nativeName().isEmpty();
        }
        report.sample(QStringLiteral("storingMs"), millisecondsBetween(start, Clock::now()));
        (void)pictures;
        (void)names;
    }
}

// Every page of a folder: the scan shows page 1, NEXT to the last page, PREV back to page 1.
void browseEveryPage(Session& session, const QString& folder, Report& report)
{
    const Watch first = session.openFolder(session.folder(folder));
    report.sample(QStringLiteral("pageMs"), millisecondsBetween(first.start, lastChange(first)));
    int turns = 0;
    while (session.browser().CurrentPage < session.browser().PageCount) {
        const Watch turn = session.turnPage("NEXT");
        report.sample(QStringLiteral("pageMs"), millisecondsBetween(turn.start, lastChange(turn)));
        ++turns;
    }
    while (session.browser().CurrentPage > 1) {
        const Watch turn = session.turnPage("PREV");
        report.sample(QStringLiteral("pageMs"), millisecondsBetween(turn.start, lastChange(turn)));
        ++turns;
    }
    report.value(QStringLiteral("pages"), session.browser().PageCount);
    report.value(QStringLiteral("turns"), turns);
}

// A folder of heavy pictures opened once: the scan and its first page, to the last thumbnail.
void heavyFolder(Session& session, const QString& folder, Report& report)
{
    const Watch watch = session.openFolder(session.folder(folder), 1800000);
    report.sample(QStringLiteral("fillMs"), millisecondsBetween(watch.start, lastChange(watch)));
    report.sample(QStringLiteral("gapMs"), session.lastGapMs());
    report.value(QStringLiteral("withPixels"), thumbnailsShowingPixels(watch));
    report.value(QStringLiteral("pictures"), session.browser().FileCount - 1);
}

// The window other than the main window that holds `widget`, and the picture control `widget` is
// in it, if it is one.
struct OtherWindowPaint {
    platform::Window* window = nullptr;
    platform::Image* image = nullptr;
};

OtherWindowPaint otherWindowPaint(platform::Window& main, QWidget* widget)
{
    for (platform::Window* window : platform::Window::loadedWindows()) {
        if (window == &main || widget->window() != window->widget())
            continue;
        for (platform::Control* control : window->controls())
            if (auto* image = dynamic_cast<platform::Image*>(control); image && image->widget() == widget)
                return {window, image};
        return {window, nullptr};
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

// The processor time this process (all its threads) and every process below it have used, in
// seconds: a viewer whose workers and helpers have gone quiet has shown all it will show.
double treeCpuSeconds(const QByteArray& pid = "self")
{
    static const double tick = double(sysconf(_SC_CLK_TCK));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    double seconds = 0;
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The fields after the name, which may hold blanks: state is the 3rd, utime the 14th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds = (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(QString::fromLatin1(pid)));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    seconds += treeCpuSeconds(child.trimmed());
    }
    return seconds;
}

// A viewer has shown its picture once its pixels have stood still for half a second while the
// program and its helpers used next to no processor: nothing is still being decoded or rendered.
constexpr double StillMs = 500;
constexpr double QuietShare = 0.1;

// A press on the thumbnail of the one picture in `folder`, until the viewer's picture control
// shows its last pixels; then the floor of that file, when it is a JPEG.
void viewerOpen(Session& session, const QString& folder, int runs, Report& report)
{
    session.openFolder(session.folder(folder));
    platform::Image& thumbnail = session.main().Image1[0];
    if (thumbnail.toolTipText().isEmpty())
        throw Failed(QStringLiteral("%1 shows no picture's name").arg(folder));
    const QStringList files = session.pageFiles();
    const bool jpeg = files.value(0).endsWith(QLatin1String(".JPG"), Qt::CaseInsensitive);
    for (int run = 0; run < runs; ++run) {
        PixelHistory history;
        platform::Window* viewer = nullptr;
        QWidget* picture = nullptr;
        std::optional<Clock::time_point> closedAt;
        double gap = 0;
        session.onOtherPaint = [&](QWidget* widget, Clock::time_point) {
            const OtherWindowPaint paint = otherWindowPaint(session.main(), widget);
            if (!paint.window)
                return;
            viewer = paint.window;
            if (paint.image && (!picture || picture == widget)) {
                picture = widget;
                history.painted(Clock::now(), pixelsOf(widget));
            }
        };
        QTimer still;
        still.setInterval(20);
        std::vector<std::pair<Clock::time_point, double>> cpu;
        QObject::connect(&still, &QTimer::timeout, &still, [&] {
            const auto now = Clock::now();
            cpu.emplace_back(now, treeCpuSeconds());
            if (!viewer || history.empty() || closedAt)
                return;
            if (millisecondsBetween(history.lastPaint(), now) < StillMs)
                return;
            // The processor time over the last StillMs.
            auto since = std::find_if(cpu.begin(), cpu.end(), [&](const auto& sample) {
                return millisecondsBetween(sample.first, now) <= StillMs;
            });
            if (since == cpu.begin() || millisecondsBetween(std::prev(since)->first, now) < StillMs)
                return;
            --since;
            const double used = cpu.back().second - since->second;
            if (used <= QuietShare * millisecondsBetween(since->first, now) / 1000) {
                closedAt = now;
                gap = benchApp().longestGapMs();
                closeSoon(*viewer);
            }
        });
        settle(30);
        Watchdog watchdog(120000, session.main());
        QWidget* target = thumbnail.widget();
        still.start();
        benchApp().armGapProbe();
        const auto start = Clock::now();
        // The viewer is modal: the press returns when it has closed.
        QTest::mousePress(windowOf(target), Qt::LeftButton, {}, inWindow(target));
        QTest::mouseRelease(windowOf(target), Qt::LeftButton, {}, inWindow(target));
        still.stop();
        session.onOtherPaint = nullptr;
        if (watchdog.fired())
            throw Failed(viewer ? QStringLiteral("the viewer's picture did not stand still within 120 s")
                                : QStringLiteral("no viewer appeared within 120 s"));
        if (!viewer || history.empty())
            throw Failed(QStringLiteral("pressing a thumbnail opened no viewer"));
        // Pixels that never changed: when they came (with nothing to compare, the first paint).
        const auto shown = history.settled().value_or(history.lastPaint());
        report.sample(QStringLiteral("openMs"), millisecondsBetween(start, shown));
        report.sample(QStringLiteral("gapMs"), gap);
        const auto last = history.last();
        report.value(QStringLiteral("blank"), !last || last->uniform);
        settle(100);
        if (jpeg) {
            const auto floor = jpegEighthMs({files.value(0)});
            if (!floor)
                throw Failed(QStringLiteral("libjpeg-turbo could not decode ") + files.value(0));
            report.sample(QStringLiteral("floorMs"), *floor);
        }
    }
}

constexpr int SlideIntervalMs = 1000;

// SLIDE over a few 6000 x 4000 photos: each step from the tick of the viewer's timer to the last
// pixel change of the viewer's picture before the next tick; then the floor of each file.
void slideStep(Session& session, int runs, Report& report)
{
    session.openFolder(session.folder(QStringLiteral("slides-6000")));
    const QStringList files = session.pageFiles();
    QToolButton* slide = session.main().Toolbar1.button(QStringLiteral("SLIDE"));
    if (!slide || !slide->isEnabled())
        throw Failed(QStringLiteral("SLIDE can't be pressed now"));

    PixelHistory history;
    platform::Window* viewer = nullptr;
    QWidget* picture = nullptr;
    std::vector<Clock::time_point> ticks;
    bool closing = false;
    session.onOtherPaint = [&](QWidget* widget, Clock::time_point) {
        const OtherWindowPaint paint = otherWindowPaint(session.main(), widget);
        if (!paint.window)
            return;
        viewer = paint.window;
        if (paint.image && (!picture || picture == widget)) {
            picture = widget;
            history.painted(Clock::now(), pixelsOf(widget));
        }
    };
    benchApp().onTimerTicked = [&](QTimer* timer, Clock::time_point began) {
        if (!viewer || closing || timer->interval() != SlideIntervalMs)
            return;
        if (ticks.empty())
            benchApp().armGapProbe();
        ticks.push_back(began);
        // The steps' time counts the steps that have ended: one more tick closes the last.
        if (static_cast<int>(ticks.size()) > runs) {
            closing = true;
            report.sample(QStringLiteral("gapMs"), benchApp().longestGapMs());
            closeSoon(*viewer);
        }
    };

    settle(30);
    Watchdog watchdog(30000 + runs * 5 * SlideIntervalMs, session.main());
    const auto start = Clock::now();
    click(slide);
    session.onOtherPaint = nullptr;
    benchApp().onTimerTicked = nullptr;
    if (history.empty())
        throw Failed(QStringLiteral("SLIDE showed no picture"));
    if (const auto opened = history.settledBetween(start, ticks.empty() ? Clock::now() : ticks.front()))
        report.sample(QStringLiteral("openMs"), millisecondsBetween(start, *opened));
    for (std::size_t k = 0; k + 1 < ticks.size(); ++k)
        if (const auto shown = history.settledBetween(ticks[k], ticks[k + 1]))
            report.sample(QStringLiteral("stepMs"), millisecondsBetween(ticks[k], *shown));
    if (static_cast<int>(ticks.size()) <= runs)
        throw Failed(QStringLiteral("the slide show made %1 of %2 steps")
                         .arg(std::max<int>(0, int(ticks.size()) - 1))
                         .arg(runs));
    settle(100);
    for (int run = 0; run < runs; ++run)
        for (const QString& file : files)
            if (const auto floor = jpegEighthMs({file}))
                report.sample(QStringLiteral("floorMs"), *floor);
}

} // namespace

QStringList scenarioNames()
{
    return {
        QStringLiteral("pagefill:4000"),
        QStringLiteral("pagefill:gif"),
        QStringLiteral("pagefill:bmp"),
        QStringLiteral("pagefill:camera"),
        QStringLiteral("firstpage:camera"),
        QStringLiteral("firstpage:4000"),
        QStringLiteral("decode"),
        QStringLiteral("scan:1000"),
        QStringLiteral("scan:10000"),
        QStringLiteral("scan:100000"),
        QStringLiteral("scan:1000000"),
        QStringLiteral("scanfirst:100000"),
        QStringLiteral("scanfirst:1000000"),
        QStringLiteral("browse:6000"),
        QStringLiteral("heavy:emf"),
        QStringLiteral("heavy:jpeg"),
        QStringLiteral("viewer:6"),
        QStringLiteral("viewer:24"),
        QStringLiteral("viewer:50"),
        QStringLiteral("viewer:144"),
        QStringLiteral("viewer:emf"),
        QStringLiteral("viewer:wmf"),
        QStringLiteral("viewer:frame"),
        QStringLiteral("viewer:jpeg65500"),
        QStringLiteral("slide:autosize"),
        QStringLiteral("slide:fixed"),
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
        } else if (kind == QLatin1String("firstpage")) {
            // The first page of a fresh process: this process makes one.
            Session session(options);
            firstPage(session, what, report);
        } else if (kind == QLatin1String("decode")) {
            decodeAlone(options.files, options.runs, report);
        } else if (kind == QLatin1String("scan")) {
            Session session(options);
            scan(session, what, options.runs, true, report);
        } else if (kind == QLatin1String("scanfirst")) {
            // The first scan of a fresh process: this process makes one.
            Session session(options);
            scan(session, what, 1, false, report);
        } else if (kind == QLatin1String("browse")) {
            Session session(options);
            browseEveryPage(session, QStringLiteral("photos-") + what, report);
        } else if (kind == QLatin1String("heavy")) {
            Session session(options);
            heavyFolder(session, QStringLiteral("heavy-") + what, report);
        } else if (kind == QLatin1String("viewer")) {
            Session session(options);
            viewerOpen(session, QStringLiteral("viewer-") + what, options.runs, report);
        } else if (kind == QLatin1String("slide")) {
            Session session(options, SlideIntervalMs, what == QLatin1String("autosize"));
            slideStep(session, options.runs, report);
        }
        result = report.json();
    } catch (const std::exception& failure) {
        result = report.json();
        result[QStringLiteral("error")] = QString::fromUtf8(failure.what());
    }
    result[QStringLiteral("peakResidentKiB")] = statusKiB("VmHWM:");
    result[QStringLiteral("cores")] = usableCores();
    return result;
}

} // namespace bench
