#pragma once
// Decoding GIF, JPEG, BMP and ICO at the size the picture is drawn: JPEG through libjpeg-turbo, a few
// rows at a time and only the part that shows; the others through Qt's own readers, whole.

#include "platform/pictures/header.h"

#include <QImage>
#include <QRectF>

namespace platform::pictures {

// Qt refuses decodes above 128 MB by default; a 12000 x 12000 photo decoded whole needs 550 MB.
// Sizes that the file can't hold are refused by the header check long before this, and the decoding
// budget before the decoder starts.
inline constexpr int AllocationLimitMegabytes = 1024;

// Pixels of a part of the upright picture.
struct RasterPart {
    QImage image;
    QRectF area{0, 0, 1, 1}; // the part shown, in fractions of the upright picture's width and height
    bool whole = false; // the picture at its full resolution: no larger decode can show more
};

// What decoding `area` of the picture for `target` may take at most, the file's bytes included for
// the formats that are decoded in memory (`fileBytes`).
qint64 rasterDecodeBytes(const Header& header, QSize target, QRectF area, qint64 fileBytes);

// The upright picture drawn at `target` (at or above it where the format allows, JPEG; otherwise
// whole and scaled down when much larger), `area` of it at least. JPEG reads from `fd` when it is
// open, otherwise from `bytes`; the other formats always from `bytes`. A null image when the content
// can't be decoded or the decode would take more than `memoryLimit`.
//
// For the whole of a JPEG that is drawn now at `shown` device pixels (upright; an empty size: not
// asked), an embedded preview that shows it with the detail of that size serves instead: one whose
// aspect is the picture's, or whose bars can be cropped, sound and at least `shown` large.
RasterPart decodeRaster(const QByteArray& bytes, int fd, const Header& header, QSize target, QRectF area,
                        qint64 memoryLimit, QSize shown = QSize());

// The whole picture for `target`, from `bytes`, with Qt's own memory limit; a preview serves as above.
QImage decodeRaster(const QByteArray& bytes, const Header& header, QSize target);

// The size at or above `target` in both directions that keeps the aspect of `source`; never above `source`.
QSize coveringSize(QSize source, QSize target);

} // namespace platform::pictures
