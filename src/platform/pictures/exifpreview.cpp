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
    bool has(qint64 at, qint64 count) const
    {
        return at >= 0 && count >= 0 && at <= m_length && count <= m_length - at;
    }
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

int luma(QRgb pixel)
{
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
}

// The brightness of `rect` in `image`: its mean and how far its pixels stray from it.
struct Brightness {
    int mean = 0;
    int most = 0; // the largest difference of a pixel from the mean
    double average = 0; // the mean difference
};

Brightness brightness(const QImage& image, QRect rect)
{
    Brightness b;
    if (rect.isEmpty())
        return b;
    const qint64 n = qint64(rect.width()) * rect.height();
    qint64 sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x)
            sum += luma(line[x]);
    }
    b.mean = int(sum / n);
    qint64 deviation = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const int d = std::abs(luma(line[x]) - b.mean);
            b.most = std::max(b.most, d);
            deviation += d;
        }
    }
    b.average = double(deviation) / n;
    return b;
}

// One brightness throughout, JPEG's ringing aside (its colours bleed further, so they aren't looked at).
bool even(const Brightness& b)
{
    return b.most <= 40 && b.average <= 6;
}

// Whether the picture's edge next to a bar of `bar` can be told from the bar.
bool edgeShows(const Brightness& bar, const Brightness& edge)
{
    return !even(edge) || std::abs(edge.mean - bar.mean) > 24;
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
    // The bars without the line next to the picture, where JPEG blurs one into the other; the
    // picture's edge, two lines inside it, beside each.
    QRect bars[2], edges[2];
    const QRect c = *content;
    if (c.width() == image.width()) {
        bars[0] = QRect(0, 0, image.width(), c.top() - 1);
        bars[1] = QRect(0, c.bottom() + 2, image.width(), image.height() - c.bottom() - 2);
        edges[0] = QRect(0, c.top() + 1, image.width(), 2);
        edges[1] = QRect(0, c.bottom() - 2, image.width(), 2);
    } else {
        bars[0] = QRect(0, 0, c.left() - 1, image.height());
        bars[1] = QRect(c.right() + 2, 0, image.width() - c.right() - 2, image.height());
        edges[0] = QRect(c.left() + 1, 0, 2, image.height());
        edges[1] = QRect(c.right() - 2, 0, 2, image.height());
    }
    const Brightness first = brightness(pixels, bars[0]), second = brightness(pixels, bars[1]);
    if (!even(first) || !even(second) || std::abs(first.mean - second.mean) > 24)
        return {};
    // A preview of one colour throughout is squeezed, not padded: the bars must end where the picture begins.
    if (!edgeShows(first, brightness(pixels, edges[0])) && !edgeShows(second, brightness(pixels, edges[1])))
        return {};
    return image.copy(c);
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
