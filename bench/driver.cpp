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

struct Row {
    QString figure, pixolet, reference, ratio, goal;
};

QString ratioText(double figure, double reference)
{
    return reference > 0 ? QString::number(figure / reference, 'f', 2) : QStringLiteral("—");
}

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
    QString markdown() const;
    QString machine() const;

    void failedRow(const QString& figure, const Scenario& scenario, const QString& goal = QStringLiteral("—"))
    {
        m_rows.push_back({figure, QStringLiteral("failed: ") + scenario.error, QStringLiteral("—"),
                          QStringLiteral("—"), goal});
    }

    DriverOptions m_options;
    QTemporaryDir m_scratch;
    std::vector<Row> m_rows;
    std::vector<Row> m_breakdown;
    QStringList m_notes;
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
            long entries = 0;
            while (readdir(dir))
                ++entries;
            closedir(dir);
            (void)entries;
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
    const QString figure = QStringLiteral("Page fill, 42 %1 (NEXT to the last thumbnail shown)").arg(label);
    const Scenario scenario = runScenario(name);
    if (!scenario.ok()) {
        failedRow(figure, scenario);
        return;
    }
    QStringList files;
    for (const QJsonValue& file : scenario.value("files").toArray())
        files << file.toString();
    const double fill = scenario.medianOf("fillMs").value_or(0);

    auto toolRow = [&](const QString& tool, const Reference& reference, const QString& goal) {
        m_rows.push_back({figure, formatMs(fill),
                          reference.ok ? tool + QStringLiteral(": ") + formatMs(reference.ms) : tool + QStringLiteral(": failed"),
                          reference.ok ? ratioText(fill, reference.ms) : QStringLiteral("—"), goal});
        return reference;
    };
    const QString thumbnails = m_scratch.filePath(QStringLiteral("thumbnails-") + set);
    QDir().mkpath(thumbnails);
    const QStringList vips = {QStringLiteral("vipsthumbnail"), QStringLiteral("--size"), QStringLiteral("200"),
                              QStringLiteral("-o"), thumbnails + QStringLiteral("/%s.jpg")};
    Reference vipsReference;
    if (set == QLatin1String("4000")) {
        toolRow(QStringLiteral("`djpeg -scale 1/8`, one file after another"),
                runEach({QStringLiteral("djpeg"), QStringLiteral("-scale"), QStringLiteral("1/8"), QStringLiteral("-outfile"),
                         QStringLiteral("/dev/null")},
                        files),
                QStringLiteral("≤ 0.5 on 4 or more cores"));
        vipsReference = toolRow(QStringLiteral("`vipsthumbnail --size 200`, the 42 files"), runOnce(vips + files),
                                QStringLiteral("< 1"));
    } else if (set == QLatin1String("gif")) {
        toolRow(QStringLiteral("`giftopnm`, one file after another"), runEach({QStringLiteral("giftopnm")}, files),
                QStringLiteral("—"));
        vipsReference = toolRow(QStringLiteral("`vipsthumbnail --size 200`, the 42 files"), runOnce(vips + files),
                                QStringLiteral("—"));
    } else {
        toolRow(QStringLiteral("`bmptopnm`, one file after another"), runEach({QStringLiteral("bmptopnm")}, files),
                QStringLiteral("—"));
    }

    const double gap = scenario.maxOf("gapMs").value_or(0);
    m_rows.push_back({QStringLiteral("Longest the window was blocked, page turns of 42 %1").arg(label), formatMs(gap),
                      QStringLiteral("goal: 100 ms"), ratioText(gap, 100), QStringLiteral("≤ 1")});
    m_rows.push_back({QStringLiteral("Peak memory, page turns of 42 %1").arg(label), formatMiB(scenario.peakMiB),
                      vipsReference.ok ? QStringLiteral("`vipsthumbnail`: ") + formatMiB(vipsReference.peakMiB)
                                       : QStringLiteral("—"),
                      vipsReference.ok ? ratioText(scenario.peakMiB, vipsReference.peakMiB) : QStringLiteral("—"),
                      QStringLiteral("—")});

    if (set != QLatin1String("4000") || !wanted(QStringLiteral("decode")))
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
    auto share = [&](double ms) { return QString::number(100 * ms / fill, 'f', 0) + QStringLiteral(" %"); };
    m_breakdown.push_back({QStringLiteral("The page fill, NEXT to the last thumbnail shown"), formatMs(fill),
                           QStringLiteral("100 %"), {}, {}});
    m_breakdown.push_back({QStringLiteral("Painting the 42 thumbnails (inside the fill)"), formatMs(paint), share(paint),
                           {}, {}});
    if (!decode.ok()) {
        m_breakdown.push_back({QStringLiteral("The loader alone"), QStringLiteral("failed: ") + decode.error, {}, {}, {}});
        return;
    }
    const double loader = decode.medianOf("loaderMs").value_or(0);
    m_breakdown.push_back({QStringLiteral("`platform::loadPicture` alone over the 42 files, at the thumbnail's %1 px")
                               .arg(decode.value("thumbnailSize").toString()),
                           formatMs(loader), share(loader), {}, {}});
    m_breakdown.push_back({QStringLiteral("The rest: clearing, yields, caption, progress bar"),
                           formatMs(std::max(0.0, fill - loader - paint)), share(std::max(0.0, fill - loader - paint)),
                           {}, {}});
    m_breakdown.push_back({QStringLiteral("Qt's JPEG reader at 1/8 scale, one thread (not the program: what it could do)"),
                           formatMs(decode.medianOf("qtScaledOneThreadMs").value_or(0)),
                           share(decode.medianOf("qtScaledOneThreadMs").value_or(0)), {}, {}});
    m_breakdown.push_back({QStringLiteral("Qt's JPEG reader at 1/8 scale, %1 threads (likewise)")
                               .arg(decode.value("threads").toInt()),
                           formatMs(decode.medianOf("qtScaledAllThreadsMs").value_or(0)),
                           share(decode.medianOf("qtScaledAllThreadsMs").value_or(0)), {}, {}});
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
            failedRow(figure, scenario);
            continue;
        }
        const double scanMs = scenario.medianOf("scanMs").value_or(0);
        const Reference floor = twoPasses(corpus(QStringLiteral("entries-") + QLatin1String(entries)));
        m_rows.push_back({figure + QStringLiteral(" (%1 pictures)").arg(scenario.value("pictures").toInt()),
                          formatMs(scanMs),
                          floor.ok ? QStringLiteral("two readdir passes: ") + formatMs(floor.ms) : QStringLiteral("failed"),
                          floor.ok ? ratioText(scanMs, floor.ms) : QStringLiteral("—"),
                          largest ? QStringLiteral("≤ 3") : QStringLiteral("—")});
        if (const auto first = scenario.medianOf("firstThumbnailMs"))
            m_rows.push_back({QStringLiteral("First thumbnail shown, scan of %1 entries").arg(count), formatMs(*first),
                              QStringLiteral("the scan's end: ") + formatMs(scanMs), ratioText(*first, scanMs),
                              largest ? QStringLiteral("< 1") : QStringLiteral("—")});
        else
            m_rows.push_back({QStringLiteral("First thumbnail shown, scan of %1 entries").arg(count),
                              QStringLiteral("none shown"), QStringLiteral("—"), QStringLiteral("—"),
                              largest ? QStringLiteral("< 1") : QStringLiteral("—")});
        const double gap = scenario.maxOf("gapMs").value_or(0);
        m_rows.push_back({QStringLiteral("Longest the window was blocked, scan of %1 entries").arg(count), formatMs(gap),
                          QStringLiteral("goal: 100 ms"), ratioText(gap, 100), QStringLiteral("≤ 1")});
        m_rows.push_back({QStringLiteral("Peak memory, scan of %1 entries").arg(count), formatMiB(scenario.peakMiB),
                          QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")});
    }
}

void Benchmark::browsing()
{
    if (!wanted(QStringLiteral("browse:6000")))
        return;
    const QString figure = QStringLiteral("Peak memory, browsing every page of the 42 photos of 6000 × 4000");
    const Scenario scenario = runScenario(QStringLiteral("browse:6000"));
    if (!scenario.ok()) {
        failedRow(figure, scenario, QStringLiteral("< 1"));
        return;
    }
    m_rows.push_back({figure + QStringLiteral(" (%1 pages, there and back)").arg(scenario.value("pages").toInt()),
                      formatMiB(scenario.peakMiB), QStringLiteral("goal: 200 MiB"), ratioText(scenario.peakMiB, 200),
                      QStringLiteral("< 1")});
}

void Benchmark::viewer()
{
    const QString figure = QStringLiteral("Viewer opening, a 6000 × 4000 JPEG (press to picture shown)");
    if (!wanted(QStringLiteral("viewer:open")))
        return;
#if PIXOLET_BENCH_VIEWER
    const Scenario scenario = runScenario(QStringLiteral("viewer:open"));
    if (!scenario.ok()) {
        failedRow(figure, scenario, QStringLiteral("< 150 ms"));
        return;
    }
    const double open = scenario.medianOf("openMs").value_or(0);
    const Reference djpeg = runOnce({QStringLiteral("djpeg"), QStringLiteral("-scale"), QStringLiteral("1/8"),
                                     QStringLiteral("-outfile"), QStringLiteral("/dev/null"),
                                     firstFileIn(corpus(QStringLiteral("viewer-6000")))});
    m_rows.push_back({figure, formatMs(open),
                      djpeg.ok ? QStringLiteral("`djpeg -scale 1/8` of it: ") + formatMs(djpeg.ms) : QStringLiteral("failed"),
                      djpeg.ok ? ratioText(open, djpeg.ms) : QStringLiteral("—"), QStringLiteral("< 150 ms")});
    m_rows.push_back({QStringLiteral("Peak memory, viewer opening of a 6000 × 4000 JPEG"), formatMiB(scenario.peakMiB),
                      QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")});
#else
    m_rows.push_back({figure, QStringLiteral("not measured yet: no viewer in this build"), QStringLiteral("—"),
                      QStringLiteral("—"), QStringLiteral("< 150 ms")});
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
        failedRow(figure, scenario);
        return;
    }
    const double step = scenario.medianOf("stepMs").value_or(0);
    const Reference djpeg = runOnce({QStringLiteral("djpeg"), QStringLiteral("-scale"), QStringLiteral("1/8"),
                                     QStringLiteral("-outfile"), QStringLiteral("/dev/null"),
                                     firstFileIn(corpus(QStringLiteral("slides-6000")))});
    m_rows.push_back({figure, formatMs(step),
                      djpeg.ok ? QStringLiteral("`djpeg -scale 1/8` of one: ") + formatMs(djpeg.ms) : QStringLiteral("failed"),
                      djpeg.ok ? ratioText(step, djpeg.ms) : QStringLiteral("—"), QStringLiteral("—")});
    m_rows.push_back({QStringLiteral("Peak memory, slide show of 6000 × 4000 JPEGs, %1").arg(label),
                      formatMiB(scenario.peakMiB), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")});
#else
    m_rows.push_back({figure, QStringLiteral("not measured yet: no viewer in this build"), QStringLiteral("—"),
                      QStringLiteral("—"), QStringLiteral("—")});
#endif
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
    out << "- System: " << QSysInfo::prettyProductName() << ", kernel " << QSysInfo::kernelVersion() << "\n";
    out << "- Build: " << PIXOLET_BENCH_BUILD_TYPE << ", g++ " << __VERSION__ << ", Qt " << qVersion() << "\n";
    out << "- Reference tools: " << firstLineOf(QStringLiteral("djpeg"), {QStringLiteral("-version")}) << "; "
        << firstLineOf(QStringLiteral("vipsthumbnail"), {QStringLiteral("--version")}) << "\n";
    return text;
}

QString tableOf(const std::vector<Row>& rows, bool full)
{
    QString text;
    QTextStream out(&text);
    if (full) {
        out << "| Figure | Pixolet | Reference | Ratio | Goal (ratio) |\n|---|---|---|---|---|\n";
        for (const Row& row : rows)
            out << "| " << row.figure << " | " << row.pixolet << " | " << row.reference << " | " << row.ratio << " | "
                << row.goal << " |\n";
    } else {
        out << "| Part of the fill | Time | Share of the fill |\n|---|---|---|\n";
        for (const Row& row : rows)
            out << "| " << row.figure << " | " << row.pixolet << " | " << row.reference << " |\n";
    }
    return text;
}

QString Benchmark::markdown() const
{
    QString text;
    QTextStream out(&text);
    out << "Measured " << QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm")) << " UTC with\n\n"
        << "    " << m_options.command << "\n\n"
        << "on this machine:\n\n" << machine() << "\n"
        << "Times are medians over " << m_options.runs << " runs (\"longest blocked\" is the longest over all runs);"
        << " peak memory is the resident high-water mark of the process that ran the scenario, or of the"
        << " reference tool. The ratio is Pixolet's figure over the reference.\n\n"
        << tableOf(m_rows, true);
    if (!m_breakdown.empty())
        out << "\nWhere the time of a page fill of 42 JPEGs of 4000 × 3000 goes:\n\n" << tableOf(m_breakdown, false);
    for (const QString& note : m_notes)
        out << "\n" << note << "\n";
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
    err() << "Pixolet benchmark, " << m_options.runs << " runs of each, corpus " << m_options.corpus << Qt::endl;
    pageFill(QStringLiteral("4000"), QStringLiteral("JPEGs of 4000 × 3000"));
    pageFill(QStringLiteral("gif"), QStringLiteral("GIFs of 1024 × 768"));
    pageFill(QStringLiteral("bmp"), QStringLiteral("BMPs of 1024 × 768"));
    scans();
    browsing();
    viewer();
    slideShow(QStringLiteral("autosize"), QStringLiteral("auto-size on"));
    slideShow(QStringLiteral("fixed"), QStringLiteral("auto-size off"));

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
