// EMF+ objects read from their bytes. Offsets are from the start of the object (its version).

#include "platform/pictures/metafile/emfplusobjects.h"

#include "platform/pictures/metafile/emfplayer.h"
#include "platform/pictures/metafile/emfplusrecords.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace platform::pictures::emfplus {
namespace {

// A picture inside a record is no larger than this, in pixels.
constexpr qint64 MaxImagePixels = 64LL << 20;
// Both image limits hold at once: a picture of the full 32768 pixels on one side can have at most
// 2048 on the other, as 32768 * 2048 is exactly 64 << 20.
constexpr int MaxImageSide = 32768;
// A picture file inside a record can unpack to far more than its bytes: this many pixels at most.
constexpr qint64 MaxCompressedPixels = 16LL << 20;
// Nested region nodes deeper than this are a damaged file's, not a picture's.
constexpr int MaxRegionDepth = 64;
// Bounds the counts of surround colours, dashes, compound bands and tab stops too, so that a
// damaged count is refused before it drives a loop.
constexpr quint32 MaxStops = 4096;

// Reads one packed coordinate of one or two bytes and moves `at` past it. `ok` is cleared on a
// short read and left alone otherwise, so a caller can chain reads and test it afterwards.
qint32 integer15(const Bytes& b, qint64& at, bool& ok)
{
    // The top bit of the first byte tells the length. When clear, the byte holds -64 to 63: 0x3F
    // is 63 and 0x7F is 127 - 128 = -1.
    const quint8 first = b.u8(at);
    if (!(first & 0x80)) {
        if (!b.has(at, 1))
            ok = false;
        at += 1;
        // Seven bits, signed.
        return (first & 0x40) ? qint32(first) - 0x80 : qint32(first);
    }
    if (!b.has(at, 2))
        ok = false;
    // Fifteen bits, high byte first, unlike the little-endian fields elsewhere. 0xFF 0xFE gives
    // 0x7FFE = 32766; its sign bit 0x4000 is set, so the value is 32766 - 32768 = -2.
    const qint32 value = (qint32(first & 0x7F) << 8) | b.u8(at + 1);
    at += 2;
    return (value & 0x4000) ? value - 0x8000 : value;
}

// Positions and colours of a gradient's blend, or factors between its two colours.
bool readBlend(const Bytes& b, qint64& at, quint32 flags, QColor from, QColor to, QGradientStops& stops)
{
    // Preset colours win over blend factors: with this flag the factor flags aren't looked at. All
    // positions come first, then all colours, so with 3 stops the positions start at 4, the
    // colours at 16, and the block is 28 bytes long.
    if (flags & BrushDataPresetColors) {
        const quint32 count = b.u32le(at);
        if (count < 2 || count > MaxStops || !b.has(at + 4, qint64(count) * 8))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            const double position = b.f32le(at + 4 + qint64(i) * 4);
            if (!emf::finite(position))
                return false;
            stops.append({std::clamp(position, 0.0, 1.0), argb(b.u32le(at + 4 + qint64(count) * 4 + qint64(i) * 4))});
        }
        at += 4 + qint64(count) * 8;
        return true;
    }
    // Reads one set of factors and turns it into stops. An absent set takes no bytes and counts as
    // success, so the chain below goes on to the next.
    auto factors = [&](bool use) {
        if (!use)
            return true;
        const quint32 count = b.u32le(at);
        if (count < 1 || count > MaxStops || !b.has(at + 4, qint64(count) * 8))
            return false;
        QGradientStops result;
        for (quint32 i = 0; i < count; ++i) {
            const double position = b.f32le(at + 4 + qint64(i) * 4);
            const double factor = b.f32le(at + 4 + qint64(count) * 4 + qint64(i) * 4);
            if (!emf::finite(position) || !emf::finite(factor))
                return false;
            // Factor 0 gives `from` and 1 gives `to`, each channel mixed on its own, alpha
            // included: red from 0 to 1 at a factor of 0.25 is 0.25.
            const double f = std::clamp(factor, 0.0, 1.0);
            const QColor c = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * f),
                                              float(from.greenF() + (to.greenF() - from.greenF()) * f),
                                              float(from.blueF() + (to.blueF() - from.blueF()) * f),
                                              float(from.alphaF() + (to.alphaF() - from.alphaF()) * f));
            result.append({std::clamp(position, 0.0, 1.0), c});
        }
        at += 4 + qint64(count) * 8;
        // With both sets present the first one read gives the colours. The second is still checked
        // and passed over, so that `at` ends after the whole blend.
        if (stops.isEmpty())
            stops = result;
        return true;
    };
    // The order is that of the bytes: the horizontal set must be read first, as it moves `at` to
    // where the vertical one starts.
    return factors(flags & BrushDataBlendFactorsH) && factors(flags & BrushDataBlendFactorsV);
}

// Stops must rise; Qt drops any that don't.
void sortStops(QGradientStops& stops)
{
    // Stable, so that two stops at one position keep their order: a hard edge at 0.5 from red to
    // blue would otherwise come out the wrong way round.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
}

std::optional<Image> readImageData(const Bytes& b);

// What ends both gradients' data: the optional transform, then the optional blend; without a blend
// the gradient runs straight from `from` to `to`.
bool readGradientTail(const Bytes& b, qint64 at, quint32 flags, QColor from, QColor to, Brush& brush)
{
    // The transform has to be read before the blend, as it moves `at` on by 24 bytes when present.
    if ((flags & BrushDataTransform) && !readMatrix(b, at, brush.transform))
        return false;
    if (!readBlend(b, at, flags, from, to, brush.stops))
        return false;
    // Empty here means that no blend was flagged; a blend that was flagged but damaged has already
    // returned false.
    if (brush.stops.isEmpty())
        brush.stops = {{0.0, from}, {1.0, to}};
    sortStops(brush.stops);
    return true;
}

// Reads a brush from its own version onwards: the type is at 4 and its data at 8. A pen's brush
// comes through here too, as a view that starts at the brush, so offsets must stay relative to
// `b`. Damaged or unknown data gives no brush at all, except for bad focus scales, which are
// passed over.
std::optional<Brush> readBrush(const Bytes& b)
{
    Brush brush;
    const quint32 type = b.u32le(4);
    switch (type) {
    case BrushSolid:
        if (!b.has(8, 4))
            return std::nullopt;
        brush.colour = argb(b.u32le(8));
        return brush;
    case BrushHatch:
        if (!b.has(8, 12))
            return std::nullopt;
        brush.kind = Brush::Hatch;
        brush.hatch = b.u32le(8);
        brush.colour = argb(b.u32le(12));
        brush.back = argb(b.u32le(16));
        return brush;
    case BrushTexture: {
        const quint32 flags = b.u32le(8);
        brush.kind = Brush::Texture;
        brush.wrap = b.u32le(12);
        qint64 at = 16;
        if ((flags & BrushDataTransform) && !readMatrix(b, at, brush.transform))
            return std::nullopt;
        if (!b.has(at, 8))
            return std::nullopt;
        // The image is a whole object with a version of its own, so it gets a view that starts
        // there and its offsets count from zero again.
        const auto image = readImageData(Bytes(b.data() + at, b.size() - at));
        // An image that is a metafile reads well but leaves its bitmap null, so it can't serve as
        // a texture.
        if (!image || image->bitmap.isNull())
            return std::nullopt;
        brush.texture = image->bitmap;
        return brush;
    }
    case BrushLinearGradient: {
        // The fixed part runs from 8 to 48, where the optional transform and blend begin. The 8
        // bytes after the two colours are passed over.
        if (!b.has(8, 40))
            return std::nullopt;
        const quint32 flags = b.u32le(8);
        brush.kind = Brush::Linear;
        brush.wrap = b.u32le(12);
        brush.rect = rectFAt(b, 16);
        const QColor from = argb(b.u32le(32)), to = argb(b.u32le(36));
        if (!emf::finite(brush.rect.x()) || !emf::finite(brush.rect.y()) || !emf::finite(brush.rect.width())
            || !emf::finite(brush.rect.height()))
            return std::nullopt;
        if (!readGradientTail(b, 48, flags, from, to, brush))
            return std::nullopt;
        return brush;
    }
    case BrushPathGradient: {
        if (!b.has(8, 24))
            return std::nullopt;
        const quint32 flags = b.u32le(8);
        brush.kind = Brush::PathGradient;
        brush.wrap = b.u32le(12);
        auto gradient = std::make_shared<PathGradientData>();
        gradient->centreColour = argb(b.u32le(16));
        gradient->centre = QPointF(b.f32le(20), b.f32le(24));
        // From here on the parts vary in length: surround colours, boundary, transform, blend,
        // focus scales. `at` walks through them, so they must be read in this order and each must
        // move it by its full size.
        const quint32 colours = b.u32le(28);
        if (!emf::finite(gradient->centre.x()) || !emf::finite(gradient->centre.y()) || colours > MaxStops
            || !b.has(32, qint64(colours) * 4))
            return std::nullopt;
        for (quint32 i = 0; i < colours; ++i)
            gradient->surround << argb(b.u32le(32 + qint64(i) * 4));
        // Keeps `surround` from ever being empty: with no colours of its own the gradient is the
        // centre colour out to its edge.
        if (gradient->surround.isEmpty())
            gradient->surround << gradient->centreColour;
        qint64 at = 32 + qint64(colours) * 4;
        if (flags & BrushDataPath) {
            // A path needs 12 bytes for its version, point count and flags. The size is signed, so
            // a negative one fails the same test.
            const qint64 size = b.s32le(at);
            if (size < 12 || !b.has(at + 4, size))
                return std::nullopt;
            const auto path = readPath(Bytes(b.data() + at + 4, size));
            if (!path)
                return std::nullopt;
            gradient->boundary = *path;
            at += 4 + size;
        } else {
            const quint32 count = b.u32le(at);
            // The start is passed by value and `at` is written only on success, so it can be both
            // where reading starts and where its end is stored.
            const auto points = readPoints(b, at + 4, count, false, false, &at);
            if (!points)
                return std::nullopt;
            gradient->boundary.addPolygon(*points);
            gradient->boundary.closeSubpath();
        }
        if ((flags & BrushDataTransform) && !readMatrix(b, at, brush.transform))
            return std::nullopt;
        // Presets are read as stops, with no two colours to mix. Plain factors are kept as
        // (position, factor) points instead, since there can be many surround colours and so no
        // single pair to mix here.
        if (flags & BrushDataPresetColors) {
            if (!readBlend(b, at, BrushDataPresetColors, {}, {}, gradient->presets))
                return std::nullopt;
            sortStops(gradient->presets);
        } else if (flags & (BrushDataBlendFactorsH | BrushDataBlendFactorsV)) {
            const quint32 count = b.u32le(at);
            if (count < 1 || count > MaxStops || !b.has(at + 4, qint64(count) * 8))
                return std::nullopt;
            for (quint32 i = 0; i < count; ++i) {
                const double position = b.f32le(at + 4 + qint64(i) * 4);
                const double factor = b.f32le(at + 4 + qint64(count) * 4 + qint64(i) * 4);
                if (!emf::finite(position) || !emf::finite(factor))
                    return std::nullopt;
                gradient->factors << QPointF(std::clamp(position, 0.0, 1.0), std::clamp(factor, 0.0, 1.0));
            }
            // Stable for the same reason as the stops: points at one position keep the order they
            // were stored in.
            std::stable_sort(gradient->factors.begin(), gradient->factors.end(),
                             [](QPointF x, QPointF y) { return x.x() < y.x(); });
            at += 4 + qint64(count) * 8;
        }
        // The 4 bytes before the two scales are not used. Scales that are missing or not finite
        // leave the focus as it was and the brush still stands; nothing is read after them, so
        // `at` stays put.
        if (flags & BrushDataFocusScales) {
            const double x = b.f32le(at + 4), y = b.f32le(at + 8);
            if (b.has(at, 12) && emf::finite(x) && emf::finite(y))
                gradient->focus = QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
        }
        brush.path = std::move(gradient);
        return brush;
    }
    default:
        return std::nullopt;
    }
}

// Anything but square and round is flat here, the anchors too: their shapes come from anchorCap
// and are drawn from the pen's startCap and endCap.
Qt::PenCapStyle capStyle(qint32 cap)
{
    switch (cap) {
    case CapSquare:
        return Qt::SquareCap;
    case CapRound:
        return Qt::RoundCap;
    default:
        return Qt::FlatCap;
    }
}

// The anchor caps: a square, a disc or a diamond centred on the line's end, or an arrow pointing
// from it, twice the pen's width across.
std::optional<LineCap> anchorCap(qint32 kind)
{
    // Shapes are in pen widths with the line's end at the origin. The line lies towards negative
    // y, so the arrow has its tip at (0, 0) and its base at y = -2.
    LineCap cap;
    switch (kind) {
    case CapSquareAnchor:
        cap.fill.addRect(QRectF(-1, -1, 2, 2));
        break;
    case CapRoundAnchor:
        cap.fill.addEllipse(QRectF(-1, -1, 2, 2));
        break;
    case CapDiamondAnchor:
        cap.fill.addPolygon(QPolygonF{{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
        break;
    case CapArrowAnchor:
        cap.fill.addPolygon(QPolygonF{{-1, -2}, {0, 0}, {1, -2}, {-1, -2}});
        cap.inset = 1;
        break;
    // Plain caps have no shape of their own, which leaves that end of the pen without a LineCap.
    default:
        return std::nullopt;
    }
    return cap;
}

// A cap drawn larger or smaller than the pen's width by its own scale.
LineCap scaledCap(LineCap cap, double scale)
{
    // A scale that is not finite or is out of range leaves the cap at its own size instead of
    // refusing it.
    if (!emf::finite(scale) || scale < 0.01 || scale > 100 || scale == 1)
        return cap;
    const QTransform t = QTransform::fromScale(scale, scale);
    cap.fill = t.map(cap.fill);
    cap.outline = t.map(cap.outline);
    // The inset is a length in the same units as the paths, so it must grow with them: at scale 2
    // the arrow anchor's inset of 1 becomes 2.
    cap.inset *= scale;
    return cap;
}

// A custom line cap: an arrow of a width, a height and an inset at its middle, or paths of its own.
std::optional<LineCap> readLineCap(const Bytes& b)
{
    LineCap cap;
    if (b.u32le(4) == CustomLineCapArrow) {
        const double width = b.f32le(8), height = b.f32le(12), middle = b.f32le(16);
        const bool filled = b.u32le(20) != 0;
        if (!b.has(8, 16) || !emf::finite(width) || !emf::finite(height) || !emf::finite(middle)
            || std::abs(width) > 1000 || std::abs(height) > 1000)
            return std::nullopt;
        // The tip is at the origin and the barbs lie back along the line: a width of 2 and a
        // height of 3 give (-1, -3), (0, 0), (1, -3).
        QPainterPath arrow(QPointF(-width / 2, -height));
        arrow.lineTo(0, 0);
        arrow.lineTo(width / 2, -height);
        if (filled) {
            // The middle inset pulls the centre of the base towards the tip. With a height of 3
            // and a middle of 1 the notch is at (0, -2) and the cap's inset is 2.
            arrow.lineTo(0, -height + middle);
            arrow.closeSubpath();
            cap.fill = arrow;
            cap.inset = std::max(0.0, height - middle);
        } else {
            cap.outline = arrow;
        }
        return scaledCap(cap, b.f32le(40));
    }
    const quint32 flags = b.u32le(8);
    const double inset = b.f32le(16);
    // The fixed part runs from 8 to 56, and the paths follow at 56.
    if (!b.has(8, 48) || !emf::finite(inset) || std::abs(inset) > 1000)
        return std::nullopt;
    cap.inset = std::max(0.0, inset);
    qint64 at = 56;
    // The fill path is stored before the line path, each with its size in front. A missing one
    // takes no bytes, so the order of this list is the order of the data.
    for (const quint32 part : {quint32(CustomLineCapFill), quint32(CustomLineCapLine)}) {
        if (!(flags & part))
            continue;
        const qint64 size = b.s32le(at);
        if (size < 12 || !b.has(at + 4, size))
            return std::nullopt;
        auto path = readPath(Bytes(b.data() + at + 4, size));
        // Coordinates are in pen widths, so this refuses a cap that would spread over a thousand
        // times the width of its line. Control points count too, which may lie outside the curve
        // itself.
        if (!path || path->controlPointRect().width() > 1000 || path->controlPointRect().height() > 1000)
            return std::nullopt;
        (part == CustomLineCapFill ? cap.fill : cap.outline) = *path;
        at += 4 + size;
    }
    // The two forms keep their scale at different offsets: 36 here, 40 for an arrow.
    return scaledCap(cap, b.f32le(36));
}

// Reads a pen, whose optional fields have no fixed offsets: each flagged one follows the one
// before. The blocks below must therefore keep their order, and each must move `at` by its whole
// size even if the value isn't used, or everything after it, the brush included, is read from the
// wrong place.
std::optional<Pen> readPen(const Bytes& b)
{
    Pen pen;
    const quint32 flags = b.u32le(8);
    pen.unit = b.u32le(12);
    pen.width = b.f32le(16);
    if (!b.has(0, 20) || !emf::finite(pen.width))
        return std::nullopt;
    qint64 at = 20;
    if ((flags & PenDataTransform) && !readMatrix(b, at, pen.transform))
        return std::nullopt;
    qint32 startCap = CapFlat, endCap = CapFlat;
    if (flags & PenDataStartCap)
        startCap = b.s32le(at), at += 4;
    if (flags & PenDataEndCap)
        endCap = b.s32le(at), at += 4;
    // Qt has one cap for both ends: the round one wins, as it shows most.
    pen.cap = capStyle(startCap == CapRound || endCap == CapRound    ? CapRound
                           : std::max(startCap, endCap) == CapSquare ? CapSquare
                                                                     : CapFlat);
    // Unlike the plain cap, an anchor is kept for each end on its own.
    pen.startCap = anchorCap(startCap);
    pen.endCap = anchorCap(endCap);
    if (flags & PenDataJoin) {
        switch (b.s32le(at)) {
        case JoinBevel:
            pen.join = Qt::BevelJoin;
            break;
        case JoinRound:
            pen.join = Qt::RoundJoin;
            break;
        default:
            pen.join = Qt::MiterJoin;
            break;
        }
        at += 4;
    }
    if (flags & PenDataMiterLimit) {
        const double limit = b.f32le(at);
        // A limit that is below 1 or not finite leaves the pen's default; a larger one than 100 is
        // held to 100.
        if (emf::finite(limit) && limit >= 1)
            pen.miterLimit = std::min(limit, 100.0);
        at += 4;
    }
    if (flags & PenDataLineStyle)
        pen.style = b.s32le(at), at += 4;
    // The cap of the dashes is not used, but its 4 bytes must be passed over.
    if (flags & PenDataDashedLineCap)
        at += 4;
    if (flags & PenDataDashedLineOffset) {
        const double offset = b.f32le(at);
        pen.dashOffset = emf::finite(offset) ? offset : 0.0;
        at += 4;
    }
    if (flags & PenDataDashedLine) {
        const quint32 count = b.u32le(at);
        if (count > MaxStops || !b.has(at + 4, qint64(count) * 4))
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i) {
            const double dash = b.f32le(at + 4 + qint64(i) * 4);
            // A bad dash becomes 1 and is not dropped: dashes and gaps alternate, so losing one
            // would swap all those after it.
            pen.dashes << (emf::finite(dash) ? std::clamp(dash, 0.01, 1000.0) : 1.0);
        }
        // Qt takes a dash pattern in pairs of dash and gap, so an odd list repeats its last
        // length: 3, 1, 2 becomes 3, 1, 2, 2.
        if (pen.dashes.size() % 2)
            pen.dashes << pen.dashes.last();
        at += 4 + qint64(count) * 4;
        // Dash lengths make a pen of custom dashes, though it may not say so by a line style.
        if (!(flags & PenDataLineStyle) && !pen.dashes.isEmpty())
            pen.style = LineCustom;
    }
    if (flags & PenDataNonCenter) {
        pen.inset = b.s32le(at) == PenAlignmentInset;
        at += 4;
    }
    if (flags & PenDataCompoundLine) {
        const quint32 count = b.u32le(at);
        if (count > MaxStops || !b.has(at + 4, qint64(count) * 4))
            return std::nullopt;
        // Each pair is the start and end of a band as fractions of the width: 0, 0.25, 0.75, 1 is
        // two bands, each a quarter of the width, with a gap between them.
        for (quint32 i = 0; i < count; ++i) {
            const double f = b.f32le(at + 4 + qint64(i) * 4);
            pen.compound << (emf::finite(f) ? std::clamp(f, 0.0, 1.0) : 0.0);
        }
        // Bands come in pairs that rise across the line; anything else is one band of the whole width.
        if (pen.compound.size() % 2 || !std::is_sorted(pen.compound.cbegin(), pen.compound.cend())
            || (pen.compound.size() == 2 && pen.compound[0] == 0 && pen.compound[1] == 1))
            pen.compound.clear();
        // Counted from `count` and not from the list, which may just have been cleared.
        at += 4 + qint64(count) * 4;
    }
    // The start cap is stored before the end cap. A custom cap replaces the anchor set above for
    // its end, and one that can't be read leaves that end without a cap but doesn't fail the pen.
    for (const quint32 custom : {quint32(PenDataCustomStartCap), quint32(PenDataCustomEndCap)}) {
        if (flags & custom) {
            const quint32 size = b.u32le(at);
            if (!b.has(at + 4, size))
                return std::nullopt;
            auto cap = readLineCap(Bytes(b.data() + at + 4, size));
            (custom == PenDataCustomStartCap ? pen.startCap : pen.endCap) = std::move(cap);
            at += 4 + size;
        }
    }
    // The brush has no size in front: it is whatever remains. Twelve bytes are the least it can
    // be, a version, a type and one field.
    if (!b.has(at, 12))
        return std::nullopt;
    const auto brush = readBrush(Bytes(b.data() + at, b.size() - at));
    if (!brush)
        return std::nullopt;
    pen.brush = *brush;
    return pen;
}

std::optional<QPainterPath> regionNode(const Bytes& b, qint64& at, int depth, bool& infinite);

std::optional<Region> readRegion(const Bytes& b)
{
    // The 4 bytes after the version aren't read. The tree marks its own end, as each node's type
    // says whether two children follow.
    qint64 at = 8;
    Region region;
    const auto path = regionNode(b, at, 0, region.infinite);
    if (!path)
        return std::nullopt;
    region.path = *path;
    return region;
}

QPainterPath everywhere()
{
    QPainterPath all;
    // A path can't be infinite, so a square from -1e9 to 1e9 on both axes stands for it. The
    // `infinite` flag goes with it, so that callers can tell it from a real rectangle.
    all.addRect(QRectF(-1e9, -1e9, 2e9, 2e9));
    return all;
}

// Reads one node and, for an operation, both its children, stored right after it, left one first.
// `at` is shared by the whole recursion and ends after the node's last byte. No value means
// damaged data and fails the whole region, while an empty path is a valid empty region.
std::optional<QPainterPath> regionNode(const Bytes& b, qint64& at, int depth, bool& infinite)
{
    // The depth is tested before anything is read, so a chain of nested operations can't use up
    // the stack.
    if (depth > MaxRegionDepth || !b.has(at, 4))
        return std::nullopt;
    const quint32 type = b.u32le(at);
    at += 4;
    infinite = false;
    switch (type) {
    case RegionRect: {
        if (!b.has(at, 16))
            return std::nullopt;
        const QRectF r = rectFAt(b, at);
        at += 16;
        if (!emf::finite(r.x()) || !emf::finite(r.y()) || !emf::finite(r.width()) || !emf::finite(r.height()))
            return std::nullopt;
        QPainterPath path;
        // A negative width or height is turned round: x 10 with width -4 becomes x 6 with width 4.
        path.addRect(r.normalized());
        return path;
    }
    case RegionPath: {
        const qint64 size = b.s32le(at);
        if (size < 12 || !b.has(at + 4, size))
            return std::nullopt;
        auto path = readPath(Bytes(b.data() + at + 4, size));
        at += 4 + size;
        return path;
    }
    case RegionEmpty:
        return QPainterPath();
    case RegionInfinite:
        infinite = true;
        return everywhere();
    case RegionAnd:
    case RegionOr:
    case RegionXor:
    case RegionExclude:
    case RegionComplement: {
        bool leftInfinite = false, rightInfinite = false;
        // The two must be read in this order, and not only for the sake of `at`: Exclude and
        // Complement depend on which side is which.
        auto left = regionNode(b, at, depth + 1, leftInfinite);
        if (!left)
            return std::nullopt;
        auto right = regionNode(b, at, depth + 1, rightInfinite);
        if (!right)
            return std::nullopt;
        // Boolean operations grow with the square of the elements: a part that complex is taken as
        // its bounding box.
        for (QPainterPath* part : {&*left, &*right}) {
            if (part->elementCount() > emf::MaxClipElements) {
                const QRectF box = part->boundingRect();
                *part = QPainterPath();
                part->addRect(box);
            }
        }
        switch (type) {
        case RegionAnd:
            // An infinite side leaves the other one as it is, which spares the path operation.
            // When both are infinite the result is the large square with its flag set.
            infinite = leftInfinite && rightInfinite;
            return leftInfinite ? *right : rightInfinite ? *left : left->intersected(*right);
        case RegionOr:
            infinite = leftInfinite || rightInfinite;
            return infinite ? everywhere() : left->united(*right);
        case RegionXor:
            // What either side covers, less what both do. `infinite` stays false even if a side
            // was infinite, as the result then has a hole: the large square stands in for that
            // side in the sum.
            return left->united(*right).subtracted(left->intersected(*right));
        case RegionExclude:
            return left->subtracted(*right);
        default:
            // Exclude the other way round: the right side less the left.
            return right->subtracted(*left);
        }
    }
    default:
        return std::nullopt;
    }
}

// Turns raw pixels into a 32-bit image with straight alpha. The caller must have checked that
// width and height are positive and within the limits. A null image means damaged data or an
// unknown format.
QImage readPixels(const Bytes& b, int width, int height, qint32 stride, quint32 format, qint64 at)
{
    // The second byte of the format is its bits per pixel: 0x18 there means 24.
    const int bits = int((format >> 8) & 0xFF);
    QList<QRgb> palette;
    // An indexed picture has its palette before the pixels: 4 bytes that aren't used, the count,
    // then the colours. `at` has to pass it, or the palette would be drawn as pixels.
    if (format & PixelFormatIndexed) {
        const quint32 count = b.u32le(at + 4);
        if (count > 256 || !b.has(at + 8, qint64(count) * 4))
            return {};
        for (quint32 i = 0; i < count; ++i)
            palette << argb(b.u32le(at + 8 + qint64(i) * 4)).rgba();
        at += 8 + qint64(count) * 4;
    }
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    const qint64 rowBytes = (qint64(width) * bits + 7) / 8;
    // Only the size of the stride counts; rows are taken in stored order whatever its sign.
    const qint64 step = std::abs(qint64(stride));
    // The last row needs only its pixels, not its padding. This test comes before the image is
    // made, so a large size with too few bytes behind it allocates nothing.
    if (bits == 0 || step < rowBytes || !b.has(at, step * (height - 1) + rowBytes))
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const qint64 row = at + qint64(y) * step;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb value = qRgb(0, 0, 0);
            switch (format) {
            case PixelFormat1bppIndexed:
            case PixelFormat4bppIndexed:
            case PixelFormat8bppIndexed: {
                const qint64 bit = qint64(x) * bits;
                // The leftmost pixel is in the highest bits. At 4 bits, pixel 3 starts at bit 12:
                // byte 1, shifted by 8 - 4 - 4 = 0, masked with 15, which is its low half.
                const int index = (b.u8(row + bit / 8) >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                // An index past the palette is black for 0 and white for the rest, so a 1-bit
                // picture without a palette still comes out black and white.
                value = index < palette.size() ? palette[index] : (index ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
                break;
            }
            case PixelFormat16bppGrayScale:
                // Only the high byte of the 16-bit grey is kept, the second one in little-endian
                // order.
                value = qRgb(b.u8(row + 2 * x + 1), b.u8(row + 2 * x + 1), b.u8(row + 2 * x + 1));
                break;
            case PixelFormat16bppRGB555:
            case PixelFormat16bppARGB1555: {
                const quint16 v = b.u16le(row + 2 * x);
                // Each 5-bit channel is stretched to 8 bits so that 31 becomes 255; 16 becomes
                // 4080 / 31 = 131. The top bit is alpha in the ARGB form alone; the other form is
                // opaque.
                value = qRgba(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31,
                              format == PixelFormat16bppARGB1555 && !(v & 0x8000) ? 0 : 255);
                break;
            }
            case PixelFormat16bppRGB565: {
                const quint16 v = b.u16le(row + 2 * x);
                value = qRgb(((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31);
                break;
            }
            case PixelFormat24bppRGB:
                // Bytes are stored blue, green, red, hence the offsets that count down.
                value = qRgb(b.u8(row + 3 * x + 2), b.u8(row + 3 * x + 1), b.u8(row + 3 * x));
                break;
            case PixelFormat32bppRGB:
                value = qRgb(b.u8(row + 4 * x + 2), b.u8(row + 4 * x + 1), b.u8(row + 4 * x));
                break;
            case PixelFormat32bppARGB:
            case PixelFormat32bppPARGB:
                value = qRgba(b.u8(row + 4 * x + 2), b.u8(row + 4 * x + 1), b.u8(row + 4 * x), b.u8(row + 4 * x + 3));
                // A premultiplied channel can't be above its alpha, so it is held to it before the
                // division: with alpha 128 a red of 200 is taken as 128 and comes out as 255.
                if (format == PixelFormat32bppPARGB)
                    value = qUnpremultiply(qRgba(std::min(qRed(value), qAlpha(value)),
                                                 std::min(qGreen(value), qAlpha(value)),
                                                 std::min(qBlue(value), qAlpha(value)), qAlpha(value)));
                break;
            default:
                return {};
            }
            line[x] = value;
        }
    }
    return image;
}

// Reads either kind of image: a bitmap fills `bitmap` and `size`, a metafile fills `metafile` and
// `wmf` and leaves its bytes to be played later.
std::optional<Image> readImageData(const Bytes& b)
{
    Image image;
    switch (b.u32le(4)) {
    case ImageBitmap: {
        const qint32 width = b.s32le(8), height = b.s32le(12), stride = b.s32le(16);
        const quint32 format = b.u32le(20), kind = b.u32le(24);
        if (!b.has(0, 28))
            return std::nullopt;
        if (kind == BitmapCompressed) {
            // A whole picture file (PNG, JPEG, GIF...); its own header says how large.
            const QByteArray data
                = QByteArray::fromRawData(reinterpret_cast<const char*>(b.data() + 28), b.size() - 28);
            // The array above points at the record's bytes without copying them, so those bytes
            // must stay in place until the picture has been read. The decoded image has pixels of
            // its own.
            QBuffer buffer;
            buffer.setData(data);
            QImageReader reader(&buffer);
            // The size is taken from the file's header before any pixel is unpacked, so the limit
            // applies before the memory is spent. A file whose size can't be told is refused as
            // well.
            const QSize declared = reader.size();
            if (declared.isEmpty() || qint64(declared.width()) * declared.height() > MaxCompressedPixels)
                return std::nullopt;
            const QImage decoded = reader.read();
            if (decoded.isNull())
                return std::nullopt;
            // The same format as readPixels gives, so both kinds of bitmap look alike to whoever
            // draws them.
            image.bitmap = decoded.convertToFormat(QImage::Format_ARGB32);
        } else {
            if (width <= 0 || height <= 0 || width > MaxImageSide || height > MaxImageSide
                || qint64(width) * height > MaxImagePixels)
                return std::nullopt;
            image.bitmap = readPixels(b, width, height, stride, format, 28);
        }
        if (image.bitmap.isNull())
            return std::nullopt;
        image.size = image.bitmap.size();
        return image;
    }
    case ImageMetafile: {
        const quint32 type = b.u32le(8), size = b.u32le(12);
        if (!b.has(16, size) || size < 8 || type < MetafileWmf || type > MetafileEmfPlusDual)
            return std::nullopt;
        qint64 length = size;
        // Writers give a placeable WMF's size without its header, which they pad to 24 bytes.
        const Bytes data(b.data() + 16, b.size() - 16);
        // A placeable header is 22 bytes long, so normally the WMF header starts at 22 with its
        // type, 1 or 2. Zero at 22, the type at 24 and the header's length of 9 words at 26 show
        // that two bytes of padding lie between them.
        const bool padded = data.u16le(22) == 0 && (data.u16le(24) == 1 || data.u16le(24) == 2) && data.u16le(26) == 9;
        // The stored size leaves out the 24 bytes of padded header, so they are added back, but
        // never past the end of the data.
        if (type == MetafileWmfPlaceable && padded)
            length = std::min(data.size(), qint64(size) + 24);
        image.metafile = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(length));
        // Takes the two bytes of padding out again, so that the WMF header follows straight after
        // the 22 bytes, as a placeable file has it.
        if (type == MetafileWmfPlaceable && padded)
            image.metafile.remove(22, 2);
        image.wmf = type == MetafileWmf || type == MetafileWmfPlaceable;
        return image;
    }
    default:
        return std::nullopt;
    }
}

// The name's length is in UTF-16 units, not bytes, hence the doubling in the bounds test. A size
// of zero or less makes the font unusable and fails it, while an empty name is accepted.
std::optional<Font> readFont(const Bytes& b)
{
    Font font;
    font.emSize = b.f32le(4);
    font.unit = b.u32le(8);
    font.style = b.s32le(12);
    const quint32 length = b.u32le(20);
    if (!emf::finite(font.emSize) || font.emSize <= 0 || length > 256 || !b.has(24, qint64(length) * 2))
        return std::nullopt;
    for (quint32 i = 0; i < length; ++i)
        font.family += QChar(char16_t(b.u16le(24 + qint64(i) * 2)));
    return font;
}

} // namespace

// Six floats in the order QTransform takes them: the four of the 2 by 2 part row by row, then the
// shift. One that is not finite refuses the whole matrix.
std::optional<QTransform> matrixAt(const Bytes& b, qint64 at)
{
    if (!b.has(at, 24))
        return std::nullopt;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = b.f32le(at + 4 * i);
        if (!emf::finite(v[i]))
            return std::nullopt;
    }
    return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Reads a matrix and moves `at` past its 24 bytes. On failure both `at` and `into` stay as they
// were.
bool readMatrix(const Bytes& b, qint64& at, QTransform& into)
{
    const auto m = matrixAt(b, at);
    if (!m)
        return false;
    into = *m;
    at += 24;
    return true;
}

// Checks neither bounds nor values: the callers here test that the 16 bytes are there and that the
// four numbers are finite.
QRectF rectFAt(const Bytes& b, qint64 at)
{
    return QRectF(b.f32le(at), b.f32le(at + 4), b.f32le(at + 8), b.f32le(at + 12));
}

// Reads points in one of three encodings: packed steps, 16-bit integers or floats. Relative wins
// if both flags are set. `end` is written only on success, and is needed because packed points
// have no length that the count alone could give.
std::optional<QPolygonF> readPoints(const Bytes& b, qint64 at, quint32 count, bool compressed, bool relative,
                                    qint64* end)
{
    // Every encoding takes at least a byte a coordinate.
    if (!b.has(at, qint64(count) * 2))
        return std::nullopt;
    QPolygonF points;
    if (relative) {
        points.reserve(qsizetype(count));
        bool ok = true;
        QPointF last;
        for (quint32 i = 0; i < count && ok; ++i) {
            // Two separate statements, as the order in which arguments are evaluated isn't fixed
            // and x must be read first. Each pair is a step from the point before, the first from
            // the origin: steps (10, 10) and (5, -3) give points (10, 10) and (15, 7).
            const qint32 dx = integer15(b, at, ok);
            const qint32 dy = integer15(b, at, ok);
            last += QPointF(dx, dy);
            points << last;
        }
        if (!ok)
            return std::nullopt;
    } else {
        const qint64 size = compressed ? 4 : 8;
        // The first test allowed for just 2 bytes a point; these encodings need 4 or 8, so the
        // bounds are tested again before memory is reserved.
        if (!b.has(at, qint64(count) * size))
            return std::nullopt;
        points.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            const qint64 p = at + qint64(i) * size;
            const QPointF point
                = compressed ? QPointF(b.s16le(p), b.s16le(p + 2)) : QPointF(b.f32le(p), b.f32le(p + 4));
            if (!emf::finite(point.x()) || !emf::finite(point.y()))
                return std::nullopt;
            points << point;
        }
        at += qint64(count) * size;
    }
    if (end)
        *end = at;
    return points;
}

// Rectangles are returned as stored: negative widths and heights are not turned round here.
std::optional<std::vector<QRectF>> readRects(const Bytes& b, qint64 at, quint32 count, bool compressed)
{
    const qint64 size = compressed ? 8 : 16;
    if (!b.has(at, qint64(count) * size))
        return std::nullopt;
    std::vector<QRectF> rects;
    rects.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const qint64 p = at + qint64(i) * size;
        const QRectF r
            = compressed ? QRectF(b.s16le(p), b.s16le(p + 2), b.s16le(p + 4), b.s16le(p + 6)) : rectFAt(b, p);
        if (!emf::finite(r.x()) || !emf::finite(r.y()) || !emf::finite(r.width()) || !emf::finite(r.height()))
            return std::nullopt;
        rects.push_back(r);
    }
    return rects;
}

// Builds a path from two lists that run side by side: all the points, then a type for each.
// Brushes, regions and line caps hold paths as well and pass a view that starts at the path's own
// version.
std::optional<QPainterPath> readPath(const Bytes& b)
{
    const quint32 count = b.u32le(4);
    const quint32 flags = b.u32le(8);
    qint64 at = 12;
    const auto points = readPoints(b, at, count, flags & PathCompressed, flags & PathRelative, &at);
    if (!points)
        return std::nullopt;
    std::vector<quint8> types;
    types.reserve(count);
    if (flags & PathRunLength) {
        while (types.size() < count) {
            if (!b.has(at, 2))
                return std::nullopt;
            // A run is a byte with its length in the low 6 bits, then the type to repeat: 0x03
            // 0x01 gives three points of type 1. A run of 0 adds nothing but still uses 2 bytes,
            // so the loop ends when the data does.
            const int run = b.u8(at) & 0x3F;
            for (int i = 0; i < run && types.size() < count; ++i)
                types.push_back(b.u8(at + 1));
            at += 2;
        }
    } else {
        if (!b.has(at, count))
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i)
            types.push_back(b.u8(at + i));
    }
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (quint32 i = 0; i < count; ++i) {
        const QPointF p = points->at(qsizetype(i));
        switch (types[i] & PointTypeMask) {
        case PointStart:
            path.moveTo(p);
            break;
        case PointBezier:
            // A curve takes three points at once, two controls and an end. One cut short by the
            // end of the list is left out.
            if (i + 2 < count) {
                path.cubicTo(p, points->at(qsizetype(i) + 1), points->at(qsizetype(i) + 2));
                i += 2;
            }
            break;
        default:
            // A line with no figure begun starts one at its point; QPainterPath would otherwise
            // draw it from the origin.
            if (path.elementCount() == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
            break;
        }
        // After a curve `i` is at its third point, so this sees the close flag of the curve's end
        // and not of its first control.
        if (types[i] & PointClose)
            path.closeSubpath();
    }
    return path;
}

// Draws a smooth curve through the points as one Bézier per segment. `offset` is the point it
// starts from and `segments` how many to draw, a negative number meaning all that are left. Fewer
// than two points give an empty path.
QPainterPath curvePath(const QPolygonF& p, double tension, bool closed, int offset, int segments)
{
    QPainterPath path;
    const int n = int(p.size());
    if (n < 2)
        return path;
    // A third, as a Bézier's control points lie a third of the tangent from its ends. A tension of
    // 0.5 puts them a sixth of the way along the line between a point's two neighbours; 0 gives
    // straight lines.
    const double t = tension / 3.0;
    // Lets the loop ask for neighbours past either end. With 4 points, index -1 is point 3 on a
    // closed curve and point 0 on an open one, where the end point stands in for its missing
    // neighbour.
    auto at = [&](int i) { return closed ? p[((i % n) + n) % n] : p[std::clamp(i, 0, n - 1)]; };
    // The number of segments: a closed curve has one more, from the last point back to the first.
    const int last = closed ? n : n - 1;
    const int first = std::clamp(offset, 0, last);
    // With 5 points on an open curve, offset 1 and 2 segments draw from point 1 to 2 and from 2 to
    // 3. Anything past the last segment is cut off.
    const int end = segments < 0 ? last : std::min(last, first + segments);
    path.moveTo(at(first));
    for (int i = first; i < end; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) * t;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * t;
        path.cubicTo(c1, c2, at(i + 1));
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// The way in for a whole object: picks the reader by type and returns what it made, or
// std::monostate for damaged or unknown data. The caller must be ready for that empty value.
Object readObject(quint32 type, const Bytes& b)
{
    auto wrap = [](auto value) -> Object {
        if (value)
            return *value;
        return std::monostate{};
    };
    // The readers take a field at 4 straight after the version, so the first 8 bytes are tested
    // here for all of them.
    if (!b.has(0, 8))
        return std::monostate{};
    switch (type) {
    case ObjectBrush:
        return wrap(readBrush(b));
    case ObjectPen:
        return wrap(readPen(b));
    case ObjectPath:
        return wrap(readPath(b));
    case ObjectRegion:
        return wrap(readRegion(b));
    case ObjectImage:
        return wrap(readImageData(b));
    case ObjectFont:
        return wrap(readFont(b));
    case ObjectStringFormat: {
        if (!b.has(0, 20))
            return std::monostate{};
        StringFormat format;
        format.flags = b.u32le(4);
        format.align = b.u32le(12);
        format.lineAlign = b.u32le(16);
        // The first 20 bytes are enough for a usable format: a shorter object keeps its flags and
        // alignments and has defaults for the rest.
        if (!b.has(0, 60))
            return format;
        format.hotkeyPrefix = b.u32le(32);
        format.trimming = b.u32le(48);
        const double first = b.f32le(28);
        format.firstTab = emf::finite(first) ? std::clamp(first, 0.0, 1e6) : 0.0;
        const quint32 tabs = b.u32le(52);
        // A tab count that is too large or runs past the data drops the tabs but keeps the format.
        if (tabs <= MaxStops && b.has(60, qint64(tabs) * 4)) {
            for (quint32 i = 0; i < tabs; ++i) {
                const double tab = b.f32le(60 + qint64(i) * 4);
                format.tabs << (emf::finite(tab) ? std::clamp(tab, 0.0, 1e6) : 0.0);
            }
        }
        return format;
    }
    case ObjectImageAttributes:
        return ImageAttributes{b.u32le(8), argb(b.u32le(12))};
    default:
        return std::monostate{};
    }
}

} // namespace platform::pictures::emfplus
