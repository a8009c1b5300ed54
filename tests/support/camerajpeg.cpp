/*
 * Encodes a picture as a JPEG and splices segments in right behind its two-byte start marker, so a
 * later insertion lands before an earlier one and the EXIF segment, put in last, comes first. The
 * EXIF block is a small little-endian TIFF laid out by hand: a header, a directory with the
 * orientation and, when the preview goes into EXIF, a second directory followed by the preview's
 * bytes. Overridden offsets and lengths change only what the directories say, not where the bytes
 * lie.
 */
#include "support/camerajpeg.h"

#include <QBuffer>
#include <QImageWriter>

namespace testing {
namespace {

void put16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}
void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xFFFF), put16(out, value >> 16);
}
// A little-endian IFD entry of one SHORT (type 3) or LONG (type 4).
void entry(QByteArray& out, quint32 tag, quint32 type, quint32 value)
{
    put16(out, tag), put16(out, type), put32(out, 1);
    if (type == 3)
        put16(out, value), put16(out, 0);
    else
        put32(out, value);
}

// The length is big-endian and counts its own two bytes but not the marker: 10 bytes of data give
// 00 0C. It has 16 bits, so data may hold at most 65533 bytes.
QByteArray segment(char marker, const QByteArray& data)
{
    QByteArray out("\xFF", 1);
    out.append(marker);
    const qsizetype length = data.size() + 2;
    out.append(char(length >> 8)).append(char(length & 0xFF));
    return out + data;
}

} // namespace

QByteArray jpegOf(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("can't write a JPEG");
    return bytes;
}

QByteArray CameraJpeg::bytes() const
{
    QByteArray jpeg = jpegOf(picture);
    if (jfif && !preview.isEmpty())
        jpeg.insert(2, segment('\xE0', QByteArray("JFXX\0\x10", 6) + preview));
    if (!rgbPreview.isNull()) {
        QByteArray pixels("JFXX\0\x13", 6);
        // Width and height get one byte each, so neither may exceed 255.
        pixels.append(char(rgbPreview.width())).append(char(rgbPreview.height()));
        for (int y = 0; y < rgbPreview.height(); ++y)
            for (int x = 0; x < rgbPreview.width(); ++x) {
                const QRgb c = rgbPreview.pixel(x, y);
                pixels.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
            }
        jpeg.insert(2, segment('\xE0', pixels));
    }
    // IFD0 at 8 with the orientation; IFD1 after it with the thumbnail's place; the thumbnail last.
    const bool thumbnail = !jfif && !preview.isEmpty();
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    put16(tiff, 1);
    entry(tiff, 0x0112, 3, quint32(orientation));
    // Header, entry count, one entry and the link to the next directory: 26.
    const quint32 ifd1 = 8 + 2 + 12 + 4;
    put32(tiff, !thumbnail ? 0 : ifd1Offset >= 0 ? quint32(ifd1Offset) : ifd1);
    if (thumbnail) {
        // From 26 on, a count, three entries and a link take 42 bytes, so the preview starts at
        // 68.
        const quint32 at = ifd1 + 2 + 3 * 12 + 4;
        put16(tiff, 3);
        entry(tiff, 0x0103, 3, 6);
        entry(tiff, 0x0201, 4, previewOffset >= 0 ? quint32(previewOffset) : at);
        entry(tiff, 0x0202, 4, previewLength >= 0 ? quint32(previewLength) : quint32(preview.size()));
        put32(tiff, 0);
        tiff.append(preview);
    }
    return jpeg.insert(2, segment('\xE1', QByteArray("Exif\0\0", 6) + tiff));
}

} // namespace testing
