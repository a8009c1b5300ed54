#include "platform/pictures/exifpreview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::pictures {
namespace {

// A TIFF structure inside an EXIF segment: offsets count from its first byte, in its own byte order.
class Tiff {
public:
    Tiff(const Bytes& file, qint64 start, qint64 length) : m_file(file), m_start(start), m_length(length)
    {
        m_valid = length >= 8
            && ((file.startsWith(start, "II", 2) && file.u16le(start + 2) == 42)
                || (file.startsWith(start, "MM", 2) && file.u16be(start + 2) == 42));
        m_little = file.u8(start) == 'I';
    }

    bool valid() const { return m_valid; }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= m_length && count <= m_length - at; }
    quint32 u16(qint64 at) const { return m_little ? m_file.u16le(m_start + at) : m_file.u16be(m_start + at); }
    quint32 u32(qint64 at) const { return m_little ? m_file.u32le(m_start + at) : m_file.u32be(m_start + at); }
    qint64 fileOffset(qint64 at) const { return m_start + at; }

    // The value of a SHORT or LONG entry of one item, at the entry's start `entry`.
    std::optional<quint32> number(qint64 entry) const
    {
        const quint32 type = u16(entry + 2), count = u32(entry + 4);
        if (count != 1)
            return std::nullopt;
        if (type == 3)
            return u16(entry + 8);
        if (type == 4)
            return u32(entry + 8);
        return std::nullopt;
    }

    // The entries of the directory at `at`, or 0 when it doesn't fit; `next` gets the following one's offset.
    int entries(qint64 at, quint32& next) const
    {
        if (!has(at, 2))
            return 0;
        const int count = int(u16(at));
        if (!has(at + 2, qint64(count) * 12 + 4))
            return 0;
        next = u32(at + 2 + qint64(count) * 12);
        return count;
    }

private:
    const Bytes& m_file;
    qint64 m_start, m_length;
    bool m_valid = false;
    bool m_little = false;
};

// IFD1's JPEG thumbnail; the EXIF segment's data starts at `at` with `length` bytes.
std::optional<EmbeddedPreview> exifThumbnail(const Bytes& head, qint64 at, qint64 length)
{
    if (length < 6 || !head.startsWith(at, "Exif\0\0", 6))
        return std::nullopt;
    const Tiff tiff(head, at + 6, length - 6);
    if (!tiff.valid())
        return std::nullopt;
    quint32 ifd1 = 0;
    if (tiff.entries(tiff.u32(4), ifd1) == 0 || ifd1 == 0)
        return std::nullopt;
    quint32 none = 0;
    const int count = tiff.entries(ifd1, none);
    std::optional<quint32> offset, bytes, compression;
    for (int i = 0; i < count; ++i) {
        const qint64 entry = qint64(ifd1) + 2 + qint64(i) * 12;
        switch (tiff.u16(entry)) {
        case 0x0103:
            compression = tiff.number(entry);
            break;
        case 0x0201:
            offset = tiff.number(entry);
            break;
        case 0x0202:
            bytes = tiff.number(entry);
            break;
        default:
            break;
        }
    }
    // 6 is JPEG; an uncompressed TIFF thumbnail (1) is not one of ours.
    if (!offset || !bytes || (compression && *compression != 6) || !tiff.has(*offset, *bytes) || *bytes < 4)
        return std::nullopt;
    EmbeddedPreview preview;
    preview.kind = EmbeddedPreview::Kind::Jpeg;
    preview.offset = tiff.fileOffset(*offset);
    preview.length = *bytes;
    return preview;
}

// The JFIF extension's thumbnail; its segment's data starts at `at` with `length` bytes.
std::optional<EmbeddedPreview> jfifThumbnail(const Bytes& head, qint64 at, qint64 length)
{
    if (length < 6 || !head.startsWith(at, "JFXX\0", 5))
        return std::nullopt;
    const uint8_t code = head.u8(at + 5);
    EmbeddedPreview preview;
    if (code == 0x10) {
        preview.kind = EmbeddedPreview::Kind::Jpeg;
        preview.offset = at + 6;
        preview.length = length - 6;
        return preview.length >= 4 ? std::optional(preview) : std::nullopt;
    }
    if (code != 0x11 && code != 0x13)
        return std::nullopt;
    const int width = head.u8(at + 6), height = head.u8(at + 7);
    const qint64 pixels = qint64(width) * height;
    preview.kind = code == 0x13 ? EmbeddedPreview::Kind::Rgb : EmbeddedPreview::Kind::Palette;
    preview.offset = at + 8;
    preview.length = code == 0x13 ? pixels * 3 : 768 + pixels;
    preview.size = QSize(width, height);
    if (pixels == 0 || preview.length > length - 8)
        return std::nullopt;
    return preview;
}

// Whether the pixels of `rect` in `image` are of one colour, JPEG's ringing aside; gives it in `colour`.
bool isBar(const QImage& image, QRect rect, QRgb& colour)
{
    if (rect.isEmpty())
        return false;
    qint64 sum[3] = {};
    const qint64 n = qint64(rect.width()) * rect.height();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            sum[0] += qRed(line[x]);
            sum[1] += qGreen(line[x]);
            sum[2] += qBlue(line[x]);
        }
    }
    const int mean[3] = {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
    qint64 deviation = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const int d = std::max({std::abs(qRed(line[x]) - mean[0]), std::abs(qGreen(line[x]) - mean[1]),
                                    std::abs(qBlue(line[x]) - mean[2])});
            // Ringing near the picture's edge stays well below this; an edge in the picture doesn't.
            if (d > 48)
                return false;
            deviation += d;
        }
    }
    colour = qRgb(mean[0], mean[1], mean[2]);
    return deviation <= 6 * n;
}

bool similar(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24
        && std::abs(qBlue(a) - qBlue(b)) <= 24;
}

} // namespace

std::vector<EmbeddedPreview> findEmbeddedPreviews(const Bytes& head)
{
    std::vector<EmbeddedPreview> found;
    bool exifSeen = false;
    if (!(head.u8(0) == 0xFF && head.u8(1) == 0xD8))
        return found;
    qint64 pos = 2;
    // The segments before the first scan; what follows an unreadable one is not looked at.
    while (head.has(pos, 4) && head.u8(pos) == 0xFF) {
        const uint8_t marker = head.u8(pos + 1);
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qint64 length = head.u16be(pos + 2);
        if (length < 2 || !head.has(pos + 2, length))
            break;
        const qint64 data = pos + 4, size = length - 2;
        std::optional<EmbeddedPreview> preview;
        if (marker == 0xE1 && !exifSeen && head.startsWith(data, "Exif\0\0", 6)) {
            exifSeen = true;
            preview = exifThumbnail(head, data, size);
        } else if (marker == 0xE0) {
            preview = jfifThumbnail(head, data, size);
        }
        if (preview)
            found.push_back(*preview);
        pos += 2 + length;
    }
    return found;
}

std::optional<QRect> previewContent(QSize preview, QSize picture)
{
    if (preview.isEmpty() || picture.isEmpty())
        return std::nullopt;
    const double pictureAspect = double(picture.width()) / picture.height();
    const double previewAspect = double(preview.width()) / preview.height();
    if (std::abs(previewAspect / pictureAspect - 1) <= 0.01)
        return QRect(QPoint(0, 0), preview);
    // Bars above and below a wider picture, beside a taller one.
    const bool rows = pictureAspect > previewAspect;
    const int across = rows ? preview.height() : preview.width();
    const int content = int(std::lround(rows ? preview.width() / pictureAspect : preview.height() * pictureAspect));
    const int before = (across - content) / 2, after = across - content - before;
    if (before < 2 || after < 2)
        return std::nullopt;
    return rows ? QRect(0, before, preview.width(), content) : QRect(before, 0, content, preview.height());
}

QImage fitPreview(const QImage& image, QSize picture)
{
    const std::optional<QRect> content = previewContent(image.size(), picture);
    if (!content)
        return {};
    if (content->size() == image.size())
        return image;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    // The bars, without the line next to the picture, where JPEG blurs one into the other.
    QRect first, second;
    if (content->width() == image.width()) {
        first = QRect(0, 0, image.width(), content->top() - 1);
        second = QRect(0, content->bottom() + 2, image.width(), image.height() - content->bottom() - 2);
    } else {
        first = QRect(0, 0, content->left() - 1, image.height());
        second = QRect(content->right() + 2, 0, image.width() - content->right() - 2, image.height());
    }
    QRgb a = 0, b = 0;
    if (!isBar(pixels, first, a) || !isBar(pixels, second, b) || !similar(a, b))
        return {};
    return image.copy(*content);
}

QImage decodeRawPreview(const Bytes& bytes, const EmbeddedPreview& preview)
{
    const int width = preview.size.width(), height = preview.size.height();
    const bool rgb = preview.kind == EmbeddedPreview::Kind::Rgb;
    if (preview.kind == EmbeddedPreview::Kind::Jpeg || preview.size.isEmpty()
        || !bytes.has(0, rgb ? qint64(width) * height * 3 : 768 + qint64(width) * height))
        return {};
    QImage image(preview.size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const uint8_t* data = bytes.data();
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const qint64 i = qint64(y) * width + x;
            const uint8_t* p = rgb ? data + i * 3 : data + qint64(data[768 + i]) * 3;
            line[x] = qRgb(p[0], p[1], p[2]);
        }
    }
    return image;
}

} // namespace platform::pictures
