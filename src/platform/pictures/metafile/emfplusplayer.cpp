// EMF+ records played onto a QPainter: the graphics state (world and page transforms, clip, saved
// states and containers), the object table and the drawing records. Offsets in a record are from the
// start of its data, after the 12-byte record header.

#include "platform/pictures/metafile/emfplus.h"

#include "platform/pictures/metafile/emfplayer.h"

#include "platform/pictures/metafile/emfplusobjects.h"
#include "platform/pictures/metafile/emfplusrecords.h"
#include "platform/pictures/metafile/metafilerender.h"
#include "platform/pictures/metafile/metafiletext.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRawFont>
#include <QScopeGuard>
#include <QTextLayout>
#include <QtMath>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace platform::pictures::emfplus {
namespace {

// Slot numbers come from a byte of a record, so they can be as high as 255. Both objectRecord and
// object() compare them with this size before indexing the table: a larger one stores nothing and
// finds nothing.
constexpr int ObjectSlots = 64;
// An object split over several records is no larger than this.
constexpr qint64 MaxObjectBytes = 64LL << 20;
using emf::DesignPixels;
using emf::MaxClipElements;
using emf::MaxCoordinate;
using emf::MaxSavedStates;
using emf::MinHairline;
// The length is compared with this before any text is built, which also keeps the byte counts
// derived from it (two bytes a character in drawString, ten a glyph in drawDriverString) small.
constexpr quint32 MaxTextLength = 65536;
// A metafile inside a metafile inside a metafile is drawn; one more level is left out.
constexpr int MaxNesting = 2;
// Each fresh rendering of a nested metafile costs a sixteenth of the whole budget plus a share for
// its pixels, so about sixteen of them use up everything the file may spend.
constexpr qint64 MaxNestedPictures = 16;
// At this many repeats of the dash pattern or more, strokeShrunk draws the line solid.
constexpr double MaxDashes = 100000;
constexpr double MaxPenUnits = 1024; // Qt refuses a pen of more than 32767 units
// How many calls of nested() are running on this thread. It can't be a member of Player, because a
// metafile inside an image is played through renderEmf or renderWmf and not by the Player that
// meets it. The outer file draws its metafile images at 0, those draw theirs at 1, and at 2
// drawImage refuses.
thread_local int nesting = 0;

// What Save and BeginContainer keep and Restore and EndContainer bring back: save() copies it
// whole and restore() assigns it whole. A setting that has to follow saved states belongs here;
// one placed beside it in Impl, like the object table, outlives them.
struct State {
    QTransform world;
    QTransform container; // a container's space to the page, after the world transform
    quint32 pageUnit = UnitDisplay;
    double pageScale = 1;
    // No value means unclipped, which is different from an empty path, a clip with nothing inside.
    // As it is held in device pixels, a later change of the world or page transform doesn't move
    // it.
    std::optional<QPainterPath> clip; // reference device pixels
    bool smoothImages = true; // every interpolation but the nearest neighbour's
};

// The index is a key chosen by the file, not a position in the stack; restore() searches for it.
struct Saved {
    quint32 index;
    State state;
};

// The test relies on the numeric order of the record types: whatever lies from Clear to DrawString
// counts as drawing. DrawDriverString lies outside that run and is named on its own, as another
// such type would have to be.
bool drawingRecord(quint16 type)
{
    return (type >= EmfPlusClear && type <= EmfPlusDrawString) || type == EmfPlusDrawDriverString;
}

// An arc's angles, clockwise from the x axis with y downwards and measured to the points on the
// ellipse, as Qt's: counter-clockwise, and of the circle the ellipse is stretched from.
std::pair<double, double> ellipseAngles(const QRectF& box, double start, double sweep)
{
    // A point seen at angle r from the centre lies on the ellipse at the circle's angle atan2(a
    // sin r, b cos r). For a box of 200 by 100, 45 degrees becomes atan2(2, 1), about 63.4; the
    // multiples of 90 stay where they are, and in a square box nothing changes.
    const double a = box.width() / 2, b = box.height() / 2;
    auto stretched = [&](double degrees) {
        const double r = qDegreesToRadians(degrees);
        return qRadiansToDegrees(std::atan2(a * std::sin(r), b * std::cos(r)));
    };
    const double from = stretched(start);
    double turn = stretched(start + sweep) - from;
    // atan2 answers within -180 to 180, so the difference can come out a whole turn off. From 170
    // with a sweep of 40 on a circle, the end is read as -150 and the difference as -320; adding
    // 360 gives 40 back. A sweep of a full turn or more would end where it began and give nothing,
    // so it is set to 360 with its sign.
    if (std::abs(sweep) >= 360)
        turn = std::copysign(360.0, sweep);
    else if (sweep > 0)
        turn = turn < 0 ? turn + 360 : turn;
    else if (sweep < 0)
        turn = turn > 0 ? turn - 360 : turn;
    else
        turn = 0;
    return {-from, -turn};
}

// A transform of finite, not astronomically large, values; products of many can overflow.
bool finiteTransform(const QTransform& t)
{
    // Callers build the product first and store it only when it passes, so a record whose matrix
    // would overflow leaves the transform as it was.
    for (const double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!emf::finite(v))
            return false;
    return true;
}

} // namespace

// Walks the whole EMF file without drawing, looking for two things in the EMF+ data carried by its
// records: an EMF+ header, and a record that draws. Both are needed for a true answer, and the
// walk stops as soon as both are seen.
bool drawsItself(const Bytes& b)
{
    bool header = false, draws = false;
    qint64 pos = 0;
    while (b.has(pos, 8) && !(header && draws)) {
        const quint32 type = b.u32le(pos);
        const qint64 length = b.u32le(pos + 4);
        // A length under 8 couldn't even cover the type and length fields, and a length of 0 would
        // keep the loop at the same place, so either ends the walk, as does a record reaching past
        // the bytes.
        if (length < 8 || !b.has(pos, length) || type == 14)
            break;
        if (type == 70 && length >= 16 && b.startsWith(pos + 12, "EMF+", 4)) {
            // The data starts 12 bytes into the record, and its stated size can't take the walk
            // past the record itself. With a record of 44 bytes at 0 and 32 bytes of data, the end
            // is min(12 + 32, 44) = 44; after the four signature bytes, one EMF+ record of 28
            // fills 16 to 44 exactly.
            const qint64 end = std::min(pos + 12 + qint64(b.u32le(pos + 8)), pos + length);
            for (qint64 at = pos + 16; at + 12 <= end;) {
                const quint16 plusType = b.u16le(at);
                const qint64 plusSize = b.u32le(at + 4);
                header = header || plusType == EmfPlusHeader;
                // GetDC counts as well: it hands the drawing to the plain EMF records after it,
                // which are then part of what the EMF+ stream shows.
                draws = draws || drawingRecord(plusType) || plusType == EmfPlusGetDC;
                // Too small to hold its own header; going on would read the same bytes again or
                // land inside them.
                if (plusSize < 12)
                    break;
                at += plusSize;
            }
        }
        pos += length;
    }
    return header && draws;
}

// The player's working state. play() hands each record to record(), which changes the current
// state, fills an object slot, or builds a path or image placement for fill, stroke or drawImage.
// These set up the painter's clip and transform just before they draw, and nearly all work is
// first charged through spend().
struct Player::Impl {
    Impl(QPainter& painter, QSize size, const QTransform& device, qint64& counter, qint64 limit)
        : p(painter), target(size), out(device), work(counter), budget(limit)
    {
    }

    // The painter and the work counter belong to the caller and have to outlive the player. As the
    // counter is a reference, whatever else adds to it uses up the same budget, which is a limit
    // on the counter's total and not on this player's share.
    QPainter& p;
    QSize target;
    QTransform out;
    qint64& work;
    qint64 budget;

    // Set by the EMF+ header record and not cleared again; gdiDraws() uses it to tell a file with
    // EMF+ content from a plain one.
    bool header = false;
    // True only while a GetDC record is the last one played: play() clears it before each record.
    // It therefore survives a call of play() only when GetDC ended that run of records.
    bool gdiWindow = false;
    // Once set, later calls of play() read no more records.
    bool ended = false;
    // Decides what UnitDisplay means: a pixel on a video device, a hundredth of an inch on others.
    // The header record sets it.
    bool videoDevice = true;
    // The reference device's resolution, across and down; 96 until a header gives plausible
    // values.
    QSizeF dpi{96, 96};
    State dc;
    std::vector<Saved> saved;
    // Each slot holds one object of whatever type was stored last. A record asks for the type it
    // needs, and a slot with another type counts as empty.
    std::array<Object, ObjectSlots> objects;
    // The one object being put together from several records; an id of -1 means none. A piece with
    // another slot, type or total size starts over, and an object that arrives whole discards what
    // was gathered.
    struct Pending {
        int id = -1;
        quint32 type = 0;
        qint64 total = 0;
        QByteArray bytes;
    } pending;
    // True while the painter's clip is the one dc.clip asks for. Whatever changes dc.clip, or
    // narrows the painter's clip for a single drawing, has to clear it, or the next drawing would
    // use a stale clip.
    bool clipApplied = false;
    double shrink = 1; // world units are this many times larger while a very wide pen strokes
    std::optional<ImageEffect> effect; // the last serialised effect, for a DrawImagePoints that asks for it
    struct Nested {
        QByteArray metafile;
        QImage picture;
    } lastNested; // the picture an image of a metafile was drawn as last, which it is often drawn as again
    // Mutable because pathGradient() is const and still has to remember its result. Holding the
    // source by shared pointer keeps it alive, so no later gradient can get the same address and
    // be mistaken for it when the pointers are compared.
    mutable struct {
        std::shared_ptr<const PathGradientData> source;
        QSizeF scale;
        quint32 wrap = 0;
        GradientPicture picture;
    } lastGradient; // the path gradient drawn last, which the next fill often uses again

    // Charges first and compares afterwards, at least one unit a call, so even empty work adds up.
    // Since the counter only grows here, each call after the first refusal is refused as well, and
    // the drawing steps that ask first then do nothing.
    bool spend(qint64 units) const
    {
        work += std::max<qint64>(1, units);
        return work <= budget;
    }

    // The rectangles of a FillRects or DrawRects record as one path: their count at `at`, the
    // rectangles after it.
    std::optional<QPainterPath> rectsPath(const Bytes& d, qint64 at, bool compressed)
    {
        const quint32 count = d.u32le(at);
        const auto rects = readRects(d, at + 4, count, compressed);
        if (!rects || !spend(count))
            return std::nullopt;
        // A rectangle of negative width or height is turned the right way round: (10, 0, -4, 3)
        // becomes (6, 0, 4, 3).
        QPainterPath path;
        for (const QRectF& r : *rects)
            path.addRect(r.normalized());
        return path;
    }

    // ---- mapping ---------------------------------------------------------------------------------

    // Reference device pixels per unit.
    QSizeF unitPixels(quint32 unit) const
    {
        // Across and down are kept apart, as a device may differ between them. At 96 dpi a point
        // is 96 / 72 = 1.33 pixels, a document unit 0.32, and a display unit off the screen 0.96.
        // UnitWorld and unknown units count as one pixel.
        switch (unit) {
        case UnitPixel:
            return {1, 1};
        case UnitDisplay:
            return videoDevice ? QSizeF(1, 1) : dpi / 100.0;
        case UnitPoint:
            return dpi / 72.0;
        case UnitInch:
            return dpi;
        case UnitDocument:
            return dpi / 300.0;
        case UnitMillimeter:
            return dpi / 25.4;
        default:
            return {1, 1};
        }
    }
    // One page unit in device pixels: with inches, a page scale of 0.5 and 96 dpi, that is 48
    // pixels.
    QTransform page() const
    {
        const QSizeF u = unitPixels(dc.pageUnit) * dc.pageScale;
        return QTransform::fromScale(u.width(), u.height());
    }
    // World units to reference device pixels, and on to the picture.
    QTransform toDevice() const { return dc.world * dc.container * page(); }
    // In Qt the leftmost factor of a product acts first, so a point passes through the world
    // transform, the container, the page and then `out`. Changing the order would scale the
    // world's offsets wrongly.
    QTransform full() const { return toDevice() * out; }
    // A length in `unit` as world units, for pens and fonts.
    double worldLength(double length, quint32 unit) const
    {
        // Goes through device pixels and back through the page transform, using the vertical
        // resolution for both. A 12 point font on a page in pixels at 96 dpi becomes 12 * 1.33 / 1
        // = 16 units. The world transform isn't undone, so it still scales the result when it is
        // drawn.
        if (unit == UnitWorld)
            return length;
        const QSizeF u = unitPixels(unit), pg = unitPixels(dc.pageUnit) * dc.pageScale;
        return length * u.height() / pg.height();
    }
    // One number for a transform that may scale its axes differently: the side of the square with
    // the same area as the transformed unit square. A scale of 2 by 8 gives 4, and a mirroring
    // doesn't make it negative.
    static double scaleOf(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }
    bool usable(const QRectF& r) const
    {
        return emf::finite(r.left()) && emf::finite(r.right()) && emf::finite(r.top()) && emf::finite(r.bottom())
            && std::abs(r.left()) < MaxCoordinate && std::abs(r.right()) < MaxCoordinate
            && std::abs(r.top()) < MaxCoordinate && std::abs(r.bottom()) < MaxCoordinate;
    }

    // ---- objects ---------------------------------------------------------------------------------

    template <typename T> const T* object(quint32 id) const
    {
        // The pointer leads into the table, so it holds only until the slot is filled again.
        return id < ObjectSlots ? std::get_if<T>(&objects[id]) : nullptr;
    }

    // The flags carry the slot in their low byte and the type in the seven bits above: 0x0203 is
    // an object of type 2 for slot 3. An object comes whole, or in pieces that are collected in
    // `pending` and read when complete.
    void objectRecord(quint16 flags, const Bytes& d)
    {
        const int id = flags & 0xFF;
        const quint32 type = (flags >> 8) & 0x7F;
        if (id >= ObjectSlots)
            return;
        if (flags & FlagContinued) {
            // The first four bytes give the whole object's size; the pieces follow one another.
            const qint64 total = d.u32le(0);
            if (!d.has(0, 4) || total <= 0 || total > MaxObjectBytes)
                return;
            // The same slot, type and total mean the next piece of the same object. Anything else
            // abandons the unfinished one, and the new object's full size is charged here once,
            // before its pieces are gathered.
            if (pending.id != id || pending.type != type || pending.total != total) {
                pending = Pending{id, type, total, {}};
                if (!spend(total / 1000))
                    return;
            }
            // Takes no more than is still owed: with a total of 100, 60 gathered and 50 more bytes
            // in this record, 40 are taken and the object is complete.
            const qint64 piece = std::min(d.size() - 4, total - qint64(pending.bytes.size()));
            pending.bytes.append(reinterpret_cast<const char*>(d.data() + 4), qsizetype(piece));
            if (qint64(pending.bytes.size()) >= total)
                finishPending();
            return;
        }
        // This piece has no size field, so its data counts from the first byte. It closes the
        // object even when fewer bytes than announced have come; readObject then decides whether
        // they make one.
        if (pending.id == id && pending.type == type && !pending.bytes.isEmpty()) {
            // The last piece may come without the continuation flag and its size.
            const qint64 piece = std::min(d.size(), pending.total - qint64(pending.bytes.size()));
            pending.bytes.append(reinterpret_cast<const char*>(d.data()), qsizetype(piece));
            finishPending();
            return;
        }
        pending = Pending{};
        // Past the budget the slot keeps its earlier object. An object that is read but can't be
        // used becomes monostate and empties the slot, so later records don't draw with the one it
        // was to replace.
        if (spend(d.size() / 1000))
            objects[std::size_t(id)] = readObject(type, d);
    }

    void finishPending()
    {
        // The pending object is moved out and reset before it is read, so the next object record
        // starts fresh whatever readObject makes of this one. The local keeps the bytes alive
        // while they are being read.
        const Pending done = std::move(pending);
        pending = Pending{};
        objects[std::size_t(done.id)] = readObject(done.type, Bytes(done.bytes));
    }

    // ---- brushes and pens ------------------------------------------------------------------------

    static QImage hatchPattern(const Brush& b)
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        // The 8 x 8 patterns of the 53 hatch styles, a row a byte, the leftmost pixel its highest bit.
        static const quint8 patterns[53][8]
            = {{0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
               {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
               {0xff, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
               {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
               {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}, {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},
               {0xaa, 0x44, 0xaa, 0x11, 0xaa, 0x44, 0xaa, 0x11}, {0xaa, 0x55, 0xaa, 0x51, 0xaa, 0x55, 0xaa, 0x15},
               {0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}, {0xee, 0x55, 0xbb, 0x55, 0xee, 0x55, 0xbb, 0x55},
               {0x77, 0xdd, 0x77, 0xdd, 0x77, 0xdd, 0x77, 0xdd}, {0x77, 0xff, 0xdd, 0xff, 0x77, 0xff, 0xdd, 0xff},
               {0xef, 0xff, 0xfe, 0xff, 0xef, 0xff, 0xfe, 0xff}, {0xff, 0xff, 0xff, 0xf7, 0xff, 0xff, 0xff, 0x7f},
               {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}, {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
               {0xcc, 0x66, 0x33, 0x99, 0xcc, 0x66, 0x33, 0x99}, {0x33, 0x66, 0xcc, 0x99, 0x33, 0x66, 0xcc, 0x99},
               {0xc1, 0xe0, 0x70, 0x38, 0x1c, 0x0e, 0x07, 0x83}, {0x83, 0x07, 0x0e, 0x1c, 0x38, 0x70, 0xe0, 0xc1},
               {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, {0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00},
               {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}, {0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00},
               {0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc}, {0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00},
               {0x00, 0x00, 0x88, 0x44, 0x22, 0x11, 0x00, 0x00}, {0x00, 0x00, 0x11, 0x22, 0x44, 0x88, 0x00, 0x00},
               {0xf0, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x00}, {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08},
               {0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04}, {0xb1, 0x30, 0x03, 0x1b, 0xd8, 0xc0, 0x0c, 0x8d},
               {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18}, {0x00, 0x18, 0x25, 0xc0, 0x00, 0x18, 0x25, 0xc0},
               {0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81}, {0xff, 0x80, 0x80, 0x80, 0xff, 0x08, 0x08, 0x08},
               {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51}, {0xaa, 0x55, 0xaa, 0x55, 0xf0, 0xf0, 0xf0, 0xf0},
               {0x00, 0x10, 0x08, 0x10, 0x00, 0x80, 0x01, 0x80}, {0xaa, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00},
               {0x80, 0x00, 0x22, 0x00, 0x08, 0x00, 0x22, 0x00}, {0x03, 0x84, 0x48, 0x30, 0x0c, 0x02, 0x01, 0x01},
               {0xff, 0x66, 0xff, 0x99, 0xff, 0x66, 0xff, 0x99}, {0x77, 0x89, 0x8f, 0x8f, 0x77, 0x98, 0xf8, 0xf8},
               {0xff, 0x88, 0x88, 0x88, 0xff, 0x88, 0x88, 0x88}, {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99},
               {0xf0, 0xf0, 0xf0, 0xf0, 0x0f, 0x0f, 0x0f, 0x0f}, {0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82, 0x01},
               {0x10, 0x38, 0x7c, 0xfe, 0x7c, 0x38, 0x10, 0x00}};
        // A style outside the table is drawn as the first pattern, which also keeps the index
        // within the array.
        const quint8* pattern = patterns[b.hatch < 53 ? b.hatch : 0];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Pixels that are off take the background colour with its own alpha, so a hatch
                // with a transparent background lets through what lies beneath.
                const bool on = pattern[y] & (0x80 >> x);
                image.setPixel(x, y, (on ? b.colour : b.back).rgba());
            }
        }
        return image;
    }

    // One tile of a picture repeated by `wrap`: with its mirror images beside and below it when
    // the wrap mode flips them.
    static QImage tiled(const QImage& one, quint32 wrap)
    {
        // With both flips a picture of 10 by 20 becomes a tile of 20 by 40: itself, its mirror
        // image to the right, one below, and one turned both ways in the corner. Plain repetition
        // of that tile then shows neighbours meeting edge to edge. Without flips, or when the tile
        // can't be allocated, the picture itself is the tile.
        const bool flipX = wrap == WrapTileFlipX || wrap == WrapTileFlipXY;
        const bool flipY = wrap == WrapTileFlipY || wrap == WrapTileFlipXY;
        if (!flipX && !flipY)
            return one;
        QImage tile(one.width() * (flipX ? 2 : 1), one.height() * (flipY ? 2 : 1), QImage::Format_ARGB32_Premultiplied);
        if (tile.isNull())
            return one;
        tile.fill(Qt::transparent);
        QPainter paint(&tile);
        paint.setCompositionMode(QPainter::CompositionMode_Source);
        paint.drawImage(0, 0, one);
        if (flipX)
            paint.drawImage(one.width(), 0, one.mirrored(true, false));
        if (flipY)
            paint.drawImage(0, one.height(), one.mirrored(false, true));
        if (flipX && flipY)
            paint.drawImage(one.width(), one.height(), one.mirrored(true, true));
        return tile;
    }

    // A path gradient as a picture of its colours, at the size the brush's space is shown at,
    // tiled as its wrap mode says; a clamped one is clipped to its boundary where it is used.
    QBrush pathGradient(const Brush& b) const
    {
        if (!b.path)
            return QBrush();
        // The scale is the length that one unit step along each axis has on the picture, so a
        // rotation doesn't affect it: a quarter turn with a scale of 2 still measures 2 by 2.
        const QTransform t = b.transform * full();
        const QSizeF scale(QLineF(t.map(QPointF(0, 0)), t.map(QPointF(1, 0))).length(),
                           QLineF(t.map(QPointF(0, 0)), t.map(QPointF(0, 1))).length());
        // The picture drawn last serves a scale near its own: it is smoothed to the size it shows at.
        auto near = [](double now, double then) { return now > then * 0.8 && now < then * 1.25; };
        // At a cached scale of 10, requests between 8 and 12.5 use the same picture. A failed
        // picture is remembered too, so the same gradient isn't attempted and charged again for
        // each fill.
        if (lastGradient.source != b.path || !near(scale.width(), lastGradient.scale.width())
            || !near(scale.height(), lastGradient.scale.height()) || lastGradient.wrap != b.wrap) {
            // Its cost: a triangle a point of the boundary, and the pixels of the picture
            const QRectF shown = t.mapRect(b.path->boundary.boundingRect());
            const double area = shown.width() * shown.height();
            // (no more than a million: a larger one is drawn coarser).
            const qint64 pixels = emf::finite(area) ? qint64(std::clamp(area, 0.0, 1048576.0)) : 1048576;
            // A gradient shown over a million pixels costs some hundred thousand units on top of
            // its points. An area that isn't finite is charged as the largest.
            if (!spend(b.path->boundary.elementCount() + pixels / 10))
                return QBrush();
            GradientPicture picture = pathGradientPicture(*b.path, scale);
            if (!picture.image.isNull())
                picture.image = tiled(picture.image, b.wrap);
            lastGradient = {b.path, scale, b.wrap, picture};
        }
        if (lastGradient.picture.image.isNull())
            return QBrush();
        QBrush brush(lastGradient.picture.image);
        // The painter adds the world transform by itself, so the brush only has to lead from the
        // picture's pixels through the brush's space to world units.
        brush.setTransform(lastGradient.picture.toBrush * b.transform);
        return brush;
    }

    // Nothing of a clamped path gradient shows outside its boundary.
    void clipToBrush(const Brush& b)
    {
        // Call it after prepare(): the boundary is in world units and has to meet the painter's
        // transform, and the clip must already be in place to be narrowed. During a shrunk stroke
        // those units are larger, so the boundary is shrunk with them.
        if (b.kind != Brush::PathGradient || !b.path || b.wrap != WrapClamp)
            return;
        p.setClipPath((b.transform * QTransform::fromScale(1 / shrink, 1 / shrink)).map(b.path->boundary),
                      Qt::IntersectClip);
        // The painter's clip is now narrower than dc.clip; the next drawing sets it again.
        clipApplied = false;
    }

    QBrush brushFor(const Brush& b) const
    {
        switch (b.kind) {
        case Brush::Solid:
            return QBrush(b.colour);
        case Brush::Hatch: {
            QBrush brush(hatchPattern(b));
            // The pattern keeps its size in device pixels whatever the transforms.
            brush.setTransform(toDevice().inverted());
            return brush;
        }
        case Brush::Texture: {
            QBrush brush(b.texture);
            brush.setTransform(b.transform);
            return brush;
        }
        case Brush::Linear: {
            // The colours run along the top edge of the rectangle, so only its width counts; any
            // other direction comes from the brush's transform. Beyond the ends a clamped gradient
            // keeps its last colour, a tiled one starts again, and the flipping modes run back and
            // forth.
            QLinearGradient g(b.rect.topLeft(), b.rect.topRight());
            g.setStops(b.stops);
            g.setSpread(b.wrap == WrapClamp      ? QGradient::PadSpread
                            : b.wrap == WrapTile ? QGradient::RepeatSpread
                                                 : QGradient::ReflectSpread);
            QBrush brush(g);
            brush.setTransform(b.transform);
            return brush;
        }
        case Brush::PathGradient:
            return pathGradient(b);
        }
        return QBrush();
    }

    // The brush of a fill record: a colour given in the record, or a brush object.
    std::optional<Brush> brushOf(quint16 flags, quint32 value) const
    {
        // With the colour flag the value is the colour itself: 0x80FF0000 is red at alpha 128.
        // Without it the value is a slot number, and a slot without a brush makes the fill draw
        // nothing.
        if (flags & FlagColour) {
            Brush b;
            b.colour = argb(value);
            return b;
        }
        if (const Brush* b = object<Brush>(value))
            return *b;
        return std::nullopt;
    }

    // Builds Qt's pen from a pen object: the width in the world units now in force, which stroke()
    // may have enlarged, with a lower bound of a hairline and an upper bound set by the picture's
    // size. An empty slot gives no pen, and the stroke is left out.
    std::optional<QPen> penFor(quint32 id) const
    {
        const Pen* pen = object<Pen>(id);
        if (!pen)
            return std::nullopt;
        QPen result(brushFor(pen->brush), 1.0);
        result.setCapStyle(pen->cap);
        result.setJoinStyle(pen->join);
        result.setMiterLimit(pen->miterLimit);
        // The pen's own transform widens or narrows it.
        const double own = scaleOf(pen->transform);
        const double width = worldLength(std::abs(pen->width), pen->unit)
            * (emf::finite(own) && own > 0 && own < 1e6 ? own : 1.0) / shrink;
        if (shrink != 1) {
            QBrush brush = result.brush();
            brush.setTransform(brush.transform() * QTransform::fromScale(1 / shrink, 1 / shrink));
            result.setBrush(brush);
        }
        const double pixels = width * scaleOf(full());
        // One device pixel is the thinnest line; in a picture drawn smaller than its device, one of
        // its pixels wide as other readers draw it.
        const double hairline = std::clamp(scaleOf(out), MinHairline, 1.0);
        const double widest = 2.0 * std::hypot(target.width(), target.height());
        // Written as a negation so that a width that isn't a number takes this branch too. A
        // cosmetic pen's width is in the picture's pixels and ignores the transform.
        if (!(pixels >= hairline)) {
            result.setCosmetic(true);
            result.setWidthF(hairline);
        } else {
            // A line as wide as two diagonals covers the picture wherever it crosses it, so more
            // width changes nothing. For a picture of 300 by 400 the limit is 1000 pixels, turned
            // back into world units by the scale.
            result.setWidthF(pixels > widest ? widest / scaleOf(full()) : width);
        }
        switch (pen->style) {
        case LineDash:
            result.setDashPattern({3, 1});
            break;
        case LineDot:
            result.setDashPattern({1, 1});
            break;
        case LineDashDot:
            result.setDashPattern({3, 1, 1, 1});
            break;
        case LineDashDotDot:
            result.setDashPattern({3, 1, 1, 1, 1, 1});
            break;
        case LineCustom:
            if (!pen->dashes.isEmpty())
                result.setDashPattern(pen->dashes);
            break;
        default:
            break;
        }
        // Setting a pattern is what makes Qt call the style custom, so the offset applies to each
        // dashed pen here and a solid one is left alone.
        if (result.style() == Qt::CustomDashLine)
            result.setDashOffset(pen->dashOffset);
        return result;
    }

    // ---- drawing ---------------------------------------------------------------------------------

    void applyClip(bool force = false)
    {
        if (clipApplied && !force)
            return;
        // The rectangle of the whole picture replaces whatever clip the painter had, and dc.clip
        // is then cut from it. Both are in the picture's pixels, hence the transform is reset
        // first; a caller has to set its own transform after this and not before.
        clipApplied = true;
        p.resetTransform();
        p.setClipRect(QRect(QPoint(0, 0), target));
        if (dc.clip)
            p.setClipPath(out.map(*dc.clip), Qt::IntersectClip);
    }

    // Readies the painter for a shape in world units, or answers false when the shape can't be
    // drawn. It comes before clipToBrush and before the painting call, as it restores the clip and
    // then sets the transform.
    bool prepare(const QRectF& worldBounds)
    {
        const QTransform t = full();
        // A transform that can't be inverted flattens the shape to a line or a point, and bounds
        // beyond the coordinate limit would be more than the rasterizer should be given.
        if (!t.isInvertible() || !usable(t.mapRect(worldBounds)))
            return false;
        applyClip();
        p.setTransform(t);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(1.0);
        const QRectF shown = t.mapRect(worldBounds);
        // Qt's antialiased rasterizer takes minutes on shapes thousands of times larger than the picture.
        const double largest = 4.0 * std::max(target.width(), target.height());
        p.setRenderHint(QPainter::Antialiasing, shown.width() < largest && shown.height() < largest);
        return true;
    }

    // The common end of the filling records and of text. The path's control points are enough for
    // its bounds: they enclose each curve and are cheaper to find than its exact extent.
    void fill(const QPainterPath& path, const Brush& brush)
    {
        if (path.isEmpty() || !spend(path.elementCount()) || !prepare(path.controlPointRect()))
            return;
        // prepare() has just put back the full clip, so the one narrowed here for a clamped
        // gradient lasts for this shape alone.
        const QBrush qbrush = brushFor(brush);
        clipToBrush(brush);
        // A hatch's pixels stay sharp however much it is enlarged; a gradient's picture is smoothed.
        p.setRenderHint(QPainter::SmoothPixmapTransform, brush.kind != Brush::Hatch);
        p.fillPath(path, qbrush);
    }

    // A pen wider than Qt takes (some writers give widths in hundreds of thousands of tiny world
    // units) strokes in world units that many times larger, the figure and the pen shrunk alike.
    void stroke(const QPainterPath& path, quint32 penId)
    {
        const Pen* object = this->object<Pen>(penId);
        const double own = object ? scaleOf(object->transform) : 1.0;
        const double width = object ? worldLength(std::abs(object->width), object->unit)
                * (emf::finite(own) && own > 0 && own < 1e6 ? own : 1.0)
                                    : 0.0;
        // Ordinary widths go straight on, as do a width that isn't finite and a missing pen, which
        // strokeShrunk drops.
        if (!(width > MaxPenUnits) || !emf::finite(width))
            return strokeShrunk(path, penId);
        // A width of 204800 gives k = 200: the path is divided by 200, the pen becomes 1024 wide,
        // and the world transform enlarges by 200, so the line lands where it would have.
        const double k = width / MaxPenUnits;
        const QTransform world = dc.world;
        // The world transform and `shrink` belong together, as penFor divides by the one what the
        // other multiplies. The guard puts both back on each way out, before another record can
        // use them.
        const auto guard = qScopeGuard([&] {
            dc.world = world;
            shrink = 1;
        });
        dc.world = QTransform::fromScale(k, k) * world;
        shrink = k;
        strokeShrunk(QTransform::fromScale(1 / k, 1 / k).map(path), penId);
    }

    // Chooses how a line is drawn: bands for a compound pen, then lines with shapes at their ends,
    // then a plain stroke. The first that applies wins, and a cosmetic pen skips the bands as it
    // is too thin to show them.
    void strokeShrunk(const QPainterPath& path, quint32 penId)
    {
        auto pen = penFor(penId);
        if (!pen || path.isEmpty() || !spend(path.elementCount()))
            return;
        if (pen->style() != Qt::SolidLine) {
            // Dashes by the million take Qt's stroker minutes; that many are a grey line anyway.
            double period = 0;
            for (const qreal dash : pen->dashPattern())
                period += dash;
            // The pattern's length in pixels against the line's: a pen 2 pixels wide with dashes
            // of 3 and gaps of 1 repeats each 8 pixels, so a line of 800 pixels has 100 repeats.
            // When there are too many, or the budget can't bear them, the line is still drawn, but
            // solid.
            const double unit = pen->isCosmetic() ? 1.0 : pen->widthF() * scaleOf(full());
            const double dashes = path.length() * scaleOf(full()) / std::max(1e-9, period * unit);
            if (!(dashes < MaxDashes) || !spend(qint64(dashes)))
                pen->setStyle(Qt::SolidLine);
        }
        // penFor has succeeded by now, so the slot does hold a pen and the pointer can't be null.
        const Pen* object = this->object<Pen>(penId);
        if (!object->compound.isEmpty() && !pen->isCosmetic())
            return strokeCompound(path, *pen, *object);
        if (object->startCap || object->endCap)
            return strokeWithCaps(path, *pen, *object);
        // The path's bounds leave out the line's thickness, so they are grown by the pen's width
        // before prepare() judges the size.
        const double margin = pen->isCosmetic() ? 0.0 : pen->widthF();
        if (!prepare(path.controlPointRect().adjusted(-margin, -margin, margin, margin)))
            return;
        clipToBrush(object->brush);
        // A pen of 4 is drawn 8 wide, centred on the outline: 4 fall inside and 4 outside, where
        // the clip removes them. With an open figure among them there is no clear inside, so the
        // line stays centred.
        if (object->inset && !pen->isCosmetic() && allClosed(path)) {
            // Inside the figure: the inner half of a line twice as wide.
            p.setClipPath(path, Qt::IntersectClip);
            clipApplied = false;
            pen->setWidthF(pen->widthF() * 2);
        }
        p.strokePath(path, *pen);
    }

    static bool allClosed(const QPainterPath& path)
    {
        // A figure counts as closed when it has at least three points and ends where it started. A
        // path without figures isn't closed, so it doesn't pass for one that is.
        const QList<QPolygonF> figures = path.toSubpathPolygons();
        return !figures.isEmpty() && std::all_of(figures.cbegin(), figures.cend(), [](const QPolygonF& f) {
            return f.size() > 2 && f.isClosed();
        });
    }

    // A compound line: bands side by side across the pen's width, each a run of quadrilaterals
    // along the flattened figure, with a wedge at each corner.
    void strokeCompound(const QPainterPath& path, const QPen& pen, const Pen& object)
    {
        const QTransform t = full();
        if (!t.isInvertible())
            return;
        // The bands are built in the picture's pixels, so curves are flattened as finely as they
        // are shown, and the pen's width is converted to match.
        const double w = pen.widthF() * scaleOf(t);
        const QList<QPolygonF> figures = path.toSubpathPolygons(t);
        qint64 segments = 0;
        for (const QPolygonF& f : figures)
            segments += f.size();
        if (!spend(segments * object.compound.size()))
            return;
        QPainterPath bands;
        bands.setFillRule(Qt::WindingFill);
        // The sign of the area tells which way round a polygon runs, and those with a negative
        // area are reversed. With the winding rule, pieces that run the same way add up where they
        // overlap; a wedge running against its neighbour would cancel it and leave a hole.
        auto add = [&](const QPolygonF& quad) {
            double area = 0;
            for (qsizetype i = 0; i < quad.size(); ++i) {
                const QPointF a = quad[i], b = quad[(i + 1) % quad.size()];
                area += a.x() * b.y() - b.x() * a.y();
            }
            QPolygonF oriented = quad;
            if (area < 0)
                std::reverse(oriented.begin(), oriented.end());
            bands.addPolygon(oriented);
            bands.closeSubpath();
        };
        // A vector of length one across the segment: from (0, 0) to (10, 0) it is (0, 1). Two
        // equal points give a null vector, and the loop skips that segment.
        auto normal = [](QPointF a, QPointF b) {
            const double length = QLineF(a, b).length();
            return length > 0 ? QPointF(a.y() - b.y(), b.x() - a.x()) / length : QPointF();
        };
        for (const QPolygonF& f : figures) {
            const bool closed = f.size() > 2 && f.isClosed();
            for (qsizetype i = 0; i + 1 < f.size(); ++i) {
                const QPointF a = f[i], b = f[i + 1], n = normal(a, b);
                if (n.isNull())
                    continue;
                // A closed figure repeats its first point at the end, so the corner after its last
                // segment turns towards point 1, not point 0. At the end of an open figure there
                // is no next segment and no wedge.
                qsizetype next = i + 2;
                if (next >= f.size() && closed)
                    next = 1;
                const QPointF m = next < f.size() ? normal(b, f[next]) : QPointF();
                for (qsizetype k = 0; k + 1 < object.compound.size(); k += 2) {
                    // The fractions become distances from the middle of the line: with a width of
                    // 8, the pairs 0 to 0.25 and 0.75 to 1 are bands from -4 to -2 and from 2 to
                    // 4. A value left without a partner is ignored.
                    const double o1 = (object.compound[k] - 0.5) * w, o2 = (object.compound[k + 1] - 0.5) * w;
                    add({a + n * o1, b + n * o1, b + n * o2, a + n * o2});
                    // The wedge at the corner, in two where the band spans the line's middle.
                    if (!m.isNull() && o1 < 0 && o2 > 0) {
                        add({b, b + n * o1, b + m * o1});
                        add({b, b + n * o2, b + m * o2});
                    } else if (!m.isNull()) {
                        add({b + n * o1, b + m * o1, b + m * o2, b + n * o2});
                    }
                }
            }
        }
        // prepare() sets the full transform, so the finished bands go back to world units first.
        // They are already the area of the line and are filled, not stroked.
        const QPainterPath world = t.inverted().map(bands);
        if (!prepare(world.controlPointRect()))
            return;
        clipToBrush(object.brush);
        p.fillPath(world, pen.brush());
    }

    // Lines ending in shapes of their own (arrow heads): each open figure stops short by the cap's
    // inset, and the cap is drawn at its end, turned along the line, sized by the pen's width.
    void strokeWithCaps(const QPainterPath& path, const QPen& pen, const Pen& object)
    {
        // Caps are sized in world units, but a cosmetic pen's width is in pixels: one pixel at a
        // scale of 0.25 makes the caps 4 units wide.
        const double width = pen.isCosmetic() ? pen.widthF() / std::max(1e-9, scaleOf(full())) : pen.widthF();
        QPainterPath lines, capFills, capOutlines;
        auto place = [&](const LineCap& cap, QPointF end, QPointF from) {
            const QLineF along(from, end);
            if (along.length() <= 0)
                return;
            const QPointF d = (end - from) / along.length();
            // The cap's y axis runs along the line towards its end, its x axis across it.
            const QTransform t(-d.y() * width, d.x() * width, d.x() * width, d.y() * width, end.x(), end.y());
            capFills.addPath(t.map(cap.fill));
            capOutlines.addPath(t.map(cap.outline));
        };
        const QList<QPolygonF> figures = path.toSubpathPolygons();
        if (!spend(qint64(figures.size()) * 4))
            return;
        for (QPolygonF figure : figures) {
            const bool closed = figure.size() > 2 && figure.isClosed();
            if (!closed && figure.size() >= 2) {
                // The ends and their neighbours are copied before anything moves. In a line of two
                // points each end is the other's neighbour, so shortening the start would
                // otherwise change what the end is measured from.
                const QPointF start = figure.first(), end = figure.last();
                const QPointF afterStart = figure.at(1), beforeEnd = figure.at(figure.size() - 2);
                // Moves the point towards its neighbour: an inset of 1.5 with a pen of 2 takes 3
                // off, which on a segment of 10 is 0.3 of the way. It stops at the neighbour, so a
                // segment shorter than the cap shrinks to nothing and doesn't turn round.
                auto shorten = [&](QPointF& point, QPointF towards, double by) {
                    const QLineF line(point, towards);
                    if (by > 0 && line.length() > 0)
                        point = line.pointAt(std::min(1.0, by / line.length()));
                };
                if (object.startCap) {
                    place(*object.startCap, start, afterStart);
                    shorten(figure.first(), afterStart, object.startCap->inset * width);
                }
                if (object.endCap) {
                    place(*object.endCap, end, beforeEnd);
                    shorten(figure.last(), beforeEnd, object.endCap->inset * width);
                }
            }
            lines.addPolygon(figure);
        }
        const QRectF bounds
            = lines.controlPointRect().united(capFills.controlPointRect()).united(capOutlines.controlPointRect());
        if (!prepare(bounds.adjusted(-width, -width, width, width)))
            return;
        clipToBrush(object.brush);
        p.strokePath(lines, pen);
        if (!capFills.isEmpty())
            p.fillPath(capFills, pen.brush());
        // The cap's outline uses the same pen without its dashes, which would break up so small a
        // shape.
        if (!capOutlines.isEmpty()) {
            QPen outline = pen;
            outline.setStyle(Qt::SolidLine);
            p.strokePath(capOutlines, outline);
        }
    }

    void fillRecord(quint16 flags, quint32 brushValue, const QPainterPath& path)
    {
        if (const auto brush = brushOf(flags, brushValue))
            fill(path, *brush);
    }

    // ---- clipping --------------------------------------------------------------------------------

    void combineClip(QPainterPath area, quint32 mode)
    {
        // Combining paths gets costly with their number of elements, so a path with too many is
        // replaced by its bounding box. The clip then lets through more than the shape, not less.
        auto simple = [](const QPainterPath& path) {
            if (path.elementCount() <= MaxClipElements)
                return path;
            QPainterPath box;
            box.addRect(path.boundingRect());
            return box;
        };
        clipApplied = false;
        area.setFillRule(Qt::WindingFill);
        // Stands for "no clip" when paths are combined: a square so large that no picture reaches
        // its edge.
        QPainterPath everything;
        everything.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
        // Outside this the area is no picture's, and beyond it Qt's rasterizer loses its precision.
        if (!everything.controlPointRect().contains(area.controlPointRect()))
            area = simple(area).intersected(everything);
        // Replacing, or intersecting with no clip at all, needs no combining, so the area is kept
        // with all its elements.
        if (mode == CombineReplace || (!dc.clip && mode == CombineIntersect)) {
            dc.clip = area;
            return;
        }
        const QPainterPath a = simple(area);
        const QPainterPath c = dc.clip ? simple(*dc.clip) : everything;
        switch (mode) {
        case CombineIntersect:
            dc.clip = c.intersected(a);
            break;
        case CombineUnion:
            // Adding to an unlimited clip leaves it unlimited, so a missing clip stays missing.
            if (dc.clip)
                dc.clip = c.united(a);
            break;
        case CombineXor:
            dc.clip = c.united(a).subtracted(c.intersected(a));
            break;
        case CombineExclude:
            // Exclude and complement are the same subtraction in opposite directions: exclude
            // keeps the old clip outside the area, complement keeps the area outside the old clip.
            // With no clip before, complement leaves nothing visible.
            dc.clip = c.subtracted(a);
            break;
        case CombineComplement:
            dc.clip = a.subtracted(c);
            break;
        default:
            break;
        }
    }

    // ---- text ------------------------------------------------------------------------------------

    QFont qfont(const Font& f) const
    {
        QFont font(f.family.isEmpty() ? QStringLiteral("sans-serif") : f.family);
        // The font has one fixed size whatever the file asks for. Callers scale the outlines from
        // it by the em size, and leaving out hinting keeps the shapes in proportion under that
        // scaling.
        font.setPixelSize(int(DesignPixels));
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setBold(f.style & FontBold);
        font.setItalic(f.style & FontItalic);
        font.setUnderline(f.style & FontUnderline);
        font.setStrikeOut(f.style & FontStrikeout);
        return font;
    }

    void fillText(const QPainterPath& outline, const QTransform& glyphs, const Brush& brush)
    {
        if (outline.isEmpty() || !spend(outline.elementCount() / 16))
            return;
        // fill() takes its transform from dc.world, so the glyphs' scale is put in front of it for
        // this one call and removed again before any other record is played.
        const QTransform world = dc.world;
        // The glyphs' own scale is part of the world transform while they are filled.
        dc.world = glyphs * dc.world;
        fill(outline, brush);
        dc.world = world;
    }

    // The text without the ampersands that mark a menu's access keys; "&&" stands for one.
    static QString withoutHotkeys(const QString& text, quint32 prefix)
    {
        // "&File" becomes "File" and "a&&b" becomes "a&b": an ampersand is skipped and the
        // character after it copied whatever it is. One at the very end has nothing after it and
        // is dropped.
        if (prefix == HotkeyPrefixNone)
            return text;
        QString result;
        result.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('&') && i + 1 < text.size())
                ++i;
            else if (text[i] == QLatin1Char('&'))
                continue;
            result += text[i];
        }
        return result;
    }

    // The data holds the brush value at 0, the format's slot at 4, the length at 8, the layout
    // rectangle at 12 and the characters from 28. The text is laid out at the fixed design size,
    // collected as one outline, and scaled to the em size when it is filled.
    void drawString(quint16 flags, const Bytes& d)
    {
        const Font* font = object<Font>(flags & 0xFF);
        const auto brush = brushOf(flags, d.u32le(0));
        const quint32 formatId = d.u32le(4), length = d.u32le(8);
        const QRectF layout = rectFAt(d, 12);
        if (!font || !brush || length > MaxTextLength || !d.has(28, qint64(length) * 2) || !spend(length)
            || !emf::finite(layout.x()) || !emf::finite(layout.y()) || !emf::finite(layout.width())
            || !emf::finite(layout.height()))
            return;
        QString text;
        text.reserve(qsizetype(length));
        for (quint32 i = 0; i < length; ++i)
            text += QChar(char16_t(d.u16le(28 + qint64(i) * 2)));
        // Without a format object in the slot the text is laid out with default settings: no
        // flags, no tabs, no trimming.
        const StringFormat format = object<StringFormat>(formatId) ? *object<StringFormat>(formatId) : StringFormat{};
        const double em = worldLength(font->emSize, font->unit);
        if (!emf::finite(em) || em <= 0)
            return;
        // World units per design pixel. The box is divided by it, so that all measuring below
        // happens at the font's fixed size.
        const double unit = em / DesignPixels;
        const QFont qf = qfont(*font);
        const QFontMetricsF metrics(qf);
        const double width = layout.width() / unit, height = layout.height() / unit;
        if (!emf::finite(width) || !emf::finite(height) || std::abs(width) > 1e7 || std::abs(height) > 1e7)
            return;
        // Vertical lines run down the box, each after the one to its right: laid out across the
        // box's height, then turned a quarter clockwise.
        const bool vertical = format.flags & StringFormatVertical;
        const bool rightToLeft = format.flags & StringFormatRightToLeft;
        const double across = vertical ? height : width, down = vertical ? width : height;
        // A box without width sets no limit: lines then break only where the text itself does.
        const bool wrap = !(format.flags & StringFormatNoWrap) && across > 0;
        text = withoutHotkeys(text, format.hotkeyPrefix);
        // A line separator breaks the line within one layout. Removing carriage returns makes
        // "\r\n" count as a single break.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        text.remove(QLatin1Char('\r'));
        if (!wrap && across > 0 && format.trimming >= TrimmingEllipsisCharacter
            && format.trimming <= TrimmingEllipsisPath) {
            // A line too long for the box ends in an ellipsis (or has one in its middle, for a path).
            QStringList paragraphs = text.split(QChar::LineSeparator);
            for (QString& paragraph : paragraphs)
                if (metrics.horizontalAdvance(paragraph) > across)
                    paragraph = metrics.elidedText(
                        paragraph, format.trimming == TrimmingEllipsisPath ? Qt::ElideMiddle : Qt::ElideRight, across);
            text = paragraphs.join(QChar::LineSeparator);
        }
        QTextLayout lines(text, qf);
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // Each tab stop from the one before; past the last, they repeat at its distance.
        QList<qreal> tabStops;
        // With tabs of 50 and 30, a first tab of 0 and a unit of 1, the stops are 50, 80, 110 and
        // so on, up to 64 of them. A step that isn't above zero ends the list, as it would put a
        // stop on or before the last one.
        double tabAt = format.firstTab / unit;
        for (qsizetype i = 0; i < 64 && !format.tabs.isEmpty(); ++i) {
            const double step = format.tabs.at(std::min(i, format.tabs.size() - 1)) / unit;
            if (!(step > 0))
                break;
            tabAt += step;
            tabStops << tabAt;
        }
        if (!tabStops.isEmpty())
            option.setTabArray(tabStops);
        lines.setTextOption(option);
        lines.beginLayout();
        double y = 0;
        std::vector<QTextLine> laid;
        // Each line is placed below the one before by the font's line spacing, and `y` ends as the
        // height of the text. A line that breaks out at the height limit isn't stored, so it is
        // neither drawn nor counted in that height.
        while (true) {
            QTextLine line = lines.createLine();
            if (!line.isValid())
                break;
            if (wrap)
                line.setLineWidth(across);
            // Only whole lines, where the format says so.
            if ((format.flags & StringFormatLineLimit) && down > 0 && y + metrics.lineSpacing() > down + 0.01)
                break;
            line.setPosition(QPointF(0, y));
            y += metrics.lineSpacing();
            laid.push_back(line);
            if (laid.size() > 10000)
                break;
        }
        lines.endLayout();
        double top = 0;
        // Three lines of 20 in a box of 100 start at 20 when centred and at 40 when aligned to the
        // far side. Text taller than the box gets a negative start and spills over.
        if (down > 0 && format.lineAlign == AlignCenter)
            top = (down - y) / 2;
        else if (down > 0 && format.lineAlign == AlignFar)
            top = down - y;
        // Near is the start of a line: its right end, right to left.
        quint32 align = format.align;
        if (rightToLeft && align != AlignCenter)
            align = align == AlignFar ? AlignNear : AlignFar;
        QPainterPath outline;
        for (QTextLine& line : laid) {
            const double w = line.naturalTextWidth();
            // Without a width the text is aligned about the box's origin: centred text starts at
            // -w / 2 and far text ends there.
            const double box = across > 0 ? across : 0.0;
            double x = 0;
            if (align == AlignCenter)
                x = (box - w) / 2;
            else if (align == AlignFar)
                x = box - w;
            // Spaces at the line's end and the separator that broke it are cut off, so they don't
            // reach the outline as glyphs.
            QString part = text.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            // Pieces between tabs start at the next tab stop after the piece before.
            const QStringList pieces = part.split(QLatin1Char('\t'));
            double pen = 0;
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (i > 0) {
                    // Takes the first stop clearly beyond the pen; the small margin keeps a pen
                    // already at a stop from using it again. Past the last stop a tab is as wide
                    // as a space.
                    const auto stop
                        = std::find_if(tabStops.cbegin(), tabStops.cend(), [&](qreal t) { return t > pen + 0.01; });
                    pen = stop != tabStops.cend() ? *stop : pen + metrics.horizontalAdvance(QLatin1Char(' '));
                }
                outline.addText(QPointF(x + pen, top + line.y() + metrics.ascent()), qf, pieces[i]);
                pen += metrics.horizontalAdvance(pieces[i]);
            }
        }
        // The clip is applied while the text still runs across, where the box is `across` by
        // `down`; after the turn for vertical text it would no longer fit. A box without width or
        // height clips nothing.
        if (width > 0 && height > 0 && !(format.flags & StringFormatNoClip)) {
            QPainterPath box;
            box.addRect(QRectF(0, 0, across, down));
            outline = outline.intersected(box);
        }
        // Maps (x, y) to (down - y, x). In a box 200 wide, a point 30 along a line and 10 below
        // its top lands at (190, 30), so the first line runs down the right edge.
        if (vertical)
            outline = QTransform(0, 1, -1, 0, down, 0).map(outline);
        // Design pixels are scaled to world units first and then moved to the layout's corner; the
        // corner itself must not be scaled.
        fillText(outline, QTransform::fromScale(unit, unit) * QTransform::fromTranslate(layout.x(), layout.y()),
                 *brush);
    }

    // The data holds the brush value, the options, a mark for a matrix and the count, then from 16
    // the codes, the positions and the matrix. The glyphs are placed one by one at positions the
    // file gives, without any layout, and filled as one outline.
    void drawDriverString(quint16 flags, const Bytes& d)
    {
        const Font* font = object<Font>(flags & 0xFF);
        const auto brush = brushOf(flags, d.u32le(0));
        const quint32 options = d.u32le(4), matrixPresent = d.u32le(8), count = d.u32le(12);
        if (!font || !brush || count > MaxTextLength || !d.has(16, qint64(count) * 10) || !spend(count))
            return;
        // Two bytes a code and eight a position: with 5 glyphs the positions start at 26 and a
        // matrix at 66.
        const qint64 positionsAt = 16 + qint64(count) * 2;
        const auto positions = readPoints(d, positionsAt, count, false, false);
        if (!positions)
            return;
        QTransform matrix;
        if (matrixPresent) {
            const auto m = matrixAt(d, positionsAt + qint64(count) * 8);
            if (!m)
                return;
            matrix = *m;
        }
        const double em = worldLength(font->emSize, font->unit);
        if (!emf::finite(em) || em <= 0)
            return;
        const double unit = em / DesignPixels;
        const QFont qf = qfont(*font);
        const QFontMetricsF metrics(qf);
        QPainterPath outline;
        QList<quint16> codes;
        codes.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i)
            codes << d.u16le(16 + qint64(i) * 2);
        bool characters = options & DriverStringCmapLookup;
        // Glyph indices name glyphs of one font: where that font isn't here, they stand for the
        // characters of the standard glyph order, as most Western fonts number them.
        QRawFont raw;
        QString text;
        if (!characters) {
            raw = QRawFont::fromFont(qf);
            // A glyph index means something only in the font it was written for, so the raw
            // indices are used only when the font found here has the family name the file asked
            // for.
            if (!raw.isValid() || QFontInfo(qf).family().compare(font->family, Qt::CaseInsensitive) != 0) {
                text = textFromStandardGlyphs(codes);
                characters = true;
            }
        } else {
            for (const quint16 code : codes)
                text += QChar(char16_t(code));
        }
        const bool vertical = options & DriverStringVertical;
        QPointF pen = positions->isEmpty() ? QPointF() : positions->at(0);
        for (quint32 i = 0; i < count; ++i) {
            // With realized advances only the first position counts, and each glyph follows where
            // the one before ended. Otherwise each has its own position, and the pen is carried
            // along unused.
            const QPointF at = (options & DriverStringRealizedAdvance) ? pen : positions->at(qsizetype(i));
            const QPointF local = at / unit;
            double advance = 0;
            QPainterPath glyph;
            if (characters) {
                // Past the end of the text this is an empty string, which gives an empty glyph and
                // no advance.
                const QString c = text.mid(qsizetype(i), 1);
                glyph.addText(QPointF(), qf, c);
                advance = metrics.horizontalAdvance(c);
            } else {
                glyph = raw.pathForGlyph(codes[qsizetype(i)]);
                const auto advances = raw.advancesForGlyphIndexes(QList<quint32>{codes[qsizetype(i)]});
                advance = advances.isEmpty() ? 0.0 : advances[0].x();
            }
            if (vertical) {
                // Each glyph turned a quarter clockwise, the line running down the page.
                glyph = QTransform().rotate(90).map(glyph);
                // The advance is measured at the design size while the pen is in world units, so
                // it is scaled here; `local` undoes that scale for the outline.
                pen += QPointF(0, advance * unit);
            } else {
                pen += QPointF(advance * unit, 0);
            }
            outline.addPath(glyph.translated(local));
        }
        // The string's matrix acts after the scaling to world units, so it moves the positions as
        // well as the glyphs' shapes.
        fillText(outline, QTransform::fromScale(unit, unit) * matrix, *brush);
    }

    // ---- images ----------------------------------------------------------------------------------

    // A metafile drawn over white and over black: what differs between the two is what shows through.
    static QImage nested(const Image& image, QSize size)
    {
        // Counts this level before either rendering starts; the guard takes it back on each
        // return, so a picture that can't be drawn doesn't use up a level for the images after it.
        ++nesting;
        const auto guard = qScopeGuard([] { --nesting; });
        auto render = [&](QColor background) {
            return image.wmf ? renderWmf(image.metafile, size, background)
                             : renderEmf(image.metafile, size, background);
        };
        const QImage white = render(Qt::white).convertToFormat(QImage::Format_RGB32);
        const QImage black = render(Qt::black).convertToFormat(QImage::Format_RGB32);
        if (white.isNull() || black.isNull() || white.size() != black.size())
            return {};
        QImage result(white.size(), QImage::Format_ARGB32_Premultiplied);
        if (result.isNull())
            return {};
        for (int y = 0; y < result.height(); ++y) {
            const auto* w = reinterpret_cast<const QRgb*>(white.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(black.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x) {
                // Half-transparent red shows as (255, 127, 127) over white and (128, 0, 0) over
                // black. Each channel differs by 127, so the alpha is 128, and what was drawn over
                // black is already the colour multiplied by it. Capping each channel at the alpha
                // keeps the pixel a valid premultiplied one.
                const int through
                    = std::max({qRed(w[x]) - qRed(b[x]), qGreen(w[x]) - qGreen(b[x]), qBlue(w[x]) - qBlue(b[x]), 0});
                const int alpha = 255 - through;
                out[x] = qRgba(std::min(qRed(b[x]), alpha), std::min(qGreen(b[x]), alpha), std::min(qBlue(b[x]), alpha),
                               alpha);
            }
        }
        return result;
    }

    void drawImage(const Image& image, const QRectF& source, const QTransform& placed,
                   const ImageAttributes* attributes, const ImageEffect* applied = nullptr)
    {
        // `placed` maps the unit square onto the destination, in world units; a source of a negative
        // width or height shows the picture mirrored.
        QTransform mirror;
        if (source.width() < 0)
            mirror = QTransform(-1, 0, 0, 1, 1, 0);
        if (source.height() < 0)
            mirror = mirror * QTransform(1, 0, 0, -1, 0, 1);
        // The mirroring acts inside the unit square, before it is placed, so a mirrored picture
        // stays in the same destination.
        const QTransform t = mirror * placed * full();
        const QRectF shown = t.mapRect(QRectF(0, 0, 1, 1));
        if (!t.isInvertible() || !usable(shown))
            return;
        QImage picture = image.bitmap;
        QRectF src = source.normalized();
        if (!image.metafile.isEmpty()) {
            // A metafile is drawn afresh at the size it is shown.
            if (nesting >= MaxNesting)
                return;
            // usable() has bounded the corners before this conversion to whole pixels. The picture
            // is at least one pixel and at most 2048 a side; a larger destination shows it
            // enlarged.
            const QSize size(std::clamp(int(std::ceil(shown.width())), 1, 2048),
                             std::clamp(int(std::ceil(shown.height())), 1, 2048));
            if (lastNested.metafile != image.metafile || lastNested.picture.size() != size) {
                // Each is a whole picture to play: a file of many of them is drawn only in part.
                if (!spend(budget / MaxNestedPictures + qint64(size.width()) * size.height() / 500))
                    return;
                lastNested = {image.metafile, nested(image, size)};
            }
            picture = lastNested.picture;
            if (picture.isNull())
                return;
            // From here on the source is the whole of the rendered picture, in its own pixels.
            src = QRectF(0, 0, picture.width(), picture.height());
        } else if (!spend(qint64(picture.width()) * picture.height() / 1000)) {
            return;
        }
        if (!(src.width() > 0) || !(src.height() > 0))
            return;
        if (applied) {
            // A blur takes some ten times a colour matrix's work a pixel.
            if (!spend(qint64(picture.width()) * picture.height() / (applied->kind == ImageEffect::Blur ? 10 : 100)))
                return;
            picture = appliedEffect(picture, *applied);
        }
        // applyClip() may reset the painter's transform, so it has to come before the transform is
        // set.
        applyClip();
        p.setTransform(t);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(1.0);
        // Nearest neighbour keeps an enlarged bitmap's pixels square; reduced, it is smoothed all the
        // same, as a thumbnail of a photograph needs.
        const bool enlarged = shown.width() > src.width() && shown.height() > src.height();
        p.setRenderHint(QPainter::SmoothPixmapTransform, dc.smoothImages || !enlarged);
        // The source's pixels onto the unit square.
        const QTransform fromSource
            = QTransform::fromTranslate(-src.x(), -src.y()) * QTransform::fromScale(1 / src.width(), 1 / src.height());
        const QRectF whole(0, 0, picture.width(), picture.height());
        // The part of the source that the picture really has. For a source of (10, 20, 40, 80),
        // `fromSource` takes the pixel (30, 60) to (0.5, 0.5), the middle of the destination.
        const QRectF inside = src.intersected(whole);
        if (attributes && attributes->wrap != WrapClamp && inside != src) {
            // A source beyond the picture repeats it, as the attributes' wrap mode says.
            QBrush brush(tiled(picture, attributes->wrap));
            brush.setTransform(fromSource);
            p.fillRect(QRectF(0, 0, 1, 1), brush);
            return;
        }
        if (attributes && attributes->clamp.alpha() > 0 && inside != src) {
            // Beyond the picture, the attributes' clamp colour.
            QPainterPath beyond;
            beyond.addRect(QRectF(0, 0, 1, 1));
            QPainterPath picturePart;
            // The picture's own part is cut out of the colour, so that a translucent picture
            // doesn't show it through.
            picturePart.addRect(fromSource.mapRect(inside));
            p.fillPath(beyond.subtracted(picturePart), attributes->clamp);
        }
        if (inside.isEmpty())
            return;
        // Only the overlap is drawn, in its share of the destination: with a bitmap 100 wide and a
        // source of 0 to 200, it fills the left half.
        p.drawImage(fromSource.mapRect(inside), picture, inside);
    }

    // Both image records keep the source unit at 4 and the source rectangle at 8, so they share
    // this reading. Values that aren't finite refuse the record.
    std::optional<QRectF> sourceRect(const Bytes& d, const Image& image) const
    {
        const QRectF src = rectFAt(d, 8);
        if (!emf::finite(src.x()) || !emf::finite(src.y()) || !emf::finite(src.width()) || !emf::finite(src.height()))
            return std::nullopt;
        // Source units other than pixels count from the picture's whole.
        if (d.u32le(4) != UnitPixel && !image.bitmap.isNull())
            return QRectF(QPointF(0, 0), image.size);
        return src;
    }

    void drawImageRecord(quint16 flags, const Bytes& d)
    {
        const Image* image = object<Image>(flags & 0xFF);
        if (!image || !d.has(0, 24))
            return;
        const auto src = sourceRect(d, *image);
        const auto dest = readRects(d, 24, 1, flags & FlagCompressed);
        if (!src || !dest)
            return;
        const QRectF r = dest->front();
        // The unit square becomes the rectangle: for (10, 20, 30, 40) its far corner (1, 1) goes
        // to (40, 60). A negative width or height mirrors the picture by itself.
        drawImage(*image, *src, QTransform(r.width(), 0, 0, r.height(), r.x(), r.y()),
                  object<ImageAttributes>(d.u32le(0)));
    }

    void drawImagePoints(quint16 flags, const Bytes& d)
    {
        const Image* image = object<Image>(flags & 0xFF);
        if (!image || !d.has(0, 28) || d.u32le(24) != 3)
            return;
        const auto src = sourceRect(d, *image);
        const auto points = readPoints(d, 28, 3, flags & FlagCompressed, flags & FlagRelative);
        if (!src || !points)
            return;
        // The three points are where the picture's top left, top right and bottom left corners go;
        // the fourth follows as p1 + p2 - p0, so the picture may be turned or slanted. Points on
        // one line give a transform that can't be inverted, and drawImage leaves it out.
        const QPointF p0 = points->at(0), p1 = points->at(1), p2 = points->at(2);
        drawImage(*image, *src,
                  QTransform(p1.x() - p0.x(), p1.y() - p0.y(), p2.x() - p0.x(), p2.y() - p0.y(), p0.x(), p0.y()),
                  object<ImageAttributes>(d.u32le(0)), (flags & FlagEffect) && effect ? &*effect : nullptr);
    }

    // ---- states ----------------------------------------------------------------------------------

    void save(quint32 index)
    {
        // Past the limit the state isn't stored, and restoring that index finds no entry for it.
        if (saved.size() < MaxSavedStates)
            saved.push_back({index, dc});
    }
    void restore(quint32 index)
    {
        // Searches from the newest, so of two states with the same index the later one is taken.
        // The states saved after it go too: with 1, 2 and 3 saved, restoring 2 leaves only 1. An
        // unknown index changes nothing.
        for (std::size_t i = saved.size(); i-- > 0;) {
            if (saved[i].index == index) {
                dc = saved[i].state;
                saved.resize(i);
                clipApplied = false;
                return;
            }
        }
    }

    // Set and reset replace the world transform and return at once; the others leave a matrix in
    // `m` to be combined below. A record that is cut short or not finite leaves `m` empty and the
    // transform unchanged.
    void transformRecord(quint16 type, quint16 flags, const Bytes& d)
    {
        std::optional<QTransform> m;
        switch (type) {
        case EmfPlusSetWorldTransform:
            if ((m = matrixAt(d, 0)))
                dc.world = *m;
            return;
        case EmfPlusResetWorldTransform:
            dc.world = QTransform();
            return;
        case EmfPlusMultiplyWorldTransform:
            m = matrixAt(d, 0);
            break;
        case EmfPlusTranslateWorldTransform:
            if (d.has(0, 8) && emf::finite(d.f32le(0)) && emf::finite(d.f32le(4)))
                m = QTransform::fromTranslate(d.f32le(0), d.f32le(4));
            break;
        case EmfPlusScaleWorldTransform:
            if (d.has(0, 8) && emf::finite(d.f32le(0)) && emf::finite(d.f32le(4)))
                m = QTransform::fromScale(d.f32le(0), d.f32le(4));
            break;
        case EmfPlusRotateWorldTransform:
            if (d.has(0, 4) && emf::finite(d.f32le(0)))
                m = QTransform().rotate(d.f32le(0));
            break;
        default:
            return;
        }
        // Without the append flag the new matrix acts before the present one, in its units: in a
        // world scaled by 2, a shift of 10 moves things by 20. Appended, it acts afterwards and
        // moves them by 10.
        if (m)
            if (const QTransform world = (flags & FlagAppend) ? dc.world * *m : *m * dc.world; finiteTransform(world))
                dc.world = world;
    }

    // ---- the records -----------------------------------------------------------------------------

    void record(quint16 type, quint16 flags, const Bytes& d)
    {
        // `d` is a record's data without its header. The low byte of the flags often names an
        // object slot, and the high byte carries a mode, a unit or single flags. A record that
        // can't be read is skipped and those after it go on.
        switch (type) {
        case EmfPlusHeader:
            header = true;
            videoDevice = flags & 1;
            // Resolutions of zero or of implausible size are ignored and the earlier value stays;
            // unitPixels multiplies by them, and worldLength divides by the result.
            if (d.has(0, 16) && d.u32le(8) > 0 && d.u32le(12) > 0 && d.u32le(8) < 100000 && d.u32le(12) < 100000)
                dpi = QSizeF(d.u32le(8), d.u32le(12));
            break;
        case EmfPlusEndOfFile:
            ended = true;
            break;
        case EmfPlusGetDC:
            gdiWindow = true;
            break;
        case EmfPlusObject:
            objectRecord(flags, d);
            break;
        case EmfPlusClear: {
            if (!d.has(0, 4))
                break;
            applyClip();
            // The rectangle is in the picture's pixels, and applyClip() leaves an older transform
            // in place when the clip is already current.
            p.resetTransform();
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.fillRect(QRect(QPoint(0, 0), target), argb(d.u32le(0)));
            break;
        }
        // Fill records start with a brush value, so their shapes lie four bytes further in than
        // those of the matching draw records, which name the pen's slot in the flags.
        case EmfPlusFillRects:
            if (const auto path = rectsPath(d, 4, flags & FlagCompressed))
                fillRecord(flags, d.u32le(0), *path);
            break;
        case EmfPlusDrawRects:
            if (const auto path = rectsPath(d, 0, flags & FlagCompressed))
                stroke(*path, flags & 0xFF);
            break;
        case EmfPlusFillPolygon: {
            const auto points = readPoints(d, 8, d.u32le(4), flags & FlagCompressed, flags & FlagRelative);
            if (!points || points->size() < 3)
                break;
            QPainterPath path;
            path.addPolygon(*points);
            path.closeSubpath();
            fillRecord(flags, d.u32le(0), path);
            break;
        }
        case EmfPlusDrawLines: {
            const auto points = readPoints(d, 4, d.u32le(0), flags & FlagCompressed, flags & FlagRelative);
            if (!points || points->size() < 2)
                break;
            QPainterPath path;
            path.addPolygon(*points);
            if (flags & FlagClosed)
                path.closeSubpath();
            stroke(path, flags & 0xFF);
            break;
        }
        case EmfPlusFillEllipse:
        case EmfPlusDrawEllipse: {
            const bool filling = type == EmfPlusFillEllipse;
            const auto rect = readRects(d, filling ? 4 : 0, 1, flags & FlagCompressed);
            if (!rect)
                break;
            QPainterPath path;
            path.addEllipse(rect->front());
            if (filling)
                fillRecord(flags, d.u32le(0), path);
            else
                stroke(path, flags & 0xFF);
            break;
        }
        case EmfPlusFillPie:
        case EmfPlusDrawPie:
        case EmfPlusDrawArc: {
            const qint64 at = type == EmfPlusFillPie ? 4 : 0;
            const double start = d.f32le(at), sweep = d.f32le(at + 4);
            const auto rect = readRects(d, at + 8, 1, flags & FlagCompressed);
            if (!rect || !emf::finite(start) || !emf::finite(sweep))
                break;
            const QRectF box = rect->front();
            const auto [from, turn] = ellipseAngles(box, start, sweep);
            QPainterPath path;
            if (type == EmfPlusDrawArc) {
                // Moves to the arc's start without drawing. A pie starts at the centre instead, so
                // that arcTo adds the first straight side and closing the figure adds the second.
                path.arcMoveTo(box, from);
            } else {
                path.moveTo(box.center());
            }
            path.arcTo(box, from, turn);
            if (type != EmfPlusDrawArc)
                path.closeSubpath();
            if (type == EmfPlusFillPie)
                fillRecord(flags, d.u32le(0), path);
            else
                stroke(path, flags & 0xFF);
            break;
        }
        case EmfPlusFillRegion: {
            const Region* region = object<Region>(flags & 0xFF);
            if (region && !region->infinite)
                fillRecord(flags, d.u32le(0), region->path);
            else if (region) {
                // The whole picture, in world units.
                QPainterPath all;
                // The picture's rectangle is taken back through `out` and then through the device
                // transform. When the world is rotated, mapRect gives the box around the result,
                // which still covers the whole picture.
                all.addRect(
                    toDevice().inverted().mapRect(out.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(target)))));
                fillRecord(flags, d.u32le(0), all);
            }
            break;
        }
        case EmfPlusFillPath:
            if (const QPainterPath* path = object<QPainterPath>(flags & 0xFF))
                fillRecord(flags, d.u32le(0), *path);
            break;
        case EmfPlusDrawPath:
            // Here the flags name the path, so the pen's slot is in the data.
            if (const QPainterPath* path = object<QPainterPath>(flags & 0xFF))
                stroke(*path, d.u32le(0));
            break;
        case EmfPlusFillClosedCurve: {
            const double tension = d.f32le(4);
            const auto points = readPoints(d, 12, d.u32le(8), flags & FlagCompressed, flags & FlagRelative);
            if (!points || !emf::finite(tension) || points->size() < 3)
                break;
            QPainterPath path = curvePath(*points, tension, true);
            path.setFillRule(flags & FlagWinding ? Qt::WindingFill : Qt::OddEvenFill);
            fillRecord(flags, d.u32le(0), path);
            break;
        }
        case EmfPlusDrawClosedCurve: {
            const double tension = d.f32le(0);
            const auto points = readPoints(d, 8, d.u32le(4), flags & FlagCompressed, flags & FlagRelative);
            if (!points || !emf::finite(tension) || points->size() < 2)
                break;
            stroke(curvePath(*points, tension, true), flags & 0xFF);
            break;
        }
        case EmfPlusDrawCurve: {
            const double tension = d.f32le(0);
            const quint32 offset = d.u32le(4), segments = d.u32le(8);
            const auto points = readPoints(d, 16, d.u32le(12), flags & FlagCompressed, false);
            // The offset has to name one of the points, and the number of segments is cut to the
            // number of points, so both fit an int for curvePath.
            if (!points || !emf::finite(tension) || points->size() < 2 || offset >= quint32(points->size()))
                break;
            stroke(curvePath(*points, tension, false, int(offset),
                             int(std::min<quint32>(segments, quint32(points->size())))),
                   flags & 0xFF);
            break;
        }
        case EmfPlusDrawBeziers: {
            const auto points = readPoints(d, 4, d.u32le(0), flags & FlagCompressed, flags & FlagRelative);
            if (!points || points->size() < 4)
                break;
            QPainterPath path(points->at(0));
            // After the first point each segment takes three more: 7 points make two segments, and
            // of 6 points the last two are left unused.
            for (qsizetype i = 1; i + 2 < points->size(); i += 3)
                path.cubicTo(points->at(i), points->at(i + 1), points->at(i + 2));
            stroke(path, flags & 0xFF);
            break;
        }
        case EmfPlusDrawImage:
            drawImageRecord(flags, d);
            break;
        case EmfPlusDrawImagePoints:
            drawImagePoints(flags, d);
            break;
        case EmfPlusDrawString:
            drawString(flags, d);
            break;
        case EmfPlusDrawDriverString:
            drawDriverString(flags, d);
            break;
        case EmfPlusSerializableObject:
            // An object that gives no effect clears the one before, so a later image doesn't pick
            // up an effect meant for another.
            effect = readEffect(d);
            break;
        case EmfPlusSave:
            save(d.u32le(0));
            break;
        case EmfPlusRestore:
        case EmfPlusEndContainer:
            // Saved states and containers share one stack, so either record brings back whichever
            // state carries the index.
            restore(d.u32le(0));
            break;
        case EmfPlusBeginContainerNoParams:
            save(d.u32le(0));
            break;
        case EmfPlusBeginContainer: {
            const QRectF dest = rectFAt(d, 0), src = rectFAt(d, 16);
            if (!d.has(0, 36))
                break;
            // Saved before the mapping is checked, so that the record ending this container finds
            // its state even when the mapping is refused.
            save(d.u32le(32));
            // A destination of 200 by 100 for a source of 100 by 100 scales by 2 and 1. A source
            // without width or height keeps a scale of 1 and avoids the division by zero.
            const double sx = src.width() != 0 ? dest.width() / src.width() : 1.0;
            const double sy = src.height() != 0 ? dest.height() / src.height() : 1.0;
            const QTransform map = QTransform::fromTranslate(-src.x(), -src.y()) * QTransform::fromScale(sx, sy)
                * QTransform::fromTranslate(dest.x(), dest.y());
            if (!emf::finite(map.m11()) || !emf::finite(map.m22()) || !emf::finite(map.dx()) || !emf::finite(map.dy()))
                break;
            // The source rectangle is in the record's unit, as seen through the page transform.
            const double unit = worldLength(1.0, (flags >> 8) & 0xFF);
            // The present world transform is folded into the container and then reset, so that
            // transforms set inside act within the container and can't undo its placement. Read
            // from the left: the record's unit, the mapping, the old world, the outer container.
            const QTransform container = QTransform::fromScale(unit, unit) * map * dc.world * dc.container;
            if (!finiteTransform(container))
                break;
            dc.container = container;
            dc.world = QTransform();
            break;
        }
        case EmfPlusSetWorldTransform:
        case EmfPlusResetWorldTransform:
        case EmfPlusMultiplyWorldTransform:
        case EmfPlusTranslateWorldTransform:
        case EmfPlusScaleWorldTransform:
        case EmfPlusRotateWorldTransform:
            transformRecord(type, flags, d);
            break;
        case EmfPlusSetInterpolationMode:
            dc.smoothImages = (flags & 0xFF) != InterpolationNearestNeighbor;
            break;
        case EmfPlusSetPageTransform: {
            const double scale = d.f32le(0);
            // The scale has to be above zero, because worldLength divides by the page's scale.
            if (d.has(0, 4) && emf::finite(scale) && scale > 0) {
                dc.pageUnit = flags & 0xFF;
                dc.pageScale = scale;
            }
            break;
        }
        case EmfPlusResetClip:
            dc.clip.reset();
            clipApplied = false;
            break;
        case EmfPlusSetClipRect: {
            const auto rect = readRects(d, 0, 1, false);
            if (!rect)
                break;
            QPainterPath area;
            area.addRect(rect->front().normalized());
            // The area is taken to device pixels with the transforms now in force. The mode for
            // combining it with the present clip is in bits 8 to 11 of the flags.
            combineClip(toDevice().map(area), (flags >> 8) & 0xF);
            break;
        }
        case EmfPlusSetClipPath:
            if (const QPainterPath* path = object<QPainterPath>(flags & 0xFF))
                if (spend(path->elementCount()))
                    combineClip(toDevice().map(*path), (flags >> 8) & 0xF);
            break;
        case EmfPlusSetClipRegion:
            if (const Region* region = object<Region>(flags & 0xFF)) {
                // Replacing the clip with an unlimited region is the same as having none.
                if (region->infinite && ((flags >> 8) & 0xF) == CombineReplace) {
                    dc.clip.reset();
                    clipApplied = false;
                } else if (spend(region->path.elementCount())) {
                    combineClip(toDevice().map(region->path), (flags >> 8) & 0xF);
                }
            }
            break;
        case EmfPlusOffsetClip: {
            const QPointF shift(d.f32le(0), d.f32le(4));
            if (!dc.clip || !d.has(0, 8) || !emf::finite(shift.x()) || !emf::finite(shift.y()))
                break;
            // The shift is a distance and not a place, so the image of the origin is subtracted:
            // with a scale of 2 and an offset of 100, a shift of 5 maps to 110 and 110 - 100
            // leaves 10 pixels.
            const QPointF moved = toDevice().map(shift) - toDevice().map(QPointF(0, 0));
            dc.clip = QTransform::fromTranslate(moved.x(), moved.y()).map(*dc.clip);
            clipApplied = false;
            break;
        }
        default:
            // Rendering hints, compositing quality, comments, multi-format sections and serialised
            // effects change nothing a thumbnail shows.
            break;
        }
    }
};

Player::Player(QPainter& painter, QSize target, const QTransform& out, qint64& work, qint64 budget)
    : m_impl(std::make_unique<Impl>(painter, target, out, work, budget))
{
}

// Defined here because destroying the unique_ptr needs the whole of Impl, which only this file
// has.
Player::~Player() = default;

// May be called many times, once for each run of EMF+ records between the plain ones. The state,
// the object table and an object still in pieces stay in m_impl from one call to the next.
void Player::play(const Bytes& records)
{
    // The EMF player may have clipped the painter since the last EMF+ record.
    m_impl->clipApplied = false;
    qint64 at = 0;
    while (records.has(at, 12) && !m_impl->ended) {
        const quint16 type = records.u16le(at), flags = records.u16le(at + 2);
        const qint64 size = records.u32le(at + 4), dataSize = records.u32le(at + 8);
        // A record that doesn't fit its own bytes ends the comment's records.
        if (size < 12 || !records.has(at, size) || dataSize > size - 12 || !m_impl->spend(1))
            break;
        // Cleared before each record, so that any record after GetDC closes the window it opened.
        m_impl->gdiWindow = false;
        // The record sees only its stated data, not the padding after it: with a size of 20 and 6
        // bytes of data, it gets the bytes from 12 to 17.
        m_impl->record(type, flags, Bytes(records.data() + at + 12, dataSize));
        at += size;
    }
    // Leaves plain drawing settings to whatever paints next. The transform, the clip and the
    // render hints stay as the last record set them.
    m_impl->p.setOpacity(1.0);
    m_impl->p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

bool Player::gdiDraws() const
{
    // Tells whether the plain EMF records should draw now. In a file without an EMF+ header they
    // are the picture; after one they draw only while a GetDC window is open, or the same content
    // would appear twice.
    return !m_impl->header || m_impl->gdiWindow;
}

} // namespace platform::pictures::emfplus
