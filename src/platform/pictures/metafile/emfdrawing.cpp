// The EMF player's drawing: pens, brushes, clip and raster operation put on the painter, and shapes
// drawn through them.

#include "platform/pictures/metafile/emfplayer.h"

namespace platform::pictures::emf {

bool Player::spend(qint64 units)
{
    m_work += std::max<qint64>(1, units);
    return m_work <= WorkBudget;
}

void Player::applyClip()
{
    if (m_clipApplied)
        return;
    m_clipApplied = true;
    m_p.resetTransform();
    m_p.setClipRect(QRect(QPoint(0, 0), m_target));
    if (m_dc.metaClip)
        m_p.setClipPath(m_out.map(*m_dc.metaClip), Qt::IntersectClip);
    if (m_dc.clip)
        m_p.setClipPath(m_out.map(*m_dc.clip), Qt::IntersectClip);
}

// The pen for the current transform; false when it draws nothing. A geometric pen's width in logical
// units goes to logicalWidth too: Qt takes no pen wider than 32767 units.
bool Player::preparePen(QPen& result, double* logicalWidth) const
{
    const Pen& pen = m_dc.pen;
    if (pen.none) {
        result = Qt::NoPen;
        return false;
    }
    result = QPen(pen.colour);
    result.setCapStyle(pen.cap);
    result.setJoinStyle(pen.join);
    result.setMiterLimit(m_dc.miterLimit);
    const double scale = deviceScale();
    // A pen wider than the picture paints nothing more, and stroking one far wider takes Qt minutes.
    const double widest = 2.0 * std::hypot(m_target.width(), m_target.height());
    double width = pen.width;
    if (scale > 0 && width * scale > widest)
        width = widest / scale;
    // Hairlines, cosmetic pens whatever the transform, and pens thinner than a pixel are one pixel wide
    // as on the screen; in a picture drawn smaller than the file's device, one of its pixels wide,
    // drawn lighter as other readers draw them.
    const double hairline = std::clamp(std::sqrt(std::abs(m_out.determinant())), MinHairline, 1.0);
    QList<qreal> dashes = pen.dashes;
    if (pen.cosmetic || width * scale < hairline) {
        result.setCosmetic(true);
        // A line a pixel wide has no end caps: a short one, as plotting programs draw a dotted line,
        // covers its own length and no more.
        result.setCapStyle(Qt::FlatCap);
        result.setWidthF(pen.cosmetic ? hairline : std::max(hairline, width * scale));
        // A geometric pen drawn as a hairline keeps its dashes' lengths.
        if (!pen.cosmetic)
            for (qreal& length : dashes)
                length *= width * scale / result.widthF();
    } else {
        result.setWidthF(std::min(width, WidestQtPen));
        if (logicalWidth)
            *logicalWidth = width;
    }
    if (pen.style == Qt::CustomDashLine && !dashes.isEmpty())
        result.setDashPattern(dashes);
    return true;
}

namespace {

QImage monochrome(QImage image, QColor zero, QColor one)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qGray(line[x]) < 128 ? zero.rgb() : one.rgb();
    }
    return image;
}

} // namespace

QBrush Player::brushFor(const Brush& b) const
{
    if (b.none)
        return Qt::NoBrush;
    if (!b.pattern.isNull()) {
        QBrush brush(b.pattern);
        if (b.monochrome) {
            // As GDI paints one: its bits of 0 in the text colour, its bits of 1 in the background colour.
            // Coloured once for a run of shapes in the same colours.
            const QRgb dark = m_dc.textColour.rgb(), light = m_dc.backColour.rgb();
            if (m_coloured.key != b.pattern.cacheKey() || m_coloured.dark != dark || m_coloured.light != light)
                m_coloured
                    = {b.pattern.cacheKey(), dark, light, monochrome(b.pattern, m_dc.textColour, m_dc.backColour)};
            brush = QBrush(m_coloured.image);
        }
        // Patterns keep their size in device pixels whatever the mapping.
        brush.setTransform(logicalToDevice().inverted());
        return brush;
    }
    return QBrush(b.colour, b.style);
}

bool Player::usable(const QRectF& r) const
{
    return finite(r.left()) && finite(r.top()) && finite(r.right()) && finite(r.bottom())
        && std::abs(r.left()) < MaxCoordinate && std::abs(r.top()) < MaxCoordinate
        && std::abs(r.right()) < MaxCoordinate && std::abs(r.bottom()) < MaxCoordinate;
}

void Player::setRop()
{
    switch (m_dc.rop2) {
    case R2_XORPEN:
    case R2_NOT:
        m_p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case R2_MASKPEN:
        m_p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case R2_MERGEPEN:
        m_p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    default:
        m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
}

// Draws a shape given in logical units, or adds it to the open path as figures of their own. The path
// holds device units: where its figures were drawn, whatever the transform when it is used.
void Player::shape(const QPainterPath& logical, bool fill, bool stroke)
{
    if (m_path) {
        m_path->addPath(logicalToDevice().map(logical));
        return;
    }
    draw(logical, fill, stroke);
}

// Draws a line that goes on from the current position, or adds it to the open path, where it goes on
// with the figure that ends there.
void Player::continueFigure(const QPainterPath& logical)
{
    if (!m_path) {
        draw(logical, false, true);
        return;
    }
    const QPainterPath device = logicalToDevice().map(logical);
    QPainterPath& path = *m_path;
    for (int i = 0; i < device.elementCount(); ++i) {
        const QPainterPath::Element e = device.elementAt(i);
        if (e.isMoveTo()) {
            const bool joins = i == 0 && path.elementCount() > 0
                && QLineF(path.currentPosition(), QPointF(e)).length() < 1e-6 * (1 + std::abs(e.x) + std::abs(e.y));
            if (!joins)
                path.moveTo(e);
        } else if (e.isLineTo()) {
            path.lineTo(e);
        } else if (e.isCurveTo() && i + 2 < device.elementCount()) {
            path.cubicTo(e, device.elementAt(i + 1), device.elementAt(i + 2));
            i += 2;
        }
    }
}

void Player::draw(const QPainterPath& logical, bool fill, bool stroke)
{
    if (m_dc.rop2 == R2_NOP || logical.isEmpty())
        return;
    const QTransform t = full();
    if (!t.isInvertible())
        return;
    QPen pen;
    double penWidth = 0;
    const bool stroking = stroke && preparePen(pen, &penWidth);
    const QBrush brush = fill ? brushFor(m_dc.brush) : QBrush(Qt::NoBrush);
    if (!stroking && brush.style() == Qt::NoBrush)
        return;
    const QRectF bounds = t.mapRect(logical.controlPointRect());
    if (!usable(bounds))
        return;
    applyClip();
    QPainterPath path = logical;
    path.setFillRule(m_dc.winding ? Qt::WindingFill : Qt::OddEvenFill);
    // Qt's antialiased rasterizer takes minutes on shapes thousands of times larger than the picture;
    // at that scale their edges are straight lines, drawn as well without it.
    const double largest = 4.0 * std::max(m_target.width(), m_target.height());
    const double penPixels = stroking ? (pen.isCosmetic() ? pen.widthF() : pen.widthF() * deviceScale()) : 0.0;
    // Bitwise raster operations work on whole pixels only.
    const bool bitwise = m_dc.rop2 != R2_COPYPEN && m_dc.rop2 >= R2_NOT && m_dc.rop2 <= R2_MERGEPEN;
    m_p.setRenderHint(QPainter::Antialiasing,
                      !bitwise && bounds.width() < largest && bounds.height() < largest && penPixels < largest / 4);
    m_p.setTransform(t);
    setRop();
    if (brush.style() >= Qt::HorPattern && brush.style() <= Qt::DiagCrossPattern && m_dc.opaqueBackground) {
        m_p.setBackgroundMode(Qt::OpaqueMode);
        m_p.setBackground(m_dc.backColour);
    } else {
        m_p.setBackgroundMode(Qt::TransparentMode);
    }
    // GDI makes a wide pen as wide on the device as its width along the x axis maps to, round whatever
    // the mapping; where the mapping stretches one axis more than the other, the line is stroked on
    // the device, not stretched with the figure. So is a pen wider than Qt strokes in logical units
    // (a writer counting in EMU gives widths in tens of thousands).
    const QTransform page = logicalToDevice();
    const double alongX = std::hypot(page.m11(), page.m12()), alongY = std::hypot(page.m21(), page.m22());
    const bool stretched = std::abs(alongX - alongY) > 0.01 * std::max(alongX, alongY)
        || std::abs(page.m11() * page.m21() + page.m12() * page.m22()) > 0.01 * alongX * alongY;
    if (stroking && !pen.isCosmetic() && (stretched || penWidth > WidestQtPen)) {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(brush);
        if (brush.style() != Qt::NoBrush)
            m_p.drawPath(path);
        pen.setWidthF(std::min(penWidth * alongX, WidestQtPen));
        m_p.setTransform(m_out);
        m_p.setPen(pen);
        m_p.setBrush(Qt::NoBrush);
        m_p.drawPath(page.map(path));
        return;
    }
    m_p.setPen(stroking ? pen : QPen(Qt::NoPen));
    m_p.setBrush(brush);
    m_p.drawPath(path);
}

void Player::fillDeviceRect(const QRectF& logical, const QBrush& brush)
{
    QPainterPath path;
    path.addRect(logical.normalized());
    const QTransform t = full();
    if (!t.isInvertible() || !usable(t.mapRect(logical)))
        return;
    applyClip();
    m_p.setTransform(t);
    // Antialiased, so that single pixels of a curve drawn smaller than its device still join up.
    const QRectF bounds = t.mapRect(logical);
    const double largest = 4.0 * std::max(m_target.width(), m_target.height());
    m_p.setRenderHint(QPainter::Antialiasing, bounds.width() < largest && bounds.height() < largest);
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_p.fillPath(path, brush);
}

} // namespace platform::pictures::emf
