#include "platform/pictures/picture.h"

#include "platform/failure.h"
#include "platform/pictures/header.h"
#include "platform/pictures/metafileclient.h"
#include "platform/pictures/rasterdecode.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace platform {

using pictures::Header;

struct Picture::Data {
    QByteArray nativePath;
    Header header;
    QByteArray metafile; // metafiles are small and rendered again for every new size

    QMutex mutex;
    QImage kept;
    bool keptIsAllThereIs = false; // a raster decoded whole, or a metafile at the largest size we render
};

namespace {

// Files above this are not read into memory; no honest picture of these formats comes near it.
constexpr qint64 MaxFileBytes = qint64(1) << 30;

QString shownName(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? path : name;
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw Failure(QStringLiteral("%1: %2").arg(shownName(path), reason));
}

QByteArray readWholeFile(const QString& path, const QByteArray& nativePath)
{
    // Non-blocking, so that a named pipe under a picture's name can't stall the open.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            fail(path, QStringLiteral("the file does not exist"));
        struct stat info {};
        if (::stat(nativePath.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            fail(path, QStringLiteral("it is a folder, not a picture"));
        fail(path, QStringLiteral("the file can't be read (%1)").arg(qt_error_string(error)));
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info {};
    ::fstat(fd, &info);
    if (S_ISDIR(info.st_mode))
        fail(path, QStringLiteral("it is a folder, not a picture"));
    if (!S_ISREG(info.st_mode))
        fail(path, QStringLiteral("it is not an ordinary file"));
    if (info.st_size > MaxFileBytes)
        fail(path, QStringLiteral("the file is too large for a picture"));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(path, QStringLiteral("the file can't be read (%1)").arg(file.errorString()));
    return bytes;
}

Header readHeaderOf(const QString& path, const QByteArray& bytes)
{
    try {
        return pictures::readHeader(bytes);
    } catch (const pictures::BadPicture& bad) {
        fail(path, bad.reason);
    }
}

QSize naturalPixels(const Header& header)
{
    return {qMax(1, int(std::lround(header.twips.width() / pictures::TwipsPerPixel))),
            qMax(1, int(std::lround(header.twips.height() / pictures::TwipsPerPixel)))};
}

bool covers(QSize kept, QSize target) { return kept.width() >= target.width() && kept.height() >= target.height(); }

// A raster picture is read from disk again for each new size; the file must still be the one loaded.
QImage decodeRaster(const Picture::Data& d, const QByteArray* bytesAtHand, QSize target, bool& whole)
{
    QByteArray bytes;
    Header header = d.header;
    if (bytesAtHand) {
        bytes = *bytesAtHand;
    } else if (!skipOnFailure([&] {
                   bytes = readWholeFile(QFile::decodeName(d.nativePath), d.nativePath);
                   header = pictures::readHeader(bytes);
               })
               || header.format != d.header.format || header.storedPixels != d.header.storedPixels) {
        return {};
    }
    QImage image = pictures::decodeRaster(bytes, header, target);
    whole = image.size() == (header.quarterTurn ? header.storedPixels.transposed() : header.storedPixels);
    return image;
}

QImage keepPixels(Picture::Data& d, QSize devicePixels, const QByteArray* bytesAtHand)
{
    const QSize target = devicePixels.isValid() && !devicePixels.isEmpty() ? devicePixels : naturalPixels(d.header);
    QMutexLocker lock(&d.mutex);
    if (!d.kept.isNull() && (d.keptIsAllThereIs || covers(d.kept.size(), target)))
        return d.kept;
    QImage image;
    bool whole = false;
    if (pictures::isMetafile(d.header.format)) {
        const QSize size = pictures::limitRenderSize(target);
        image = pictures::renderMetafile(d.metafile, d.header.format, size);
        whole = size != target;
    } else {
        image = decodeRaster(d, bytesAtHand, target, whole);
    }
    if (image.isNull())
        return {};
    d.kept = image;
    d.keptIsAllThereIs = whole;
    return image;
}

void readPicture(const QByteArray& nativePath, Picture::Data& data, QByteArray& bytes)
{
    if (nativePath.isEmpty())
        throw Failure(QStringLiteral("No file name was given for the picture"));
    const QString path = QFile::decodeName(nativePath);
    data.nativePath = nativePath;
    bytes = readWholeFile(path, nativePath);
    data.header = readHeaderOf(path, bytes);
    if (pictures::isMetafile(data.header.format))
        data.metafile = bytes;
}

} // namespace

Picture::Picture() = default;

Picture::Picture(std::shared_ptr<Data> data) : d(std::move(data)) {}

bool Picture::isEmpty() const { return !d; }

QSizeF Picture::naturalSize() const { return d ? d->header.twips : QSizeF(0, 0); }

QString Picture::fileName() const { return d ? QFile::decodeName(d->nativePath) : QString(); }

QImage Picture::pixels(QSize devicePixels) const
{
    return d ? keepPixels(*d, devicePixels, nullptr) : QImage();
}

Picture loadPicture(const QByteArray& nativePath)
{
    auto data = std::make_shared<Picture::Data>();
    QByteArray bytes;
    readPicture(nativePath, *data, bytes);
    return Picture(std::move(data));
}

// The bytes already read serve the first decode.
Picture loadPicture(const QByteArray& nativePath, QSize devicePixels)
{
    auto data = std::make_shared<Picture::Data>();
    QByteArray bytes;
    readPicture(nativePath, *data, bytes);
    if (keepPixels(*data, devicePixels, &bytes).isNull())
        fail(QFile::decodeName(nativePath), QStringLiteral("the picture can't be decoded; the file may be damaged"));
    return Picture(std::move(data));
}

Picture loadPicture(const QString& path) { return loadPicture(QFile::encodeName(path)); }

Picture loadPicture(const QString& path, QSize devicePixels)
{
    return loadPicture(QFile::encodeName(path), devicePixels);
}

} // namespace platform
