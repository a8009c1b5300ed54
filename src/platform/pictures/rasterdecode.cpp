#include "platform/pictures/rasterdecode.h"

#include "platform/pictures/bmpread.h"
#include "platform/pictures/bytes.h"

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

// The icon's image `index` alone, in an icon of one entry whose directory says what the image itself
// says: Qt's reader sizes an image by its directory entry, and writers get those wrong (an entry that
// declares twice the height of its image). Empty when the entry lies outside the file.
QByteArray singleIcon(const QByteArray& bytes, int index)
{
    const Bytes b(bytes);
    const qint64 entry = 6 + qint64(index) * 16;
    if (index < 0 || index >= b.u16le(4) || !b.has(entry, 16))
        return {};
    const qint64 length = b.u32le(entry + 8), offset = b.u32le(entry + 12);
    if (length < 16 || !b.has(offset, length))
        return {};
    qint64 width = 0, height = 0;
    int bits = b.u16le(entry + 6);
    if (b.startsWith(offset, "\x89PNG", 4)) {
        width = b.u32be(offset + 16), height = b.u32be(offset + 20);
    } else {
        const quint32 headerSize = b.u32le(offset);
        width = headerSize == 12 ? b.u16le(offset + 4) : b.s32le(offset + 4);
        height = (headerSize == 12 ? b.u16le(offset + 6) : b.s32le(offset + 8)) / 2;
        bits = headerSize == 12 ? b.u16le(offset + 10) : b.u16le(offset + 14);
    }
    if (width <= 0 || height <= 0 || width > 256 || height > 256)
        return {};
    QByteArray out;
    auto put16 = [&](int value) { out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF)); };
    put16(0), put16(1), put16(1);
    out.append(char(width & 0xFF)).append(char(height & 0xFF)); // 256 is written as 0
    out.append(bytes.mid(entry + 2, 2));                         // colour count, reserved
    put16(1), put16(bits);
    put16(int(length & 0xFFFF)), put16(int(length >> 16));
    put16(22), put16(0);
    out.append(bytes.mid(offset, length));
    return out;
}

QImage decodeIcon(const QByteArray& bytes, const Header& header)
{
    QByteArray single = singleIcon(bytes, header.iconIndex);
    if (single.isEmpty())
        return {};
    QBuffer buffer(&single);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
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
    if (header.format == Format::Bmp && needsOwnBmpReader(bytes))
        return decodeBmp(bytes);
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
    // Qt scales 1-bit and palette pictures by picking pixels, however smoothly it is asked to.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB || image.format() == QImage::Format_Indexed8)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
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
