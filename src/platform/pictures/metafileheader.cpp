#include "platform/pictures/metafileheader.h"

#include "platform/pictures/header.h"

#include <cmath>
#include <optional>

namespace platform::pictures {
namespace {

[[noreturn]] void damaged(const QString& why) { throw BadPicture{QStringLiteral("the file is damaged (%1)").arg(why)}; }

constexpr double TwipsPerInch = 1440.0;
constexpr quint32 EmfSignature = 0x464D4520; // " EMF"
constexpr quint32 EmfEof = 14;

bool isWmfStandardHeader(const Bytes& b, qint64 at)
{
    const quint16 type = b.u16le(at);
    const quint16 version = b.u16le(at + 4);
    return (type == 1 || type == 2) && b.u16le(at + 2) == 9 && (version == 0x0100 || version == 0x0300);
}

struct WindowRecords {
    std::optional<QPointF> origin;
    std::optional<QSizeF> extent;
};

// Every record must lie inside the file, up to the end-of-file record; the first window origin and
// extent give a picture without a placeable header its frame.
WindowRecords walkWmfRecords(const Bytes& b, qint64 pos)
{
    WindowRecords window;
    for (;;) {
        if (!b.has(pos, 6))
            damaged(QStringLiteral("it ends too early"));
        const qint64 length = qint64(b.u32le(pos)) * 2;
        const quint16 function = b.u16le(pos + 4);
        if (length < 6)
            damaged(QStringLiteral("a record has no length"));
        if (!b.has(pos, length))
            damaged(QStringLiteral("it ends too early"));
        if (function == WmfEof)
            return window;
        if (length >= 10 && function == WmfSetWindowOrg && !window.origin)
            window.origin = QPointF(b.s16le(pos + 8), b.s16le(pos + 6));
        if (length >= 10 && function == WmfSetWindowExt && !window.extent)
            window.extent = QSizeF(b.s16le(pos + 8), b.s16le(pos + 6));
        pos += length;
    }
}

} // namespace

bool looksLikeWmf(const Bytes& b)
{
    return b.u32le(0) == PlaceableKey || isWmfStandardHeader(b, 0);
}

bool looksLikeEmf(const Bytes& b)
{
    return b.u32le(0) == 1 && b.u32le(40) == EmfSignature;
}

MetafileHeader readWmfHeader(const Bytes& b)
{
    MetafileHeader header;
    header.placeable = b.u32le(0) == PlaceableKey;
    header.recordsAt = header.placeable ? 22 : 0;
    if (!b.has(header.recordsAt, 18))
        damaged(QStringLiteral("it ends too early"));
    if (!isWmfStandardHeader(b, header.recordsAt))
        damaged(QStringLiteral("the metafile header is missing"));
    const WindowRecords window = walkWmfRecords(b, header.recordsAt + 18);

    // The placeable header's box in units per inch; its checksum is not checked, since writers get it
    // wrong and the box is all we use. A box or unit of zero leaves the window extent to decide.
    if (header.placeable) {
        const QRectF box(QPointF(b.s16le(6), b.s16le(8)), QPointF(b.s16le(10), b.s16le(12)));
        const quint16 unitsPerInch = b.u16le(14);
        if (box.width() != 0 && box.height() != 0 && unitsPerInch != 0) {
            header.frame = box;
            header.twips = QSizeF(std::abs(box.width()), std::abs(box.height())) * (TwipsPerInch / unitsPerInch);
            return header;
        }
    }
    if (!window.extent || window.extent->width() == 0 || window.extent->height() == 0)
        damaged(QStringLiteral("it declares no size"));
    header.frame = QRectF(window.origin.value_or(QPointF()), *window.extent);
    header.twips = QSizeF(std::abs(window.extent->width()), std::abs(window.extent->height())) * TwipsPerPixel;
    return header;
}

MetafileHeader readEmfHeader(const Bytes& b)
{
    MetafileHeader header;
    const qint64 headerSize = b.u32le(4);
    if (headerSize < 88 || !b.has(0, headerSize))
        damaged(QStringLiteral("the header is short"));
    const qint64 declaredBytes = b.u32le(48);
    if (declaredBytes > b.size())
        damaged(QStringLiteral("its header declares more bytes than the file holds"));
    qint64 pos = 0;
    for (;;) {
        if (!b.has(pos, 8))
            damaged(QStringLiteral("it ends too early"));
        const quint32 type = b.u32le(pos);
        const qint64 length = b.u32le(pos + 4);
        if (length < 8 || length % 4 != 0)
            damaged(QStringLiteral("a record has a wrong length"));
        if (!b.has(pos, length))
            damaged(QStringLiteral("it ends too early"));
        pos += length;
        if (type == EmfEof)
            break;
    }
    // The frame is in 0.01 mm; the device bounds, in pixels, stand in when it is empty.
    const QRectF frame(QPointF(b.s32le(24), b.s32le(28)), QPointF(b.s32le(32), b.s32le(36)));
    if (frame.width() != 0 && frame.height() != 0) {
        header.frame = frame;
        header.twips = QSizeF(std::abs(frame.width()), std::abs(frame.height())) * (TwipsPerInch / 2540.0);
        return header;
    }
    const QRectF bounds(QPointF(b.s32le(8), b.s32le(12)), QPointF(b.s32le(16), b.s32le(20)));
    if (bounds.width() < 0 || bounds.height() < 0)
        damaged(QStringLiteral("it declares no size"));
    header.twips = QSizeF(bounds.width() + 1, bounds.height() + 1) * TwipsPerPixel;
    return header;
}

} // namespace platform::pictures
