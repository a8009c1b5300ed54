#include "platform/pictures/rasterdecode.h"

#include "platform/pictures/jpegdecode.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace platform::pictures {
namespace {

const char* qtFormat(Format format)
{
    switch (format) {
    case Format::Gif: return "gif";
    case Format::Jpeg: return "jpeg";
    case Format::Bmp: return "bmp";
    case Format::Ico: return "ico";
    default: return "";
    }
}

// The limit is the whole process's (a static of QImageReader); the budget is checked before.
QImage read(QImageReader& reader, qint64)
{
    reader.setAllocationLimit(AllocationLimitMegabytes);
    return reader.read();
}

// Qt's icon reader returns the directory's first image unless told which.
QImage decodeIcon(const QByteArray& bytes, const Header& header, qint64 memoryLimit)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    if (!reader.jumpToImage(header.iconIndex))
        return {};
    return read(reader, memoryLimit);
}

QImage decodeWhole(const QByteArray& bytes, const Header& header, qint64 memoryLimit)
{
    if (header.format == Format::Ico)
        return decodeIcon(bytes, header, memoryLimit);
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat(header.format));
    return read(reader, memoryLimit);
}

// Kept pixels that are more than twice the drawn size in both directions are a waste of memory.
QImage shrinkToTarget(QImage image, QSize target)
{
    if (image.isNull() || !target.isValid() || target.isEmpty())
        return image;
    if (image.width() <= 2 * target.width() || image.height() <= 2 * target.height())
        return image;
    return image.scaled(coveringSize(image.size(), target), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// EXIF orientation as Qt applies it: mirrored and flipped first, then turned a quarter clockwise.
using Transformations = QImageIOHandler::Transformations;

QPointF uprightPoint(QPointF stored, Transformations t)
{
    QPointF p(t.testFlag(QImageIOHandler::TransformationMirror) ? 1 - stored.x() : stored.x(),
              t.testFlag(QImageIOHandler::TransformationFlip) ? 1 - stored.y() : stored.y());
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        p = QPointF(1 - p.y(), p.x());
    return p;
}

QPointF storedPoint(QPointF upright, Transformations t)
{
    QPointF p = upright;
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        p = QPointF(p.y(), 1 - p.x());
    return QPointF(t.testFlag(QImageIOHandler::TransformationMirror) ? 1 - p.x() : p.x(),
                   t.testFlag(QImageIOHandler::TransformationFlip) ? 1 - p.y() : p.y());
}

template <typename Map>
QRectF mapArea(QRectF area, Transformations t, Map map)
{
    const QPointF a = map(area.topLeft(), t), b = map(area.bottomRight(), t);
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QImage uprightImage(QImage image, Transformations t)
{
    if (t == QImageIOHandler::TransformationNone)
        return image;
    image = image.mirrored(t.testFlag(QImageIOHandler::TransformationMirror), t.testFlag(QImageIOHandler::TransformationFlip));
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

RasterPart decodeJpegPart(const QByteArray& bytes, int fd, const Header& header, QSize target, QRectF area, qint64 memoryLimit)
{
    const Transformations t(header.transformation);
    JpegRequest request;
    request.stored = header.storedPixels;
    request.target = header.quarterTurn ? target.transposed() : target;
    request.area = mapArea(area, t, storedPoint);
    request.coefficientBytes = header.wholeCoefficientBytes;
    if (jpegDecodeBytes(request) > memoryLimit)
        return {};
    const JpegPart part = fd >= 0 ? decodeJpeg(fd, request, memoryLimit) : decodeJpeg(bytes, request, memoryLimit);
    if (part.image.isNull())
        return {};
    RasterPart result;
    // At the stored resolution: no larger decode shows more.
    result.whole = std::abs(part.image.width() - part.area.width() * header.storedPixels.width()) < 1.0;
    result.image = uprightImage(part.image, t);
    result.area = mapArea(part.area, t, uprightPoint);
    return result;
}

qint64 wholeImageBytes(const Header& header) { return qint64(header.storedPixels.width()) * header.storedPixels.height() * 4; }

} // namespace

QSize coveringSize(QSize source, QSize target)
{
    if (source.isEmpty() || !target.isValid() || target.isEmpty())
        return source;
    const double scale = std::max(double(target.width()) / source.width(), double(target.height()) / source.height());
    if (scale >= 1.0)
        return source;
    const int width = std::clamp(int(std::ceil(source.width() * scale - 1e-9)), 1, source.width());
    const int height = std::clamp(int(std::ceil(source.height() * scale - 1e-9)), 1, source.height());
    return {width, height};
}

qint64 rasterDecodeBytes(const Header& header, QSize target, QRectF area, qint64 fileBytes)
{
    if (header.format == Format::Jpeg) {
        JpegRequest request;
        request.stored = header.storedPixels;
        request.target = header.quarterTurn ? target.transposed() : target;
        request.area = mapArea(area, Transformations(header.transformation), storedPoint);
        request.coefficientBytes = header.wholeCoefficientBytes;
        return jpegDecodeBytes(request);
    }
    // Whole in memory: the file, the picture, and its copy scaled down.
    const QSize kept = coveringSize(header.storedPixels, target);
    return fileBytes + wholeImageBytes(header) + qint64(kept.width()) * kept.height() * 4;
}

RasterPart decodeRaster(const QByteArray& bytes, int fd, const Header& header, QSize target, QRectF area, qint64 memoryLimit)
{
    if (header.format == Format::Jpeg)
        return decodeJpegPart(bytes, fd, header, target, area, memoryLimit);
    if (wholeImageBytes(header) > memoryLimit)
        return {};
    RasterPart result;
    const QImage image = decodeWhole(bytes, header, memoryLimit);
    if (image.isNull())
        return {};
    result.whole = true;
    result.image = shrinkToTarget(image, target);
    result.whole = result.image.size() == image.size();
    return result;
}

QImage decodeRaster(const QByteArray& bytes, const Header& header, QSize target)
{
    return decodeRaster(bytes, -1, header, target, QRectF(0, 0, 1, 1), qint64(AllocationLimitMegabytes) << 20).image;
}

} // namespace platform::pictures
