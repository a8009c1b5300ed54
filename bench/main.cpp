// pixolet-bench: Pixolet's speed and memory beside the reference tools. See bench/README.md.

#include "driver.h"
#include "floor.h"
#include "scenarios.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>

namespace {

// Returns 2, which sets a wrong command line apart from a run that failed with 1.
int usage()
{
    QTextStream(stderr) << "usage: pixolet-bench [--corpus DIR] [--runs N] [--output FILE] [--only NAME,...] [--pinned "
                           "CPUS] [--command TEXT]\n"
                           "       pixolet-bench --list\n"
                           "       pixolet-bench --make-jpeg WIDTH HEIGHT FILE\n"
                           "       pixolet-bench --scenario NAME --corpus DIR --runs N --report FILE [--files LIST]\n"
                           "DIR defaults to $XDG_CACHE_HOME/pixolet-bench (made by bench/make-corpus.sh).\n";
    return 2;
}

// A relative XDG_CACHE_HOME is ignored like an empty one, and the folder under the home directory
// is used.
QString defaultCorpus()
{
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QString base = !cache.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(cache))
        ? QString::fromLocal8Bit(cache)
        : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/pixolet-bench");
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before the option loop because its arguments are positional, and the loop would
    // refuse them.
    if (argc == 5 && QLatin1String(argv[1]) == QLatin1String("--make-jpeg")) {
        // A JPEG larger than memory, written row by row for the heavy folders of the corpus.
        const int width = QString::fromLatin1(argv[2]).toInt(), height = QString::fromLatin1(argv[3]).toInt();
        // Text that is not a number converts to 0 and is refused here too. JPEG stores each side
        // in 16 bits, hence the upper limit.
        if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
            return usage();
        return bench::writeLargeJpeg(QString::fromLocal8Bit(argv[4]), width, height) ? 0 : 1;
    }
    QString scenario, report, files, output, command, only, cpus;
    QString corpus = defaultCorpus();
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        // Moves i on to the value, so it may be called only once per option and only after
        // hasValue was checked.
        auto value = [&] { return QString::fromLocal8Bit(argv[++i]); };
        // Stands before the hasValue test because it is the one option in this loop without a
        // value.
        if (arg == QLatin1String("--list")) {
            QTextStream(stdout) << bench::scenarioNames().join(QLatin1Char('\n')) << "\n";
            return 0;
        }
        if (!hasValue)
            return usage();
        if (arg == QLatin1String("--scenario")) {
            scenario = value();
        } else if (arg == QLatin1String("--report")) {
            report = value();
        } else if (arg == QLatin1String("--files")) {
            files = value();
        } else if (arg == QLatin1String("--corpus")) {
            corpus = QDir(value()).absolutePath();
        } else if (arg == QLatin1String("--runs")) {
            // Text that is not a number gives 0 and is raised to 1, so at least one run is asked
            // for.
            runs = std::max(1, value().toInt());
        } else if (arg == QLatin1String("--output")) {
            output = value();
        } else if (arg == QLatin1String("--command")) {
            command = value();
        } else if (arg == QLatin1String("--only")) {
            only = value();
        } else if (arg == QLatin1String("--pinned")) {
            cpus = value();
        } else {
            return usage();
        }
    }

    // Runs one scenario in this process and hands its result back through the report file, which
    // is why a report path is required. The driver's options are not used on this path.
    if (!scenario.isEmpty()) {
        if (report.isEmpty())
            return usage();
        bench::ScenarioOptions options{scenario, corpus, runs, {}};
        if (!files.isEmpty()) {
            QFile list(files);
            if (list.open(QIODevice::ReadOnly))
                options.files = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        // A count of 1 passes on the program name alone, keeping the benchmark's own options out
        // of the argument list.
        int qtArgc = 1;
        const QJsonObject result = bench::runScenario(qtArgc, argv, options);
        QFile out(report);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        out.write(QJsonDocument(result).toJson());
        // The explicit close is needed: _Exit runs no destructors and flushes no buffers, so the
        // report could otherwise stay incomplete.
        out.close();
        // Leave at once: the windows are gone, and nothing else is worth the wait.
        std::_Exit(result.contains(QLatin1String("error")) ? 1 : 0);
    }

    // Must exist before applicationFilePath is asked for below.
    QCoreApplication qt(argc, argv);
    bench::DriverOptions options;
    options.self = QCoreApplication::applicationFilePath();
    options.corpus = corpus;
    options.runs = runs;
    options.output = output;
    // An empty string gives an empty list, which means all scenarios; "a,,b" gives a and b.
    options.only = only.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!cpus.isEmpty())
        options.pinnedCpus = cpus;
    // The fallback text names only the number of runs; other options in use appear only if
    // --command spells them out.
    options.command = command.isEmpty() ? QStringLiteral("pixolet-bench --runs %1").arg(runs) : command;
    return bench::runDriver(options);
}
