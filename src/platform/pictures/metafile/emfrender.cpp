// EMF played record by record onto a QPainter. Every read is bounded by its record, every count and size
// is checked before anything is allocated, and the work per file is capped, since the files are untrusted.

#include "platform/pictures/metafile/metafilerender.h"

#include "platform/pictures/header.h"
#include "platform/pictures/metafile/emfplayer.h"
#include "platform/pictures/metafileheader.h"

#include <QPainterPathStroker>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::pictures {
namespace emf {

namespace {

// Reads 24 bytes as six floats in the order m11, m12, m21, m22, dx, dy, which is also the order
// QTransform takes. One infinite or NaN value rejects the whole matrix, so it cannot spread into
// later coordinates.
std::optional<QTransform> xformAt(const Bytes& r, qint64 at)
{
    float v[6];
    for (int i = 0; i < 6; ++i) {
        // The bits are copied rather than cast, since reading an integer through a float pointer
        // is undefined.
        const quint32 bitsValue = r.u32le(at + 4 * i);
        std::memcpy(&v[i], &bitsValue, 4);
        if (!finite(v[i]))
            return std::nullopt;
    }
    return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// The frame FrameRgn paints around the region of `count` rectangles at `at`: the part of it that lies
// within w device units of its edge across, or h up and down.
QPainterPath regionFrame(const Bytes& r, qint64 at, quint32 count, int w, int h)
{
    constexpr int Far = 1 << 28; // room to move the region about in int coordinates
    QRegion region;
    for (quint32 i = 0; i < count; ++i) {
        const QRectF box = boxAt(r, at + qint64(i) * 16);
        // QRect takes its bottom right corner as inclusive, hence the -1: a box from 10 to 20
        // covers pixels 10 to 19. Clamping comes before the conversion because a double outside
        // the range of int has no defined result.
        region += QRect(QPoint(int(std::clamp(box.left(), -1.0 * Far, 1.0 * Far)),
                               int(std::clamp(box.top(), -1.0 * Far, 1.0 * Far))),
                        QPoint(int(std::clamp(box.right(), -1.0 * Far, 1.0 * Far)) - 1,
                               int(std::clamp(box.bottom(), -1.0 * Far, 1.0 * Far)) - 1));
    }
    // A pixel stays only if the region also covers the pixels 1 to w to its left and right. Each
    // distance is tested, so a narrow gap is not stepped over. Columns 0 to 9 with w = 2 leave 2
    // to 7.
    QRegion inner = region;
    for (int dx = 1; dx <= w; ++dx)
        inner &= region.translated(dx, 0) & region.translated(-dx, 0);
    // The shifted copies come from inner, not from eroded, or the steps would add up and eat away
    // more than h. A 10 by 10 square with w = h = 2 keeps its middle 6 by 6, and the frame is the
    // ring around it.
    QRegion eroded = inner;
    for (int dy = 1; dy <= h; ++dy)
        eroded &= inner.translated(0, dy) & inner.translated(0, -dy);
    QPainterPath frame;
    frame.addRegion(region.subtracted(eroded));
    return frame;
}

} // namespace

// Carries out one record. r starts at the record's type field, so offset 8 is the first field
// after type and length. A case that finds bad data breaks out, and play() goes on with the next
// record.
void Player::record(quint32 type, const Bytes& r)
{
    // A pending mask is held over only for a StretchDIBits record; before anything else it is
    // flushed, so that the drawing order is kept.
    if (m_mask && type != EMR_STRETCHDIBITS)
        flushMask();
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        points(r, type);
        break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        polyPoly(r, type);
        break;
    case EMR_POLYDRAW:
        polyDraw(r, false);
        break;
    case EMR_POLYDRAW16:
        polyDraw(r, true);
        break;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX:
        setExtent(type == EMR_SETVIEWPORTEXTEX, r.s32le(8), r.s32le(12));
        break;
    case EMR_SETWINDOWORGEX:
        m_dc.windowOrg = QPointF(r.s32le(8), r.s32le(12));
        break;
    case EMR_SETVIEWPORTORGEX:
        m_dc.viewportOrg = QPointF(r.s32le(8), r.s32le(12));
        break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
        scaleExtent(type == EMR_SCALEVIEWPORTEXTEX, r.s32le(8), r.s32le(12), r.s32le(16), r.s32le(20));
        break;
    case EMR_SETMAPMODE:
        setMapMode(int(r.u32le(8)));
        break;
    case EMR_SETWORLDTRANSFORM:
        // GDI refuses a transform without area, which would flatten all that follows.
        if (const auto x = xformAt(r, 8); x && x->determinant() != 0)
            m_dc.world = *x;
        break;
    case EMR_MODIFYWORLDTRANSFORM: {
        // The matrix fills offsets 8 to 31, so the mode follows at 32. MWT_IDENTITY does not look
        // at the matrix and works even when xformAt rejects it.
        const auto x = xformAt(r, 8);
        switch (r.u32le(32)) {
        case MWT_IDENTITY:
            m_dc.world = QTransform();
            break;
        // In Qt the left operand applies first. With a world that moves by 10 and a new scale of
        // 2, a left multiply takes 1 to 2 and then 12, a right multiply takes it to 11 and then
        // 22.
        case MWT_LEFTMULTIPLY:
            if (x)
                m_dc.world = *x * m_dc.world;
            break;
        case MWT_RIGHTMULTIPLY:
            if (x)
                m_dc.world = m_dc.world * *x;
            break;
        case MWT_SET:
            if (x && x->determinant() != 0)
                m_dc.world = *x;
            break;
        default:
            break;
        }
        break;
    }
    case EMR_SETBKMODE:
        m_dc.opaqueBackground = r.u32le(8) == OPAQUE;
        break;
    case EMR_SETPOLYFILLMODE:
        m_dc.winding = r.u32le(8) == WINDING;
        break;
    case EMR_SETROP2:
        m_dc.rop2 = int(r.u32le(8));
        break;
    case EMR_SETSTRETCHBLTMODE:
        m_dc.halftone = r.u32le(8) == HALFTONE;
        break;
    case EMR_SETTEXTALIGN:
        m_dc.textAlign = r.u32le(8);
        break;
    case EMR_SETTEXTCOLOR:
        m_dc.textColour = colourRef(r.u32le(8));
        break;
    case EMR_SETBKCOLOR:
        m_dc.backColour = colourRef(r.u32le(8));
        break;
    case EMR_SETARCDIRECTION:
        m_dc.clockwise = r.u32le(8) == AD_CLOCKWISE;
        break;
    case EMR_SETMITERLIMIT: {
        // Written as a float by most, as an integer by some.
        const quint32 raw = r.u32le(8);
        float f = 0;
        std::memcpy(&f, &raw, 4);
        // Small raw values are taken as integers, since no useful float looks like that: 10.0f has
        // the bits 0x41200000, over a thousand million. A limit below 1 or not finite leaves the
        // old one in force.
        const double limit = raw > 0 && raw < 1000 ? double(raw) : double(f);
        if (finite(limit) && limit >= 1)
            m_dc.miterLimit = std::min(limit, 100.0);
        break;
    }
    case EMR_MOVETOEX:
        m_dc.current = QPointF(r.s32le(8), r.s32le(12));
        // The current point is kept in logical units but the path in device units, so a later
        // change of transform does not move figures already in the path.
        if (m_path)
            m_path->moveTo(logicalToDevice().map(m_dc.current));
        break;
    case EMR_LINETO: {
        const QPointF to(r.s32le(8), r.s32le(12));
        QPainterPath line(m_dc.current);
        line.lineTo(to);
        continueFigure(line);
        m_dc.current = to;
        break;
    }
    case EMR_SAVEDC:
        // A save copies the whole state; past MaxSavedStates it is dropped, which bounds the
        // memory a file can claim.
        if (m_saved.size() < MaxSavedStates)
            m_saved.push_back(m_dc);
        break;
    case EMR_RESTOREDC:
        restore(r.s32le(8));
        break;
    case EMR_SELECTOBJECT:
        select(r.u32le(8));
        break;
    case EMR_DELETEOBJECT:
        m_objects.erase(r.u32le(8));
        break;
    case EMR_CREATEPEN:
        createPen(r, false);
        break;
    case EMR_EXTCREATEPEN:
        createPen(r, true);
        break;
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_CREATEMONOBRUSH:
        createBrush(r, type);
        break;
    case EMR_EXTCREATEFONTINDIRECTW:
        createFont(r);
        break;
    case EMR_RECTANGLE: {
        QPainterPath path;
        path.addRect(framed(boxAt(r, 8)));
        shape(path, true, true);
        break;
    }
    case EMR_ROUNDRECT: {
        QPainterPath path;
        const QRectF box = framed(boxAt(r, 8));
        // The record gives the full width and height of the corner ellipse, so they are halved for
        // the radii, and no radius exceeds half the box: a corner 30 wide in a box 20 wide gives
        // min(15, 10) = 10.
        const double rx = std::min(std::abs(double(r.s32le(24))) / 2, box.width() / 2);
        const double ry = std::min(std::abs(double(r.s32le(28))) / 2, box.height() / 2);
        path.addRoundedRect(box, rx, ry);
        shape(path, true, true);
        break;
    }
    case EMR_ELLIPSE: {
        QPainterPath path;
        path.addEllipse(framed(boxAt(r, 8)));
        shape(path, true, true);
        break;
    }
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO:
        arcRecord(r, type);
        break;
    case EMR_ANGLEARC: {
        const QPointF centre(r.s32le(8), r.s32le(12));
        const double radius = r.u32le(16);
        float start = 0, sweep = 0;
        const quint32 s = r.u32le(20), w = r.u32le(24);
        std::memcpy(&start, &s, 4);
        std::memcpy(&sweep, &w, 4);
        if (!finite(start) || !finite(sweep))
            break;
        const QRectF box(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        // Qt turns positive angles towards negative y. Under a mirroring transform, such as one
        // with y pointing up, that would come out the other way round, so both angles change sign.
        const double flip = full().determinant() < 0 ? -1 : 1;
        QPainterPath path(m_dc.current);
        // A scratch path finds where the arc begins, so that a line can lead there from the
        // current point.
        QPainterPath arc;
        arc.arcMoveTo(box, flip * start);
        path.lineTo(arc.currentPosition());
        path.arcTo(box, flip * start, flip * std::fmod(double(sweep), 720.0));
        m_dc.current = path.currentPosition();
        continueFigure(path);
        break;
    }
    case EMR_SETPIXELV: {
        const QPointF at(r.s32le(8), r.s32le(12));
        const QTransform t = logicalToDevice();
        const QPointF device = t.map(at);
        // One device pixel, in logical units.
        const QRectF pixel = t.inverted().mapRect(QRectF(device, QSizeF(1, 1)));
        fillDeviceRect(pixel, QBrush(colourRef(r.u32le(16))));
        break;
    }
    case EMR_BEGINPATH:
        m_path = QPainterPath();
        break;
    case EMR_ENDPATH:
        // Nothing to do: the path waits in m_path until a fill, stroke or clip record takes it.
        break;
    case EMR_ABORTPATH:
        m_path.reset();
        break;
    case EMR_CLOSEFIGURE:
        if (m_path) {
            m_path->closeSubpath();
            // Closing puts the path's position back at the start of the figure. The current point
            // has to follow, mapped back to logical units; if the transform has no inverse it
            // stays where it was.
            bool invertible = false;
            const QTransform toLogical = logicalToDevice().inverted(&invertible);
            if (invertible)
                m_dc.current = toLogical.map(m_path->currentPosition());
        }
        break;
    case EMR_FLATTENPATH:
        break;
    case EMR_WIDENPATH:
        // The outline of the path as the pen of the moment would draw it.
        if (m_path) {
            // The pen's width is logical and the path is in device units, so the path is mapped
            // back, stroked and mapped out again; this way unequal scaling also shapes the
            // outline. A cosmetic pen, or one that cannot be prepared, leaves the path as it is.
            QPen pen;
            double width = 0;
            bool invertible = false;
            const QTransform toLogical = logicalToDevice().inverted(&invertible);
            if (invertible && preparePen(pen, &width) && !pen.isCosmetic()) {
                QPainterPathStroker stroker(pen);
                stroker.setWidth(width);
                *m_path = logicalToDevice().map(stroker.createStroke(toLogical.map(*m_path)));
            }
        }
        break;
    case EMR_FILLPATH:
    case EMR_STROKEPATH:
    case EMR_STROKEANDFILLPATH:
        // The path keeps where its figures were drawn; the pen and brush are those of the moment.
        if (m_path) {
            const QPainterPath path = *m_path;
            // The path is used up even if nothing gets drawn because the transform has no inverse
            // or the work budget is spent.
            m_path.reset();
            bool invertible = false;
            const QTransform toLogical = logicalToDevice().inverted(&invertible);
            if (invertible && spend(path.elementCount()))
                draw(toLogical.map(path), type != EMR_STROKEPATH, type != EMR_FILLPATH);
        }
        break;
    case EMR_SELECTCLIPPATH:
        if (m_path) {
            QPainterPath path = *m_path;
            m_path.reset();
            // The fill rule is the one in force now, not when the path was begun. The path is
            // already in device units and needs no mapping, unlike the rectangles below.
            path.setFillRule(m_dc.winding ? Qt::WindingFill : Qt::OddEvenFill);
            if (spend(path.elementCount()))
                combineClip(path, r.u32le(8));
        }
        break;
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT: {
        QPainterPath area;
        area.addRect(boxAt(r, 8));
        // Mapping the rectangle as a path keeps its shape under rotation, where a mapped bounding
        // box would grow.
        combineClip(logicalToDevice().map(area), type == EMR_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
        break;
    }
    case EMR_OFFSETCLIPRGN:
        if (m_dc.clip) {
            const QTransform t = logicalToDevice();
            // Subtracting the mapped origin leaves only the scaled and turned offset. With a scale
            // of 2 and a shift of 100, an offset of 5 gives 110 - 100 = 10.
            const QPointF shift = t.map(QPointF(r.s32le(8), r.s32le(12))) - t.map(QPointF(0, 0));
            m_dc.clip = QTransform::fromTranslate(shift.x(), shift.y()).map(*m_dc.clip);
            m_clipApplied = false;
        }
        break;
    case EMR_EXTSELECTCLIPRGN:
        clipRegion(r);
        break;
    case EMR_SETMETARGN:
        // The clip so far becomes a bound for everything after, and the clip itself starts afresh.
        if (m_dc.clip)
            m_dc.metaClip = m_dc.metaClip ? m_dc.metaClip->intersected(*m_dc.clip) : *m_dc.clip;
        m_dc.clip.reset();
        m_clipApplied = false;
        break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
        bitmapRecord(r, type);
        break;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW:
        textRecord(r, type);
        break;
    case EMR_SMALLTEXTOUT:
        smallText(r);
        break;
    case EMR_GDICOMMENT:
        if (m_plus && r.startsWith(12, "EMF+", 4)) {
            // The size at offset 8 counts from the identifier at 12, so the EMF+ records run from
            // 16 to 12 + size, cut at the record's end. A size of 32 leaves 28 bytes to play.
            const qint64 end = std::min<qint64>(r.size(), 12 + qint64(r.u32le(8)));
            if (end > 16)
                m_plus->play(Bytes(r.data() + 16, end - 16));
            // The EMF+ player works on the same painter and may have changed its clip, so ours
            // must be set again before the next drawing.
            m_clipApplied = false;
        }
        break;
    case EMR_GRADIENTFILL:
        gradient(r);
        break;
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: {
        const quint32 size = r.u32le(24);
        // The region data begins at 28, after a brush handle in FillRgn (32), and after a handle,
        // width and height in FrameRgn (40). It has a 32-byte header with the rectangle count at
        // offset 8, then 16 bytes per rectangle.
        const qint64 regionAt = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
        const quint32 count = r.u32le(regionAt + 8);
        if (size < 32 || !r.has(regionAt, size) || !r.has(regionAt + 32, qint64(count) * 16) || !spend(count))
            break;
        // NotDestination ignores the source colour; the white brush only marks which pixels to
        // invert.
        QBrush brush = type == EMR_INVERTRGN ? QBrush(Qt::white) : brushFor(m_dc.brush);
        if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
            const quint32 handle = r.u32le(28);
            // A handle that names neither a brush object nor a stock object leaves the selected
            // brush in place.
            const auto found = m_objects.find(handle);
            if (found != m_objects.end() && found->second.kind == Object::BrushKind)
                brush = brushFor(found->second.brush);
            else if (handle & StockObject)
                brush = QBrush(handle == (StockObject | BLACK_BRUSH) ? Qt::black : Qt::white);
        }
        // Region rectangles are in device units.
        QPainterPath area;
        for (quint32 i = 0; i < count; ++i)
            area.addRect(boxAt(r, regionAt + 32 + qint64(i) * 16));
        if (type == EMR_FRAMERGN) {
            // The stroke's width and height are logical units.
            const QTransform t = logicalToDevice();
            // At least one device unit, so a thin frame does not vanish: 0.1 * 3 rounds to 0 and
            // becomes 1. At most 256, which bounds the loops in regionFrame.
            auto across = [](double scale, qint32 stroke) {
                return int(std::clamp(std::lround(scale * std::abs(double(stroke))), 1L, 256L));
            };
            // The length of the mapped x axis gives the scale even under rotation, where m11 alone
            // would shrink; the second row does the same for y.
            const int w = across(std::hypot(t.m11(), t.m12()), r.s32le(32));
            const int h = across(std::hypot(t.m21(), t.m22()), r.s32le(36));
            // Charged by rectangles times steps, because regionFrame combines whole regions at
            // every step: 100 rectangles with w = h = 3 cost 600.
            if (!spend(qint64(count) * (w + h)))
                break;
            area = regionFrame(r, regionAt + 32, count, w, h);
        }
        applyClip();
        // The area is in device units already, so the painter gets m_out without the logical
        // mapping.
        m_p.setTransform(m_out);
        // Inverting needs hard edges: a pixel is either flipped or left alone.
        m_p.setRenderHint(QPainter::Antialiasing, type != EMR_INVERTRGN);
        m_p.setCompositionMode(type == EMR_INVERTRGN ? QPainter::RasterOp_NotDestination
                                                     : QPainter::CompositionMode_SourceOver);
        m_p.fillPath(area, brush);
        m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    default:
        // Palettes, colour management, escapes, comments and what is left draw nothing we can show.
        break;
    }
}

// Walks the records in file order. It stops at the end record, at one that is cut short or too
// small, or when the budget runs out, and what was drawn until then stays. The header record
// passes through record() without effect.
void Player::play()
{
    const Bytes& b = m_file;
    if (emfplus::drawsItself(b))
        m_plus = std::make_unique<emfplus::Player>(m_p, m_target, m_out, m_work, WorkBudget);
    qint64 pos = 0;
    while (b.has(pos, 8)) {
        const quint32 type = b.u32le(pos);
        // The length includes the 8 bytes of type and length. Anything less is refused, since a
        // length of 0 would keep pos in place for ever.
        const qint64 length = b.u32le(pos + 4);
        if (length < 8 || !b.has(pos, length))
            break;
        // Each record costs one unit even if it draws nothing, so a file full of tiny records also
        // comes to an end.
        if (type == EMR_EOF || !spend(1))
            break;
        // A GDI comment goes to record() in either case, because the EMF+ records travel inside
        // such comments.
        const Bytes r(b.data() + pos, length);
        // Beside EMF+ records the plain ones are a copy for older readers, drawn only where the EMF+
        // records hand the drawing over to them.
        if (!m_plus || type == EMR_GDICOMMENT || m_plus->gdiDraws())
            record(type, r);
        pos += length;
    }
    // record() flushes a pending mask only when another record arrives, so one left by the last
    // record is flushed here.
    flushMask();
}

} // namespace emf

// Gives a null image when the header is bad, the image cannot be allocated or the player does not
// start. Damage further on only ends the playing early, and the picture so far is returned.
QImage renderEmf(const QByteArray& bytes, QSize size, QColor background)
{
    const Bytes b(bytes);
    try {
        // Called only for its checks: the result is dropped, and a BadPicture becomes a null image
        // instead of reaching the caller.
        readEmfHeader(b);
    } catch (const BadPicture&) {
        return {};
    }
    // Opaque pixels throughout: raster operations (XOR pens) would otherwise work on the alpha too.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    emf::Player player(painter, b, size);
    if (!player.start())
        return {};
    player.play();
    // The painter must let go of the image before it is handed out. On the early return above its
    // destructor does so, as it was declared after the image.
    painter.end();
    return image;
}

} // namespace platform::pictures
