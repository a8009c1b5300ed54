#include "platform/pictures/picture.h"

#include "platform/failure.h"
#include "platform/pictures/budget.h"
#include "platform/pictures/decodepool.h"
#include "platform/pictures/header.h"
#include "platform/pictures/metafileclient.h"
#include "platform/pictures/rasterdecode.h"
#include "platform/system/files.h"

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <new>
#include <optional>

namespace platform {

using pictures::Header;

struct Picture::Data {
    QByteArray nativePath;
    Header header;
    qint64 fileBytes = 0;

    QMutex mutex;
    PicturePart kept;
};

namespace {

// Files above this are not read into memory; no honest picture of these formats comes near it.
constexpr qint64 MaxFileBytes = qint64(1) << 30;
// Files above this are checked on a worker when the GUI thread loads them: a JPEG's walk to its end
// takes about 3 ms for each 10 MB.
constexpr qint64 CheckOnAWorkerAbove = qint64(8) << 20;
// Pictures drawn larger than this are decoded only where they show (a JPEG; the others whole).
constexpr qint64 CropAbovePixels = qint64(4) << 20;

QString shownName(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? path : name;
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw Failure(QStringLiteral("%1: %2").arg(shownName(path), reason));
}

// An open picture file: checked to be an ordinary file that is not too large.
struct OpenFile {
    FileDescriptor descriptor;
    qint64 size = 0;
    int fd() const { return descriptor.get(); }
};

bool isFolder(const QByteArray& nativePath)
{
    struct stat info { };
    return ::stat(nativePath.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void openFile(const QString& path, const QByteArray& nativePath, OpenFile& file)
{
    OrdinaryFile opened = openOrdinaryFile(nativePath);
    switch (opened.problem) {
    case OpenProblem::None:
        break;
    case OpenProblem::Missing:
        fail(path, QStringLiteral("the file does not exist"));
    case OpenProblem::Unopened:
        // A folder that may not be read is still a folder.
        if (isFolder(nativePath))
            fail(path, QStringLiteral("it is a folder, not a picture"));
        fail(path, QStringLiteral("the file can't be read (%1)").arg(qt_error_string(opened.error)));
    case OpenProblem::Folder:
        fail(path, QStringLiteral("it is a folder, not a picture"));
    case OpenProblem::NotOrdinary:
        fail(path, QStringLiteral("it is not an ordinary file"));
    }
    if (opened.info.st_size > MaxFileBytes)
        fail(path, QStringLiteral("the file is too large for a picture"));
    file.descriptor = std::move(opened.fd);
    file.size = opened.info.st_size;
}

QByteArray readAll(const QString& path, const OpenFile& file)
{
    QByteArray bytes;
    // Under a memory limit the system may refuse even what the budget allowed.
    try {
        bytes = QByteArray(qsizetype(file.size), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        fail(path, QStringLiteral("there is not enough memory to read the file"));
    }
    const qint64 done = readAt(file.fd(), bytes.data(), file.size, 0);
    if (done < 0)
        fail(path, QStringLiteral("the file can't be read (%1)").arg(qt_error_string(errno)));
    bytes.truncate(qsizetype(done));
    return bytes;
}

bool isJpegFile(const OpenFile& file)
{
    uint8_t start[3] = {};
    return ::pread(file.fd(), start, 3, 0) == 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

QSize naturalPixels(const Header& header)
{
    return {qMax(1, int(std::lround(header.twips.width() / pictures::TwipsPerPixel))),
            qMax(1, int(std::lround(header.twips.height() / pictures::TwipsPerPixel)))};
}

const QRectF WholeArea(0, 0, 1, 1);

using Reservation = pictures::DecodeBudget::Reservation;

// The whole file, read into `bytes`, and the header those bytes give.
Header headerOfBytes(const QString& path, const OpenFile& file, QByteArray& bytes)
{
    bytes = readAll(path, file);
    try {
        return pictures::readHeader(bytes);
    } catch (const pictures::BadPicture& bad) {
        fail(path, bad.reason);
    }
}

// Reads the header, and keeps in `bytes` what a decode of this format needs in memory: nothing for a
// JPEG (it is decoded from the file), the whole file for the others. With a budget, the bytes wait
// for their share of it first, and `reading` holds that share for as long as the bytes are kept.
Header readHeaderOf(const QString& path, const OpenFile& file, QByteArray& bytes, pictures::DecodeBudget* budget,
                    Reservation* reading = nullptr, bool urgent = false)
{
    try {
        if (isJpegFile(file))
            return pictures::readHeader(file.fd(), file.size);
        Reservation share;
        if (budget && !(share = budget->reserve(file.size, urgent)))
            fail(path, QStringLiteral("the file is too large to be read now"));
        Header header = headerOfBytes(path, file, bytes);
        if (reading)
            *reading = std::move(share);
        else
            bytes = QByteArray();
        return header;
    } catch (const pictures::BadPicture& bad) {
        fail(path, bad.reason);
    }
}

void keep(Picture::Data& d, const PicturePart& part)
{
    QMutexLocker lock(&d.mutex);
    d.kept = part;
}

// The file's bytes read for its header, and the share of the budget that holds them.
struct BytesRead {
    QByteArray bytes;
    Reservation share;
};

bool sameRaster(const Header& header, const Header& loaded)
{
    return header.format == loaded.format && header.storedPixels == loaded.storedPixels;
}

// A raster picture is read from disk again for each new size; the file must still be the one loaded.
PicturePart decodeRaster(const Picture::Data& d, const OpenFile* fileAtHand, BytesRead* readAtHand, QSize target,
                         QSize shown, QRectF area, bool urgent)
{
    auto& budget = pictures::DecodeBudget::shared();
    OpenFile reopened;
    BytesRead read;
    Header header = d.header;
    const OpenFile* file = fileAtHand;
    if (readAtHand)
        read = std::move(*readAtHand);
    if (!file) {
        const bool same = skipOnFailure([&] {
            const QString path = QFile::decodeName(d.nativePath);
            openFile(path, d.nativePath, reopened);
            header = readHeaderOf(path, reopened, read.bytes, &budget, &read.share, urgent);
        });
        if (!same || !sameRaster(header, d.header))
            return {};
        file = &reopened;
    }
    // The decode's share takes over from the one that holds the bytes; when it can't at once, the
    // bytes go with their share and are read again once the whole decode's share is there, so that
    // no worker holds memory outside the budget while it waits.
    const qint64 needs = pictures::rasterDecodeBytes(header, target, area, read.bytes.size());
    Reservation share = std::move(read.share);
    if (!share.growTo(needs)) {
        const bool inMemory = !read.bytes.isEmpty();
        share.release();
        read.bytes = QByteArray();
        share = budget.reserve(needs, urgent);
        if (!share)
            return {};
        if (inMemory) {
            const bool same
                = skipOnFailure([&] { header = headerOfBytes(QFile::decodeName(d.nativePath), *file, read.bytes); });
            if (!same || !sameRaster(header, d.header))
                return {};
        }
    }
    const QByteArray& bytes = read.bytes;
    const pictures::RasterPart part
        = pictures::decodeRaster(bytes, file->fd(), header, target, area, share.bytes(), shown);
    return {part.image, part.area, part.whole};
}

// A metafile is read from disk again for each rendering, once its share of the budget is there: a page
// of them holds no file's bytes while it waits.
QImage renderMetafile(const Picture::Data& d, QSize target, bool urgent)
{
    const QSize size = pictures::limitRenderSize(target, d.fileBytes, d.header.format);
    const pictures::DecodeBudget::Reservation share
        = pictures::DecodeBudget::shared().reserve(pictures::metafileRenderBytes(d.fileBytes, d.header.format, size),
                                                   urgent, pictures::metafileRenderBytesHere(d.fileBytes, size));
    if (!share)
        return {};
    // The file's bytes are counted in the rendering's share.
    QByteArray bytes;
    Header header;
    const bool same = skipOnFailure([&] {
        const QString path = QFile::decodeName(d.nativePath);
        OpenFile file;
        openFile(path, d.nativePath, file);
        header = headerOfBytes(path, file, bytes);
    });
    if (!same || header.format != d.header.format || header.twips != d.header.twips)
        return {};
    return pictures::renderMetafile(bytes, d.header.format, size, share);
}

// For drawing at most at `drawn`, and now at `shown`: an embedded preview that shows that serves.
PicturePart decodePart(Picture::Data& d, QSize drawn, QSize shown, QRectF area, const OpenFile* fileAtHand,
                       BytesRead* readAtHand, bool urgent = false)
{
    const QSize target = drawn.isValid() && !drawn.isEmpty() ? drawn : naturalPixels(d.header);
    if (!shown.isValid() || shown.isEmpty())
        shown = target;
    {
        QMutexLocker lock(&d.mutex);
        if (d.kept.covers(shown, area))
            return d.kept;
    }
    // Decoded without the lock, so that drawing what is kept never waits for a decode.
    PicturePart part;
    if (pictures::isMetafile(d.header.format)) {
        part.image = renderMetafile(d, target, urgent);
        part.allThereIs = part.image.size() != target;
    } else {
        part = decodeRaster(d, fileAtHand, readAtHand, target, shown, area, urgent);
    }
    if (part.isNull())
        return {};
    keep(d, part);
    return part;
}

// A raster picture whose least decode (a single pixel of it, at the smallest scale) needs more than
// the whole budget can never show: it can't be loaded, as one the decoder can't read.
void checkDecodable(const QString& path, const Header& header, qint64 fileBytes)
{
    if (pictures::isMetafile(header.format))
        return;
    const QRectF onePixel(0, 0, 1.0 / header.storedPixels.width(), 1.0 / header.storedPixels.height());
    if (pictures::rasterDecodeBytes(header, QSize(1, 1), onePixel, fileBytes)
        > pictures::DecodeBudget::shared().capacity())
        fail(path, QStringLiteral("the picture is too large to be decoded in the memory set aside for it"));
}

void readPicture(const QByteArray& nativePath, Picture::Data& data, OpenFile& file, BytesRead* read,
                 pictures::DecodeBudget* budget)
{
    if (nativePath.isEmpty())
        throw Failure(QStringLiteral("No file name was given for the picture"));
    const QString path = QFile::decodeName(nativePath);
    data.nativePath = nativePath;
    openFile(path, nativePath, file);
    data.fileBytes = file.size;
    QByteArray unused;
    data.header
        = read ? readHeaderOf(path, file, read->bytes, budget, &read->share) : readHeaderOf(path, file, unused, budget);
    checkDecodable(path, data.header, data.fileBytes);
}

} // namespace

bool PicturePart::covers(QSize drawn, QRectF wanted) const
{
    if (image.isNull())
        return false;
    constexpr double slack = 1e-6;
    if (wanted.left() < area.left() - slack || wanted.top() < area.top() - slack
        || wanted.right() > area.right() + slack || wanted.bottom() > area.bottom() + slack)
        return false;
    if (allThereIs)
        return true;
    return image.width() >= drawn.width() * area.width() - 0.5
        && image.height() >= drawn.height() * area.height() - 0.5;
}

Picture::Picture() = default;

Picture::Picture(std::shared_ptr<Data> data) : d(std::move(data)) { }

bool Picture::isEmpty() const
{
    return !d;
}

QSizeF Picture::naturalSize() const
{
    return d ? d->header.twips : QSizeF(0, 0);
}

QString Picture::fileName() const
{
    return d ? QFile::decodeName(d->nativePath) : QString();
}

QImage Picture::pixels(QSize devicePixels) const
{
    return d ? decodePart(*d, devicePixels, QSize(), WholeArea, nullptr, nullptr).image : QImage();
}

PicturePart Picture::decode(QSize drawn, QRectF area) const
{
    return d ? decodePart(*d, drawn, QSize(), area, nullptr, nullptr, true) : PicturePart();
}

PicturePart Picture::kept() const
{
    if (!d)
        return {};
    QMutexLocker lock(&d->mutex);
    return d->kept;
}

QRectF Picture::areaToDecode(QSize drawn, QRect visible)
{
    if (drawn.isEmpty() || qint64(drawn.width()) * drawn.height() <= CropAbovePixels)
        return WholeArea;
    const QRect shown = visible & QRect(QPoint(0, 0), drawn);
    if (shown.isEmpty())
        return WholeArea;
    return QRectF(double(shown.left()) / drawn.width(), double(shown.top()) / drawn.height(),
                  double(shown.width()) / drawn.width(), double(shown.height()) / drawn.height());
}

Picture loadPicture(const QByteArray& nativePath)
{
    auto data = std::make_shared<Picture::Data>();
    OpenFile file;
    readPicture(nativePath, *data, file, nullptr, nullptr);
    return Picture(std::move(data));
}

Picture loadPictureRepainting(const QByteArray& path)
{
    struct stat info { };
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || info.st_size < CheckOnAWorkerAbove)
        return loadPicture(path);
    struct Result {
        std::optional<Picture> picture;
        std::optional<Failure> failure;
    };
    auto result = std::make_shared<Result>();
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    // Checked here, as a small file is, when no worker can be started for it.
    const auto check = [path, result] { result->failure = failureOf([&] { result->picture = loadPicture(path); }); };
    watcher.setFuture(drawingPool().run(check, check));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    watcher.waitForFinished();
    if (result->failure)
        throw *result->failure;
    return *result->picture;
}

Picture loadPicture(const QByteArray& nativePath, QSize devicePixels)
{
    return loadPicture(nativePath, devicePixels, devicePixels);
}

// The file already open, and the bytes already read, serve the first decode.
Picture loadPicture(const QByteArray& nativePath, QSize devicePixels, QSize shownPixels)
{
    auto data = std::make_shared<Picture::Data>();
    OpenFile file;
    BytesRead read;
    readPicture(nativePath, *data, file, &read, &pictures::DecodeBudget::shared());
    // A metafile is read again once its rendering's share of the budget is there.
    if (pictures::isMetafile(data->header.format))
        read = BytesRead();
    if (decodePart(*data, devicePixels, shownPixels, WholeArea, &file, &read).isNull())
        fail(QFile::decodeName(nativePath),
             QStringLiteral("the picture can't be decoded; the file may be damaged or too heavy"));
    return Picture(std::move(data));
}

Picture loadPicture(const QString& path)
{
    return loadPicture(QFile::encodeName(path));
}

Picture loadPicture(const QString& path, QSize devicePixels)
{
    return loadPicture(QFile::encodeName(path), devicePixels);
}

Picture loadPicture(const QString& path, QSize devicePixels, QSize shownPixels)
{
    return loadPicture(QFile::encodeName(path), devicePixels, shownPixels);
}

} // namespace platform
