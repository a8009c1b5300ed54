#include "platform/pictures/header.h"

#include "platform/pictures/bytes.h"
#include "platform/pictures/metafileheader.h"
#include "platform/system/files.h"

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace platform::pictures {
namespace {

[[noreturn]] void damaged(const QString& why)
{
    throw BadPicture{QStringLiteral("the file is damaged (%1)").arg(why)};
}
[[noreturn]] void cutShort()
{
    damaged(QStringLiteral("it ends too early"));
}
[[noreturn]] void tooLarge(QSize declared)
{
    damaged(QStringLiteral("its header declares %1 x %2 pixels, more than the file can hold")
                .arg(declared.width())
                .arg(declared.height()));
}

// The most pixels that `length` bytes of a format can honestly encode. The factors are above the best
// compression each format can reach on a single-coloured picture: JPEG needs at least one bit per 8 x 8
// block, GIF's LZW at most 4096 pixels per 12-bit code, BMP's run-length code 255 pixels per 2 bytes.
void checkDeclaredSize(QSize declared, qint64 length, qint64 pixelsPerByte)
{
    if (declared.width() <= 0 || declared.height() <= 0)
        damaged(QStringLiteral("its header declares no size"));
    if (qint64(declared.width()) * declared.height() > length * pixelsPerByte)
        tooLarge(declared);
}

Format sniff(const Bytes& b)
{
    if (b.u8(0) == 0xFF && b.u8(1) == 0xD8 && b.u8(2) == 0xFF)
        return Format::Jpeg;
    if (b.startsWith(0, "GIF87a", 6) || b.startsWith(0, "GIF89a", 6))
        return Format::Gif;
    if (b.startsWith(0, "BM", 2))
        return Format::Bmp;
    if (b.has(0, 6) && b.u16le(0) == 0 && b.u16le(2) == 1 && b.u16le(4) > 0)
        return Format::Ico;
    if (looksLikeWmf(b))
        return Format::Wmf;
    if (looksLikeEmf(b))
        return Format::Emf;
    throw BadPicture{QStringLiteral("the file is not a picture that can be shown (GIF, JPEG, BMP, ICO, WMF or EMF)")};
}

bool isStartOfFrame(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// What the walk over a JPEG learns besides its size.
struct JpegFacts {
    qint64 firstScanAt = 0; // where the first scan's data begins: all before it is metadata
    qint64 coefficientBytes = 0;
    bool progressive = false;
    int scans = 0;
};

bool isProgressive(uint8_t marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// The decoder reads 8-bit samples of the sequential and progressive processes, Huffman or
// arithmetic coded; lossless, hierarchical and 12-bit pictures it refuses once it has begun. Told
// from the frame header, such a picture can't be loaded at all.
void checkDecodableFrame(uint8_t marker, int precision)
{
    if (precision != 8)
        throw BadPicture{QStringLiteral("it is a JPEG of %1-bit samples, which can't be decoded").arg(precision)};
    if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2 && marker != 0xC9 && marker != 0xCA)
        throw BadPicture{QStringLiteral("it is a lossless or hierarchical JPEG, which can't be decoded")};
}

// What a decoder that keeps every coefficient holds: 64 of 2 bytes for each 8 x 8 block of each
// component, its blocks counted with the component's sampling.
template <typename Source> qint64 coefficientBytes(const Source& b, qint64 at, qint64 length, QSize size)
{
    const int components = b.u8(at + 7);
    if (length < 8 + 3 * components)
        damaged(QStringLiteral("the frame header is short"));
    int maxH = 1, maxV = 1;
    for (int c = 0; c < components; ++c) {
        maxH = std::max(maxH, b.u8(at + 9 + 3 * c) >> 4);
        maxV = std::max(maxV, b.u8(at + 9 + 3 * c) & 15);
    }
    qint64 bytes = 0;
    for (int c = 0; c < components; ++c) {
        const int h = std::max(1, b.u8(at + 9 + 3 * c) >> 4), v = std::max(1, b.u8(at + 9 + 3 * c) & 15);
        const qint64 columns = (qint64(size.width()) * h + 8 * maxH - 1) / (8 * maxH) + maxH;
        const qint64 rows = (qint64(size.height()) * v + 8 * maxV - 1) / (8 * maxV) + maxV;
        bytes += columns * rows * 128;
    }
    return bytes;
}

// Walks the markers to the end of the image, through the entropy-coded data of every scan.
template <typename Source> QSize readJpeg(const Source& b, JpegFacts& facts)
{
    QSize size;
    qint64 pos = 2;
    for (;;) {
        // Stray bytes before a marker are skipped, as libjpeg does.
        while (b.has(pos, 1) && b.u8(pos) != 0xFF)
            ++pos;
        if (!b.has(pos, 2))
            cutShort();
        while (b.u8(pos + 1) == 0xFF && b.has(pos + 1, 2))
            ++pos; // fill bytes
        const uint8_t marker = b.u8(pos + 1);
        pos += 2;
        if (marker == 0xD9) {
            if (size.isEmpty())
                damaged(QStringLiteral("it has no frame"));
            return size;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        const qint64 length = b.u16be(pos);
        if (length < 2)
            damaged(QStringLiteral("a segment has no length"));
        if (!b.has(pos, length))
            cutShort();
        if (isStartOfFrame(marker) && size.isEmpty()) {
            if (length < 8)
                damaged(QStringLiteral("the frame header is short"));
            size = QSize(b.u16be(pos + 5), b.u16be(pos + 3));
            checkDeclaredSize(size, b.size(), 1024);
            checkDecodableFrame(marker, b.u8(pos + 2));
            facts.progressive = isProgressive(marker);
            facts.coefficientBytes = coefficientBytes(b, pos, length, size);
        }
        pos += length;
        if (marker == 0xDA && facts.scans++ == 0)
            facts.firstScanAt = pos;
        if (marker != 0xDA)
            continue;
        if (size.isEmpty())
            damaged(QStringLiteral("a scan comes before the frame"));
        // Entropy-coded data: 0xFF is followed by 0 (a stuffed byte) or a restart marker within a scan.
        for (;;) {
            pos = b.find(pos, 0xFF);
            if (pos < 0)
                cutShort();
            const uint8_t next = b.u8(pos + 1);
            if (!b.has(pos, 2))
                cutShort();
            if (next == 0 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                pos += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
}

// Up to the end of the first image's data, which is all that is shown.
QSize readGif(const Bytes& b)
{
    QSize screen(b.u16le(6), b.u16le(8));
    const uint8_t flags = b.u8(10);
    qint64 pos = 13;
    if (flags & 0x80)
        pos += 3 << ((flags & 7) + 1);
    auto skipSubBlocks = [&] {
        for (;;) {
            if (!b.has(pos, 1))
                cutShort();
            const uint8_t count = b.u8(pos++);
            if (count == 0)
                return;
            pos += count;
        }
    };
    for (;;) {
        if (!b.has(pos, 1))
            cutShort();
        const uint8_t block = b.u8(pos++);
        if (block == 0x21) {
            ++pos; // label
            skipSubBlocks();
        } else if (block == 0x2C) {
            if (!b.has(pos, 9))
                cutShort();
            // A side the screen leaves at 0 reaches to the image's far edge, as Qt's reader takes it.
            const QSize reach(b.u16le(pos) + b.u16le(pos + 4), b.u16le(pos + 2) + b.u16le(pos + 6));
            const uint8_t local = b.u8(pos + 8);
            pos += 9;
            if (local & 0x80)
                pos += 3 << ((local & 7) + 1);
            ++pos; // LZW code size
            skipSubBlocks();
            const QSize size(screen.width() > 0 ? screen.width() : reach.width(),
                             screen.height() > 0 ? screen.height() : reach.height());
            checkDeclaredSize(size, b.size(), 4096);
            return size;
        } else if (block == 0x3B) {
            damaged(QStringLiteral("it holds no image"));
        } else {
            damaged(QStringLiteral("an unknown block"));
        }
    }
}

qint64 dibStride(qint64 width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

bool knownDepth(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A device-independent bitmap's header at `at` with `available` bytes for header and pixels;
// `heightFactor` is 2 in an icon, whose height counts the transparency mask too.
QSize readDib(const Bytes& b, qint64 at, qint64 available, qint64 pixelsAt, int heightFactor)
{
    const quint32 headerSize = b.u32le(at);
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (headerSize == 12) {
        width = b.u16le(at + 4);
        height = b.u16le(at + 6);
        bits = b.u16le(at + 10);
    } else if (headerSize >= 16 && headerSize <= 124) {
        // OS/2 2.x headers may stop after any field; the rest are zero.
        width = b.s32le(at + 4);
        height = b.s32le(at + 8);
        bits = b.u16le(at + 14);
        compression = headerSize >= 20 ? b.u32le(at + 16) : 0;
    } else {
        damaged(QStringLiteral("an unknown bitmap header"));
    }
    if (!b.has(at, headerSize) || available < headerSize)
        cutShort();
    if (height < 0)
        height = -height;
    height /= heightFactor;
    if (!knownDepth(bits))
        damaged(QStringLiteral("an unknown number of bits per pixel"));
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        damaged(QStringLiteral("its header declares no usable size"));
    const QSize size{int(width), int(height)};
    if (pixelsAt < 0) {
        // An icon's pixels follow its header and palette.
        const quint32 used = headerSize >= 40 ? b.u32le(at + 32) : 0;
        const qint64 colours = bits <= 8 ? (used ? qMin<qint64>(used, 256) : qint64(1) << bits) : 0;
        pixelsAt = at + headerSize + colours * (headerSize == 12 ? 3 : 4) + (compression == 3 ? 12 : 0);
    }
    const qint64 pixelBytes = available - (pixelsAt - at);
    // OS/2 2.x numbers its compressions differently: 3 is Huffman coding, 4 run-length coded 24-bit.
    const bool os2 = headerSize < 40 || headerSize == 64;
    if (os2 && compression == 3)
        throw BadPicture{QStringLiteral("the bitmap's compression is not supported")};
    if (compression == 1 || compression == 2 || (os2 && compression == 4 && bits == 24)) {
        checkDeclaredSize(size, pixelBytes, 128);
    } else if (compression == 0 || compression == 3 || compression == 6) {
        // An icon's transparency mask is not required: some writers leave it out.
        if (pixelBytes < dibStride(width, bits) * height)
            tooLarge(size);
    } else {
        throw BadPicture{QStringLiteral("the bitmap's compression is not supported")};
    }
    return size;
}

QSize readBmp(const Bytes& b)
{
    if (!b.has(0, 18))
        cutShort();
    const qint64 pixelsAt = b.u32le(10);
    if (pixelsAt < 26 || pixelsAt > b.size())
        damaged(QStringLiteral("the pixels lie outside the file"));
    return readDib(b, 14, b.size() - 14, pixelsAt, 1);
}

bool isPngAt(const Bytes& b, qint64 at)
{
    return b.startsWith(at, "\x89PNG\r\n\x1a\n", 8);
}

// The largest image of the icon: by area, then by depth, the first of equals.
void readIco(const Bytes& b, Header& header)
{
    const int count = b.u16le(4);
    if (!b.has(6, qint64(count) * 16))
        cutShort();
    qint64 bestArea = -1;
    int bestBits = -1;
    for (int i = 0; i < count; ++i) {
        const qint64 entry = 6 + qint64(i) * 16;
        const qint64 length = b.u32le(entry + 8);
        const qint64 offset = b.u32le(entry + 12);
        if (length < 16 || !b.has(offset, length))
            cutShort();
        QSize size;
        int bits = b.u16le(entry + 6);
        if (isPngAt(b, offset)) {
            const quint32 width = b.u32be(offset + 16), height = b.u32be(offset + 20);
            if (width == 0 || height == 0 || width > 4096 || height > 4096)
                damaged(QStringLiteral("an icon image declares no usable size"));
            size = QSize(int(width), int(height));
            checkDeclaredSize(size, length, 4096);
        } else {
            size = readDib(b, offset, length, -1, 2);
            bits = b.u16le(offset + 14);
        }
        const qint64 area = qint64(size.width()) * size.height();
        if (area > bestArea || (area == bestArea && bits > bestBits)) {
            bestArea = area;
            bestBits = bits;
            header.iconIndex = i;
            header.storedPixels = size;
        }
    }
}

// Qt reads the EXIF orientation from the metadata before the first scan.
int exifTransformation(const QByteArray& metadata)
{
    QByteArray copy = metadata;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return int(reader.transformation());
}

constexpr int MaxPreviewSide = 1024;

// The previews of the metadata whose size can be known: a JPEG one must be a sound JPEG itself.
std::vector<EmbeddedPreview> soundPreviews(const QByteArray& metadata, QSize picture)
{
    const Bytes head(metadata);
    std::vector<EmbeddedPreview> sound;
    for (EmbeddedPreview preview : findEmbeddedPreviews(head)) {
        if (preview.kind == EmbeddedPreview::Kind::Jpeg) {
            try {
                JpegFacts facts;
                preview.size = readJpeg(Bytes(head.data() + preview.offset, preview.length), facts);
            } catch (const BadPicture&) {
                continue;
            }
        }
        // A preview is small: one that declares more is not decoded for a thumbnail.
        const QSize most = picture.boundedTo(QSize(MaxPreviewSide, MaxPreviewSide));
        if (!preview.size.isEmpty() && preview.size.width() <= most.width() && preview.size.height() <= most.height())
            sound.push_back(preview);
    }
    return sound;
}

void setJpegFacts(Header& header, const JpegFacts& facts, const QByteArray& metadata)
{
    header.previews = soundPreviews(metadata, header.storedPixels);
    // Qt's reader wants the end of the image after the scan's header.
    header.transformation = exifTransformation(metadata + QByteArray("\xFF\xD9", 2));
    header.quarterTurn = (header.transformation & QImageIOHandler::TransformationRotate90) != 0;
    if (facts.progressive || facts.scans > 1)
        header.wholeCoefficientBytes = facts.coefficientBytes;
}

void setRasterSize(Header& header)
{
    const QSize upright = header.quarterTurn ? header.storedPixels.transposed() : header.storedPixels;
    header.twips = QSizeF(upright) * TwipsPerPixel;
}

} // namespace

Header readHeader(const QByteArray& bytes)
{
    const Bytes b(bytes);
    Header header;
    header.format = sniff(b);
    switch (header.format) {
    case Format::Jpeg: {
        JpegFacts facts;
        header.storedPixels = readJpeg(b, facts);
        setJpegFacts(header, facts, bytes.left(qsizetype(facts.firstScanAt)));
        break;
    }
    case Format::Gif:
        header.storedPixels = readGif(b);
        break;
    case Format::Bmp:
        header.storedPixels = readBmp(b);
        break;
    case Format::Ico:
        readIco(b, header);
        break;
    case Format::Wmf:
    case Format::Emf: {
        const MetafileHeader meta = header.format == Format::Wmf ? readWmfHeader(b) : readEmfHeader(b);
        header.frame = meta.frame;
        header.twips = meta.twips;
        return header;
    }
    }
    setRasterSize(header);
    return header;
}

void prepareHeaderReading()
{
    // A picture of one pixel, written and read through the same plugin.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::black);
    pixel.save(&buffer, "jpeg");
    (void)exifTransformation(bytes);
}

Header readHeader(int fd, qint64 size)
{
    const FileBytes file(fd, size);
    if (!(file.u8(0) == 0xFF && file.u8(1) == 0xD8 && file.u8(2) == 0xFF)) {
        // The other formats are parsed in memory, as they are decoded (a file that shrinks under a
        // mapping would end the program).
        const std::vector<uint8_t> all = file.read(0, size);
        if (file.failed())
            throw BadPicture{QStringLiteral("the file can't be read")};
        return readHeader(QByteArray::fromRawData(reinterpret_cast<const char*>(all.data()), qsizetype(all.size())));
    }
    Header header;
    header.format = Format::Jpeg;
    JpegFacts facts;
    header.storedPixels = readJpeg(file, facts);
    if (file.failed())
        throw BadPicture{QStringLiteral("the file can't be read")};
    const std::vector<uint8_t> metadata = file.read(0, facts.firstScanAt);
    setJpegFacts(header, facts, QByteArray(reinterpret_cast<const char*>(metadata.data()), qsizetype(metadata.size())));
    setRasterSize(header);
    return header;
}

// --- FileBytes ---------------------------------------------------------------------------------

bool FileBytes::load(qint64 at, qint64 count) const
{
    if (!has(at, count))
        return false;
    if (at >= m_start && at + count <= m_start + qint64(m_buffer.size()))
        return true;
    const qint64 length = std::min(std::max(Window, count), m_size - at);
    m_buffer.resize(size_t(length));
    if (readAt(m_fd, m_buffer.data(), length, at) != length) {
        m_failed = true;
        m_buffer.clear();
        return false;
    }
    m_start = at;
    return true;
}

qint64 FileBytes::find(qint64 from, uint8_t byte) const
{
    for (qint64 at = from; has(at, 1);) {
        if (!load(at, 1))
            return -1;
        const qint64 offset = at - m_start;
        const void* found = std::memchr(m_buffer.data() + offset, byte, m_buffer.size() - size_t(offset));
        if (found)
            return m_start + (static_cast<const uint8_t*>(found) - m_buffer.data());
        at = m_start + qint64(m_buffer.size());
    }
    return -1;
}

std::vector<uint8_t> FileBytes::read(qint64 at, qint64 count) const
{
    std::vector<uint8_t> bytes;
    if (at < 0 || count <= 0 || at >= m_size)
        return bytes;
    count = std::min(count, m_size - at);
    bytes.resize(size_t(count));
    const qint64 done = readAt(m_fd, bytes.data(), count, at);
    if (done != count) {
        m_failed = true;
        bytes.resize(size_t(std::max<qint64>(done, 0)));
        return bytes;
    }
    return bytes;
}

} // namespace platform::pictures
