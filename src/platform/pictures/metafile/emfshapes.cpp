// The EMF records that draw shapes: polygons, lines, beziers, arcs and gradient fills.

#include "platform/pictures/metafile/emfplayer.h"

#include <QLinearGradient>

namespace platform::pictures::emf {

namespace {

// Reads x, then y, as little-endian signed numbers: 4 bytes a point in the small form, 8 in the
// other. It makes no range check of its own; readPoints checks the whole run first.
QPointF pointAt(const Bytes& r, qint64 at, bool small)
{
    return small ? QPointF(r.s16le(at), r.s16le(at + 2)) : QPointF(r.s32le(at), r.s32le(at + 4));
}

// `count` points from `at`, or nothing when the record doesn't hold them.
std::optional<QPolygonF> readPoints(const Bytes& r, qint64 at, quint32 count, bool small)
{
    const qint64 size = small ? 4 : 8;
    // The product is taken in 64 bits: in 32 bits a count of 0x20000000 times 8 would wrap to 0
    // and pass. The check also stands before the reserve, so a damaged count can't ask for a huge
    // allocation.
    if (!r.has(at, qint64(count) * size))
        return std::nullopt;
    QPolygonF result;
    result.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i)
        result << pointAt(r, at + qint64(i) * size, small);
    return result;
}

} // namespace

// The box of a rectangle, an ellipse or an arc, inside which a pen of the inside-frame style keeps
// its whole width.
QRectF Player::framed(const QRectF& box) const
{
    const Pen& pen = m_dc.pen;
    if (!pen.insideFrame || pen.none)
        return box;
    // Half the pen's width comes off each side, but no more than half the box, which can then
    // shrink to a line or a point without turning inside out. A pen of 10 on a 6 by 40 box takes 3
    // and 5, leaving 0 by 30.
    const double dx = std::min(pen.width / 2, box.width() / 2), dy = std::min(pen.width / 2, box.height() / 2);
    return box.adjusted(dx, dy, -dx, -dy);
}

void Player::points(const Bytes& r, quint32 type)
{
    const bool small = type >= EMR_POLYBEZIER16 && type <= EMR_POLYLINETO16;
    // Holds only because the 16-bit record types are consecutive and in the same order as the
    // 32-bit ones: EMR_POLYGON16 is 86, less 85 plus 2 gives 3, EMR_POLYGON.
    const quint32 base = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
    const quint32 count = r.u32le(24);
    const auto pts = readPoints(r, 28, count, small);
    // The empty case has to leave here, since the bezier branch reads point 0 unasked.
    if (!pts || pts->isEmpty() || !spend(count))
        return;
    QPainterPath path;
    switch (base) {
    case EMR_POLYGON:
        path.addPolygon(*pts);
        path.closeSubpath();
        shape(path, true, true);
        break;
    case EMR_POLYLINE:
        path.addPolygon(*pts);
        shape(path, false, true);
        break;
    case EMR_POLYBEZIER:
        path.moveTo(pts->at(0));
        // The first point is the start and each curve takes three more; a remainder is dropped. Of
        // 8 points, i = 1 and 4 give two curves and the last point goes unused.
        for (qsizetype i = 1; i + 2 < pts->size(); i += 3)
            path.cubicTo(pts->at(i), pts->at(i + 1), pts->at(i + 2));
        shape(path, false, true);
        break;
    case EMR_POLYLINETO:
    case EMR_POLYBEZIERTO: {
        // These go on from the current position, inside a path as outside one.
        path.moveTo(m_dc.current);
        if (base == EMR_POLYLINETO) {
            for (const QPointF& p : *pts)
                path.lineTo(p);
        } else {
            // The current position is the start here, so the triples begin at point 0, unlike
            // EMR_POLYBEZIER above.
            for (qsizetype i = 0; i + 2 < pts->size(); i += 3)
                path.cubicTo(pts->at(i), pts->at(i + 1), pts->at(i + 2));
        }
        m_dc.current = path.currentPosition();
        continueFigure(path);
        break;
    }
    default:
        break;
    }
}

// The record holds one count for each figure, then the points of all figures in a single run, so
// the place of the points depends on the number of figures.
void Player::polyPoly(const Bytes& r, quint32 type)
{
    const bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
    const bool polygon = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
    const quint32 polys = r.u32le(24), total = r.u32le(28);
    const qint64 countsAt = 32;
    if (!r.has(countsAt, qint64(polys) * 4))
        return;
    const qint64 pointsAt = countsAt + qint64(polys) * 4;
    const auto pts = readPoints(r, pointsAt, total, small);
    // The figures are charged besides the points, because counts of zero would otherwise let a
    // long loop below go uncharged.
    if (!pts || !spend(qint64(total) + polys))
        return;
    QPainterPath path;
    qint64 used = 0;
    for (quint32 i = 0; i < polys; ++i) {
        const quint32 n = r.u32le(countsAt + qint64(i) * 4);
        // `used` stays at or below `total`, so the subtraction can't go negative. A count larger
        // than what is left ends the loop, and the figures gathered so far are still drawn: with 7
        // points and counts 4 and 5, only the first.
        if (qint64(n) > qint64(total) - used)
            break;
        // A polygon of one or two points still outlines, but fills nothing.
        if (n >= 2) {
            path.addPolygon(pts->mid(qsizetype(used), qsizetype(n)));
            if (polygon)
                path.closeSubpath();
        }
        // Stepped on for a figure left out as well, or the next one would start at the wrong
        // point.
        used += n;
    }
    shape(path, polygon, true);
}

// The points are followed by one byte for each, saying how the path reaches it; PT_CLOSEFIGURE is
// a flag that may be added to a line or bezier kind.
void Player::polyDraw(const Bytes& r, bool small)
{
    const quint32 count = r.u32le(24);
    const auto pts = readPoints(r, 28, count, small);
    const qint64 typesAt = 28 + qint64(count) * (small ? 4 : 8);
    if (!pts || !r.has(typesAt, count) || !spend(count))
        return;
    QPainterPath path(m_dc.current);
    for (quint32 i = 0; i < count; ++i) {
        const quint8 kind = r.u8(typesAt + i);
        const QPointF p = pts->at(qsizetype(i));
        switch (kind & ~PT_CLOSEFIGURE) {
        case PT_MOVETO:
            path.moveTo(p);
            break;
        case PT_LINETO:
            path.lineTo(p);
            break;
        case PT_BEZIERTO:
            if (i + 2 < count) {
                path.cubicTo(p, pts->at(qsizetype(i) + 1), pts->at(qsizetype(i) + 2));
                // Leaves i on the third point of the curve, so that the test for PT_CLOSEFIGURE
                // below reads that point's byte, not the first's, and the loop goes on after it.
                i += 2;
            }
            break;
        default:
            break;
        }
        if (r.u8(typesAt + i) & PT_CLOSEFIGURE)
            path.closeSubpath();
    }
    m_dc.current = path.currentPosition();
    continueFigure(path);
}

namespace {

// Qt's angle, in degrees counter-clockwise with y downwards, of a point seen from the box's centre.
double angleOf(const QRectF& box, QPointF p)
{
    const QPointF c = box.center();
    // Each offset is divided by its own radius, which gives the angle on the circle the ellipse is
    // stretched from, as arcTo expects. In a 200 by 100 box the top right corner is at 45 degrees,
    // not 26.6. A flat box takes a radius of 1 to avoid dividing by zero.
    const double rx = box.width() > 0 ? box.width() / 2 : 1.0, ry = box.height() > 0 ? box.height() / 2 : 1.0;
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
}

} // namespace

void Player::arcRecord(const Bytes& r, quint32 type)
{
    const QRectF box = type == EMR_ARCTO ? boxAt(r, 8) : framed(boxAt(r, 8));
    const QPointF from(r.s32le(24), r.s32le(28)), to(r.s32le(32), r.s32le(36));
    const double start = angleOf(box, from);
    double sweep = angleOf(box, to) - start;
    // Arcs run counter-clockwise as seen on the device unless the direction says otherwise; a mapping
    // that turns an axis over turns what is counter-clockwise in logical units.
    const bool flipped = full().determinant() < 0;
    const bool counterClockwise = m_dc.clockwise == flipped;
    // The difference of two angles can have the wrong sign for the direction. From 170 to -170 it
    // is -340, which becomes 20 counter-clockwise and stays -340 clockwise. Equal angles give a
    // full turn, not an empty arc.
    if (counterClockwise) {
        while (sweep <= 0)
            sweep += 360;
    } else {
        while (sweep >= 0)
            sweep -= 360;
    }
    QPainterPath path;
    switch (type) {
    case EMR_PIE:
        path.moveTo(box.center());
        // arcTo first draws a line from the centre to the arc's start, one side of the pie;
        // closing the subpath draws the other.
        path.arcTo(box, start, sweep);
        path.closeSubpath();
        shape(path, true, true);
        break;
    case EMR_CHORD:
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        path.closeSubpath();
        shape(path, true, true);
        break;
    case EMR_ARCTO: {
        path.moveTo(m_dc.current);
        // A scratch path finds where the arc starts. Calling arcMoveTo on `path` itself would
        // begin a new subpath and lose the line from the current position.
        QPainterPath arc;
        arc.arcMoveTo(box, start);
        path.lineTo(arc.currentPosition());
        path.arcTo(box, start, sweep);
        m_dc.current = path.currentPosition();
        continueFigure(path);
        break;
    }
    default:
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        shape(path, false, true);
        break;
    }
}

void Player::gradient(const Bytes& r)
{
    const quint32 vertices = r.u32le(24), parts = r.u32le(28), mode = r.u32le(32);
    // A vertex takes 16 bytes: x and y in 32 bits, then 16-bit colour channels, of which the high
    // byte is kept. A part is three 32-bit vertex indices for a triangle, two for a rectangle.
    const qint64 vertexAt = 36, partsAt = vertexAt + qint64(vertices) * 16;
    const qint64 partSize = mode == GRADIENT_FILL_TRIANGLE ? 12 : 8;
    if (!r.has(vertexAt, qint64(vertices) * 16) || !r.has(partsAt, qint64(parts) * partSize) || !spend(parts))
        return;
    struct Vertex {
        QPointF at;
        QColor colour;
    };
    auto vertex = [&](quint32 i) {
        const qint64 v = vertexAt + qint64(i) * 16;
        return Vertex{QPointF(r.s32le(v), r.s32le(v + 4)),
                      QColor(r.u16le(v + 8) >> 8, r.u16le(v + 10) >> 8, r.u16le(v + 12) >> 8)};
    };
    const QTransform t = full();
    if (!t.isInvertible())
        return;
    applyClip();
    m_p.setTransform(t);
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_p.setPen(Qt::NoPen);
    for (quint32 i = 0; i < parts; ++i) {
        const qint64 at = partsAt + qint64(i) * partSize;
        const quint32 a = r.u32le(at), b = r.u32le(at + 4);
        // A bad index skips this part only; the rest are still drawn.
        if (a >= vertices || b >= vertices)
            continue;
        const Vertex va = vertex(a), vb = vertex(b);
        if (mode == GRADIENT_FILL_TRIANGLE) {
            const quint32 c = r.u32le(at + 8);
            if (c >= vertices)
                continue;
            const Vertex vc = vertex(c);
            if (!usable(t.mapRect(QPolygonF{va.at, vb.at, vc.at}.boundingRect())))
                continue;
            // Shaded by splitting into flat triangles of about eight pixels, each the mean colour of its
            // corners; a small triangle is one.
            const QRectF shown = t.mapRect(QPolygonF{va.at, vb.at, vc.at}.boundingRect());
            const int steps = int(std::clamp(std::ceil(std::max(shown.width(), shown.height()) / 8.0), 1.0, 16.0));
            // The split makes steps * steps triangles. A triangle shown 100 pixels wide and 40
            // high takes 13 steps, so 169.
            if (!spend(qint64(steps) * steps))
                return;
            // With antialiasing, neighbouring triangles would each cover their shared edge in
            // part, and the background would show through as seams.
            m_p.setRenderHint(QPainter::Antialiasing, false);
            // Weights the three corners by w, u and v, which add up to 1: (0, 0) is va, (1, 0) vb
            // and (0, 1) vc. Place and colour use the same weights.
            auto mix = [&](double u, double v) {
                const double w = 1 - u - v;
                return std::pair{
                    va.at * w + vb.at * u + vc.at * v,
                    QColor::fromRgbF(float(va.colour.redF() * w + vb.colour.redF() * u + vc.colour.redF() * v),
                                     float(va.colour.greenF() * w + vb.colour.greenF() * u + vc.colour.greenF() * v),
                                     float(va.colour.blueF() * w + vb.colour.blueF() * u + vc.colour.blueF() * v))};
            };
            for (int iu = 0; iu < steps; ++iu) {
                for (int iv = 0; iv + iu < steps; ++iv) {
                    const double u = double(iu) / steps, v = double(iv) / steps, d = 1.0 / steps;
                    const auto centre = mix(u + d / 3, v + d / 3);
                    m_p.setBrush(centre.second);
                    m_p.drawPolygon(QPolygonF{mix(u, v).first, mix(u + d, v).first, mix(u, v + d).first});
                    // The second half of the cell is skipped along the edge from vb to vc, where
                    // it would lie outside the triangle. Two steps give three triangles here and
                    // one turned over, four in all.
                    if (iu + iv + 1 < steps) {
                        const auto other = mix(u + 2 * d / 3, v + 2 * d / 3);
                        m_p.setBrush(other.second);
                        m_p.drawPolygon(QPolygonF{mix(u + d, v).first, mix(u + d, v + d).first, mix(u, v + d).first});
                    }
                }
            }
        } else {
            // The two vertices may be any opposite corners, so the box is put in order for
            // filling, while the gradient still runs from va to vb and keeps each colour on its
            // own side.
            const QRectF box = QRectF(va.at, vb.at).normalized();
            if (!usable(t.mapRect(box)))
                continue;
            QLinearGradient g(
                va.at, mode == GRADIENT_FILL_RECT_V ? QPointF(va.at.x(), vb.at.y()) : QPointF(vb.at.x(), va.at.y()));
            g.setColorAt(0, va.colour);
            g.setColorAt(1, vb.colour);
            m_p.setRenderHint(QPainter::Antialiasing, false);
            m_p.fillRect(box, g);
        }
    }
}

} // namespace platform::pictures::emf
