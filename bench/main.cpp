// pixolet-bench: Pixolet's speed and memory beside the reference tools. See bench/README.md.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "driver.h"
#include "scenarios.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>

namespace {

int usage()
{
    QTextStream(stderr)
        << "usage: pixolet-bench [--corpus DIR] [--runs N] [--output FILE] [--only NAME,...] [--command TEXT]\n"
           "       pixolet-bench --list\n"
           "       pixolet-bench --make-jpeg WIDTH HEIGHT FILE\n"
           "       pixolet-bench --scenario NAME --corpus DIR --runs N --report FILE [--files LIST]\n"
           "DIR defaults to $XDG_CACHE_HOME/pixolet-bench (made by bench/make-corpus.sh).\n";
    return 2;
}

QString defaultCorpus()
{
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QString base = !cache.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(cache))
                             ? QString::fromLocal8Bit(cache)
                             : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/pixolet-bench");
}

// A well-formed JPEG of any size (up to 65500 x 65500) without the memory of a picture that size:
// soft colour ramps, written a row at a time.
int makeJpeg(int width, int height, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (!file || width <= 0 || height <= 0 || width > 65500 || height > 65500)
        return 1;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = JSAMPLE((x >> 8) & 255);
            row[size_t(x) * 3 + 1] = JSAMPLE((y >> 8) & 255);
            row[size_t(x) * 3 + 2] = JSAMPLE(((x + y) >> 9) & 255);
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--make-jpeg") == 0)
        return makeJpeg(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    QString scenario, report, files, output, command, only;
    QString corpus = defaultCorpus();
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        auto value = [&] { return QString::fromLocal8Bit(argv[++i]); };
        if (arg == QLatin1String("--list")) {
            QTextStream(stdout) << bench::scenarioNames().join(QLatin1Char('\n')) << "\n";
            return 0;
        } else if (!hasValue) {
            return usage();
        } else if (arg == QLatin1String("--scenario")) {
            scenario = value();
        } else if (arg == QLatin1String("--report")) {
            report = value();
        } else if (arg == QLatin1String("--files")) {
            files = value();
        } else if (arg == QLatin1String("--corpus")) {
            corpus = QDir(value()).absolutePath();
        } else if (arg == QLatin1String("--runs")) {
            runs = std::max(1, value().toInt());
        } else if (arg == QLatin1String("--output")) {
            output = value();
        } else if (arg == QLatin1String("--command")) {
            command = value();
        } else if (arg == QLatin1String("--only")) {
            only = value();
        } else {
            return usage();
        }
    }

    if (!scenario.isEmpty()) {
        if (report.isEmpty())
            return usage();
        bench::ScenarioOptions options{scenario, corpus, runs, {}};
        if (!files.isEmpty()) {
            QFile list(files);
            if (list.open(QIODevice::ReadOnly))
                options.files = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        int qtArgc = 1;
        const QJsonObject result = bench::runScenario(qtArgc, argv, options);
        QFile out(report);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        out.write(QJsonDocument(result).toJson());
        out.close();
        // Leave at once: the windows are gone, and nothing else is worth the wait.
        std::_Exit(result.contains(QLatin1String("error")) ? 1 : 0);
    }

    QCoreApplication qt(argc, argv);
    bench::DriverOptions options;
    options.self = QCoreApplication::applicationFilePath();
    options.corpus = corpus;
    options.runs = runs;
    options.output = output;
    options.only = only.split(QLatin1Char(','), Qt::SkipEmptyParts);
    options.command = command.isEmpty() ? QStringLiteral("pixolet-bench --runs %1").arg(runs) : command;
    return bench::runDriver(options);
}
