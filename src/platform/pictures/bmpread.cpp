/*
 * Turns the bytes of a BMP file into a QImage, or a null image when the headers or the plain pixel
 * data don't hold up. readLayout checks the headers and gathers size, masks, palette and pixel
 * offset into a Layout; decodeBmp hands that to readRle for run-length codes and to readPlain for
 * the rest. needsOwnBmpReader builds the same Layout to decide whether this reader or Qt's takes
 * the file. Both pixel readers rely on the limits readLayout enforces, so it has to run first.
 */
#include "platform/pictures/bmpread.h"

#include "platform/pictures/bytes.h"

#include <QList>

#include <bit>
#include <optional>

namespace platform::pictures {
namespace {

constexpr qint64 FileHeaderBytes = 14;
constexpr int MaxSide = 65535;
constexpr qint64 MaxPixels = qint64(1) << 28; // 1 GB of ARGB32
// A run-length coded byte pair gives at most 255 pixels.
constexpr qint64 PixelsPerRleByte = 128;

enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, Rle24OrJpeg = 4, Png = 5, AlphaBitFields = 6 };

// One channel of a pixel, cut out by its mask and stretched to 0..255. The mask 0x7C00 gives shift
// 10 and max 31, so a raw 31 becomes 255 and a raw 16 becomes 131.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;
    Channel() = default;
    // Members are initialised in declaration order, so shift is ready when max uses it. A zero
    // mask is caught first: countr_zero would give 32, and shifting a 32-bit value by that is
    // undefined.
    explicit Channel(quint32 m) : mask(m), shift(m ? std::countr_zero(m) : 0), max(m >> shift) { }
    // The product is taken in 64 bits because a wide mask times 255 overflows 32. A channel
    // without a mask gives 0.
    int value(quint32 pixel) const { return max ? int(quint64((pixel & mask) >> shift) * 255 / max) : 0; }
};

struct Layout {
    int width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    quint32 compression = Rgb;
    bool os2 = false; // OS/2 headers: 3-byte palette entries (1.x), other compression codes (2.x)
    bool rle24 = false;
    Channel red, green, blue, alpha;
    QList<QRgb> palette;
    qint64 pixelsAt = 0;
};

bool usualMasks(const Layout& l)
{
    return l.bits == 32 && l.red.mask == 0x00FF0000 && l.green.mask == 0x0000FF00 && l.blue.mask == 0x000000FF
        && (l.alpha.mask == 0 || l.alpha.mask == 0xFF000000);
}

std::optional<Layout> readLayout(const Bytes& b)
{
    // These 30 bytes cover the fields read below up to the bit depth, for the 12-byte header and
    // the longer ones alike.
    if (!b.startsWith(0, "BM", 2) || !b.has(0, FileHeaderBytes + 16))
        return {};
    Layout l;
    const qint64 at = FileHeaderBytes;
    const quint32 headerSize = b.u32le(at);
    if (!b.has(at, headerSize))
        return {};
    qint64 height = 0;
    if (headerSize == 12) {
        l.width = b.u16le(at + 4);
        height = b.s16le(at + 6);
        l.bits = b.u16le(at + 10);
        l.os2 = true;
    } else if (headerSize >= 16 && headerSize <= 124) {
        l.width = b.s32le(at + 4);
        height = b.s32le(at + 8);
        l.bits = b.u16le(at + 14);
        // Fields past a short OS/2 2.x header are zero.
        l.compression = headerSize >= 20 ? b.u32le(at + 16) : Rgb;
        l.os2 = headerSize < 40 || headerSize == 64;
    } else {
        return {};
    }
    // A negative height marks rows stored top first. The variable is 64-bit, so even the lowest
    // 32-bit value can be negated.
    if (height < 0)
        height = -height, l.topDown = true;
    // The side limit alone would still let through about 4 billion pixels, so the product is
    // bounded too: 20000 by 20000 is refused.
    if (l.width <= 0 || height <= 0 || l.width > MaxSide || height > MaxSide || qint64(l.width) * height > MaxPixels)
        return {};
    l.height = int(height);
    if (l.os2 && headerSize != 12 && (l.compression == 3 || l.compression == Rle24OrJpeg)) {
        // OS/2 2.x: 3 is Huffman coding (which no reader of today knows), 4 run-length coded 24-bit.
        if (l.compression == 3 || l.bits != 24)
            return {};
        l.rle24 = true;
    }
    switch (l.compression) {
    case Rgb:
        break;
    case Rle8:
        if (l.bits != 8)
            return {};
        break;
    case Rle4:
        if (l.bits != 4)
            return {};
        break;
    case BitFields:
    case AlphaBitFields:
        if (l.bits != 16 && l.bits != 32)
            return {};
        break;
    case Rle24OrJpeg:
        if (!l.rle24)
            return {};
        break;
    default:
        return {};
    }
    if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
        return {};

    qint64 tablesAt = at + headerSize;
    if (l.compression == BitFields || l.compression == AlphaBitFields) {
        // In the header from 52 bytes on; after a 40-byte one.
        const bool inHeader = headerSize >= 52;
        const qint64 masksAt = inHeader ? at + 40 : tablesAt;
        const bool withAlpha = inHeader ? headerSize >= 56 : l.compression == AlphaBitFields;
        if (!b.has(masksAt, withAlpha ? 16 : 12))
            return {};
        l.red = Channel(b.u32le(masksAt));
        l.green = Channel(b.u32le(masksAt + 4));
        l.blue = Channel(b.u32le(masksAt + 8));
        if (withAlpha)
            l.alpha = Channel(b.u32le(masksAt + 12));
        // Masks that follow the header push back both the palette and the lowest pixel offset
        // accepted below.
        if (!inHeader)
            tablesAt += withAlpha ? 16 : 12;
    } else if (l.bits == 16) {
        l.red = Channel(0x7C00), l.green = Channel(0x03E0), l.blue = Channel(0x001F);
    } else if (l.bits == 32) {
        // The fourth byte of plain 32-bit pixels is no alpha.
        l.red = Channel(0x00FF0000), l.green = Channel(0x0000FF00), l.blue = Channel(0x000000FF);
    }
    if (l.bits <= 8) {
        const quint32 used = headerSize >= 36 ? b.u32le(at + 32) : 0;
        // A count of 0, or one too large for the bit depth, means a full palette: at 4 bits, 10
        // gives 10 entries, while 0 or 300 gives 16.
        const qint64 count = used && used < (1u << l.bits) ? used : qint64(1) << l.bits;
        const int entry = headerSize == 12 ? 3 : 4;
        // A palette cut off by the end of the file keeps the entries read so far; pixels pointing
        // past them come out black.
        for (qint64 i = 0; i < count && b.has(tablesAt + i * entry, 3); ++i) {
            const qint64 e = tablesAt + i * entry;
            l.palette << qRgb(b.u8(e + 2), b.u8(e + 1), b.u8(e));
        }
        if (l.palette.isEmpty())
            return {};
    }
    l.pixelsAt = b.u32le(10);
    if (l.pixelsAt < tablesAt || l.pixelsAt >= b.size())
        return {};
    return l;
}

qint64 stride(const Layout& l)
{
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
    // words, 16 bytes.
    return (qint64(l.width) * l.bits + 31) / 32 * 4;
}

QImage readPlain(const Bytes& b, const Layout& l)
{
    const qint64 rowBytes = stride(l);
    // The last row may lack its padding.
    if (!b.has(l.pixelsAt, rowBytes * (l.height - 1) + (qint64(l.width) * l.bits + 7) / 8))
        return {};
    const bool withAlpha = l.alpha.mask != 0;
    QImage image(l.width, l.height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    bool anyAlpha = false;
    for (int row = 0; row < l.height; ++row) {
        const qint64 src = l.pixelsAt + rowBytes * row;
        // Rows are stored bottom first unless topDown is set, so the first stored row normally
        // lands on the last scan line.
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(l.topDown ? row : l.height - 1 - row));
        for (int x = 0; x < l.width; ++x) {
            if (l.bits <= 8) {
                const qint64 bit = qint64(x) * l.bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, the low half; x = 2 gets shift 4, the high half.
                const int index = (b.u8(src + bit / 8) >> (8 - l.bits - bit % 8)) & ((1 << l.bits) - 1);
                out[x] = index < l.palette.size() ? l.palette[index] : qRgb(0, 0, 0);
            } else if (l.bits == 24) {
                const qint64 p = src + 3 * qint64(x);
                out[x] = qRgb(b.u8(p + 2), b.u8(p + 1), b.u8(p));
            } else {
                const quint32 pixel = l.bits == 16 ? b.u16le(src + 2 * qint64(x)) : b.u32le(src + 4 * qint64(x));
                const int a = withAlpha ? l.alpha.value(pixel) : 255;
                anyAlpha = anyAlpha || a != 0;
                out[x] = qRgba(l.red.value(pixel), l.green.value(pixel), l.blue.value(pixel), a);
            }
        }
    }
    // An alpha channel that is zero everywhere was never filled in: the writer meant an opaque picture.
    if (withAlpha && !anyAlpha)
        return image.convertToFormat(QImage::Format_RGB32);
    return image;
}

// Run-length coded pixels. What the codes skip or leave out takes the palette's first colour, as the
// BMP suite's pictures and Windows show it; without a palette it stays transparent.
QImage readRle(const Bytes& b, const Layout& l)
{
    const qint64 available = b.size() - l.pixelsAt;
    // Refuses a size the remaining bytes could not fill with runs, before the image is allocated:
    // 1000 bytes allow at most 128000 pixels.
    if (qint64(l.width) * l.height > available * PixelsPerRleByte)
        return {};
    QImage image(l.width, l.height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    image.fill(l.palette.isEmpty() ? qRgba(0, 0, 0, 0) : l.palette.first());
    const int pixelBytes = l.rle24 ? 3 : 1;
    // Colour of the pixel coded at pos. An RLE4 byte holds two pixels, and nibble picks the high
    // half (0) or the low half (1); the other codings ignore it.
    auto colourAt = [&](qint64 pos, int nibble) -> QRgb {
        if (l.rle24)
            return qRgb(b.u8(pos + 2), b.u8(pos + 1), b.u8(pos));
        int index = b.u8(pos);
        if (l.compression == Rle4)
            index = nibble ? index & 0x0F : index >> 4;
        return index < l.palette.size() ? l.palette[index] : qRgb(0, 0, 0);
    };
    qint64 x = 0, y = 0, pos = l.pixelsAt;
    // Pixels outside the picture are dropped, but x still advances, so an overlong run neither
    // wraps into the next row nor writes past this one.
    auto put = [&](QRgb colour) {
        if (x < l.width && y < l.height)
            reinterpret_cast<QRgb*>(image.scanLine(int(l.topDown ? y : l.height - 1 - y)))[x] = colour;
        ++x;
    };
    // Data that ends early, even in the middle of a code, stops the loop and keeps what was drawn
    // so far.
    while (b.has(pos, 2) && y < l.height) {
        const int count = b.u8(pos), code = b.u8(pos + 1);
        if (count > 0) {
            // A run: one colour (RLE4: two alternating ones) `count` times.
            const qint64 value = pos + 1;
            if (!b.has(value, pixelBytes))
                break;
            for (int i = 0; i < count; ++i)
                put(colourAt(value, i & 1));
            // Steps over the count and the colour: 2 bytes in all for RLE8 and RLE4, 4 for 24-bit
            // runs.
            pos += 1 + pixelBytes;
            continue;
        }
        pos += 2;
        // After a zero count the second byte is a command: 0 ends the row, 1 ends the picture, 2
        // skips ahead by the two offsets that follow, and 3 or more is a number of literal pixels.
        if (code == 0) {
            x = 0, ++y;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (!b.has(pos, 2))
                break;
            x += b.u8(pos), y += b.u8(pos + 1);
            pos += 2;
        } else {
            // Literal pixels, padded to a whole word.
            const qint64 bytes = l.compression == Rle4 ? (code + 1) / 2 : qint64(code) * pixelBytes;
            if (!b.has(pos, bytes))
                break;
            for (int i = 0; i < code; ++i)
                put(l.compression == Rle4 ? colourAt(pos + i / 2, i & 1) : colourAt(pos + qint64(i) * pixelBytes, 0));
            // Five RLE4 literals take 3 bytes and are stored in 4, so the next code is read from
            // an even distance.
            pos += (bytes + 1) / 2 * 2;
        }
    }
    return image;
}

} // namespace

bool needsOwnBmpReader(const QByteArray& bytes)
{
    const Bytes b(bytes);
    // Reading past the end gives 0, so data too short for a header size also answers true below,
    // and decodeBmp then returns a null image.
    const quint32 headerSize = b.u32le(FileHeaderBytes);
    if (headerSize != 12 && headerSize != 40 && headerSize != 108 && headerSize != 124)
        return true;
    const std::optional<Layout> l = readLayout(b);
    if (!l)
        return false; // Qt's reader refuses it as well, or reads what it can
    // Qt leaves the pixels that run-length codes skip or never reach undefined.
    return l->bits == 2 || l->bits == 16 || l->rle24 || l->compression == Rle8 || l->compression == Rle4
        || ((l->compression == BitFields || l->compression == AlphaBitFields) && !usualMasks(*l));
}

QImage decodeBmp(const QByteArray& bytes)
{
    const Bytes b(bytes);
    const std::optional<Layout> l = readLayout(b);
    if (!l)
        return {};
    // rle24 is tested apart because its compression code means something else outside OS/2
    // headers.
    if (l->compression == Rle8 || l->compression == Rle4 || l->rle24)
        return readRle(b, *l);
    return readPlain(b, *l);
}

} // namespace platform::pictures
