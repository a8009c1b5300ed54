#include "platform/pictures/metafileclient.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/bytes.h"
#include "platform/system/workers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <sys/resource.h>

#include <cmath>
#include <cstring>

namespace platform::pictures {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers map terabytes of shadow memory, which no memory limit allows.
constexpr bool SanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SanitizerBuild = true;
#else
constexpr bool SanitizerBuild = false;
#endif
#else
constexpr bool SanitizerBuild = false;
#endif

constexpr int MaxRenderSide = 16384;
constexpr qint64 MaxRenderPixels = qint64(64) << 20;
// What the helper holds besides the picture: Qt, fonts and the libraries take about 25 MB resident and
// up to 75 MB of heap at their peak (below what they need, fontconfig hangs instead of failing, and
// the deadline ends it); the records about four bytes for each byte of the file (300,000 ellipses:
// 30 MB resident in all).
constexpr qint64 HelperBaseBytes = qint64(96) << 20;
qint64 recordBytes(qint64 fileBytes, Format)
{
    return fileBytes * 4;
}
// The helper's heap may grow by its share; mapped libraries and thread stacks come on top of that in
// its address space.
constexpr rlim_t HelperAddressSlack = rlim_t(512) << 20;
// A thumbnail gets a few seconds of the processor; a print-sized rendering more, and so does a file of
// many records, a second for each megabyte. The clock on the wall
// may run twice as long: the helper shares the processor with the decoding workers.
int helperSeconds(QSize size, qint64 fileBytes)
{
    return 3 + int(qMin<qint64>(12, qint64(size.width()) * size.height() / (4 << 20)))
        + int(qMin<qint64>(30, fileBytes >> 20));
}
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

qint64 metafileRenderBytes(qint64 fileBytes, Format format, QSize size)
{
    const qint64 pixels = qint64(size.width()) * size.height() * 4;
    // The helper's picture and its copies; here, the output read and the image made of it.
    return HelperBaseBytes + recordBytes(fileBytes, format) + 3 * pixels + 2 * pixels;
}

qint64 metafileRenderBytesHere(qint64 fileBytes, QSize size)
{
    return fileBytes + 2 * qint64(size.width()) * size.height() * 4;
}

QSize limitRenderSize(QSize size, qint64 fileBytes, Format format)
{
    QSize limited = limitRenderSize(size);
    const DecodeBudget& budget = DecodeBudget::shared();
    const qint64 capacity = budget.sharedCapacity(), here = budget.capacity();
    while ((metafileRenderBytes(fileBytes, format, limited) > capacity
            || metafileRenderBytesHere(fileBytes, limited) > here)
           && (limited.width() > 1 || limited.height() > 1))
        limited = QSize(qMax(1, limited.width() * 3 / 4), qMax(1, limited.height() * 3 / 4));
    return limited;
}

QString metafileHelperProgram()
{
    QMutexLocker lock(&helperMutex());
    if (!helperOverride().isEmpty())
        return helperOverride();
    // Installed, the helper is among the package's private programs, off everyone's PATH; in the
    // build tree it is beside the program. Found relative to the program, so an unpacked or
    // relocated install finds its own.
    const QString programs = QCoreApplication::applicationDirPath();
    QString installed
        = QDir::cleanPath(programs + QStringLiteral("/" PIXOLET_HELPER_DIR_FROM_PROGRAM "/pixolet-metafile"));
    if (QFileInfo(installed).isExecutable())
        return installed;
    return programs + QStringLiteral("/pixolet-metafile");
}

void setMetafileHelperProgram(const QString& program)
{
    QMutexLocker lock(&helperMutex());
    helperOverride() = program;
}

QImage renderMetafile(const QByteArray& bytes, Format format, QSize size, bool urgent)
{
    if (!isMetafile(format) || size.isEmpty())
        return {};
    const DecodeBudget::Reservation share = DecodeBudget::shared().reserve(
        metafileRenderBytes(bytes.size(), format, size), urgent, metafileRenderBytesHere(bytes.size(), size));
    return renderMetafile(bytes, format, size, share);
}

QImage renderMetafile(const QByteArray& bytes, Format format, QSize size, const DecodeBudget::Reservation& share)
{
    if (!isMetafile(format) || size.isEmpty() || !share)
        return {};
    QProcess process;
    process.setProgram(metafileHelperProgram());
    process.setArguments({format == Format::Wmf ? QStringLiteral("wmf") : QStringLiteral("emf"),
                          QString::number(size.width()), QString::number(size.height())});
    // A C library may print thousands of complaints; nobody reads them.
    process.setStandardErrorFile(QProcess::nullDevice());
    // The helper's heap may take its share less what this process holds of it.
    const rlim_t data = rlim_t(share.bytes() - 2 * qint64(size.width()) * size.height() * 4);
    const rlim_t space = data + HelperAddressSlack;
    const int seconds = helperSeconds(size, bytes.size());
    process.setChildProcessModifier([data, space, seconds] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        if (!SanitizerBuild) {
            const rlimit heap{data, data};
            ::setrlimit(RLIMIT_DATA, &heap);
            const rlimit addresses{space, space};
            ::setrlimit(RLIMIT_AS, &addresses);
        }
        const rlimit cpu{rlim_t(seconds), rlim_t(seconds + 1)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // At the workers' priority whichever thread starts it.
        ::setpriority(PRIO_PROCESS, 0, WorkerNiceness);
    });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(StartMilliseconds)) {
        process.kill();
        process.waitForFinished(KillMilliseconds);
        return {};
    }
    process.write(bytes);
    process.closeWriteChannel();
    const QDeadlineTimer deadline(2 * seconds * 1000);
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
