#pragma once
// The headers and record structure of Windows metafiles, checked before any library parses them.

#include "platform/pictures/bytes.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>

namespace platform::pictures {

struct MetafileHeader {
    QSizeF twips;
    QRectF frame; // WMF: logical units that map onto the picture's rectangle; EMF: 0.01 mm
    qint64 recordsAt = 0; // WMF: where the standard header starts (after a placeable header)
    bool placeable = false;
    bool windowExtent = false; // WMF: a record sets the window extent
};

bool looksLikeWmf(const Bytes& b);
bool looksLikeEmf(const Bytes& b);

// Both walk every record and throw BadPicture unless each lies inside the file and the last one ends it.
MetafileHeader readWmfHeader(const Bytes& b);
MetafileHeader readEmfHeader(const Bytes& b);

// The records that the player gets, from the standard header to the end-of-file record: without a
// placeable header, with the polygons of fewer than three points taken out of PolyPolygon records
// (the player drops such a record whole), every object in a table slot of its own, and each RestoreDC
// as the single steps back it makes (the player takes any one as one step). `header` is
// readWmfHeader's of `bytes`; empty when a record does not fit.
QByteArray playableWmfRecords(const QByteArray& bytes, const MetafileHeader& header);

inline constexpr quint32 PlaceableKey = 0x9AC6CDD7;

// WMF record functions that the loader reads itself.
inline constexpr quint16 WmfEof = 0x0000;
inline constexpr quint16 WmfSetWindowOrg = 0x020B;
inline constexpr quint16 WmfSetWindowExt = 0x020C;
inline constexpr quint16 WmfDeleteObject = 0x01F0;
inline constexpr quint16 WmfSaveDc = 0x001E;
inline constexpr quint16 WmfRestoreDc = 0x0127;
inline constexpr quint16 WmfMoveTo = 0x0214;
inline constexpr quint16 WmfLineTo = 0x0213;
inline constexpr quint16 WmfRectangle = 0x041B;
inline constexpr quint16 WmfRoundRect = 0x061C;
inline constexpr quint16 WmfEllipse = 0x0418;
inline constexpr quint16 WmfArc = 0x0817;
inline constexpr quint16 WmfPie = 0x081A;
inline constexpr quint16 WmfChord = 0x0830;
inline constexpr quint16 WmfPolygon = 0x0324;
inline constexpr quint16 WmfPolyline = 0x0325;
inline constexpr quint16 WmfPolyPolygon = 0x0538;
inline constexpr quint16 WmfTextOut = 0x0521;
inline constexpr quint16 WmfExtTextOut = 0x0A32;
inline constexpr quint16 WmfStretchDib = 0x0F43;
inline constexpr quint16 WmfDibStretchBlt = 0x0B41;
inline constexpr quint16 WmfDibBitBlt = 0x0940;
inline constexpr quint16 WmfCreateRegion = 0x06FF;
inline constexpr quint16 WmfFillRegion = 0x0228;
inline constexpr quint16 WmfFrameRegion = 0x0429;

} // namespace platform::pictures
