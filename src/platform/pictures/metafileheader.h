#pragma once
// The headers and record structure of Windows metafiles, checked before any library parses them.

#include "platform/pictures/bytes.h"

#include <QRectF>
#include <QSizeF>

namespace platform::pictures {

struct MetafileHeader {
    QSizeF twips;
    QRectF frame;            // WMF: logical units that map onto the picture's rectangle; EMF: 0.01 mm
    qint64 recordsAt = 0;    // WMF: where the standard header starts (after a placeable header)
    bool placeable = false;
};

bool looksLikeWmf(const Bytes& b);
bool looksLikeEmf(const Bytes& b);

// Both walk every record and throw BadPicture unless each lies inside the file and the last one ends it.
MetafileHeader readWmfHeader(const Bytes& b);
MetafileHeader readEmfHeader(const Bytes& b);

inline constexpr quint32 PlaceableKey = 0x9AC6CDD7;

// WMF record functions that the loader reads itself.
inline constexpr quint16 WmfEof = 0x0000;
inline constexpr quint16 WmfSetWindowOrg = 0x020B;
inline constexpr quint16 WmfSetWindowExt = 0x020C;

} // namespace platform::pictures
