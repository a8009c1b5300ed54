/*
 * Turns a picture's bytes, or an open JPEG file, into an upright image about the size it is drawn
 * at, within a memory limit. A caller gets an estimate from rasterDecodeBytes, reserves that much,
 * then calls decodeRaster with the limit. JPEGs take their own path: an embedded preview is tried
 * first when the whole area is asked for, otherwise the wanted part is decoded. The other formats
 * are decoded whole and then scaled down. Targets and areas arrive in upright orientation while
 * JPEG data lies as stored, so they are mapped to the stored orientation before a decode and back
 * after it.
 */
#include "platform/pictures/rasterdecode.h"

#include "platform/pictures/bmpread.h"
#include "platform/pictures/bytes.h"
#include "platform/pictures/exifpreview.h"
#include "platform/pictures/jpegdecode.h"
#include "platform/system/files.h"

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
    case Format::Gif:
        return "gif";
    case Format::Jpeg:
        return "jpeg";
    case Format::Bmp:
        return "bmp";
    case Format::Ico:
        return "ico";
    default:
        return "";
    }
}

// The limit is the whole process's (a static of QImageReader); the budget is checked before.
QImage read(QImageReader& reader, qint64)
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
    // The directory is a 6-byte header followed by 16-byte entries, so entry 2 starts at 6 + 2 *
    // 16 = 38.
    const qint64 entry = 6 + qint64(index) * 16;
    if (index < 0 || index >= b.u16le(4) || !b.has(entry, 16))
        return {};
    // Both are 32-bit unsigned fields; held in 64 bits, a huge value stays positive and is refused
    // by the range check.
    const qint64 length = b.u32le(entry + 8), offset = b.u32le(entry + 12);
    // The bitmap header fields read below end at byte 16, so a shorter image is refused here.
    if (length < 16 || !b.has(offset, length))
        return {};
    qint64 width = 0, height = 0;
    int bits = b.u16le(entry + 6);
    if (b.startsWith(offset, "\x89PNG", 4)) {
        // A PNG gives its size big-endian in its first chunk. The bit depth stays the directory
        // entry's.
        width = b.u32be(offset + 16), height = b.u32be(offset + 20);
    } else {
        const quint32 headerSize = b.u32le(offset);
        // A 12-byte header is the old core header with 16-bit sizes; the later ones hold 32-bit
        // sizes, which shifts the fields after them.
        width = headerSize == 12 ? b.u16le(offset + 4) : b.s32le(offset + 4);
        // An icon's bitmap counts its colour rows and its mask rows together, so a declared 64
        // means an image 32 high. A negative height stays negative and is refused below.
        height = (headerSize == 12 ? b.u16le(offset + 6) : b.s32le(offset + 8)) / 2;
        bits = headerSize == 12 ? b.u16le(offset + 10) : b.u16le(offset + 14);
    }
    // A directory entry has one byte for each side, so 256 is the largest size it can state.
    if (width <= 0 || height <= 0 || width > 256 || height > 256)
        return {};
    QByteArray out;
    auto put16 = [&](int value) { out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF)); };
    // The file header: reserved 0, type 1 for an icon, and a count of one entry.
    put16(0), put16(1), put16(1);
    out.append(char(width & 0xFF)).append(char(height & 0xFF)); // 256 is written as 0
    out.append(bytes.mid(entry + 2, 2)); // colour count, reserved
    put16(1), put16(bits);
    // The length goes out as two 16-bit halves, low half first: 70000 is written as 4464, then 1.
    put16(int(length & 0xFFFF)), put16(int(length >> 16));
    // The image follows directly after the 6-byte header and the single 16-byte entry, at offset
    // 22.
    put16(22), put16(0);
    out.append(bytes.mid(offset, length));
    return out;
}

QImage decodeIcon(const QByteArray& bytes, const Header& header, qint64 memoryLimit)
{
    QByteArray single = singleIcon(bytes, header.iconIndex);
    if (single.isEmpty())
        return {};
    // The buffer only points at the byte array, so `single` has to outlive the reader.
    QBuffer buffer(&single);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    return read(reader, memoryLimit);
}

QImage decodeWhole(const QByteArray& bytes, const Header& header, qint64 memoryLimit)
{
    if (header.format == Format::Ico)
        return decodeIcon(bytes, header, memoryLimit);
    if (header.format == Format::Bmp && needsOwnBmpReader(bytes))
        return decodeBmp(bytes);
    // QBuffer wants a pointer to a non-const array; this copy shares its data with `bytes`.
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
    // One side within twice the target is enough to keep the image: 1000 x 300 for a target of 100
    // x 200 stays as it is, since 300 <= 400.
    if (image.width() <= 2 * target.width() || image.height() <= 2 * target.height())
        return image;
    // Qt scales 1-bit and palette pictures by picking pixels, however smoothly it is asked to.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB
        || image.format() == QImage::Format_Indexed8)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The covering size already has the picture's proportions, apart from rounding up to whole
    // pixels, so ignoring the aspect ratio here distorts nothing visible.
    return image.scaled(coveringSize(image.size(), target), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// EXIF orientation as Qt applies it: mirrored and flipped first, then turned a quarter clockwise.
using Transformations = QImageIOHandler::Transformations;

// Works on fractions from 0 to 1. A clockwise quarter turn takes (x, y) to (1 - y, x): the stored
// top left (0, 0) becomes the top right (1, 0).
QPointF uprightPoint(QPointF stored, Transformations t)
{
    QPointF p(t.testFlag(QImageIOHandler::TransformationMirror) ? 1 - stored.x() : stored.x(),
              t.testFlag(QImageIOHandler::TransformationFlip) ? 1 - stored.y() : stored.y());
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        p = QPointF(1 - p.y(), p.x());
    return p;
}

// The exact inverse of uprightPoint, so the steps run backwards: the turn is undone first, then
// mirror and flip. A change to one needs the matching change in the other.
QPointF storedPoint(QPointF upright, Transformations t)
{
    QPointF p = upright;
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        p = QPointF(p.y(), 1 - p.x());
    return QPointF(t.testFlag(QImageIOHandler::TransformationMirror) ? 1 - p.x() : p.x(),
                   t.testFlag(QImageIOHandler::TransformationFlip) ? 1 - p.y() : p.y());
}

// Mirroring or turning swaps which corner is top left, so the corners are sorted again: the left
// half, 0 to 0.5, mirrored gives 1 and 0.5, and comes out as 0.5 to 1.
template <typename Map> QRectF mapArea(QRectF area, Transformations t, Map map)
{
    const QPointF a = map(area.topLeft(), t), b = map(area.bottomRight(), t);
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Must apply the same steps in the same order as uprightPoint, or the image and its reported area
// would disagree.
QImage uprightImage(QImage image, Transformations t)
{
    if (t == QImageIOHandler::TransformationNone)
        return image;
    image = image.mirrored(t.testFlag(QImageIOHandler::TransformationMirror),
                           t.testFlag(QImageIOHandler::TransformationFlip));
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// What decoding a preview takes: its decode, and the copies that crop and turn it.
qint64 previewDecodeBytes(const EmbeddedPreview& preview)
{
    // Three extra copies are counted at 4 bytes a pixel: for 160 x 120 that adds 230400 bytes to
    // the decode itself. Raw previews are charged by the same formula.
    JpegRequest request;
    request.stored = preview.size;
    request.target = preview.size;
    return jpegDecodeBytes(request) + 3 * qint64(preview.size.width()) * preview.size.height() * 4;
}

// The preview's own bytes: from the file when it is open, otherwise from the picture's bytes.
QByteArray previewBytes(const QByteArray& bytes, int fd, const EmbeddedPreview& preview)
{
    if (fd < 0)
        return Bytes(bytes).has(preview.offset, preview.length) ? bytes.mid(preview.offset, preview.length)
                                                                : QByteArray();
    QByteArray own(qsizetype(preview.length), Qt::Uninitialized);
    // A short read counts as no preview, and the caller goes on to the next one.
    if (readAt(fd, own.data(), preview.length, preview.offset) != preview.length)
        return {};
    return own;
}

// The smallest preview that shows the picture at `shown` (stored orientation), fitted; null when none does.
QImage storedPreview(const QByteArray& bytes, int fd, const Header& header, QSize shown, qint64 memoryLimit)
{
    std::vector<EmbeddedPreview> previews = header.previews;
    std::sort(previews.begin(), previews.end(), [](const EmbeddedPreview& a, const EmbeddedPreview& b) {
        return qint64(a.size.width()) * a.size.height() < qint64(b.size.width()) * b.size.height();
    });
    for (const EmbeddedPreview& preview : previews) {
        // A preview that is too small, too heavy or broken is passed over, not treated as a
        // failure; a larger one may still serve.
        const std::optional<QRect> content = previewContent(preview.size, header.storedPixels);
        if (!content || content->width() < shown.width() || content->height() < shown.height()
            || previewDecodeBytes(preview) > memoryLimit)
            continue;
        const QByteArray own = previewBytes(bytes, fd, preview);
        if (own.isEmpty())
            continue;
        QImage image;
        if (preview.kind == EmbeddedPreview::Kind::Jpeg) {
            JpegRequest request;
            request.stored = preview.size;
            request.target = preview.size;
            request.wholeOrNothing = true;
            image = decodeJpeg(own, request, memoryLimit).image;
            // A frame that says otherwise than the walk over it found is not the preview that was checked.
            if (image.size() != preview.size)
                continue;
        } else {
            image = decodeRawPreview(Bytes(own), preview);
        }
        image = fitPreview(image, header.storedPixels);
        if (!image.isNull())
            return image;
    }
    return {};
}

RasterPart decodeJpegPart(const QByteArray& bytes, int fd, const Header& header, QSize target, QRectF area,
                          qint64 memoryLimit, QSize shown)
{
    const Transformations t(header.transformation);
    if (!shown.isEmpty() && area.contains(QRectF(0, 0, 1, 1)) && !header.previews.empty()) {
        // Previews are compared in stored orientation, so for a quarter-turned picture a shown
        // size of 300 x 400 is looked up as 400 x 300.
        const QImage preview
            = storedPreview(bytes, fd, header, header.quarterTurn ? shown.transposed() : shown, memoryLimit);
        if (!preview.isNull()) {
            RasterPart result;
            result.image = uprightImage(preview, t);
            return result;
        }
    }
    JpegRequest request;
    request.stored = header.storedPixels;
    request.target = header.quarterTurn ? target.transposed() : target;
    // The decoder knows only the stored orientation; the area it reports back is mapped the other
    // way below.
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
    // Turned only after the comparison above, which needs image and area both as stored. With 4000
    // stored pixels across and half the width decoded, 2000 pixels count as full resolution, 1000
    // do not.
    result.image = uprightImage(part.image, t);
    result.area = mapArea(part.area, t, uprightPoint);
    return result;
}

qint64 wholeImageBytes(const Header& header)
{
    // Four bytes a pixel, widened to 64 bits before multiplying so that large sizes don't overflow
    // an int.
    return qint64(header.storedPixels.width()) * header.storedPixels.height() * 4;
}

} // namespace

// The smallest size with the source's proportions that fills the target in both directions, never
// larger than the source: 1000 x 500 for 100 x 100 scales by max(0.1, 0.2) to 200 x 100.
QSize coveringSize(QSize source, QSize target)
{
    if (source.isEmpty() || !target.isValid() || target.isEmpty())
        return source;
    const double scale = std::max(double(target.width()) / source.width(), double(target.height()) / source.height());
    if (scale >= 1.0)
        return source;
    // The small subtraction keeps floating-point noise just above a whole number from adding a
    // pixel; the clamp keeps a very thin picture at least 1 wide.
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
        // The maximum, not the sum: a preview and the full decode are alternatives, and either
        // must fit the share. The file's bytes are not counted for a JPEG.
        qint64 most = jpegDecodeBytes(request);
        for (const EmbeddedPreview& preview : header.previews)
            most = std::max(most, previewDecodeBytes(preview));
        return most;
    }
    // Whole in memory: the file, the picture, and its copy scaled down.
    const QSize kept = coveringSize(header.storedPixels, target);
    return fileBytes + wholeImageBytes(header) + qint64(kept.width()) * kept.height() * 4;
}

// Only a JPEG makes use of `fd`, `area` and `shown`; the other formats need the whole file in
// `bytes`.
RasterPart decodeRaster(const QByteArray& bytes, int fd, const Header& header, QSize target, QRectF area,
                        qint64 memoryLimit, QSize shown)
{
    if (header.format == Format::Jpeg)
        return decodeJpegPart(bytes, fd, header, target, area, memoryLimit, shown);
    if (wholeImageBytes(header) > memoryLimit)
        return {};
    RasterPart result;
    const QImage image = decodeWhole(bytes, header, memoryLimit);
    if (image.isNull())
        return {};
    result.whole = true;
    result.image = shrinkToTarget(image, target);
    // A scaled-down copy is not the full detail, so a later, larger drawing has to decode again.
    result.whole = result.image.size() == image.size();
    return result;
}

// With no descriptor, everything comes from `bytes`. The target also serves as the shown size, so
// an embedded preview large enough for it may be returned.
QImage decodeRaster(const QByteArray& bytes, const Header& header, QSize target)
{
    return decodeRaster(bytes, -1, header, target, QRectF(0, 0, 1, 1), qint64(AllocationLimitMegabytes) << 20, target)
        .image;
}

} // namespace platform::pictures
