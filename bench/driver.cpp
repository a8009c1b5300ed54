#include "driver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// A process run to its end: how long it took and the most memory it held.
struct Run {
    bool ok = false;
    double ms = 0;
    double peakMiB = 0;
};

// Starts argv[0] from PATH (or as given) and waits for it. Its output goes to /dev/null when
// `quiet`; the wall time includes the start of the process, as it does for a person at a shell.
Run spawnAndWait(const QStringList& arguments, bool quiet)
{
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    Run run;
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = msSince(start);
    run.peakMiB = usage.ru_maxrss / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> numbers(const QJsonValue& list)
{
    std::vector<double> values;
    for (const QJsonValue& v : list.toArray())
        values.push_back(v.toDouble());
    return values;
}

// One scenario's child process and what it reported.
struct Scenario {
    QString name;
    QJsonObject result;
    double peakMiB = 0;
    QString error;  // empty when it ran through

    bool ok() const { return error.isEmpty(); }
    std::optional<double> medianOf(const char* sample) const
    {
        const std::vector<double> values = numbers(result[QStringLiteral("samples")][QLatin1String(sample)]);
        if (values.empty())
            return std::nullopt;
        return median(values);
    }
    std::optional<double> maxOf(const char* sample) const
    {
        const std::vector<double> values = numbers(result[QStringLiteral("samples")][QLatin1String(sample)]);
        if (values.empty())
            return std::nullopt;
        return *std::max_element(values.begin(), values.end());
    }
    QJsonValue value(const char* name) const { return result[QStringLiteral("values")][QLatin1String(name)]; }
};

// A measured reference: the median time over the runs and the largest peak.
struct Reference {
    bool ok = false;
    double ms = 0;
    double peakMiB = 0;
};

QString formatMs(double ms)
{
    if (ms < 10)
        return QString::number(ms, 'f', 2) + QStringLiteral(" ms");
    if (ms < 100)
        return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
    return QString::number(ms, 'f', 0) + QStringLiteral(" ms");
}

QString formatMiB(double mib) { return QString::number(mib, 'f', mib < 100 ? 1 : 0) + QStringLiteral(" MiB"); }

[[maybe_unused]] QString firstFileIn(const QString& folder)
{
    const QDir dir(folder);
    return dir.filePath(dir.entryList(QDir::Files, QDir::Name).value(0));
}

// What a figure is held against: the goal as text, and whether the figure meets it.
struct Goal {
    QString text = QStringLiteral("—");
    std::function<bool(double figure, double ratio)> met;
};

Goal noGoal() { return {}; }
Goal ratioAtMost(double limit, const QString& text)
{
    return {text, [limit](double, double ratio) { return ratio <= limit; }};
}
Goal ratioBelow(double limit, const QString& text)
{
    return {text, [limit](double, double ratio) { return ratio < limit; }};
}
Goal figureAtMost(double limit, const QString& text)
{
    return {text, [limit](double figure, double) { return figure <= limit; }};
}
Goal figureBelow(double limit, const QString& text)
{
    return {text, [limit](double figure, double) { return figure < limit; }};
}

struct Row {
    QString figure, pixolet, reference, ratio, goal, met;
};

class Benchmark {
public:
    explicit Benchmark(const DriverOptions& options) : m_options(options) {}

    int run();

private:
    bool wanted(const QString& name) const { return m_options.only.isEmpty() || m_options.only.contains(name); }
    QString corpus(const QString& name) const { return QDir(m_options.corpus).filePath(name); }
    Scenario runScenario(const QString& name, const QStringList& extra = {});
    Reference runEach(const QStringList& command, const QStringList& files);
    Reference runOnce(const QStringList& command);
    Reference twoPasses(const QString& folder);

    void pageFill(const QString& set, const QString& label);
    void scans();
    void browsing();
    void viewer();
    void slideShow(const QString& mode, const QString& label);
    void heavyViewers();
    void heavyFolders();
    QString markdown() const;
    QString machine() const;

    // A figure in milliseconds or MiB beside a reference (none when its time is negative).
    void add(const QString& figure, double value, bool memory, const QString& referenceName, double reference,
             const Goal& goal)
    {
        const auto format = [memory](double v) { return memory ? formatMiB(v) : formatMs(v); };
        const bool hasReference = reference > 0;
        const double ratio = hasReference ? value / reference : 0;
        QString met = QStringLiteral("—");
        if (goal.met)
            met = goal.met(value, ratio) ? QStringLiteral("yes") : QStringLiteral("**no**");
        m_rows.push_back({figure, format(value),
                          hasReference ? referenceName + QStringLiteral(": ") + format(reference) : referenceName,
                          hasReference ? QString::number(ratio, 'f', 2) : QStringLiteral("—"), goal.text, met});
    }
    // A figure that could not be taken: a goal it had is not met.
    void addText(const QString& figure, const QString& text, const Goal& goal = noGoal(), bool measured = true)
    {
        m_rows.push_back({figure, text, QStringLiteral("—"), QStringLiteral("—"), goal.text,
                          goal.met && measured ? QStringLiteral("**no**") : QStringLiteral("—")});
    }
    void failed(const QString& figure, const Scenario& scenario, const Goal& goal = noGoal())
    {
        addText(figure, QStringLiteral("failed: ") + scenario.error, goal);
    }
    void failedReference(const QString& figure, double value, const QString& tool)
    {
        m_rows.push_back({figure, formatMs(value), tool + QStringLiteral(": failed"), QStringLiteral("—"),
                          QStringLiteral("—"), QStringLiteral("—")});
    }

    DriverOptions m_options;
    QTemporaryDir m_scratch;
    std::vector<Row> m_rows;
    std::vector<Row> m_breakdown;
    std::vector<Row> m_scanBreakdown;
    QString m_machine;
};

Scenario Benchmark::runScenario(const QString& name, const QStringList& extra)
{
    err() << "  " << name << " ..." << Qt::endl;
    Scenario scenario;
    scenario.name = name;
    const QString report = m_scratch.filePath(QString(name).replace(QLatin1Char(':'), QLatin1Char('-')) + QStringLiteral(".json"));
    QFile::remove(report);
    const Run run = spawnAndWait(QStringList{m_options.self, QStringLiteral("--scenario"), name, QStringLiteral("--corpus"),
                                             m_options.corpus, QStringLiteral("--runs"), QString::number(m_options.runs),
                                             QStringLiteral("--report"), report}
                                     + extra,
                                 false);
    scenario.peakMiB = run.peakMiB;
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly)) {
        scenario.error = QStringLiteral("the scenario's process ended without a report");
        return scenario;
    }
    scenario.result = QJsonDocument::fromJson(file.readAll()).object();
    scenario.error = scenario.result[QStringLiteral("error")].toString();
    if (scenario.ok() && !run.ok)
        scenario.error = QStringLiteral("the scenario's process failed");
    if (!scenario.ok())
        err() << "    failed: " << scenario.error << Qt::endl;
    return scenario;
}

// `command` with each file in turn, one after another; the median over the runs of the total.
Reference Benchmark::runEach(const QStringList& command, const QStringList& files)
{
    Reference reference;
    std::vector<double> totals;
    for (int run = 0; run < m_options.runs; ++run) {
        double total = 0;
        for (const QString& file : files) {
            const Run one = spawnAndWait(command + QStringList{file}, true);
            if (!one.ok)
                return reference;
            total += one.ms;
            reference.peakMiB = std::max(reference.peakMiB, one.peakMiB);
        }
        totals.push_back(total);
    }
    reference.ok = true;
    reference.ms = median(totals);
    return reference;
}

Reference Benchmark::runOnce(const QStringList& command)
{
    Reference reference;
    std::vector<double> times;
    for (int run = 0; run < m_options.runs; ++run) {
        const Run one = spawnAndWait(command, true);
        if (!one.ok)
            return reference;
        times.push_back(one.ms);
        reference.peakMiB = std::max(reference.peakMiB, one.peakMiB);
    }
    reference.ok = true;
    reference.ms = median(times);
    return reference;
}

// The floor of a scan: the folder read twice with readdir, nothing else done.
Reference Benchmark::twoPasses(const QString& folder)
{
    Reference reference;
    const QByteArray path = QFile::encodeName(folder);
    std::vector<double> times;
    for (int run = 0; run < m_options.runs; ++run) {
        const auto start = Clock::now();
        for (int pass = 0; pass < 2; ++pass) {
            DIR* dir = opendir(path.constData());
            if (!dir)
                return reference;
            while (readdir(dir)) {
            }
            closedir(dir);
        }
        times.push_back(msSince(start));
    }
    reference.ok = true;
    reference.ms = median(times);
    return reference;
}

void Benchmark::pageFill(const QString& set, const QString& label)
{
    const QString name = QStringLiteral("pagefill:") + set;
    if (!wanted(name))
        return;
    const bool jpeg = set == QLatin1String("4000");
    const QString figure = QStringLiteral("Page fill, 42 %1 (NEXT to the last thumbnail shown)").arg(label);
    const Scenario scenario = runScenario(name);
    if (!scenario.ok()) {
        failed(figure, scenario, jpeg ? ratioAtMost(0.5, QStringLiteral("ratio ≤ 0.5 (4+ cores)")) : noGoal());
        return;
    }
    QStringList files;
    for (const QJsonValue& file : scenario.value("files").toArray())
        files << file.toString();
    const double fill = scenario.medianOf("fillMs").value_or(0);

    auto compare = [&](const QString& tool, const Reference& reference, const Goal& goal) {
        if (reference.ok)
            add(figure, fill, false, tool, reference.ms, goal);
        else
            failedReference(figure, fill, tool);
    };
    const QString thumbnails = m_scratch.filePath(QStringLiteral("thumbnails-") + set);
    QDir().mkpath(thumbnails);
    const QStringList vips = {QStringLiteral("vipsthumbnail"), QStringLiteral("--size"), QStringLiteral("200"),
                              QStringLiteral("-o"), thumbnails + QStringLiteral("/%s.jpg")};
    const QString vipsName = QStringLiteral("`vipsthumbnail --size 200` of the 42");
    Reference vipsReference;
    if (jpeg) {
        compare(QStringLiteral("`djpeg -scale 1/8`, one file after another"),
                runEach({QStringLiteral("djpeg"), QStringLiteral("-scale"), QStringLiteral("1/8"), QStringLiteral("-outfile"),
                         QStringLiteral("/dev/null")},
                        files),
                ratioAtMost(0.5, QStringLiteral("ratio ≤ 0.5 (4+ cores)")));
        vipsReference = runOnce(vips + files);
        compare(vipsName, vipsReference, ratioBelow(1, QStringLiteral("ratio < 1")));
    } else if (set == QLatin1String("gif")) {
        compare(QStringLiteral("`giftopnm`, one file after another"), runEach({QStringLiteral("giftopnm")}, files), noGoal());
        vipsReference = runOnce(vips + files);
        compare(vipsName, vipsReference, noGoal());
    } else {
        compare(QStringLiteral("`bmptopnm`, one file after another"), runEach({QStringLiteral("bmptopnm")}, files), noGoal());
    }

    add(QStringLiteral("Longest the window was blocked, page turns of 42 %1").arg(label),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, figureAtMost(100, QStringLiteral("≤ 100 ms")));
    add(QStringLiteral("Peak memory, page turns of 42 %1").arg(label), scenario.peakMiB, true,
        vipsReference.ok ? QStringLiteral("`vipsthumbnail`") : QStringLiteral("—"), vipsReference.ok ? vipsReference.peakMiB : 0,
        noGoal());

    if (!jpeg)
        return;
    // Where the time of the fill goes: the same files through the program's loader alone and
    // through Qt's reader at the scale djpeg was given.
    const QString list = m_scratch.filePath(QStringLiteral("page-files.txt"));
    QFile out(list);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(files.join(QLatin1Char('\n')).toUtf8());
    out.close();
    const Scenario decode = runScenario(QStringLiteral("decode"), {QStringLiteral("--files"), list});
    const double paint = scenario.medianOf("thumbnailPaintMs").value_or(0);
    auto part = [&](const QString& what, double ms) {
        m_breakdown.push_back({what, formatMs(ms), QString::number(100 * ms / fill, 'f', 0) + QStringLiteral(" %"), {}, {}, {}});
    };
    part(QStringLiteral("The page fill, NEXT to the last thumbnail shown"), fill);
    part(QStringLiteral("Painting the 42 thumbnails, inside the fill"), paint);
    const double loader = scenario.medianOf("loaderMs").value_or(0);
    part(QStringLiteral("`platform::loadPicture` alone over the 42 files, at the thumbnail's %1 px")
             .arg(scenario.value("thumbnailSize").toString()),
         loader);
    part(QStringLiteral("The rest: clearing, yields, caption, progress bar"), std::max(0.0, fill - loader - paint));
    if (!decode.ok()) {
        m_breakdown.push_back({QStringLiteral("Qt's JPEG reader alone"), QStringLiteral("failed: ") + decode.error, {}, {}, {}, {}});
        return;
    }
    part(QStringLiteral("For comparison, not the program: Qt's JPEG reader at 1/8 scale, one thread"),
         decode.medianOf("qtScaledOneThreadMs").value_or(0));
    part(QStringLiteral("For comparison, not the program: Qt's JPEG reader at 1/8 scale, %1 threads")
             .arg(decode.value("threads").toInt()),
         decode.medianOf("qtScaledAllThreadsMs").value_or(0));
}

void Benchmark::scans()
{
    for (const char* entries : {"1000", "10000", "100000"}) {
        const QString name = QStringLiteral("scan:") + QLatin1String(entries);
        if (!wanted(name))
            continue;
        const QString count = QLocale(QLocale::English).toString(QString::fromLatin1(entries).toInt());
        const bool largest = QLatin1String(entries) == QLatin1String("100000");
        const QString figure = QStringLiteral("Scan of %1 entries, to \"Pixolet \" in the caption").arg(count);
        const Scenario scenario = runScenario(name);
        if (!scenario.ok()) {
            failed(figure, scenario, largest ? ratioAtMost(3, QStringLiteral("ratio ≤ 3")) : noGoal());
            continue;
        }
        const double scanMs = scenario.medianOf("scanMs").value_or(0);
        const Reference floor = twoPasses(corpus(QStringLiteral("entries-") + QLatin1String(entries)));
        if (floor.ok)
            add(figure + QStringLiteral(" (%1 pictures)").arg(QLocale(QLocale::English).toString(scenario.value("pictures").toInt())), scanMs, false,
                QStringLiteral("two readdir passes"), floor.ms,
                largest ? ratioAtMost(3, QStringLiteral("ratio ≤ 3")) : noGoal());
        else
            failedReference(figure, scanMs, QStringLiteral("two readdir passes"));
        const QString firstFigure = QStringLiteral("First thumbnail shown, scan of %1 entries").arg(count);
        const Goal firstGoal = largest ? ratioBelow(1, QStringLiteral("ratio < 1 (before the scan ends)")) : noGoal();
        if (const auto first = scenario.medianOf("firstThumbnailMs"))
            add(firstFigure, *first, false, QStringLiteral("the scan's end"), scanMs, firstGoal);
        else
            addText(firstFigure, QStringLiteral("none shown"), firstGoal);
        add(QStringLiteral("Longest the window was blocked, scan of %1 entries").arg(count),
            scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0,
            figureAtMost(100, QStringLiteral("≤ 100 ms")));
        add(QStringLiteral("Peak memory, scan of %1 entries").arg(count), scenario.peakMiB, true, QStringLiteral("—"), 0,
            noGoal());
        if (!largest)
            continue;
        auto part = [&](const QString& what, double ms) {
            m_scanBreakdown.push_back(
                {what, formatMs(ms), QString::number(100 * ms / scanMs, 'f', 0) + QStringLiteral(" %"), {}, {}, {}});
        };
        const double folderList = scenario.medianOf("folderListMs").value_or(0);
        const double enumeration = scenario.medianOf("enumerationMs").value_or(0);
        part(QStringLiteral("The scan, `Dir1` moved to the folder until \"Pixolet \""), scanMs);
        part(QStringLiteral("`Dir1` refilling its list alone (its change handler let go)"), folderList);
        part(QStringLiteral("One pass of `platform::FolderEnumeration` with the picture-name test, alone"), enumeration);
        part(QStringLiteral("The rest: the second pass's yields, one per entry, and the first page's pictures"),
             std::max(0.0, scanMs - folderList - 2 * enumeration));
        if (floor.ok)
            part(QStringLiteral("For comparison: two plain `readdir` passes"), floor.ms);
    }
}

void Benchmark::browsing()
{
    if (!wanted(QStringLiteral("browse:6000")))
        return;
    const QString figure = QStringLiteral("Peak memory, browsing every page of the 42 photos of 6000 × 4000");
    const Goal goal = figureBelow(200, QStringLiteral("< 200 MiB"));
    const Scenario scenario = runScenario(QStringLiteral("browse:6000"));
    if (!scenario.ok()) {
        failed(figure, scenario, goal);
        return;
    }
    add(figure + QStringLiteral(" (%1 pages, there and back)").arg(scenario.value("pages").toInt()), scenario.peakMiB, true,
        QStringLiteral("—"), 0, goal);
}

void Benchmark::viewer()
{
    const QString figure = QStringLiteral("Viewer opening, a 6000 × 4000 JPEG (press to picture shown)");
    const Goal goal = figureBelow(150, QStringLiteral("< 150 ms"));
    if (!wanted(QStringLiteral("viewer:open")))
        return;
#if PIXOLET_BENCH_VIEWER
    const Scenario scenario = runScenario(QStringLiteral("viewer:open"));
    if (!scenario.ok()) {
        failed(figure, scenario, goal);
        return;
    }
    const double open = scenario.medianOf("openMs").value_or(0);
    const Reference djpeg = runOnce({QStringLiteral("djpeg"), QStringLiteral("-scale"), QStringLiteral("1/8"),
                                     QStringLiteral("-outfile"), QStringLiteral("/dev/null"),
                                     firstFileIn(corpus(QStringLiteral("viewer-6000")))});
    add(figure, open, false, QStringLiteral("`djpeg -scale 1/8` of it"), djpeg.ok ? djpeg.ms : 0, goal);
    add(QStringLiteral("Longest the window was blocked, viewer opening of a 6000 × 4000 JPEG"),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, figureAtMost(50, QStringLiteral("≤ 50 ms")));
    add(QStringLiteral("Peak memory, viewer opening of a 6000 × 4000 JPEG"), scenario.peakMiB, true, QStringLiteral("—"), 0,
        noGoal());
#else
    addText(figure, QStringLiteral("not measured yet: no viewer in this build"), goal, false);
#endif
}

void Benchmark::slideShow(const QString& mode, const QString& label)
{
    const QString name = QStringLiteral("slide:") + mode;
    if (!wanted(name))
        return;
    const QString figure = QStringLiteral("Slide step, 6000 × 4000 JPEGs, %1 (tick to picture shown)").arg(label);
#if PIXOLET_BENCH_VIEWER
    const Scenario scenario = runScenario(name);
    if (!scenario.ok()) {
        failed(figure, scenario);
        return;
    }
    const Reference djpeg = runOnce({QStringLiteral("djpeg"), QStringLiteral("-scale"), QStringLiteral("1/8"),
                                     QStringLiteral("-outfile"), QStringLiteral("/dev/null"),
                                     firstFileIn(corpus(QStringLiteral("slides-6000")))});
    add(figure, scenario.medianOf("stepMs").value_or(0), false, QStringLiteral("`djpeg -scale 1/8` of one"),
        djpeg.ok ? djpeg.ms : 0,
        mode == QLatin1String("fixed") ? ratioAtMost(1.2, QStringLiteral("ratio ≤ 1.2")) : noGoal());
    add(QStringLiteral("Longest the window was blocked, slide show of 6000 × 4000 JPEGs, %1").arg(label),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, figureAtMost(50, QStringLiteral("≤ 50 ms")));
    add(QStringLiteral("Peak memory, slide show of 6000 × 4000 JPEGs, %1").arg(label), scenario.peakMiB, true,
        QStringLiteral("—"), 0, noGoal());
#else
    addText(figure, QStringLiteral("not measured yet: no viewer in this build"));
#endif
}

void Benchmark::heavyViewers()
{
#if PIXOLET_BENCH_VIEWER
    const std::pair<const char*, const char*> kinds[] = {
        {"jpeg65500", "a 65500 × 65500 JPEG"},
        {"emf", "an EMF of 300,000 ellipses"},
        {"wmf", "a WMF of 200,000 ellipses"},
        {"frame", "an EMF of 128 bytes that declares a 2 × 2 m frame"},
    };
    for (const auto& [name, label] : kinds) {
        const QString scenarioName = QStringLiteral("viewer:") + QLatin1String(name);
        if (!wanted(scenarioName))
            continue;
        const QString what = QString::fromUtf8(label);
        const Goal blocked = figureAtMost(50, QStringLiteral("≤ 50 ms"));
        const Scenario scenario = runScenario(scenarioName);
        if (!scenario.ok()) {
            failed(QStringLiteral("Viewer opening, ") + what, scenario, blocked);
            continue;
        }
        add(QStringLiteral("Viewer opening, %1 (press to picture shown)").arg(what), scenario.medianOf("openMs").value_or(0),
            false, QStringLiteral("—"), 0, noGoal());
        add(QStringLiteral("Longest the window was blocked, viewer opening of %1").arg(what),
            scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, blocked);
        add(QStringLiteral("The header check alone (`platform::loadPicture`), %1").arg(what),
            scenario.medianOf("headerMs").value_or(0), false, QStringLiteral("—"), 0, noGoal());
        add(QStringLiteral("Peak memory, viewer opening of %1").arg(what), scenario.peakMiB, true, QStringLiteral("—"), 0,
            noGoal());
    }
#endif
}

void Benchmark::heavyFolders()
{
    struct Kind {
        const char* name;
        const char* label;
        double programGoalMiB, allGoalMiB;
    };
    const Kind kinds[] = {
        {"jpeg", "42 JPEGs of 65500 × 65500", 600, 0},
        {"emf", "42 EMFs of 300,000 ellipses", 0, 1024},
    };
    for (const Kind& kind : kinds) {
        const QString scenarioName = QStringLiteral("heavy:") + QLatin1String(kind.name);
        if (!wanted(scenarioName))
            continue;
        const QString what = QString::fromUtf8(kind.label);
        const Scenario scenario = runScenario(scenarioName);
        if (!scenario.ok()) {
            failed(QStringLiteral("Page of ") + what, scenario);
            continue;
        }
        add(QStringLiteral("Page of %1, the scan to the last thumbnail (%2 shown)").arg(what).arg(scenario.value("shown").toInt()),
            scenario.medianOf("pageMs").value_or(0), false, QStringLiteral("—"), 0, noGoal());
        add(QStringLiteral("Longest the window was blocked, page of %1").arg(what), scenario.maxOf("gapMs").value_or(0), false,
            QStringLiteral("—"), 0, figureAtMost(50, QStringLiteral("≤ 50 ms")));
        add(QStringLiteral("Peak memory of the program, page of %1").arg(what), scenario.peakMiB, true, QStringLiteral("—"), 0,
            kind.programGoalMiB > 0 ? figureBelow(kind.programGoalMiB, QStringLiteral("< %1 MiB").arg(kind.programGoalMiB))
                                    : noGoal());
        add(QStringLiteral("Peak memory of the program and its metafile helpers together (at most %1 helpers at once), page of %2")
                .arg(scenario.value("mostHelpers").toInt())
                .arg(what),
            scenario.value("peakAllMiB").toDouble(), true, QStringLiteral("—"), 0,
            kind.allGoalMiB > 0 ? figureBelow(kind.allGoalMiB, QStringLiteral("< %1 MiB").arg(kind.allGoalMiB)) : noGoal());
    }
}

QString firstLineOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return QStringLiteral("?");
    return QString::fromLocal8Bit(process.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString Benchmark::machine() const
{
    auto field = [](const QString& path, const QString& key) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        for (const QString& line : QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(key))
                return line.section(QLatin1Char(':'), 1).trimmed();
        return QString();
    };
    const double memGiB = field(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal")).section(QLatin1Char(' '), 0, 0).toDouble()
                          / (1024.0 * 1024.0);
    QString text;
    QTextStream out(&text);
    out << "- Cores (nproc): " << sysconf(_SC_NPROCESSORS_ONLN) << "\n";
    out << "- CPU: " << field(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name")) << "\n";
    out << "- Memory: " << QString::number(memGiB, 'f', 1) << " GiB\n";
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        out << "- Load average as the run began (1, 5, 15 min): "
            << QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2) << "\n";
    out << "- System: " << QSysInfo::prettyProductName() << ", kernel " << QSysInfo::kernelVersion() << "\n";
    out << "- Build: " << PIXOLET_BENCH_BUILD_TYPE << ", g++ " << __VERSION__ << ", Qt " << qVersion() << "\n";
    out << "- Reference tools: " << firstLineOf(QStringLiteral("djpeg"), {QStringLiteral("-version")}) << "; "
        << firstLineOf(QStringLiteral("vipsthumbnail"), {QStringLiteral("--version")}) << "\n";
    return text;
}

QString tableOf(const std::vector<Row>& rows)
{
    QString text;
    QTextStream out(&text);
    out << "| Figure | Pixolet | Reference | Ratio | Goal | Met |\n|---|---|---|---|---|---|\n";
    for (const Row& row : rows)
        out << "| " << row.figure << " | " << row.pixolet << " | " << row.reference << " | " << row.ratio << " | "
            << row.goal << " | " << row.met << " |\n";
    return text;
}

// A breakdown: each part's time and its share of the whole.
QString tableOf(const std::vector<Row>& rows, const QString& heading)
{
    QString text;
    QTextStream out(&text);
    out << "| " << heading << " | Time | Share |\n|---|---|---|\n";
    for (const Row& row : rows)
        out << "| " << row.figure << " | " << row.pixolet << " | " << row.reference << " |\n";
    return text;
}

QString Benchmark::markdown() const
{
    QString text;
    QTextStream out(&text);
    out << "Measured " << QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm")) << " UTC with\n\n"
        << "    " << m_options.command << "\n\n"
        << "on this machine:\n\n" << m_machine << "\n"
        << "Times are medians over " << m_options.runs << " runs (\"longest blocked\" is the longest over all runs);"
        << " peak memory is the resident high-water mark of the process that ran the scenario, or of the"
        << " reference tool. The ratio is Pixolet's figure over the reference.\n\n"
        << tableOf(m_rows);
    if (!m_breakdown.empty())
        out << "\nWhere the time of a page fill of 42 JPEGs of 4000 × 3000 goes:\n\n"
            << tableOf(m_breakdown, QStringLiteral("Part of the fill"));
    if (!m_scanBreakdown.empty())
        out << "\nWhere the time of the scan of 100,000 entries goes:\n\n"
            << tableOf(m_scanBreakdown, QStringLiteral("Part of the scan"));
    return text;
}

const QString BeginMark = QStringLiteral("<!-- benchmark:begin -->");
const QString EndMark = QStringLiteral("<!-- benchmark:end -->");

// Puts the figures between the marks of an existing file, so what is written around them stays.
bool writeInto(const QString& path, const QString& figures)
{
    QString text;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(in.readAll());
    in.close();
    const QString block = BeginMark + QStringLiteral("\n") + figures + EndMark;
    const qsizetype begin = text.indexOf(BeginMark);
    const qsizetype end = text.indexOf(EndMark);
    if (begin >= 0 && end > begin)
        text.replace(begin, end + EndMark.size() - begin, block);
    else
        text = QStringLiteral("# Performance\n\n") + block + QStringLiteral("\n") + text;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(text.toUtf8());
    return true;
}

int Benchmark::run()
{
    if (!m_scratch.isValid()) {
        err() << "pixolet-bench: no temporary folder" << Qt::endl;
        return 1;
    }
    if (!QFileInfo::exists(corpus(QStringLiteral("corpus.stamp")))) {
        err() << "pixolet-bench: no corpus in " << m_options.corpus << "; make it with bench/make-corpus.sh" << Qt::endl;
        return 1;
    }
    m_machine = machine();
    err() << "Pixolet benchmark, " << m_options.runs << " runs of each, corpus " << m_options.corpus << Qt::endl;
    pageFill(QStringLiteral("4000"), QStringLiteral("JPEGs of 4000 × 3000"));
    pageFill(QStringLiteral("gif"), QStringLiteral("GIFs of 1024 × 768"));
    pageFill(QStringLiteral("bmp"), QStringLiteral("BMPs of 1024 × 768"));
    scans();
    browsing();
    viewer();
    slideShow(QStringLiteral("autosize"), QStringLiteral("auto-size on"));
    slideShow(QStringLiteral("fixed"), QStringLiteral("auto-size off"));
    heavyViewers();
    heavyFolders();

    const QString figures = markdown();
    QTextStream(stdout) << figures << Qt::flush;
    if (!m_options.output.isEmpty()) {
        if (!writeInto(m_options.output, figures)) {
            err() << "pixolet-bench: could not write " << m_options.output << Qt::endl;
            return 1;
        }
        err() << "Written to " << m_options.output << Qt::endl;
    }
    return 0;
}

} // namespace

int runDriver(const DriverOptions& options)
{
    return Benchmark(options).run();
}

} // namespace bench
