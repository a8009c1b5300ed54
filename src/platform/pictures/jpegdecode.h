#pragma once
// JPEG through libjpeg-turbo, read a few rows at a time: scaled in the decoder, cropped to the part
// that is shown, and reduced row by row, so a decode takes memory in proportion to what it makes.

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>

namespace platform::pictures {

struct JpegPart {
    QImage image;
    QRectF area; // the part of the stored picture it shows, in fractions of its width and height
};

struct JpegRequest {
    QSize stored; // the picture's stored size, from its header
    QSize target; // the whole picture is drawn at least this large (stored orientation)
    QRectF area{0, 0, 1, 1}; // the part wanted, in fractions of the stored picture
    qint64 coefficientBytes = 0; // what a multi-scan picture holds whole (Header::wholeCoefficientBytes)
    bool wholeOrNothing = false; // damaged data gives nothing rather than the part that could be read
};

// What the decode of `request` may take at most: the budget to reserve before it starts.
qint64 jpegDecodeBytes(const JpegRequest& request);

// Decodes from the open file `fd` or from `bytes`; refuses to take more than `memoryLimit` bytes.
// The image covers `request.target`'s resolution over at least `request.area`. A null image when the
// content can't be decoded.
JpegPart decodeJpeg(int fd, const JpegRequest& request, qint64 memoryLimit);
JpegPart decodeJpeg(const QByteArray& bytes, const JpegRequest& request, qint64 memoryLimit);

} // namespace platform::pictures
