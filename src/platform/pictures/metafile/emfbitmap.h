#pragma once
// The device-independent bitmaps inside EMF records: header and pixels are given apart, each checked
// against the bytes the record holds before anything is allocated.

#include "platform/pictures/bytes.h"

#include <QImage>

namespace platform::pictures {

struct DibFormat {
    int width = 0, height = 0; // height positive; topDown tells the order of the rows
    bool topDown = false;
    int bits = 0;
    quint32 compression = 0;
    quint32 masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha for bit fields
    qint64 paletteAt = 0; // in the header's bytes
    int paletteEntries = 0;
    int paletteEntrySize = 4;
};

// False unless the header is one we decode and its sizes are sane.
bool readDibHeader(const Bytes& info, DibFormat& format);
bool dibIsBottomUp(const Bytes& info);
// ARGB32; pixels a run-length bitmap skips are transparent. A 32-bit bitmap's fourth byte is its alpha
// only when `keepAlpha` asks for it (an alpha blend); elsewhere GDI ignores it. Null when the bits are
// short or wrong.
QImage decodeDib(const DibFormat& format, const Bytes& info, const Bytes& bits, bool keepAlpha);

} // namespace platform::pictures
