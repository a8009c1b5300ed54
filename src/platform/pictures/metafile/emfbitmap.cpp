/*
 * Turns a device-independent bitmap, given as a header block and a block of pixel data, into a
 * QImage. readDibHeader must succeed first: it checks the sizes and fills a DibFormat with the
 * masks and the palette's place, which decodeDib then relies on without checking again. decodeDib
 * hands embedded JPEG and PNG data to Qt, sends run-length data to decodeRle and unpacks the other
 * layouts row by row. Palette colours are not copied into the DibFormat, so the same header block
 * must be passed to both calls.
 */
#include "platform/pictures/metafile/emfbitmap.h"

#include <bit>

namespace platform::pictures {
namespace {

constexpr int MaxSide = 65535;
// 33,554,432 pixels, so 8192 by 4096 just passes; at four bytes a pixel the image takes at most
// 128 MiB.
constexpr qint64 MaxPixels = qint64(32) << 20;
constexpr quint32 BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiJpeg = 4, BiPng = 5, BiAlphaBitfields = 6;

// A mask's shift and width, and the value scaled to eight bits.
quint32 channel(quint32 value, quint32 mask)
{
    // Without this return, countr_zero would give 32 and the shift below would be undefined.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask >> shift);
    const quint32 v = (value & mask) >> shift;
    // Shifting a 32-bit one by 32 is undefined, so a full-width mask gets its maximum directly.
    const quint32 max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    // Adding half the maximum rounds to nearest: mask 0x7C00 has maximum 31, so a field of 16
    // gives (4080 + 15) / 31 = 132.
    return max == 0 ? 0 : quint32((quint64(v) * 255 + max / 2) / max);
}

QRgb paletteColour(const DibFormat& f, const Bytes& info, int index)
{
    // Pixel data can name an entry the palette lacks; it is drawn black.
    if (index >= f.paletteEntries)
        return qRgb(0, 0, 0);
    const qint64 at = f.paletteAt + qint64(index) * f.paletteEntrySize;
    // Entries are stored blue, green, red.
    return qRgb(info.u8(at + 2), info.u8(at + 1), info.u8(at));
}

void decodeRle(const DibFormat& f, const Bytes& info, const Bytes& bits, QImage& image, bool four)
{
    // Pixels that a delta or an early end of line skips stay transparent.
    image.fill(0);
    int x = 0, y = 0; // y counts from the bottom row
    qint64 pos = 0;
    // Positions outside the picture are dropped, but x still advances, so a literal run is
    // consumed whole.
    auto put = [&](int index) {
        if (x < f.width && y < f.height)
            reinterpret_cast<QRgb*>(image.scanLine(f.height - 1 - y))[x] = paletteColour(f, info, index);
        ++x;
    };
    while (bits.has(pos, 2) && y < f.height) {
        const int count = bits.u8(pos), value = bits.u8(pos + 1);
        pos += 2;
        if (count > 0) {
            // With four bits the two halves alternate, high one first: count 3 and value 0x12 give
            // 1, 2, 1.
            for (int i = 0; i < count && x < f.width; ++i)
                put(four ? (i % 2 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            ++y;
            break; // end of line
        case 1:
            return; // end of bitmap
        case 2: // move by a delta
            x += bits.u8(pos);
            y += bits.u8(pos + 1);
            pos += 2;
            break;
        default: { // a run of literal pixels, padded to a whole word
            const int n = value;
            const qint64 bytes = four ? (n + 1) / 2 : n;
            for (int i = 0; i < n; ++i) {
                const int b = bits.u8(pos + (four ? i / 2 : i));
                put(four ? (i % 2 ? b & 0x0F : b >> 4) : b);
            }
            // Rounds up to even: five 4-bit pixels take 3 bytes, and pos moves by 4.
            pos += (bytes + 1) & ~qint64(1);
            break;
        }
        }
    }
}

} // namespace

// Pass a fresh DibFormat: the 12-byte header leaves topDown as it was, and masks[3] is written
// only when four masks are read. After false, f may be partly filled.
bool readDibHeader(const Bytes& info, DibFormat& f)
{
    const quint32 size = info.u32le(0);
    if (size == 12) {
        f.width = info.u16le(4);
        f.height = info.u16le(6);
        f.bits = info.u16le(10);
        f.compression = BiRgb;
        f.paletteEntrySize = 3;
    } else if (size >= 40 && info.has(0, 40)) {
        f.width = info.s32le(4);
        const qint32 h = info.s32le(8);
        // This value has no positive counterpart in 32 bits, so negating it below would overflow.
        if (h == std::numeric_limits<qint32>::min())
            return false;
        f.topDown = h < 0;
        f.height = h < 0 ? -h : h;
        f.bits = info.u16le(14);
        f.compression = info.u32le(16);
    } else {
        return false;
    }
    if (f.width <= 0 || f.height <= 0 || f.width > MaxSide || f.height > MaxSide
        || qint64(f.width) * f.height > MaxPixels)
        return false;
    switch (f.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    case 0:
        // Zero bits would make the stride in decodeDib zero and its division fail; embedded JPEG
        // and PNG return before that.
        if (f.compression == BiJpeg || f.compression == BiPng)
            break;
        return false;
    default:
        return false;
    }
    qint64 afterHeader = size;
    if (f.compression == BiBitfields || f.compression == BiAlphaBitfields) {
        const qint64 maskAt = size >= 52 ? 40 : size;
        const int count = f.compression == BiAlphaBitfields ? 4 : 3;
        if (!info.has(maskAt, 4 * count))
            return false;
        for (int i = 0; i < count; ++i)
            f.masks[i] = info.u32le(maskAt + 4 * i);
        // After a 40-byte header the masks are extra data, so three of them move the palette to
        // byte 52; longer headers from 52 bytes up contain them.
        if (size == 40)
            afterHeader += 4 * count;
    } else if (f.bits == 16) {
        f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
    } else if (f.bits == 32) {
        f.masks[0] = 0xFF0000, f.masks[1] = 0xFF00, f.masks[2] = 0xFF;
    }
    if (f.compression == BiRle8 && f.bits != 8)
        return false;
    if (f.compression == BiRle4 && f.bits != 4)
        return false;
    f.paletteAt = afterHeader;
    if (f.bits <= 8 && f.bits > 0) {
        const quint32 used = size >= 40 ? info.u32le(32) : 0;
        // Zero or an oversized count means the full table: 300 at 8 bits gives 256.
        const qint64 entries = used > 0 && used < (1u << f.bits) ? used : (1 << f.bits);
        // A palette cut short leaves the missing colours black.
        const qint64 present = (info.size() - f.paletteAt) / f.paletteEntrySize;
        f.paletteEntries = int(std::max<qint64>(0, std::min(entries, present)));
    }
    return true;
}

bool dibIsBottomUp(const Bytes& info)
{
    // The 12-byte header's height is unsigned, so it can't mark a top-down bitmap.
    return info.u32le(0) == 12 || info.s32le(8) > 0;
}

QImage decodeDib(const DibFormat& f, const Bytes& info, const Bytes& bits, bool keepAlpha)
{
    if (f.compression == BiJpeg || f.compression == BiPng) {
        // The size comes from the embedded picture, not from f, and keepAlpha has no effect here.
        QImage image
            = QImage::fromData(bits.data(), int(std::min<qint64>(bits.size(), std::numeric_limits<int>::max())),
                               f.compression == BiPng ? "png" : "jpeg");
        return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
    }
    QImage image(f.width, f.height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    if (f.compression == BiRle8 || f.compression == BiRle4) {
        decodeRle(f, info, bits, image, f.compression == BiRle4);
        return image;
    }
    if (f.compression != BiRgb && f.compression != BiBitfields && f.compression != BiAlphaBitfields)
        return {};
    // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes, stored as 16.
    const qint64 stride = ((qint64(f.width) * f.bits + 31) / 32) * 4;
    // Rows the bits don't hold are left out: the bitmap must at least hold its first row.
    const qint64 rows = std::min<qint64>(f.height, bits.size() / stride);
    if (rows <= 0)
        return {};
    image.fill(0);
    const bool alpha = f.masks[3] != 0;
    for (qint64 row = 0; row < rows; ++row) {
        const qint64 at = row * stride;
        // In a bottom-up bitmap the first stored row is the lowest, so cut-off data leaves the top
        // transparent.
        const int y = f.topDown ? int(row) : f.height - 1 - int(row);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < f.width; ++x) {
            switch (f.bits) {
            case 1:
                line[x] = paletteColour(f, info, (bits.u8(at + x / 8) >> (7 - x % 8)) & 1);
                break;
            case 4:
                line[x] = paletteColour(f, info, (bits.u8(at + x / 2) >> (x % 2 ? 0 : 4)) & 0x0F);
                break;
            case 8:
                line[x] = paletteColour(f, info, bits.u8(at + x));
                break;
            case 24:
                line[x] = qRgb(bits.u8(at + 3 * x + 2), bits.u8(at + 3 * x + 1), bits.u8(at + 3 * x));
                break;
            case 16:
            case 32: {
                const quint32 v = f.bits == 16 ? bits.u16le(at + 2 * x) : bits.u32le(at + 4 * x);
                // Without keepAlpha all is opaque. Otherwise the alpha mask decides; lacking one,
                // 32-bit pixels use their top byte and 16-bit ones are opaque.
                const quint32 a = !keepAlpha ? 255 : alpha ? channel(v, f.masks[3]) : (f.bits == 32 ? (v >> 24) : 255);
                line[x] = qRgba(int(channel(v, f.masks[0])), int(channel(v, f.masks[1])), int(channel(v, f.masks[2])),
                                int(a));
                break;
            }
            default:
                break;
            }
        }
    }
    return image;
}

} // namespace platform::pictures
