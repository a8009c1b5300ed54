#include "platform/pictures/metafileclient.h"

#include "platform/pictures/bytes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <sys/resource.h>

#include <cmath>
#include <cstring>

namespace platform::pictures {
namespace {

constexpr int MaxRenderSide = 16384;
constexpr qint64 MaxRenderPixels = qint64(64) << 20;
// Qt, fonts and the libraries take about 300 MB of address space before the picture; the rest is the
// picture, the SVG's drawing and the copy written out.
constexpr rlim_t HelperBaseMemory = rlim_t(1) << 30;
// A thumbnail gets a few seconds; a print-sized rendering more.
int helperSeconds(QSize size) { return 3 + int(qMin<qint64>(12, qint64(size.width()) * size.height() / (4 << 20))); }
constexpr int StartMilliseconds = 5000;
constexpr int KillMilliseconds = 2000;

QMutex& helperMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& helperOverride()
{
    static QString program;
    return program;
}

QImage parseOutput(const QByteArray& output, QSize size)
{
    const Bytes b(output);
    if (!b.startsWith(0, HelperMagic, 4))
        return {};
    if (qint64(b.u32le(4)) != size.width() || qint64(b.u32le(8)) != size.height())
        return {};
    const qint64 rowBytes = qint64(size.width()) * 4;
    if (output.size() != HelperHeaderBytes + rowBytes * size.height())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), output.constData() + HelperHeaderBytes + rowBytes * y, size_t(rowBytes));
    return image;
}

} // namespace

QSize limitRenderSize(QSize size)
{
    if (!size.isValid() || size.isEmpty())
        return QSize(1, 1);
    double scale = 1.0;
    scale = std::min(scale, double(MaxRenderSide) / size.width());
    scale = std::min(scale, double(MaxRenderSide) / size.height());
    scale = std::min(scale, std::sqrt(double(MaxRenderPixels) / (double(size.width()) * size.height())));
    if (scale >= 1.0)
        return size;
    return QSize(qMax(1, int(size.width() * scale)), qMax(1, int(size.height() * scale)));
}

QString metafileHelperProgram()
{
    QMutexLocker lock(&helperMutex());
    if (!helperOverride().isEmpty())
        return helperOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pixolet-metafile");
}

void setMetafileHelperProgram(const QString& program)
{
    QMutexLocker lock(&helperMutex());
    helperOverride() = program;
}

QImage renderMetafile(const QByteArray& bytes, Format format, QSize size)
{
    if (!isMetafile(format) || size.isEmpty())
        return {};
    QProcess process;
    process.setProgram(metafileHelperProgram());
    process.setArguments({format == Format::Wmf ? QStringLiteral("wmf") : QStringLiteral("emf"),
                          QString::number(size.width()), QString::number(size.height())});
    // A C library may print thousands of complaints; nobody reads them.
    process.setStandardErrorFile(QProcess::nullDevice());
    const rlim_t memory = HelperBaseMemory + rlim_t(size.width()) * rlim_t(size.height()) * 4 * 3;
    const int seconds = helperSeconds(size);
    process.setChildProcessModifier([memory, seconds] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        const rlimit space{memory, memory};
        ::setrlimit(RLIMIT_AS, &space);
        const rlimit cpu{rlim_t(seconds), rlim_t(seconds + 1)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(StartMilliseconds)) {
        process.kill();
        process.waitForFinished(KillMilliseconds);
        return {};
    }
    process.write(bytes);
    process.closeWriteChannel();
    const QDeadlineTimer deadline(seconds * 1000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        process.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(KillMilliseconds);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return parseOutput(process.readAllStandardOutput(), size);
}

} // namespace platform::pictures
