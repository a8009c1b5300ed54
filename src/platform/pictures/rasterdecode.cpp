#include "platform/pictures/rasterdecode.h"

#include <QBuffer>
#include <QImageReader>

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

QImage read(QImageReader& reader)
{
    reader.setAllocationLimit(AllocationLimitMegabytes);
    return reader.read();
}

// Qt's icon reader returns the directory's first image unless told which.
QImage decodeIcon(const QByteArray& bytes, const Header& header)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    if (!reader.jumpToImage(header.iconIndex))
        return {};
    return read(reader);
}

QImage decodeJpeg(const QByteArray& bytes, const Header& header, QSize target)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    // The scaled size is that of the stored picture, before the EXIF turn.
    const QSize storedTarget = header.quarterTurn ? target.transposed() : target;
    if (storedTarget.isValid() && !storedTarget.isEmpty())
        reader.setScaledSize(coveringSize(header.storedPixels, storedTarget));
    return read(reader);
}

QImage decodeWhole(const QByteArray& bytes, const Header& header)
{
    if (header.format == Format::Ico)
        return decodeIcon(bytes, header);
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat(header.format));
    return read(reader);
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

QImage decodeRaster(const QByteArray& bytes, const Header& header, QSize target)
{
    if (header.format == Format::Jpeg)
        return decodeJpeg(bytes, header, target);
    return shrinkToTarget(decodeWhole(bytes, header), target);
}

} // namespace platform::pictures
