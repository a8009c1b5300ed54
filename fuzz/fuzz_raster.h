#pragma once
// The formats decoded whole in memory (GIF, ICO), as the loader decodes them: header, budget share,
// decode, checks on what came out.

#include "fuzz_support.h"

#include "platform/pictures/header.h"
#include "platform/pictures/rasterdecode.h"

// A decode the budget lets through: the largest a machine's budget is.
inline constexpr qint64 InMemoryLimit = qint64(256) << 20;

inline int decodeInMemory(const uint8_t* data, size_t size, platform::pictures::Format format)
{
    using namespace platform::pictures;
    DrawnPart drawn;
    if (!takeDrawnPart(data, size, drawn))
        return 0;
    const QByteArray bytes = asBytes(data, size);
    Header header;
    try {
        header = readHeader(bytes);
    } catch (const BadPicture&) {
        return 0;
    }
    if (header.format != format)
        return 0;
    const qint64 needs = rasterDecodeBytes(header, drawn.target, drawn.area, bytes.size());
    if (needs > InMemoryLimit)
        return 0;
    const RasterPart part = decodeRaster(bytes, -1, header, drawn.target, drawn.area, needs);
    if (part.image.isNull())
        return 0;
    // Kept pixels are never more than the decode said it would take.
    if (part.image.sizeInBytes() > needs)
        std::abort();
    touchEveryRow(part.image);
    return 0;
}
