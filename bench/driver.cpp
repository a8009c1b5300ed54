/*
 * Runs the program's scenarios as child processes, times them, takes their memory and prints the
 * results as Markdown tables beside goals and reference figures. Benchmark::run checks the scratch
 * folder and the corpus, notes the machine, then calls the measuring methods one after another. A
 * measuring method gets a Scenario from runScenario, which starts m_options.self, reads the JSON
 * report it leaves in the scratch folder and merges the samples. The method then turns medians and
 * maxima into rows, which gather in m_rows and m_breakdowns until markdown() prints them, so the
 * order of the calls in run is the order of the tables. Scenarios and outside tools both go
 * through spawnAndWait, so their memory is taken in the same way. A missed goal or a failed
 * scenario becomes a row and the run goes on.
 */
#include "driver.h"

#include "floor.h"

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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program. spawnAndWait hands it on, so a
// child sees the same environment as the driver.
extern char** environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes to the system time, so a long run cannot come out
// negative or skewed. The result keeps fractions of a millisecond.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QTextStream& err()
{
    // One stream for the whole process; the messages end in Qt::endl, which flushes, so progress
    // shows while a scenario is still running.
    static QTextStream stream(stderr);
    return stream;
}

QByteArray readProc(const QByteArray& path)
{
    // A file that cannot be opened gives an empty array. That is expected here: a process may end
    // between being listed and being read, and the callers then find no fields to use.
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The resident memory of a process and of every process below it, in bytes, as /proc tells it now.
qint64 treeResidentBytes(pid_t pid)
{
    // statm counts in pages, so the size is needed to get bytes; it cannot change while the
    // process runs and is asked for once.
    static const qint64 page = sysconf(_SC_PAGESIZE);
    qint64 total = 0;
    // A stack of process ids still to visit, as text because they are only used to build paths.
    // The walk is no snapshot: processes may start or end while it is under way. Pages shared by
    // several processes count once for each of them, as each one's resident size includes them.
    std::vector<QByteArray> pending = {QByteArray::number(pid)};
    while (!pending.empty()) {
        const QByteArray current = pending.back();
        pending.pop_back();
        // The second field is the resident size: 25600 pages of 4096 bytes are 100 MiB. For a
        // process that is gone the split gives a single empty field, so it adds nothing.
        const QList<QByteArray> statm = readProc("/proc/" + current + "/statm").split(' ');
        if (statm.size() > 1)
            total += statm[1].toLongLong() * page;
        // Children are listed per thread: a helper may have been started by any of them.
        const QDir tasks(QString::fromLatin1("/proc/" + current + "/task"));
        // The children files hold ids separated by spaces with one at the end, so the split also
        // yields empty pieces, which are skipped; without that check an empty id would lead to
        // paths that belong to no process.
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QByteArray& child :
                 readProc("/proc/" + current + "/task/" + task.toLatin1() + "/children").split(' '))
                if (!child.trimmed().isEmpty())
                    pending.push_back(child.trimmed());
    }
    return total;
}

// The machine's busy time so far, in clock ticks, over all cores (/proc/stat).
std::optional<double> busyTicks()
{
    // The first line sums up all cores. simplified() folds the two spaces after "cpu" into one;
    // otherwise an empty field would shift the indexes used below.
    const QByteArray line = readProc("/proc/stat").split('\n').value(0);
    const QList<QByteArray> fields = line.simplified().split(' ');
    // Nine fields are the label and the eight counters up to steal. With fewer the index 8 below
    // would be out of range, so the caller gets no value instead.
    if (fields.size() < 9 || fields[0] != "cpu")
        return std::nullopt;
    // user nice system idle iowait irq softirq steal: all but idle and iowait are work.
    double busy = 0;
    // Indexes 4 and 5, idle and iowait, are left out. The guest counters after steal are not added
    // either, since Linux already counts them within user and nice.
    for (int i : {1, 2, 3, 6, 7, 8})
        busy += fields[i].toDouble();
    return busy;
}

double loadAverage()
{
    // The first field is the 1-minute average. An unreadable file gives an empty text and so 0.
    return readProc("/proc/loadavg").split(' ').value(0).toDouble();
}

// A process run to its end: how long it took, the most memory it held, and what else the machine
// did meanwhile.
struct Run {
    // Set only for a process that exited by itself with status 0. The other fields may be filled
    // although this is false: load is taken before the start, and a process that failed still has
    // its time and memory.
    bool ok = false;
    double ms = 0;
    double peakMiB = 0; // the process alone (wait4's ru_maxrss)
    double treePeakMiB = 0; // it and every process it started, together (sampled every 5 ms)
    double load = 0; // the 1-minute load average as it began
    // Empty when /proc/stat could not be read before or after the run, which is not the same as 0,
    // a machine otherwise idle.
    std::optional<double> othersCores; // busy cores besides it while it ran
};

// Starts argv[0] from PATH (or as given) and waits for it. Its output goes to /dev/null when
// `quiet`; the wall time includes the start of the process, as it does for a person at a shell.
Run spawnAndWait(const QStringList& arguments, bool quiet, bool sampleTree = false)
{
    // Owns the characters that argv points into. It is filled completely before the first pointer
    // is taken and must stay unchanged until the process has been spawned.
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    // The spawn call finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are the output and the error output. Without quiet the child shares the
    // driver's own, so a scenario's messages appear among the progress lines.
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    Run run;
    // Load and busy ticks are read before the clock starts, so reading /proc is not charged to the
    // process.
    run.load = loadAverage();
    const std::optional<double> busyBefore = busyTicks();
    pid_t pid = 0;
    const auto start = Clock::now();
    // posix_spawnp returns the error number itself, 0 for success. A tool that is not installed
    // can end here; the caller then gets a Run with ok false and a time of 0.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    // Shared with the sampler thread, hence atomic: this thread sets done and the sampler reads
    // it, while the sampler alone writes treePeak, which is read here once the thread has been
    // joined.
    std::atomic<bool> done = false;
    std::atomic<qint64> treePeak = 0;
    std::thread sampler;
    if (sampleTree)
        sampler = std::thread([&] {
            while (!done) {
                // Each pass walks the whole tree anew, so helpers that start later are included as
                // well. What rises and falls between two samples is not seen.
                treePeak = std::max<qint64>(treePeak, treeResidentBytes(pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also hands back the resources used by this very child;
    // getrusage for children would mix in the ones run earlier.
    const pid_t waited = wait4(pid, &status, 0, &usage);
    done = true;
    // The join comes before the returns below: the thread refers to local variables, and
    // destroying a std::thread that is still joinable ends the whole program.
    if (sampler.joinable())
        sampler.join();
    if (waited != pid)
        return run;
    // With sampling on, this time also covers the join above and so the sampler's last sleep of up
    // to 5 ms. runScenario takes its figures from the child's report instead, and the timed
    // reference tools run without the sampler.
    run.ms = msSince(start);
    // Linux gives ru_maxrss in KiB: 204800 become 200 MiB.
    run.peakMiB = usage.ru_maxrss / 1024.0;
    // The kernel's own high-water mark misses no peak, so it is the lower bound for the sampled
    // sum. It also stands in when nothing was sampled and treePeak is still 0.
    run.treePeakMiB = std::max(run.peakMiB, treePeak / (1024.0 * 1024.0));
    // A process ended by a signal is not ok, nor is one that exited with another status than 0.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::optional<double> busyAfter = busyTicks();
    if (busyBefore && busyAfter && run.ms > 0) {
        // User and system time in seconds. On Linux this includes the descendants the child has
        // waited for, so their work is not put down to other processes.
        const double own = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
            + usage.ru_stime.tv_usec / 1e6;
        const double all = (*busyAfter - *busyBefore) / double(sysconf(_SC_CLK_TCK));
        // An example: 400 ticks at 100 a second are 4 s of work; less 3 s of its own, 1 s is left,
        // and over a run of 2000 ms that is 0.5 cores. The two sides are counted by different
        // means and can differ slightly, so a negative rest becomes 0.
        run.othersCores = std::max(0.0, all - own) / (run.ms / 1000);
    }
    return run;
}

// Taken by value because it is sorted here, while callers still need the order of their samples.
// {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5, the mean of the middle two. No values give 0, so
// medianOf checks for that first.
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
    // A missing or different JSON value converts to an empty array, so the result is empty rather
    // than an error; an entry that is no number counts as 0.
    std::vector<double> values;
    for (const QJsonValue v : list.toArray())
        values.push_back(v.toDouble());
    return values;
}

// One scenario's child processes and what they reported.
struct Scenario {
    QString name;
    // Two objects as runScenario merges them: "samples" maps a name to an array of numbers,
    // "values" maps a name to a single value.
    QJsonObject result;
    double peakMiB = 0;
    double treePeakMiB = 0;
    QString load; // the machine's load while it ran, as the table shows it
    // Doubles as the state that ok() asks for. The measuring methods look at it before they use
    // any sample, since a failed scenario may hold some of its processes' samples or none.
    QString error; // empty when it ran through

    bool ok() const { return error.isEmpty(); }
    std::vector<double> samples(const char* sample) const
    {
        // An unknown name ends as an empty list. medianOf, maxOf and firstOf then return nothing,
        // which lets a caller tell a figure that was not taken from one that is 0.
        return numbers(result[QStringLiteral("samples")][QLatin1String(sample)]);
    }
    std::optional<double> medianOf(const char* sample) const
    {
        const std::vector<double> values = samples(sample);
        if (values.empty())
            return std::nullopt;
        return median(values);
    }
    std::optional<double> maxOf(const char* sample) const
    {
        const std::vector<double> values = samples(sample);
        if (values.empty())
            return std::nullopt;
        return *std::max_element(values.begin(), values.end());
    }
    std::optional<double> firstOf(const char* sample) const
    {
        const std::vector<double> values = samples(sample);
        if (values.empty())
            return std::nullopt;
        // The samples stay in the order in which they were reported and the processes were run, so
        // this is the first run of the first process.
        return values.front();
    }
    // An unknown key gives an undefined value, which converts to the caller's default: 0, false,
    // an empty text, or the 1 in toInt(1).
    QJsonValue value(const char* key) const { return result[QStringLiteral("values")][QLatin1String(key)]; }
};

QString formatMs(double ms)
{
    // About three digits at any size: 9.876 shows as 9.88 ms, 45.67 as 45.7 ms and 312.4 as 312
    // ms. The step is chosen before rounding, so 9.996 shows as 10.00 ms.
    if (ms < 10)
        return QString::number(ms, 'f', 2) + QStringLiteral(" ms");
    if (ms < 100)
        return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
    return QString::number(ms, 'f', 0) + QStringLiteral(" ms");
}

QString formatMiB(double mib)
{
    // 87.31 shows as 87.3 MiB, 412.6 as 413 MiB.
    return QString::number(mib, 'f', mib < 100 ? 1 : 0) + QStringLiteral(" MiB");
}

QString count(int n)
{
    // The English locale is fixed so that 100000 reads 100,000 whatever the user's settings are.
    return QLocale(QLocale::English).toString(n);
}

// What a figure is held against: the goal as text, and whether the figure meets it.
struct Goal {
    QString text = QStringLiteral("—");
    // Empty for a row without a goal, which then shows a dash under Met. It gets both numbers and
    // uses the one its goal is about; the figure is in the unit of its row, milliseconds, MiB or
    // bytes.
    std::function<bool(double figure, double ratio)> met;
};

Goal noGoal()
{
    return {};
}
// "At most" accepts the limit itself, "below" does not: a ratio of exactly 1 fails ratioBelow(1).
// The check uses the unrounded ratio, so 1.203 misses a limit of 1.2 although the table shows
// 1.20. The text is only shown, so a changed limit needs its text changed too.
Goal ratioAtMost(double limit, const QString& text)
{
    return {text, [limit](double, double ratio) { return ratio <= limit; }};
}
Goal ratioBelow(double limit, const QString& text)
{
    return {text, [limit](double, double ratio) { return ratio < limit; }};
}
// For goals on the figure itself, which can be checked without any reference. The limit must be in
// the unit in which the row's value is passed.
Goal figureAtMost(double limit, const QString& text)
{
    return {text, [limit](double figure, double) { return figure <= limit; }};
}
Goal figureBelow(double limit, const QString& text)
{
    return {text, [limit](double figure, double) { return figure < limit; }};
}

// The cells as finished text. The breakdowns use the same type with another meaning: figure holds
// the part, pixolet its time and reference its share, and the rest stays empty.
struct Row {
    QString figure, pixolet, reference, ratio, goal, met, load;
};

// A breakdown's row: one part of a whole, its time and its share.
Row partOf(const QString& part, double ms, double wholeMs, const QString& note = {})
{
    // 150 ms of 600 ms give a share of 25 %. The note goes into the time's cell.
    return {part, formatMs(ms) + note, QString::number(100 * ms / wholeMs, 'f', 0) + QStringLiteral(" %"), {}, {}, {},
            {}};
}

// A page fill within 1.2 x the one-core floor divided by the cores on up to 4 cores, 1.4 x above.
Goal pageFillGoal(int cores)
{
    // With a floor of 1600 ms, 4 cores make a reference of 400 ms and allow a fill of 480 ms; 8
    // cores make 200 ms and allow 280 ms.
    return cores <= 4 ? ratioAtMost(1.2, QStringLiteral("≤ 1.2 (1, 2, 4 cores)"))
                      : ratioAtMost(1.4, QStringLiteral("≤ 1.4 (8, 16 cores)"));
}

// Holds one whole benchmark: the options, the scratch folder and the rows gathered so far. The
// measuring methods return nothing; their result is what they append to the rows.
class Benchmark {
public:
    explicit Benchmark(const DriverOptions& options) : m_options(options) { }

    int run();

private:
    // No names given means everything is wanted. Names are compared whole, such as "scan:100000",
    // and a pinned repeat has the same name as the plain one, so a filter picks both.
    bool wanted(const QString& name) const { return m_options.only.isEmpty() || m_options.only.contains(name); }
    QString corpus(const QString& name) const { return QDir(m_options.corpus).filePath(name); }
    // With processes at 0 a single process makes all m_options.runs runs itself. A number above 0
    // starts that many fresh processes with one run each, for figures that only a new process can
    // give.
    Scenario runScenario(const QString& name, const QStringList& extra = {}, bool pinned = false, int processes = 0);
    // What a reference tool needed. ok must be checked before the numbers are used: after a
    // failure ms is 0, while peakMiB may already hold the memory of earlier runs.
    struct Reference {
        bool ok = false;
        double ms = 0;
        double peakMiB = 0;
    };
    Reference runOnce(const QStringList& command);
    Reference runEach(const QStringList& command, const QStringList& files);

    void pageFill(const QString& set, const QString& label, bool pinned = false);
    void cameraPageFill(bool pinned = false);
    void firstPage(const QString& set, const QString& label, bool pinned = false);
    // The rows of a time held against the decoding floor and the preview floor, each over the cores.
    void besideFloors(const Scenario& scenario, const QString& figure, double ms, const QString& shown,
                      const Goal& decodeGoal, const Goal& previewGoal);
    void scan(int entries, bool first, bool pinned = false);
    void browsing();
    void heavy(const QString& kind, const QString& label, double limitMiB, const QString& limitText);
    void viewer(const QString& size, const QString& label, bool pinned = false);
    void slideShow(const QString& mode, const QString& label, bool pinned = false);
    QString markdown() const;
    QString machine() const;
    QString pinnedLabel(bool pinned) const { return pinned ? QStringLiteral(", pinned to two cores") : QString(); }

    // A figure in milliseconds or MiB beside a reference (none when it is 0 or less).
    void add(const Scenario& scenario, const QString& figure, double value, bool memory, const QString& referenceName,
             double reference, const Goal& goal, const QString& note = {})
    {
        // One function formats both the figure and its reference, so the two appear in the same
        // unit.
        const auto format = [memory](double v) { return memory ? formatMiB(v) : formatMs(v); };
        addFormatted(scenario, figure, value, format(value) + note, referenceName,
                     reference > 0 ? std::optional<QString>(format(reference)) : std::nullopt, reference, goal);
    }
    void addFormatted(const Scenario& scenario, const QString& figure, double value, const QString& shown,
                      const QString& referenceName, std::optional<QString> referenceShown, double reference,
                      const Goal& goal)
    {
        // Both a positive number and its text are needed; callers pass 0 and no text for a tool
        // that failed. The row then keeps the reference's name but shows no ratio.
        const bool hasReference = reference > 0 && referenceShown;
        // A figure of 480 ms against a reference of 400 ms is a ratio of 1.20; smaller is better.
        const double ratio = hasReference ? value / reference : 0;
        QString met = QStringLiteral("—");
        if (goal.met)
            met = goal.met(value, ratio) ? QStringLiteral("yes") : QStringLiteral("**no**");
        m_rows.push_back(
            {figure, shown, hasReference ? referenceName + QStringLiteral(": ") + *referenceShown : referenceName,
             hasReference ? QString::number(ratio, 'f', 2) : QStringLiteral("—"), goal.text, met, scenario.load});
    }
    // A figure that could not be taken: a goal it had is not met.
    void failed(const QString& figure, const Scenario& scenario, const Goal& goal = noGoal())
    {
        m_rows.push_back({figure, QStringLiteral("failed: ") + scenario.error, QStringLiteral("—"), QStringLiteral("—"),
                          goal.text, goal.met ? QStringLiteral("**no**") : QStringLiteral("—"), scenario.load});
    }
    // The time with the first run beside it when it differs: the first run of a process is what a
    // person meets first.
    QString withFirst(double median, std::optional<double> first) const
    {
        // A single run is its own median, so the first one is added from two runs on, as in "312
        // ms (first: 540 ms)".
        if (!first || m_options.runs < 2)
            return formatMs(median);
        return formatMs(median) + QStringLiteral(" (first: ") + formatMs(*first) + QStringLiteral(")");
    }
    // What is left of `whole` after `parts`: never below 0, and said so when it would have been.
    std::pair<double, QString> rest(double whole, double parts)
    {
        // The parts are measured on their own, apart from the whole, so they can add up to more
        // than it: 500 ms with parts of 520 ms gives 0 and a note of 20.0 ms.
        const double left = whole - parts;
        if (left >= 0)
            return {left, {}};
        return {0.0,
                QStringLiteral(" (clamped: the parts alone add up to %1 more than the whole)").arg(formatMs(-left))};
    }

    DriverOptions m_options;
    // Holds the reports, the file list and the reference tools' thumbnails. QTemporaryDir removes
    // it with all its contents when the Benchmark is destroyed.
    QTemporaryDir m_scratch;
    std::vector<Row> m_rows;
    // The breakdowns: a heading each, and their rows.
    std::vector<std::vector<Row>> m_breakdowns;
    // Runs parallel to m_breakdowns: the heading at an index belongs to the rows at the same
    // index. newBreakdown adds to both, and markdown() relies on equal lengths.
    std::vector<QString> m_breakdownHeadings;
    // Filled once at the start of run, before any scenario, so that the load average in it is not
    // the benchmark's own doing.
    QString m_machine;

    std::vector<Row>& newBreakdown(const QString& heading)
    {
        // The reference returned below holds only until the next call, because growing the outer
        // vector may move its elements. Callers fill their table before another breakdown is
        // begun.
        m_breakdowns.emplace_back();
        m_breakdownHeadings.push_back(heading);
        return m_breakdowns.back();
    }
};

Scenario Benchmark::runScenario(const QString& name, const QStringList& extra, bool pinned, int processes)
{
    const int count = processes > 0 ? processes : 1;
    err() << "  " << name << (pinned ? " (pinned)" : "")
          << (processes > 0 ? QStringLiteral(" x%1").arg(processes) : QString()) << " ..." << Qt::endl;
    Scenario scenario;
    scenario.name = name;
    QJsonObject samples, values;
    std::vector<double> loads, others;
    for (int process = 0; process < count; ++process) {
        // The colon in the name becomes a dash: "pagefill:4000" reports to pagefill-4000.json.
        const QString report
            = m_scratch.filePath(QString(name).replace(QLatin1Char(':'), QLatin1Char('-')) + QStringLiteral(".json"));
        // The file name is the same for several processes of a scenario and for its pinned repeat.
        // Without the removal, a process that dies early would seem to have left the report of the
        // one before.
        QFile::remove(report);
        QStringList command;
        // taskset sets the allowed cores and then becomes the command itself, so the process
        // waited for and measured is still the scenario's own.
        if (pinned)
            command << QStringLiteral("taskset") << QStringLiteral("-c") << m_options.pinnedCpus;
        // The number of runs goes with the number of processes: with 5 runs asked for, either one
        // process gets --runs 5 or five processes get --runs 1.
        command << m_options.self << QStringLiteral("--scenario") << name << QStringLiteral("--corpus")
                << m_options.corpus << QStringLiteral("--runs") << QString::number(processes > 0 ? 1 : m_options.runs)
                << QStringLiteral("--report") << report;
        // Output is left visible and the process tree is sampled, since some figures are about the
        // program together with its helpers.
        const Run run = spawnAndWait(command + extra, false, true);
        // The highest over all processes, and taken before the report is looked at.
        scenario.peakMiB = std::max(scenario.peakMiB, run.peakMiB);
        scenario.treePeakMiB = std::max(scenario.treePeakMiB, run.treePeakMiB);
        loads.push_back(run.load);
        if (run.othersCores)
            others.push_back(*run.othersCores);
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly)) {
            scenario.error = QStringLiteral("the scenario's process ended without a report");
            break;
        }
        const QJsonObject result = QJsonDocument::fromJson(file.readAll()).object();
        // The child's own message is preferred, as it says more than a bad exit status. A report
        // without an error from a process that failed still counts as a failure.
        scenario.error = result[QStringLiteral("error")].toString();
        if (scenario.ok() && !run.ok)
            scenario.error = QStringLiteral("the scenario's process failed");
        // The remaining processes are not started once one has failed; the scenario as a whole is
        // then treated as failed.
        if (!scenario.ok())
            break;
        // Several processes: their samples together, the first process's values.
        const QJsonObject more = result[QStringLiteral("samples")].toObject();
        // Appends under the same name: three processes with one firstPageMs each end as one array
        // of three, in the order they ran.
        for (auto it = more.begin(); it != more.end(); ++it) {
            QJsonArray list = samples.value(it.key()).toArray();
            for (const QJsonValue v : it.value().toArray())
                list.append(v);
            samples[it.key()] = list;
        }
        if (values.isEmpty())
            values = result[QStringLiteral("values")].toObject();
        // The report keeps the cores beside "values", not in it. They are copied so that callers
        // reach them through value("cores") like the rest.
        if (values.value(QStringLiteral("cores")).isUndefined())
            values[QStringLiteral("cores")] = result[QStringLiteral("cores")];
    }
    scenario.result = {{QStringLiteral("samples"), samples}, {QStringLiteral("values"), values}};
    // Reads like "0.8 / 0.1": the median load average at the start, then the median of the cores
    // that others kept busy. The second part is left out when it could not be measured.
    scenario.load = QString::number(median(loads), 'f', 1);
    if (!others.empty())
        scenario.load += QStringLiteral(" / ") + QString::number(median(others), 'f', 1);
    if (!scenario.ok())
        err() << "    failed: " << scenario.error << Qt::endl;
    return scenario;
}

Benchmark::Reference Benchmark::runOnce(const QStringList& command)
{
    // A single failed run gives up the whole reference, so a median is never taken over fewer runs
    // than the scenario had.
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

// `command` with each file in turn, one after another; the median over the runs of the total.
Benchmark::Reference Benchmark::runEach(const QStringList& command, const QStringList& files)
{
    Reference reference;
    std::vector<double> totals;
    for (int run = 0; run < m_options.runs; ++run) {
        // Files of 12 ms and 15 ms make a total of 27 ms for the run; the median is taken over
        // such totals, not over files. The start of a process for every file is part of the time.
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

const QString FloorName = QStringLiteral("libjpeg-turbo at 1/8, one thread, in-process");

void Benchmark::pageFill(const QString& set, const QString& label, bool pinned)
{
    const QString name = QStringLiteral("pagefill:") + set;
    if (!wanted(name))
        return;
    // Decides more than the label: the JPEG set has the decoding floor, a goal for the fill, a
    // stricter limit on blocking and a breakdown.
    const bool jpeg = set == QLatin1String("4000");
    const QString figure
        = QStringLiteral("Page fill, 42 %1%2 (NEXT to the last pixel change)").arg(label, pinnedLabel(pinned));
    const Scenario scenario = runScenario(name, {}, pinned);
    // Read before the check for failure because the failed row needs a goal too, and that depends
    // on the cores. The default of 1 also keeps the division of the floor defined when the report
    // names none.
    const int cores = scenario.value("cores").toInt(1);
    if (!scenario.ok()) {
        failed(figure, scenario, jpeg ? pageFillGoal(cores) : noGoal());
        return;
    }
    // The paths come from the scenario's report, so that the reference tools work on the files it
    // names and not on a list made up separately.
    QStringList files;
    for (const QJsonValue file : scenario.value("files").toArray())
        files << file.toString();
    const double fill = scenario.medianOf("fillMs").value_or(0);
    const QString fillText = withFirst(fill, scenario.firstOf("fillMs"));

    const QString thumbnails = m_scratch.filePath(QStringLiteral("thumbnails-") + set);
    // The folder has to exist before vipsthumbnail writes into it. The tool puts the input's base
    // name in place of %s, so the files of a set do not overwrite one another.
    QDir().mkpath(thumbnails);
    const QStringList vips = {QStringLiteral("vipsthumbnail"), QStringLiteral("--size"), QStringLiteral("200"),
                              QStringLiteral("-o"), thumbnails + QStringLiteral("/%s.jpg")};
    const QString vipsName = QStringLiteral("`vipsthumbnail --size 200` of the 42");
    Reference vipsReference;
    if (jpeg) {
        // The floor is the time of one thread and is divided by the cores to get the reference:
        // 1600 ms on 8 cores read "1600 ms ÷ 8 = 200 ms". The division assumes that the work
        // spreads evenly.
        const double floor = scenario.medianOf("floorMs").value_or(0);
        addFormatted(scenario, figure, fill, fillText,
                     FloorName + QStringLiteral(", the same 42 files, ÷ %1 cores").arg(cores),
                     formatMs(floor) + QStringLiteral(" ÷ %1 = ").arg(cores) + formatMs(floor / cores), floor / cores,
                     pageFillGoal(cores));
        // The reference tools are started without taskset and could use all cores, so they say
        // nothing beside a pinned fill. When they do run, the same figure gets a second row with
        // its own reference and goal.
        if (!pinned) {
            vipsReference = runOnce(vips + files);
            addFormatted(scenario, figure, fill, fillText, vipsName,
                         vipsReference.ok ? std::optional<QString>(formatMs(vipsReference.ms)) : std::nullopt,
                         vipsReference.ok ? vipsReference.ms : 0, ratioBelow(1, QStringLiteral("< 1")));
        }
    } else if (set == QLatin1String("gif")) {
        // The total includes the start of one giftopnm per file, as the reference's name says;
        // vipsthumbnail below gets all files in one process.
        const Reference each = runEach({QStringLiteral("giftopnm")}, files);
        addFormatted(scenario, figure, fill, fillText, QStringLiteral("`giftopnm`, a process per file"),
                     each.ok ? std::optional<QString>(formatMs(each.ms)) : std::nullopt, each.ok ? each.ms : 0,
                     noGoal());
        vipsReference = runOnce(vips + files);
        addFormatted(scenario, figure, fill, fillText, vipsName,
                     vipsReference.ok ? std::optional<QString>(formatMs(vipsReference.ms)) : std::nullopt,
                     vipsReference.ok ? vipsReference.ms : 0, noGoal());
    } else {
        const Reference each = runEach({QStringLiteral("bmptopnm")}, files);
        addFormatted(scenario, figure, fill, fillText, QStringLiteral("`bmptopnm`, a process per file"),
                     each.ok ? std::optional<QString>(formatMs(each.ms)) : std::nullopt, each.ok ? each.ms : 0,
                     noGoal());
    }

    // A reference of 0 means none, so the row has no ratio and its goal looks at the figure alone.
    // It takes the longest gap of all runs, since a median would hide a single long block.
    add(scenario,
        QStringLiteral("Longest the window was blocked, page turns of 42 %1%2").arg(label, pinnedLabel(pinned)),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0,
        jpeg ? figureBelow(50, QStringLiteral("< 50 ms")) : figureAtMost(100, QStringLiteral("≤ 100 ms")));
    // Uses the process's own high-water mark, which fits the reference's, taken by wait4 as well.
    // For BMPs and pinned runs vipsthumbnail was not run, and the row stands without a reference.
    add(scenario, QStringLiteral("Peak memory, page turns of 42 %1%2").arg(label, pinnedLabel(pinned)),
        scenario.peakMiB, true, vipsReference.ok ? QStringLiteral("`vipsthumbnail`") : QStringLiteral("—"),
        vipsReference.ok ? vipsReference.peakMiB : 0, noGoal());

    if (!jpeg || pinned)
        return;
    // Where the time of the fill goes: the same files through the program's loader alone and
    // through Qt's reader at the scale of the floor.
    const QString list = m_scratch.filePath(QStringLiteral("page-files.txt"));
    QFile out(list);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(files.join(QLatin1Char('\n')).toUtf8());
    // Closing writes out what is still buffered; the decode process started next reads this file
    // and must find it complete.
    out.close();
    // Run as part of this page fill without asking wanted(), so a filter that names just the page
    // fill still gets its breakdown.
    const Scenario decode = runScenario(QStringLiteral("decode"), {QStringLiteral("--files"), list});
    std::vector<Row>& table
        = newBreakdown(QStringLiteral("Where the time of a page fill of 42 JPEGs of 4000 × 3000 goes"));
    // Every share is relative to the fill. The lines for comparison are not parts of it and may
    // pass 100 %: a floor of 1600 ms on one thread beside a fill of 250 ms shows 640 %.
    auto line = [&](const QString& what, double ms, const QString& note = {}) {
        table.push_back(partOf(what, ms, fill, note));
    };
    const double paint = scenario.medianOf("thumbnailPaintMs").value_or(0);
    const double loader = scenario.medianOf("loaderMs").value_or(0);
    line(QStringLiteral("The page fill, NEXT to the last pixel change"), fill);
    line(QStringLiteral("Painting the 42 thumbnails, inside the fill"), paint);
    line(QStringLiteral("`platform::loadPicture` alone over the 42 files on the GUI thread, at the thumbnail's %1 px")
             .arg(scenario.value("thumbnailSize").toString()),
         loader);
    line(QStringLiteral("For comparison, not the program: ") + FloorName, scenario.medianOf("floorMs").value_or(0));
    // The lines above do not depend on the decode scenario, so they stay; its failure takes one
    // row and ends the table.
    if (!decode.ok()) {
        table.push_back(
            {QStringLiteral("Qt's JPEG reader alone"), QStringLiteral("failed: ") + decode.error, {}, {}, {}, {}, {}});
        return;
    }
    line(QStringLiteral("For comparison, not the program: Qt's JPEG reader at 1/8 scale, one thread"),
         decode.medianOf("qtScaledOneThreadMs").value_or(0));
    line(QStringLiteral("For comparison, not the program: Qt's JPEG reader at 1/8 scale, %1 threads")
             .arg(decode.value("threads").toInt()),
         decode.medianOf("qtScaledAllThreadsMs").value_or(0));
}

const QString PreviewFloorName = QStringLiteral("the EXIF previews extracted and decoded by libjpeg-turbo, one thread, "
                                                "in-process, the same 42 files");
const QString CameraLabel = QStringLiteral("camera JPEGs with EXIF previews (4000 × 3000, 6000 × 4000, 4000 × 2250)");

void Benchmark::besideFloors(const Scenario& scenario, const QString& figure, double ms, const QString& shown,
                             const Goal& decodeGoal, const Goal& previewGoal)
{
    // An example with the camera limits: a floor of 1600 ms over 8 cores is 200 ms, and a fill of
    // 40 ms has the ratio 0.20, within 0.25.
    const int cores = scenario.value("cores").toInt(1);
    const double floor = scenario.medianOf("floorMs").value_or(0);
    addFormatted(scenario, figure, ms, shown, FloorName + QStringLiteral(", the same 42 files, ÷ %1 cores").arg(cores),
                 formatMs(floor) + QStringLiteral(" ÷ %1 = ").arg(cores) + formatMs(floor / cores), floor / cores,
                 decodeGoal);
    // The second row appears only when the scenario reported preview samples; without them its
    // goal is not shown at all.
    if (const auto preview = scenario.medianOf("previewFloorMs"))
        addFormatted(scenario, figure, ms, shown, PreviewFloorName + QStringLiteral(", ÷ %1 cores").arg(cores),
                     formatMs(*preview) + QStringLiteral(" ÷ %1 = ").arg(cores) + formatMs(*preview / cores),
                     *preview / cores, previewGoal);
}

void Benchmark::cameraPageFill(bool pinned)
{
    const QString name = QStringLiteral("pagefill:camera");
    if (!wanted(name))
        return;
    const QString suffix = pinnedLabel(pinned);
    const QString figure
        = QStringLiteral("Page fill, 42 %1%2 (NEXT to the last pixel change)").arg(CameraLabel, suffix);
    // At most a quarter of the decoding floor per core: to meet it the pictures cannot all be
    // decoded at 1/8 scale, the embedded previews have to be used. A failure gives a single row,
    // held against this goal.
    const Goal decodeGoal = ratioAtMost(0.25, QStringLiteral("≤ 0.25"));
    const Goal previewGoal = ratioAtMost(1.5, QStringLiteral("≤ 1.5"));
    const Scenario scenario = runScenario(name, {}, pinned);
    if (!scenario.ok()) {
        failed(figure, scenario, decodeGoal);
        return;
    }
    const double fill = scenario.medianOf("fillMs").value_or(0);
    besideFloors(scenario, figure, fill, withFirst(fill, scenario.firstOf("fillMs")), decodeGoal, previewGoal);
    add(scenario, QStringLiteral("Longest the window was blocked, page turns of 42 %1%2").arg(CameraLabel, suffix),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, figureBelow(50, QStringLiteral("< 50 ms")));
    add(scenario, QStringLiteral("Peak memory, page turns of 42 %1%2").arg(CameraLabel, suffix), scenario.peakMiB, true,
        QStringLiteral("—"), 0, noGoal());
    if (pinned)
        return;
    std::vector<Row>& table
        = newBreakdown(QStringLiteral("Where the time of a page fill of 42 ") + CameraLabel + " goes");
    auto line = [&](const QString& what, double ms) { table.push_back(partOf(what, ms, fill)); };
    line(QStringLiteral("The page fill, NEXT to the last pixel change"), fill);
    line(QStringLiteral("Painting the 42 thumbnails, inside the fill"),
         scenario.medianOf("thumbnailPaintMs").value_or(0));
    line(QStringLiteral("`platform::loadPicture` alone over the 42 files on the GUI thread, at the thumbnail's %1 px "
                        "(the header's walk over each file, the preview's decode)")
             .arg(scenario.value("thumbnailSize").toString()),
         scenario.medianOf("loaderMs").value_or(0));
    line(QStringLiteral("For comparison, not the program: ") + PreviewFloorName,
         scenario.medianOf("previewFloorMs").value_or(0));
    line(QStringLiteral("For comparison, not the program: ") + FloorName, scenario.medianOf("floorMs").value_or(0));
}

// The first page of a fresh process (a process for each run) beside the later pages of the same size
// in that process; for the camera folder, also beside the floors, the first visit and the second.
void Benchmark::firstPage(const QString& set, const QString& label, bool pinned)
{
    const QString name = QStringLiteral("firstpage:") + set;
    if (!wanted(name))
        return;
    const QString suffix = pinnedLabel(pinned);
    const QString figure
        = QStringLiteral("First page of a fresh process, 42 %1 (double click to the last pixel change)%2")
              .arg(label, suffix);
    const Goal goal = ratioAtMost(1.3, QStringLiteral("≤ 1.3"));
    // A process has just one first page, so a median over several needs as many processes as there
    // are runs.
    const Scenario scenario = runScenario(name, {}, pinned, m_options.runs);
    if (!scenario.ok()) {
        failed(figure, scenario, goal);
        return;
    }
    const double first = scenario.medianOf("firstPageMs").value_or(0);
    const double later = scenario.medianOf("laterPageMs").value_or(0);
    // Both times come from the same processes, so the ratio shows what being new costs: 520 ms
    // against 400 ms is 1.30, just within the goal.
    add(scenario, figure, first, false,
        QStringLiteral("a later page of the same size in the same process (NEXT, PREV, NEXT)"), later, goal);
    add(scenario,
        QStringLiteral("Longest the window was blocked, first pages of fresh processes, 42 %1%2").arg(label, suffix),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, figureBelow(50, QStringLiteral("< 50 ms")));
    if (set != QLatin1String("camera"))
        return;
    const Goal decodeGoal = ratioAtMost(0.25, QStringLiteral("≤ 0.25"));
    const Goal previewGoal = ratioAtMost(1.5, QStringLiteral("≤ 1.5"));
    // In the order of the processes, so the front is the first visit to the folder and the others
    // found its files read before.
    const std::vector<double> firsts = scenario.samples("firstPageMs");
    besideFloors(scenario, figure, first, formatMs(first), decodeGoal, previewGoal);
    // With a single run there is no second visit. {900, 420, 400, 410} gives 900 as the first
    // visit and 410, the median of the other three, as the second.
    if (firsts.size() > 1) {
        const double second = median(std::vector<double>(firsts.begin() + 1, firsts.end()));
        besideFloors(scenario,
                     QStringLiteral("Second visit of the same folder, a fresh process (the OS's cache warm), 42 %1 "
                                    "(double click to the last pixel change; the first visit: %2)%3")
                         .arg(label, formatMs(firsts.front()), suffix),
                     second, formatMs(second), decodeGoal, previewGoal);
    }
}

void Benchmark::scan(int entries, bool first, bool pinned)
{
    // The name carries the plain number, as in "scan:100000"; count() with its commas is for the
    // labels only.
    const QString name = QString::fromLatin1(first ? "scanfirst:%1" : "scan:%1").arg(entries);
    if (!wanted(name))
        return;
    // Only the large folders have goals for the ratio and the memory, and a breakdown. In small
    // ones the fixed costs weigh too much for either to say anything about the cost per entry.
    const bool large = entries >= 100000;
    const QString what = first ? QStringLiteral("First scan of a fresh process, %1 entries").arg(count(entries))
                               : QStringLiteral("Scan of %1 entries").arg(count(entries));
    const QString suffix = pinnedLabel(pinned);
    const Goal ratioGoal = large ? ratioAtMost(2, QStringLiteral("≤ 2")) : noGoal();
    const Scenario scenario = runScenario(name, {}, pinned, first ? m_options.runs : 0);
    if (!scenario.ok()) {
        failed(what + suffix, scenario, ratioGoal);
        return;
    }
    const double scanMs = scenario.medianOf("scanMs").value_or(0);
    const double floor = scenario.medianOf("floorMs").value_or(0);
    // For first scans the plain median is shown: each sample comes from a process of its own, so
    // there is no first run to set apart.
    addFormatted(scenario,
                 what
                     + QStringLiteral(" (%1 pictures), double click to the last pixel change%2")
                           .arg(count(scenario.value("pictures").toInt()), suffix),
                 scanMs, first ? formatMs(scanMs) : withFirst(scanMs, scenario.firstOf("scanMs")),
                 QStringLiteral("two readdir passes, in-process"), formatMs(floor), floor, ratioGoal);
    // Makes the label read on in a sentence: "First scan of a fresh process" becomes "the first
    // scan of a fresh process", and "Scan of" simply "scan of".
    const QString firstFigure
        = QStringLiteral("First thumbnail shown, %1%2")
              .arg(what.toLower().replace(QLatin1String("first scan"), QLatin1String("the first scan")), suffix);
    const Goal firstGoal = large && !first ? ratioBelow(1, QStringLiteral("< 1 (before the scan ends)")) : noGoal();
    // The reference is the scan itself: a thumbnail after 300 ms of a scan of 1200 ms is 0.25, and
    // below 1 means it was shown before the scan had ended. Without samples the row is left out.
    if (const auto shown = scenario.medianOf("firstThumbnailMs"))
        add(scenario, firstFigure, *shown, false, QStringLiteral("the scan's end"), scanMs, firstGoal);
    // The limit by size: 100 ms for 1,000 and 10,000 entries, 50 ms for 100,000, and 100 ms again
    // for 1,000,000.
    const double blockLimit = entries >= 1000000 ? 100 : large ? 50 : 100;
    add(scenario, QStringLiteral("Longest the window was blocked, %1%2").arg(what.toLower(), suffix),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0,
        figureAtMost(blockLimit, QStringLiteral("≤ %1 ms").arg(blockLimit)));
    // The largest value of the runs, as memory is held against an upper limit. The note tells when
    // the scenario had to raise a negative difference to 0, so that a 0 is not read as a true
    // measurement.
    if (const auto bytes = scenario.maxOf("bytesPerEntry")) {
        const QString clamped = scenario.value("memoryClamped").toBool()
            ? QStringLiteral(" (clamped to 0 where the process held less after the scan than before)")
            : QString();
        addFormatted(scenario,
                     QStringLiteral("Memory the scan took per entry (peak during it less the memory before), %1%2")
                         .arg(what.toLower(), suffix),
                     *bytes, QString::number(*bytes, 'f', 0) + QStringLiteral(" bytes") + clamped, QStringLiteral("—"),
                     std::nullopt, 0, large ? figureAtMost(300, QStringLiteral("≤ 300 bytes")) : noGoal());
    }
    if (!first)
        add(scenario, QStringLiteral("Peak memory, %1%2").arg(what.toLower(), suffix), scenario.treePeakMiB, true,
            QStringLiteral("—"), 0, noGoal());
    // The breakdown is made once per large size, from the plain scan; the first scans and the
    // pinned ones would repeat it.
    if (first || pinned || !large)
        return;
    std::vector<Row>& table
        = newBreakdown(QStringLiteral("Where the time of the scan of %1 entries goes").arg(count(entries)));
    auto line = [&](const QString& part, double ms, const QString& note = {}) {
        table.push_back(partOf(part, ms, scanMs, note));
    };
    const double counting = scenario.medianOf("countingMs").value_or(0);
    const double storing = scenario.medianOf("storingMs").value_or(0);
    const double folders = scenario.medianOf("subfoldersMs").value_or(0);
    line(QStringLiteral("The scan, double click to the last pixel change"), scanMs);
    line(QStringLiteral("Alone: the counting pass's enumeration (`platform::FolderEnumeration`, picture names only, "
                        "none converted)"),
         counting);
    line(QStringLiteral(
             "Alone: the storing pass's enumeration (every name, the picture test on its bytes, a picture's name "
             "upper-cased and kept)"),
         storing);
    // With a scan of 1000 ms, 300 ms of counting and 450 ms of storing leave 250 ms, or 25 %. The
    // subfolders are not subtracted, since their line is listed beside the scan and not as a part
    // of it.
    const auto [left, note] = rest(scanMs, counting + storing);
    line(QStringLiteral("The rest: the yields (repaints included), the list's entries, the first page's pictures"),
         left, note);
    line(QStringLiteral(
             "Beside it, not in it: `platform::subfolders`, the folder list's read of its subfolders (its first "
             "10,000 entries at the first yield, the rest on a worker once the scan is over)"),
         folders);
    line(QStringLiteral("For comparison: two plain `readdir` passes"), floor);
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
    // The sum over the process tree, so memory that a helper process holds counts against the
    // limit too.
    add(scenario, figure + QStringLiteral(" (%1 pages, there and back)").arg(scenario.value("pages").toInt()),
        scenario.treePeakMiB, true, QStringLiteral("—"), 0, goal);
}

void Benchmark::heavy(const QString& kind, const QString& label, double limitMiB, const QString& limitText)
{
    const QString name = QStringLiteral("heavy:") + kind;
    if (!wanted(name))
        return;
    const QString figure = QStringLiteral("Peak memory of all processes together (the program and its helpers), "
                                          "a folder of 42 %1 opened")
                               .arg(label);
    // The limit is in MiB like the figure it is compared with, while its text also names the
    // rounder decimal size.
    const Goal goal = figureBelow(limitMiB, limitText);
    // One run: each takes long, and the memory is what counts.
    const Scenario scenario = runScenario(name, {}, false, 1);
    if (!scenario.ok()) {
        failed(figure, scenario, goal);
        return;
    }
    add(scenario, figure, scenario.treePeakMiB, true, QStringLiteral("—"), 0, goal);
    // How many thumbnails show pixels belongs to the figure: a quick time means little when many
    // of the 42 pictures did not appear.
    add(scenario,
        QStringLiteral("Scan and first page, a folder of 42 %1 (double click to the last pixel change; %2 of %3 "
                       "thumbnails show pixels)")
            .arg(label)
            .arg(scenario.value("withPixels").toInt())
            .arg(scenario.value("pictures").toInt()),
        scenario.medianOf("fillMs").value_or(0), false, QStringLiteral("—"), 0, noGoal());
    add(scenario, QStringLiteral("Longest the window was blocked, a folder of 42 %1 opened").arg(label),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, noGoal());
}

void Benchmark::viewer(const QString& size, const QString& label, bool pinned)
{
    const QString name = QStringLiteral("viewer:") + size;
    if (!wanted(name))
        return;
    const QString suffix = pinnedLabel(pinned);
    const QString figure = QStringLiteral("Viewer opening, %1 (press to the last pixel change)%2").arg(label, suffix);
    // Made outside the conditional part, because the row of a build without the viewer shows its
    // text as well.
    const Goal blockGoal = figureAtMost(50, QStringLiteral("≤ 50 ms"));
#if PIXOLET_BENCH_VIEWER
    const Scenario scenario = runScenario(name, {}, pinned);
    if (!scenario.ok()) {
        failed(figure, scenario, blockGoal);
        return;
    }
    // The floor stays optional: a scenario that reports none gets a dash instead of a reference,
    // and no ratio.
    const double open = scenario.medianOf("openMs").value_or(0);
    const auto floor = scenario.medianOf("floorMs");
    // Only the unpinned 24 MP picture has a goal for the time to open; the other sizes are held to
    // the limit on blocking alone.
    const Goal openGoal
        = size == QLatin1String("24") && !pinned ? figureBelow(150, QStringLiteral("< 150 ms")) : noGoal();
    // A blank picture is marked in the figure's name, so its time is not mistaken for that of a
    // picture drawn.
    addFormatted(scenario,
                 figure + (scenario.value("blank").toBool() ? QStringLiteral(" (the picture shows blank)") : QString()),
                 open, withFirst(open, scenario.firstOf("openMs")),
                 floor ? FloorName + QStringLiteral(" of it") : QStringLiteral("—"),
                 floor ? std::optional<QString>(formatMs(*floor)) : std::nullopt, floor.value_or(0), openGoal);
    add(scenario, QStringLiteral("Longest the window was blocked, viewer opening of %1%2").arg(label, suffix),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, blockGoal);
    add(scenario, QStringLiteral("Peak memory of all processes, viewer opening of %1%2").arg(label, suffix),
        scenario.treePeakMiB, true, QStringLiteral("—"), 0, noGoal());
#else
    // The row is written all the same, with its goal and a dash under Met, so the table has the
    // same figures in either build and a gap is not taken for a failure.
    m_rows.push_back({figure, QStringLiteral("not measured yet: no viewer in this build"), QStringLiteral("—"),
                      QStringLiteral("—"), blockGoal.text, QStringLiteral("—"), QStringLiteral("—")});
#endif
}

void Benchmark::slideShow(const QString& mode, const QString& label, bool pinned)
{
    const QString name = QStringLiteral("slide:") + mode;
    if (!wanted(name))
        return;
    const QString suffix = pinnedLabel(pinned);
    const QString figure
        = QStringLiteral("Slide step, 6000 × 4000 JPEGs, %1 (tick to the last pixel change)%2").arg(label, suffix);
    // Only with auto-size off is a step held against the floor; the other mode is measured and
    // shown without a goal.
    const bool fixed = mode == QLatin1String("fixed");
    const Goal stepGoal = fixed ? ratioAtMost(1.2, QStringLiteral("≤ 1.2")) : noGoal();
    const Goal blockGoal = figureAtMost(50, QStringLiteral("≤ 50 ms"));
#if PIXOLET_BENCH_VIEWER
    const Scenario scenario = runScenario(name, {}, pinned);
    if (!scenario.ok()) {
        failed(figure, scenario, stepGoal);
        return;
    }
    const double step = scenario.medianOf("stepMs").value_or(0);
    const auto floor = scenario.medianOf("floorMs");
    // The floor is that of one picture and is not divided by the cores, unlike in a page fill: a
    // step of 120 ms against 100 ms is 1.20 and just meets the goal.
    addFormatted(scenario, figure, step, withFirst(step, scenario.firstOf("stepMs")),
                 FloorName + QStringLiteral(" of one"), floor ? std::optional<QString>(formatMs(*floor)) : std::nullopt,
                 floor.value_or(0), stepGoal);
    add(scenario,
        QStringLiteral("Longest the window was blocked, slide show of 6000 × 4000 JPEGs, %1%2").arg(label, suffix),
        scenario.maxOf("gapMs").value_or(0), false, QStringLiteral("—"), 0, blockGoal);
    add(scenario, QStringLiteral("Peak memory, slide show of 6000 × 4000 JPEGs, %1%2").arg(label, suffix),
        scenario.treePeakMiB, true, QStringLiteral("—"), 0, noGoal());
#else
    m_rows.push_back({figure, QStringLiteral("not measured yet: no viewer in this build"), QStringLiteral("—"),
                      QStringLiteral("—"), stepGoal.text, QStringLiteral("—"), QStringLiteral("—")});
#endif
}

QString firstLineOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Some programs print their version to the error output; merged, it is found in either case.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so a missing tool yields "?" instead of
    // stopping the report. One that hangs is given up after 10 seconds and ended with the
    // QProcess.
    if (!process.waitForFinished(10000))
        return QStringLiteral("?");
    return QString::fromLocal8Bit(process.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString Benchmark::machine() const
{
    // Finds the first line that begins with the key and returns what follows its first colon.
    // /proc/cpuinfo repeats its lines for every core, so the first core speaks for all.
    auto field = [](const QString& path, const QString& key) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        for (const QString& line : QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(key))
                return line.section(QLatin1Char(':'), 1).trimmed();
        return QString();
    };
    // MemTotal is given in kB of 1024 bytes: "16777216 kB" loses its unit and becomes 16.0 GiB.
    const double memGiB
        = field(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal")).section(QLatin1Char(' '), 0, 0).toDouble()
        / (1024.0 * 1024.0);
    QString text;
    QTextStream out(&text);
    out << "- Cores (nproc): " << sysconf(_SC_NPROCESSORS_ONLN) << "; the pinned rows ran on cores "
        << m_options.pinnedCpus << " (`taskset -c " << m_options.pinnedCpus << "`)\n";
    out << "- CPU: " << field(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name")) << "\n";
    out << "- Memory: " << QString::number(memGiB, 'f', 1) << " GiB\n";
    out << "- Load average as the run began (1, 5, 15 min): "
        << QString::fromLatin1(readProc("/proc/loadavg")).section(QLatin1Char(' '), 0, 2) << "\n";
    out << "- System: " << QSysInfo::prettyProductName() << ", kernel " << QSysInfo::kernelVersion() << "\n";
    // The compiler's version is fixed when this is built, while qVersion() names the Qt library
    // loaded at run time.
    out << "- Build: " << PIXOLET_BENCH_BUILD_TYPE << ", g++ " << __VERSION__ << ", Qt " << qVersion() << "\n";
    out << "- Floors and reference tools: libjpeg-turbo " << jpegLibraryVersion() << " (linked in); "
        << firstLineOf(QStringLiteral("vipsthumbnail"), {QStringLiteral("--version")}) << "\n";
    return text;
}

QString tableOf(const std::vector<Row>& rows)
{
    QString text;
    QTextStream out(&text);
    // The columns follow the order in which Row declares its fields. Cells are put in as they are,
    // so a label must not contain a vertical bar or a line break, which would split the row.
    out << "| Figure | Pixolet | Reference | Ratio | Goal | Met | Load |\n|---|---|---|---|---|---|---|\n";
    for (const Row& row : rows)
        out << "| " << row.figure << " | " << row.pixolet << " | " << row.reference << " | " << row.ratio << " | "
            << row.goal << " | " << row.met << " | " << row.load << " |\n";
    return text;
}

// A breakdown: each part's time and its share of the whole.
QString breakdownOf(const std::vector<Row>& rows, const QString& heading)
{
    QString text;
    QTextStream out(&text);
    // Only three cells of a Row are used, filled as partOf does: the part, its time and its share.
    out << "| " << heading << " | Time | Share |\n|---|---|---|\n";
    for (const Row& row : rows)
        out << "| " << row.figure << " | " << row.pixolet << " | " << row.reference << " |\n";
    return text;
}

QString Benchmark::markdown() const
{
    // Only formats what run has gathered, so it is called last. The time in the heading is read
    // here and is therefore that of the end of the measurements.
    QString text;
    QTextStream out(&text);
    out << "Measured " << QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        << " UTC with\n\n"
        << "    " << m_options.command << "\n\n"
        << "on this machine:\n\n"
        << m_machine << "\n"
        << "Times are medians over " << m_options.runs << " runs, the first run of the process included (it is shown"
        << " beside the median where it differs); \"longest blocked\" is the longest over all runs. A run starts at the"
        << " input (a double click in the folder list, a click on a button or a thumbnail, the slide timer's tick) and"
        << " ends at the last change of the pixels the window shows. Peak memory is the resident high-water mark of the"
        << " scenario's process, or, where it says all processes, the largest sum of the resident memory of the program"
        << " and every helper it started, sampled every 5 ms. Floors are taken in the scenario's own process, on one"
        << " thread, between its runs. The ratio is Pixolet's figure over the reference; for a page fill the reference"
        << " is the floor divided by the cores the process may use. Load: the 1-minute load average as the scenario"
        << " began / the cores other processes kept busy while it ran.\n\n"
        << tableOf(m_rows);
    // The headings and the tables are matched by index and printed in the order in which they were
    // begun.
    for (std::size_t k = 0; k < m_breakdowns.size(); ++k)
        out << "\n" << m_breakdownHeadings[k] << ":\n\n" << breakdownOf(m_breakdowns[k], QStringLiteral("Part"));
    return text;
}

// These two texts are searched for in files written earlier. If one is changed here, the old block
// is no longer found and a second one is put in front of it.
const QString BeginMark = QStringLiteral("<!-- benchmark:begin -->");
const QString EndMark = QStringLiteral("<!-- benchmark:end -->");

// Puts the figures between the marks of an existing file, so what is written around them stays.
bool writeInto(const QString& path, const QString& figures)
{
    // A file that does not exist yet counts as empty and is created below with a heading and the
    // block.
    QString text;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(in.readAll());
    in.close();
    // The figures end with a line break, so the closing mark comes to stand on a line of its own.
    const QString block = BeginMark + QStringLiteral("\n") + figures + EndMark;
    const qsizetype begin = text.indexOf(BeginMark);
    const qsizetype end = text.indexOf(EndMark);
    // Both marks have to be there in the right order. With the first at 100 and the last at 500,
    // which is 22 characters long, 422 characters are replaced, marks included, since block brings
    // its own. Otherwise the block goes to the top and the old text follows it.
    if (begin >= 0 && end > begin)
        text.replace(begin, end + EndMark.size() - begin, block);
    else
        text = QStringLiteral("# Performance\n\n") + block + QStringLiteral("\n") + text;
    QFile out(path);
    // Opening truncates the file, so this comes after the old content has been read and the new
    // text is complete.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(text.toUtf8());
    return true;
}

int Benchmark::run()
{
    // Without this folder no scenario could leave its report and each would appear as failed, so
    // the run ends before it starts.
    if (!m_scratch.isValid()) {
        err() << "pixolet-bench: no temporary folder" << Qt::endl;
        return 1;
    }
    // The stamp file stands for the whole corpus; the single pictures are not checked here.
    if (!QFileInfo::exists(corpus(QStringLiteral("corpus.stamp")))) {
        err() << "pixolet-bench: no corpus in " << m_options.corpus << "; make it with bench/make-corpus.sh"
              << Qt::endl;
        return 1;
    }
    // Has to come before the first scenario, because the text includes the load average as the run
    // began.
    m_machine = machine();
    err() << "Pixolet benchmark, " << m_options.runs << " runs of each, corpus " << m_options.corpus << Qt::endl;
    pageFill(QStringLiteral("4000"), QStringLiteral("JPEGs of 4000 × 3000 (12 MP)"));
    pageFill(QStringLiteral("gif"), QStringLiteral("GIFs of 1024 × 768"));
    pageFill(QStringLiteral("bmp"), QStringLiteral("BMPs of 1024 × 768"));
    cameraPageFill();
    firstPage(QStringLiteral("camera"), CameraLabel);
    firstPage(QStringLiteral("4000"), QStringLiteral("JPEGs of 4000 × 3000 (12 MP)"));
    for (int entries : {1000, 10000, 100000, 1000000})
        scan(entries, false);
    // First scans are taken for the large folders only, and with a fresh process for every run.
    for (int entries : {100000, 1000000})
        scan(entries, true);
    browsing();
    // The limits are decimal sizes turned into MiB: 1,000,000,000 bytes / 1,048,576 are 953.7, and
    // 600,000,000 bytes are 572.2.
    heavy(QStringLiteral("emf"), QStringLiteral("EMFs of 300,000 ellipses"), 953.7, QStringLiteral("< 1 GB (954 MiB)"));
    heavy(QStringLiteral("jpeg"), QStringLiteral("JPEGs of 65500 × 65500"), 572.2,
          QStringLiteral("< 600 MB (572 MiB)"));
    viewer(QStringLiteral("6"), QStringLiteral("a JPEG of 3000 × 2000 (6 MP)"));
    viewer(QStringLiteral("24"), QStringLiteral("a JPEG of 6000 × 4000 (24 MP)"));
    viewer(QStringLiteral("50"), QStringLiteral("a JPEG of 8660 × 5773 (50 MP)"));
    viewer(QStringLiteral("144"), QStringLiteral("a JPEG of 14700 × 9800 (144 MP)"));
    viewer(QStringLiteral("jpeg65500"), QStringLiteral("a JPEG of 65500 × 65500 (4,290 MP)"));
    viewer(QStringLiteral("emf"), QStringLiteral("an EMF of 300,000 ellipses"));
    viewer(QStringLiteral("wmf"), QStringLiteral("a WMF of 200,000 ellipses"));
    viewer(QStringLiteral("frame"), QStringLiteral("an EMF of 128 bytes that declares a frame of 2 × 2 m"));
    slideShow(QStringLiteral("autosize"), QStringLiteral("auto-size on"));
    slideShow(QStringLiteral("fixed"), QStringLiteral("auto-size off"));
    // The same program pinned to two cores, as a two-core machine runs it.
    pageFill(QStringLiteral("4000"), QStringLiteral("JPEGs of 4000 × 3000 (12 MP)"), true);
    // The pinned part repeats a selection. These calls use the same scenario names as above, and
    // the rows are told apart by the suffix from pinnedLabel.
    cameraPageFill(true);
    firstPage(QStringLiteral("camera"), CameraLabel, true);
    scan(100000, false, true);
    scan(100000, true, true);
    viewer(QStringLiteral("24"), QStringLiteral("a JPEG of 6000 × 4000 (24 MP)"), true);
    slideShow(QStringLiteral("fixed"), QStringLiteral("auto-size off"), true);

    const QString figures = markdown();
    // The report goes to the standard output and the driver's progress to the error output. It is
    // printed before the file is written, so a failed write does not lose the figures of a long
    // run.
    QTextStream(stdout) << figures << Qt::flush;
    if (!m_options.output.isEmpty()) {
        if (!writeInto(m_options.output, figures)) {
            err() << "pixolet-bench: could not write " << m_options.output << Qt::endl;
            return 1;
        }
        err() << "Written to " << m_options.output << Qt::endl;
    }
    // 0 means that the report was made, not that the goals were met: rows marked "no" and failed
    // scenarios do not change it.
    return 0;
}

} // namespace

// Runs one benchmark from start to end and returns 0, or 1 when the scratch folder or the corpus
// is missing or the output could not be written. The Benchmark is a temporary, so its scratch
// folder is gone when this returns.
int runDriver(const DriverOptions& options)
{
    return Benchmark(options).run();
}

} // namespace bench
