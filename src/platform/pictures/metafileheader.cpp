#include "platform/pictures/metafileheader.h"

#include "platform/pictures/header.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace platform::pictures {
namespace {

[[noreturn]] void damaged(const QString& why)
{
    throw BadPicture{QStringLiteral("the file is damaged (%1)").arg(why)};
}

constexpr double TwipsPerInch = 1440.0;
constexpr quint32 EmfSignature = 0x464D4520; // " EMF"
constexpr quint32 EmfEof = 14;
// EXTTEXTOUT options: a rectangle follows the reference point when either is set.
constexpr quint16 EtoOpaque = 0x0002, EtoClipped = 0x0004;

bool isWmfStandardHeader(const Bytes& b, qint64 at)
{
    const quint16 type = b.u16le(at);
    const quint16 version = b.u16le(at + 4);
    return (type == 1 || type == 2) && b.u16le(at + 2) == 9 && (version == 0x0100 || version == 0x0300);
}

struct WindowRecords {
    std::optional<QPointF> origin;
    std::optional<QSizeF> extent;
    QRectF drawn; // the bounds of what the records draw, in logical units
};

// The bounds of the points a record's parameters hold.
struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    qint64 points = 0;
    void add(double x, double y)
    {
        ++points;
        if (empty) {
            left = right = x, top = bottom = y, empty = false;
            return;
        }
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // Corners given as the record stores them: bottom, right, top, left.
    void addBox(const Bytes& b, qint64 at)
    {
        add(b.s16le(at + 6), b.s16le(at + 4));
        add(b.s16le(at + 2), b.s16le(at));
    }
    void addPoints(const Bytes& b, qint64 at, qint64 count, qint64 end)
    {
        for (qint64 i = 0; i < count && at + 4 * i + 4 <= end; ++i)
            add(b.s16le(at + 4 * i), b.s16le(at + 4 * i + 2));
    }
};

// Whether the `count` characters at `at` are all blanks; a string that runs past `end` is not.
bool blanks(const Bytes& b, qint64 at, qint64 count, qint64 end)
{
    if (at + count > end)
        return false;
    for (qint64 i = 0; i < count; ++i)
        if (b.data()[at + i] != ' ')
            return false;
    return true;
}

// What a record draws, for a file that gives no size: other readers draw such a file at these bounds.
void boundDrawing(const Bytes& b, qint64 pos, qint64 length, quint16 function, Bounds& bounds)
{
    const qint64 at = pos + 6, end = pos + length;
    const qint64 words = (length - 6) / 2;
    switch (function) {
    case WmfMoveTo:
    case WmfLineTo:
        if (words >= 2)
            bounds.add(b.s16le(at + 2), b.s16le(at));
        break;
    case WmfRectangle:
    case WmfEllipse:
        if (words >= 4)
            bounds.addBox(b, at);
        break;
    case WmfRoundRect:
        if (words >= 6)
            bounds.addBox(b, at + 4);
        break;
    case WmfArc:
    case WmfPie:
    case WmfChord:
        if (words >= 8)
            bounds.addBox(b, at + 8);
        break;
    case WmfPolygon:
    case WmfPolyline:
        if (words >= 1)
            bounds.addPoints(b, at + 2, b.u16le(at), end);
        break;
    case WmfPolyPolygon: {
        if (words < 1)
            break;
        const qint64 polygons = b.u16le(at);
        qint64 points = 0;
        for (qint64 i = 0; i < polygons; ++i)
            points += b.u16le(at + 2 + 2 * i);
        bounds.addPoints(b, at + 2 + 2 * polygons, points, end);
        break;
    }
    // Text of blanks alone draws nothing: office suites put such text far beside the page they draw.
    case WmfTextOut:
        if (words >= 1) {
            const qint64 count = b.u16le(at), textWords = (count + 1) / 2;
            if (words >= 3 + textWords && !blanks(b, at + 2, count, end))
                bounds.add(b.s16le(at + 2 + 2 * textWords + 2), b.s16le(at + 2 + 2 * textWords));
        }
        break;
    case WmfExtTextOut:
        if (words >= 4) {
            const quint16 options = b.u16le(at + 6);
            const qint64 string = at + 8 + ((options & (EtoOpaque | EtoClipped)) ? 8 : 0);
            if ((options & EtoOpaque) || !blanks(b, string, b.u16le(at + 4), end))
                bounds.add(b.s16le(at + 2), b.s16le(at));
        }
        break;
    case WmfStretchDib:
        // The destination's height, width, top and left follow the raster operation and five words.
        if (words >= 11)
            bounds.add(b.s16le(at + 20), b.s16le(at + 18)),
                bounds.add(b.s16le(at + 20) + b.s16le(at + 16), b.s16le(at + 18) + b.s16le(at + 14));
        break;
    case WmfDibStretchBlt:
        if (words >= 10)
            bounds.add(b.s16le(at + 18), b.s16le(at + 16)),
                bounds.add(b.s16le(at + 18) + b.s16le(at + 14), b.s16le(at + 16) + b.s16le(at + 12));
        break;
    case WmfDibBitBlt:
        if (words >= 8)
            bounds.add(b.s16le(at + 14), b.s16le(at + 12)),
                bounds.add(b.s16le(at + 14) + b.s16le(at + 10), b.s16le(at + 12) + b.s16le(at + 8));
        break;
    default:
        break;
    }
}

// The records up to the end-of-file record, or up to the first that can't be read: a file cut short
// or damaged further on is drawn as far as it goes, as other readers draw it, unless nothing before
// the damage draws. The first window origin and extent give a picture without a placeable header its
// frame, unless they come after everything is drawn: a window set last, as some office suites end
// their files, frames nothing.
WindowRecords walkWmfRecords(const Bytes& b, qint64 pos)
{
    WindowRecords window;
    Bounds bounds;
    qint64 drawnBeforeExtent = -1;
    for (;;) {
        const qint64 length = b.has(pos, 6) ? qint64(b.u32le(pos)) * 2 : 0;
        const quint16 function = b.has(pos, 6) ? b.u16le(pos + 4) : WmfEof;
        const bool readable = length >= 6 && b.has(pos, length);
        if (!readable && bounds.empty)
            damaged(length < 6 && b.has(pos, 6) ? QStringLiteral("a record has no length")
                                                : QStringLiteral("it ends too early"));
        if (!readable || function == WmfEof) {
            if (!bounds.empty)
                window.drawn = QRectF(QPointF(bounds.left, bounds.top), QPointF(bounds.right, bounds.bottom));
            if (window.extent && drawnBeforeExtent > 0 && drawnBeforeExtent == bounds.points)
                window.extent.reset(), window.origin.reset();
            return window;
        }
        if (length >= 10 && function == WmfSetWindowOrg && !window.origin)
            window.origin = QPointF(b.s16le(pos + 8), b.s16le(pos + 6));
        if (length >= 10 && function == WmfSetWindowExt && !window.extent) {
            window.extent = QSizeF(b.s16le(pos + 8), b.s16le(pos + 6));
            drawnBeforeExtent = bounds.points;
        }
        boundDrawing(b, pos, length, function, bounds);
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
    header.windowExtent = window.extent.has_value();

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
    if (!window.extent || window.extent->width() == 0 || window.extent->height() == 0) {
        if (window.extent || window.drawn.width() <= 0 || window.drawn.height() <= 0)
            damaged(QStringLiteral("it declares no size"));
        // No size anywhere: the bounds of the drawing, in pixels as the default mapping has them.
        header.frame = window.drawn;
        header.twips = window.drawn.size() * TwipsPerPixel;
        return header;
    }
    header.frame = QRectF(window.origin.value_or(QPointF()), *window.extent);
    header.twips = QSizeF(std::abs(window.extent->width()), std::abs(window.extent->height())) * TwipsPerPixel;
    return header;
}

namespace {

bool createsObject(quint16 function)
{
    switch (function) {
    case 0x00F7: // CreatePalette
    case 0x0142: // DibCreatePatternBrush
    case 0x01F9: // CreatePatternBrush
    case 0x02FA: // CreatePenIndirect
    case 0x02FB: // CreateFontIndirect
    case 0x02FC: // CreateBrushIndirect
    case 0x02FD: // CreateBitmapIndirect
    case 0x06FE: // CreateBitmap
    case 0x06FF: // CreateRegion
        return true;
    default:
        return false;
    }
}

// How many of a record's first parameters are object-table slots.
int slotParameters(quint16 function)
{
    switch (function) {
    case 0x012A: // InvertRegion
    case 0x012B: // PaintRegion
    case 0x012C: // SelectClipRegion
    case 0x012D: // SelectObject
    case 0x0234: // SelectPalette
        return 1;
    case 0x0228: // FillRegion: region, brush
    case 0x0429: // FrameRegion: region, brush, ...
        return 2;
    default:
        return 0;
    }
}

// The file's object table as Windows keeps it: a new object takes the lowest free slot.
class ObjectTable {
public:
    void create(quint16 function)
    {
        int slot = int(m_objects.size());
        if (!m_free.empty()) {
            slot = *m_free.begin();
            m_free.erase(m_free.begin());
        } else {
            m_objects.push_back(-1);
            m_kinds.push_back(0);
        }
        m_objects[size_t(slot)] = m_created++;
        m_kinds[size_t(slot)] = function;
    }
    // The object in the slot, numbered in the order of creation; -1 for none.
    int object(int slot) const { return slot >= 0 && size_t(slot) < m_objects.size() ? m_objects[size_t(slot)] : -1; }
    bool isRegion(int slot) const { return object(slot) >= 0 && m_kinds[size_t(slot)] == WmfCreateRegion; }
    bool isBrush(int slot) const
    {
        const quint16 kind = object(slot) >= 0 ? m_kinds[size_t(slot)] : 0;
        return kind == 0x02FC || kind == 0x0142 || kind == 0x01F9; // CreateBrushIndirect, the pattern brushes
    }
    void remove(int slot)
    {
        if (object(slot) < 0)
            return;
        m_objects[size_t(slot)] = -1;
        m_free.insert(slot);
    }
    int created() const { return m_created; }

private:
    std::vector<int> m_objects;
    std::vector<quint16> m_kinds; // the record that made each slot's object
    std::set<int> m_free;
    int m_created = 0;
};

// FillRegion and FrameRegion as the player reads them: the region, the brush, then FrameRegion's
// height and width. Windows writes them the other way round (the brush before the region, and
// FrameRegion's sizes first); which slots hold a region and a brush tells the order a file has.
QByteArray regionFirst(const QByteArray& parameters, quint16 function, const ObjectTable& table)
{
    const Bytes p(parameters);
    auto regionThenBrush = [&](int at) { return table.isRegion(p.u16le(at)) && table.isBrush(p.u16le(at + 2)); };
    auto brushThenRegion = [&](int at) { return table.isBrush(p.u16le(at)) && table.isRegion(p.u16le(at + 2)); };
    if (function == WmfFillRegion && parameters.size() >= 4 && !regionThenBrush(0) && brushThenRegion(0))
        return parameters.mid(2, 2) + parameters.mid(0, 2) + parameters.mid(4);
    if (function == WmfFrameRegion && parameters.size() >= 8 && !regionThenBrush(0) && brushThenRegion(4))
        return parameters.mid(6, 2) + parameters.mid(4, 2) + parameters.mid(0, 4) + parameters.mid(8);
    return parameters;
}

void appendRecord(QByteArray& out, quint16 function, const QByteArray& parameters)
{
    const quint32 words = quint32(6 + parameters.size() + 1) / 2;
    for (int i = 0; i < 4; ++i)
        out.append(char(words >> (8 * i)));
    out.append(char(function & 0xFF)).append(char(function >> 8));
    out.append(parameters);
    if (parameters.size() % 2)
        out.append('\0');
}

} // namespace

QByteArray playableWmfRecords(const QByteArray& bytes, const MetafileHeader& header)
{
    const Bytes b(bytes);
    // The player reuses the slot of a deleted object while the DC (or a saved one) still refers to it,
    // and then reads the new object as one of the old one's kind: a pen as a font or as a pattern
    // brush. With every object in a slot of its own and no deletion, a stale reference sees the object
    // it meant; Windows, too, keeps an object that is still selected. The header's table grows to hold
    // them all, as far as its 16-bit count reaches.
    int creations = 0;
    for (qint64 pos = header.recordsAt + 18; b.has(pos, 6);) {
        const qint64 length = qint64(b.u32le(pos)) * 2;
        const quint16 function = b.u16le(pos + 4);
        if (length < 6 || function == WmfEof)
            break;
        creations += createsObject(function);
        pos += length;
    }
    const bool ownSlots = creations <= 0xFFFF;

    QByteArray out = bytes.mid(header.recordsAt, 18);
    ObjectTable table;
    QByteArray windowOrg, windowExt; // the latest of each record
    constexpr quint16 SetMapMode = 0x0103;
    // The player keeps the viewport's origin apart from the states it saves: a RestoreDC leaves the
    // origin a file set after its SaveDC, and what follows lands off the picture. The origin of each
    // saved state is set again after the RestoreDC (none set: the origin at 0, 0).
    constexpr quint16 SetViewportOrg = 0x020D;
    QByteArray viewportOrg;
    // The state the player starts after a SaveDC holds the objects and the mapping but not the colours
    // and modes: text and background colour, background mode, text alignment, fill mode, mix mode
    // and character spacing go back to their defaults (text drawn inside it opaque and by its top,
    // in black). The latest record of each is set again after the SaveDC, and a RestoreDC brings
    // back those of the state it restores.
    constexpr quint16 stateRecords[] = {0x0209, 0x0201, 0x0102, 0x012E, 0x0106, 0x0104, 0x0108};
    std::map<quint16, QByteArray> modes;
    struct Saved {
        QByteArray viewportOrg;
        std::map<quint16, QByteArray> modes;
    };
    std::vector<Saved> saved;
    qint64 pos = header.recordsAt + 18;
    for (;;) {
        const qint64 length = b.has(pos, 6) ? qint64(b.u32le(pos)) * 2 : 0;
        const quint16 function = b.has(pos, 6) ? b.u16le(pos + 4) : WmfEof;
        // The first record that can't be read ends the file (readWmfHeader let it through only when
        // something before it draws).
        if (length < 6 || !b.has(pos, length)) {
            appendRecord(out, WmfEof, QByteArray());
            break;
        }
        const QByteArray parameters = bytes.mid(pos + 6, length - 6);
        if (std::find(std::begin(stateRecords), std::end(stateRecords), function) != std::end(stateRecords))
            modes[function] = bytes.mid(pos, length);
        if (function == SetViewportOrg)
            viewportOrg = bytes.mid(pos, length);
        else if (function == WmfSetWindowOrg)
            windowOrg = bytes.mid(pos, length);
        else if (function == WmfSetWindowExt)
            windowExt = bytes.mid(pos, length);
        const qint64 polygons = function == WmfPolyPolygon && length >= 8 ? b.u16le(pos + 6) : 0;
        qint64 points = 0;
        for (qint64 i = 0; i < polygons; ++i)
            points += b.u16le(pos + 8 + 2 * i);
        const int slots = slotParameters(function);
        if (ownSlots && createsObject(function)) {
            table.create(function);
            out.append(bytes.mid(pos, length));
        } else if (ownSlots && function == WmfDeleteObject) {
            if (length >= 8)
                table.remove(b.u16le(pos + 6));
        } else if (ownSlots && slots > 0) {
            // A record that names an empty slot does nothing on Windows.
            QByteArray renumbered = regionFirst(parameters, function, table);
            const Bytes slotted(renumbered);
            bool valid = length >= 6 + 2 * slots;
            for (int i = 0; valid && i < slots; ++i) {
                const int object = table.object(slotted.u16le(2 * i));
                valid = object >= 0;
                renumbered[2 * i] = char(object & 0xFF);
                renumbered[2 * i + 1] = char((object >> 8) & 0xFF);
            }
            // Selecting a region is selecting it as the clip, which the player reads from
            // SelectClipRegion alone.
            const quint16 kind
                = function == 0x012D && length >= 8 && table.isRegion(b.u16le(pos + 6)) ? 0x012C : function;
            if (valid)
                appendRecord(out, kind, renumbered);
            // The player takes a clip region up only when the clip next changes: a move by nothing
            // puts it in place at once.
            if (valid && kind == 0x012C)
                appendRecord(out, 0x0220, QByteArray(4, '\0'));
        } else if (function == WmfSaveDc) {
            saved.push_back({viewportOrg, modes});
            out.append(bytes.mid(pos, length));
            for (const auto& [kind, record] : modes)
                out.append(record);
        } else if (function == WmfRestoreDc) {
            // Negative counts back from the latest saved state, positive names one; a state that was
            // never saved restores nothing, as on Windows.
            const qint64 which = length >= 8 ? qint16(b.u16le(pos + 6)) : 0;
            const auto depth = qint64(saved.size());
            const qint64 steps = which < 0 ? -which : depth - which + 1;
            if (which != 0 && steps >= 1 && steps <= depth) {
                for (qint64 i = 0; i < steps; ++i)
                    appendRecord(out, WmfRestoreDc, QByteArray("\xFF\xFF", 2));
                const QByteArray restored = saved[std::size_t(depth - steps)].viewportOrg;
                modes = saved[std::size_t(depth - steps)].modes;
                saved.resize(std::size_t(depth - steps));
                if (restored != viewportOrg) {
                    if (restored.isEmpty())
                        appendRecord(out, SetViewportOrg, QByteArray(4, '\0'));
                    else
                        out.append(restored);
                    viewportOrg = restored;
                }
            }
        } else if (polygons > 0 && 8 + 2 * polygons + 4 * points <= length) {
            // A polygon of fewer than three points makes the player drop the whole record; Windows
            // draws the rest.
            QByteArray counts, coordinates;
            qint64 at = pos + 8 + 2 * polygons;
            for (qint64 i = 0; i < polygons; ++i) {
                const quint16 count = b.u16le(pos + 8 + 2 * i);
                if (count >= 3) {
                    counts.append(bytes.mid(pos + 8 + 2 * i, 2));
                    coordinates.append(bytes.mid(at, 4 * qint64(count)));
                }
                at += 4 * qint64(count);
            }
            if (!counts.isEmpty()) {
                const quint16 kept = quint16(counts.size() / 2);
                appendRecord(out, function, QByteArray(1, char(kept & 0xFF)) + char(kept >> 8) + counts + coordinates);
            }
        } else if (function == WmfExtTextOut && length >= 22 && b.u16le(pos + 10) == 0
                   && (b.u16le(pos + 12) & EtoOpaque)) {
            // ETO_OPAQUE without characters fills its rectangle, as office suites fill boxes; the player
            // passes over text of no characters. A blank of no advance, clipped to the rectangle, is
            // text the player draws, and fills it.
            QByteArray filled = bytes.mid(pos + 6, 16);
            filled[4] = 1;
            filled[6] = char(filled[6] | EtoClipped);
            appendRecord(out, function, filled + QByteArray(" \0\0\0", 4));
        } else if (function == SetMapMode && length >= 8) {
            out.append(bytes.mid(pos, length));
            // The player works out the size of a unit when the window is set, by the mode it is in then:
            // a window set before the change to a mode that scales by the extents (as Inkscape writes
            // them) left its pens many times too wide. GDI maps by the extents it holds whatever the
            // order, so the window is set again in the new mode.
            const quint16 mode = b.u16le(pos + 6);
            if (mode == 7 || mode == 8) // MM_ISOTROPIC, MM_ANISOTROPIC
                out.append(windowOrg).append(windowExt);
        } else {
            out.append(bytes.mid(pos, length));
        }
        pos += length;
        if (function == WmfEof)
            break;
    }
    // The standard header's file size, in words, its object count and its largest record follow what
    // was kept: the player sets aside a buffer of the size the header gives, whatever the records are.
    const quint32 words = quint32(out.size() / 2);
    for (int i = 0; i < 4; ++i)
        out[6 + i] = char(words >> (8 * i));
    quint32 largest = 3;
    for (qint64 at = 18; at + 6 <= out.size();) {
        const quint32 length = Bytes(out).u32le(at);
        if (length < 3)
            break;
        largest = std::max(largest, length);
        at += qint64(length) * 2;
    }
    for (int i = 0; i < 4; ++i)
        out[12 + i] = char(largest >> (8 * i));
    const int objects = std::max<int>(b.u16le(header.recordsAt + 10), table.created());
    out[10] = char(objects & 0xFF);
    out[11] = char((objects >> 8) & 0xFF);
    return out;
}

MetafileHeader readEmfHeader(const Bytes& b)
{
    MetafileHeader header;
    const qint64 headerSize = b.u32le(4);
    if (headerSize < 88 || !b.has(0, headerSize))
        damaged(QStringLiteral("the header is short"));
    // The records up to the end-of-file record, or up to the first that can't be read: a file cut short
    // (its header declares more bytes than it holds) or damaged further on is drawn as far as it goes,
    // unless no record follows the header.
    qint64 pos = 0;
    for (int records = 0;; ++records) {
        const quint32 type = b.u32le(pos);
        const qint64 length = b.has(pos, 8) ? b.u32le(pos + 4) : 0;
        if (!b.has(pos, 8) || length < 8 || length % 4 != 0 || !b.has(pos, length)) {
            if (records > 1)
                break;
            damaged(b.has(pos, 8) && (length < 8 || length % 4 != 0) ? QStringLiteral("a record has a wrong length")
                                                                     : QStringLiteral("it ends too early"));
        }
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
