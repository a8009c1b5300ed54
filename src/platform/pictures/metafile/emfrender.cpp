// EMF played record by record onto a QPainter. Every read is bounded by its record, every count and size
// is checked before anything is allocated, and the work per file is capped, since the files are untrusted.

#include "platform/pictures/metafile/metafilerender.h"

#include "platform/pictures/metafile/emfbitmap.h"
#include "platform/pictures/metafile/emfplus.h"
#include "platform/pictures/metafile/emfrecords.h"
#include "platform/pictures/header.h"
#include "platform/pictures/metafileheader.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform::pictures {
namespace {

using namespace emf;

// Far more than any real picture needs; what a damaged or hostile file can ask for stops here.
constexpr std::size_t MaxObjects = 65536;
constexpr std::size_t MaxSavedStates = 4096;
// One unit is a point of a shape, a character or a thousand pixels of a bitmap; past this the rest of
// the file is left undrawn, which keeps a file of millions of records within the helper's time.
constexpr qint64 WorkBudget = 10'000'000;
// Coordinates beyond this (in target pixels) are no picture's: the shape is left out.
constexpr double MaxCoordinate = 1e8;
// A clip path of more elements is combined with others as its bounding box.
constexpr int MaxClipElements = 2000;
// Text is laid out at this pixel size and scaled, so that advances stay proportional at any size.
constexpr double DesignPixels = 100.0;
// The thinnest line drawn, in target pixels: thinner ones vanish in antialiasing.
constexpr double MinHairline = 0.4;
// Text larger than this, in target pixels, is drawn as outlines rather than from Qt's glyph cache.
constexpr double MaxCachedGlyphPixels = 256.0;

bool finite(double v) { return std::isfinite(v) && std::abs(v) < 1e12; }

QColor colourRef(quint32 value) { return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF)); }

struct Pen {
    bool none = false;
    QColor colour = Qt::black;
    double width = 0;      // logical units; 0 draws one device pixel
    bool cosmetic = true;
    Qt::PenStyle style = Qt::SolidLine;
    QList<qreal> dashes;   // a user style, in pen widths
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
};

struct Brush {
    bool none = false;
    QColor colour = Qt::white;
    Qt::BrushStyle style = Qt::SolidPattern;
    QImage pattern;
};

struct Font {
    double height = 0;
    double width = 0;
    double escapement = 0; // tenths of a degree
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    bool symbol = false; // the symbol character set: Greek letters and signs at Latin codes
    QString family;
};

struct Object {
    enum Kind { PenKind, BrushKind, FontKind, OtherKind } kind = OtherKind;
    Pen pen;
    Brush brush;
    Font font;
};

struct State {
    int mapMode = MM_TEXT;
    QPointF windowOrg, viewportOrg;
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    Pen pen;
    Brush brush;
    Font font;
    QColor textColour = Qt::black, backColour = Qt::white;
    bool opaqueBackground = true;
    bool winding = false;
    int rop2 = R2_COPYPEN;
    bool halftone = false; // the stretch mode that smooths bitmaps
    quint32 textAlign = 0;
    bool clockwise = false;
    double miterLimit = 10;
    QPointF current;
    std::optional<QPainterPath> clip; // device units
    std::optional<QPainterPath> metaClip;
};

class Player {
public:
    Player(QPainter& painter, const Bytes& file, QSize size) : m_p(painter), m_file(file), m_target(size) {}

    bool start();
    void play();

private:
    // Mapping.
    QTransform pageTransform() const;
    QTransform logicalToDevice() const { return m_dc.world * pageTransform(); }
    QTransform full() const { return logicalToDevice() * m_out; }
    double deviceScale() const;

    // Drawing.
    bool spend(qint64 units);
    void applyClip();
    bool preparePen(QPen& pen) const;
    QBrush brushFor(const Brush& b) const;
    bool usable(const QRectF& targetBounds) const;
    void setRop();
    void draw(const QPainterPath& logical, bool fill, bool stroke);
    void shape(const QPainterPath& logical, bool fill, bool stroke);
    void fillDeviceRect(const QRectF& logical, const QBrush& brush);
    void drawBitmap(const QImage& image, const QRectF& dest, QRectF source, quint32 rop, int alphaConstant = 255);
    void drawText(QPointF reference, const QString& text, const std::vector<double>& dx, quint32 options, const QRectF& rect);
    void gradient(const Bytes& r);

    // Records.
    void record(quint32 type, const Bytes& r);
    void points(const Bytes& r, quint32 type);
    void polyPoly(const Bytes& r, quint32 type);
    void polyDraw(const Bytes& r, bool small);
    void arcRecord(const Bytes& r, quint32 type);
    void bitmapRecord(const Bytes& r, quint32 type);
    void textRecord(const Bytes& r, quint32 type);
    void smallText(const Bytes& r);
    void createPen(const Bytes& r, bool extended);
    void createBrush(const Bytes& r, quint32 type);
    void createFont(const Bytes& r);
    void select(quint32 handle);
    void clipRegion(const Bytes& r);
    void combineClip(const QPainterPath& deviceArea, quint32 mode);
    void restore(qint32 which);
    QImage dib(const Bytes& r, quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits, bool keepAlpha = false);

    QPainter& m_p;
    const Bytes& m_file;
    QSize m_target;
    QTransform m_out;            // reference device pixels to the picture
    QSizeF m_pixelsPerMm{96 / 25.4, 96 / 25.4};
    State m_dc;
    std::vector<State> m_saved;
    std::unordered_map<quint32, Object> m_objects;
    std::optional<QPainterPath> m_path; // logical units, while a path bracket is open
    struct Masked {
        QImage mask;
        QRectF dest, source;
        QTransform transform;
    };
    std::optional<Masked> m_mask; // a bitmap ORed on, waiting to see whether its picture follows
    void flushMask();
    bool m_clipApplied = false;
    qint64 m_work = 0;
    std::unique_ptr<emfplus::Player> m_plus; // while the file's EMF+ records are its picture
};

// ---- mapping -------------------------------------------------------------------------------------

QSizeF fixedModeMillimetres(int mode)
{
    switch (mode) {
    case MM_LOMETRIC: return {0.1, 0.1};
    case MM_HIMETRIC: return {0.01, 0.01};
    case MM_LOENGLISH: return {0.254, 0.254};
    case MM_HIENGLISH: return {0.0254, 0.0254};
    case MM_TWIPS: return {25.4 / 1440, 25.4 / 1440};
    default: return {};
    }
}

QTransform Player::pageTransform() const
{
    double sx = 1, sy = 1;
    if (m_dc.mapMode == MM_ISOTROPIC || m_dc.mapMode == MM_ANISOTROPIC) {
        sx = m_dc.viewportExt.width() / m_dc.windowExt.width();
        sy = m_dc.viewportExt.height() / m_dc.windowExt.height();
        if (m_dc.mapMode == MM_ISOTROPIC) {
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
    } else if (const QSizeF mm = fixedModeMillimetres(m_dc.mapMode); !mm.isEmpty()) {
        sx = mm.width() * m_pixelsPerMm.width();
        sy = -mm.height() * m_pixelsPerMm.height();
    }
    // The origins of the fixed modes still count.
    return QTransform::fromTranslate(-m_dc.windowOrg.x(), -m_dc.windowOrg.y()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(m_dc.viewportOrg.x(), m_dc.viewportOrg.y());
}

// Target pixels per logical unit, on average over both axes.
double Player::deviceScale() const
{
    const QTransform t = full();
    return std::sqrt(std::abs(t.determinant()));
}

// The frame, in the reference device's pixels, fills the picture. Some writers record drawing far
// outside their own frame (a modelling tool's exports have every y negative); the bounds GDI measured
// while recording then say where the picture is, and the frame keeps its size.
bool Player::start()
{
    const Bytes& b = m_file;
    const QRectF frame(QPointF(b.s32le(24), b.s32le(28)), QPointF(b.s32le(32), b.s32le(36)));
    const QRectF bounds(QPointF(b.s32le(8), b.s32le(12)), QPointF(b.s32le(16) + 1.0, b.s32le(20) + 1.0));
    const double devX = b.s32le(72), devY = b.s32le(76), mmX = b.s32le(80), mmY = b.s32le(84);
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0)
        m_pixelsPerMm = QSizeF(devX / mmX, devY / mmY);
    QRectF area;
    if (frame.width() > 0 && frame.height() > 0) {
        area = QRectF(frame.left() / 100 * m_pixelsPerMm.width(), frame.top() / 100 * m_pixelsPerMm.height(),
                      frame.width() / 100 * m_pixelsPerMm.width(), frame.height() / 100 * m_pixelsPerMm.height());
        if (bounds.width() > 1 && bounds.height() > 1) {
            const QRectF inside = area.intersected(bounds);
            const double shown = inside.isValid() ? inside.width() * inside.height() : 0.0;
            if (shown < 0.25 * bounds.width() * bounds.height())
                area.moveTopLeft(bounds.topLeft());
        }
    } else if (bounds.width() > 0 && bounds.height() > 0) {
        area = bounds;
    } else {
        return false;
    }
    if (!finite(area.width()) || !finite(area.height()) || area.width() <= 0 || area.height() <= 0)
        return false;
    m_out = QTransform::fromTranslate(-area.left(), -area.top())
        * QTransform::fromScale(m_target.width() / area.width(), m_target.height() / area.height());
    return true;
}

// ---- drawing -------------------------------------------------------------------------------------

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

// The pen for the current transform; false when it draws nothing.
bool Player::preparePen(QPen& result) const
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
    // Hairlines, and pens thinner than a pixel, are one pixel wide as on the screen; in a picture drawn
    // smaller than the file's device, one of its pixels wide, drawn lighter as other readers draw them.
    const double hairline = std::clamp(std::sqrt(std::abs(m_out.determinant())), MinHairline, 1.0);
    if (pen.cosmetic || width * scale < hairline) {
        result.setCosmetic(true);
        result.setWidthF(std::max(hairline, width * scale));
        if (pen.style != Qt::SolidLine && pen.style != Qt::CustomDashLine)
            result.setStyle(pen.style);
    } else {
        result.setWidthF(width);
        result.setStyle(pen.style);
    }
    if (pen.style == Qt::CustomDashLine && !pen.dashes.isEmpty())
        result.setDashPattern(pen.dashes);
    return true;
}

Qt::BrushStyle hatchStyle(quint32 hatch)
{
    switch (hatch) {
    case HS_HORIZONTAL: return Qt::HorPattern;
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::BDiagPattern; // Qt names the diagonals the other way round
    case HS_BDIAGONAL: return Qt::FDiagPattern;
    case HS_CROSS: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

QBrush Player::brushFor(const Brush& b) const
{
    if (b.none)
        return Qt::NoBrush;
    if (!b.pattern.isNull()) {
        QBrush brush(b.pattern);
        // Patterns keep their size in device pixels whatever the mapping.
        brush.setTransform(logicalToDevice().inverted());
        return brush;
    }
    return QBrush(b.colour, b.style);
}

bool Player::usable(const QRectF& r) const
{
    return finite(r.left()) && finite(r.top()) && finite(r.right()) && finite(r.bottom()) && std::abs(r.left()) < MaxCoordinate
        && std::abs(r.top()) < MaxCoordinate && std::abs(r.right()) < MaxCoordinate && std::abs(r.bottom()) < MaxCoordinate;
}

void Player::setRop()
{
    switch (m_dc.rop2) {
    case R2_XORPEN: case R2_NOT: m_p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case R2_MASKPEN: m_p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case R2_MERGEPEN: m_p.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    default: m_p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
}

// Draws a shape given in logical units, or adds it to the open path.
void Player::shape(const QPainterPath& logical, bool fill, bool stroke)
{
    if (m_path) {
        m_path->addPath(logical);
        return;
    }
    draw(logical, fill, stroke);
}

void Player::draw(const QPainterPath& logical, bool fill, bool stroke)
{
    if (m_dc.rop2 == R2_NOP || logical.isEmpty())
        return;
    const QTransform t = full();
    if (!t.isInvertible())
        return;
    QPen pen;
    const bool stroking = stroke && preparePen(pen);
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

// ---- records -------------------------------------------------------------------------------------

QPointF pointAt(const Bytes& r, qint64 at, bool small)
{
    return small ? QPointF(r.s16le(at), r.s16le(at + 2)) : QPointF(r.s32le(at), r.s32le(at + 4));
}

// `count` points from `at`, or nothing when the record doesn't hold them.
std::optional<QPolygonF> readPoints(const Bytes& r, qint64 at, quint32 count, bool small)
{
    const qint64 size = small ? 4 : 8;
    if (!r.has(at, qint64(count) * size))
        return std::nullopt;
    QPolygonF result;
    result.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i)
        result << pointAt(r, at + qint64(i) * size, small);
    return result;
}

void Player::points(const Bytes& r, quint32 type)
{
    const bool small = type >= EMR_POLYBEZIER16 && type <= EMR_POLYLINETO16;
    const quint32 base = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
    const quint32 count = r.u32le(24);
    const auto pts = readPoints(r, 28, count, small);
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
        for (qsizetype i = 1; i + 2 < pts->size(); i += 3)
            path.cubicTo(pts->at(i), pts->at(i + 1), pts->at(i + 2));
        shape(path, false, true);
        break;
    case EMR_POLYLINETO:
    case EMR_POLYBEZIERTO: {
        // These go on from the current position, inside a path as outside one.
        QPainterPath& target = m_path ? *m_path : path;
        if (target.elementCount() == 0 || target.currentPosition() != m_dc.current)
            target.moveTo(m_dc.current);
        if (base == EMR_POLYLINETO) {
            for (const QPointF& p : *pts)
                target.lineTo(p);
        } else {
            for (qsizetype i = 0; i + 2 < pts->size(); i += 3)
                target.cubicTo(pts->at(i), pts->at(i + 1), pts->at(i + 2));
        }
        m_dc.current = target.currentPosition();
        if (!m_path)
            draw(path, false, true);
        break;
    }
    default:
        break;
    }
}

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
    if (!pts || !spend(qint64(total) + polys))
        return;
    QPainterPath path;
    qint64 used = 0;
    for (quint32 i = 0; i < polys; ++i) {
        const quint32 n = r.u32le(countsAt + qint64(i) * 4);
        if (qint64(n) > qint64(total) - used)
            break;
        // A polygon of one or two points still outlines, but fills nothing.
        if (n >= 2) {
            path.addPolygon(pts->mid(qsizetype(used), qsizetype(n)));
            if (polygon)
                path.closeSubpath();
        }
        used += n;
    }
    shape(path, polygon, true);
}

void Player::polyDraw(const Bytes& r, bool small)
{
    const quint32 count = r.u32le(24);
    const auto pts = readPoints(r, 28, count, small);
    const qint64 typesAt = 28 + qint64(count) * (small ? 4 : 8);
    if (!pts || !r.has(typesAt, count) || !spend(count))
        return;
    QPainterPath local;
    QPainterPath& path = m_path ? *m_path : local;
    if (path.elementCount() == 0 || path.currentPosition() != m_dc.current)
        path.moveTo(m_dc.current);
    for (quint32 i = 0; i < count; ++i) {
        const quint8 kind = r.u8(typesAt + i);
        const QPointF p = pts->at(qsizetype(i));
        switch (kind & ~PT_CLOSEFIGURE) {
        case PT_MOVETO: path.moveTo(p); break;
        case PT_LINETO: path.lineTo(p); break;
        case PT_BEZIERTO:
            if (i + 2 < count) {
                path.cubicTo(p, pts->at(qsizetype(i + 1)), pts->at(qsizetype(i + 2)));
                i += 2;
            }
            break;
        default: break;
        }
        if (r.u8(typesAt + i) & PT_CLOSEFIGURE)
            path.closeSubpath();
    }
    m_dc.current = path.currentPosition();
    if (!m_path)
        draw(local, false, true);
}

QRectF boxAt(const Bytes& r, qint64 at)
{
    return QRectF(QPointF(r.s32le(at), r.s32le(at + 4)), QPointF(r.s32le(at + 8), r.s32le(at + 12))).normalized();
}

// Qt's angle, in degrees counter-clockwise with y downwards, of a point seen from the box's centre.
double angleOf(const QRectF& box, QPointF p)
{
    const QPointF c = box.center();
    const double rx = box.width() > 0 ? box.width() / 2 : 1.0, ry = box.height() > 0 ? box.height() / 2 : 1.0;
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
}

void Player::arcRecord(const Bytes& r, quint32 type)
{
    const QRectF box = boxAt(r, 8);
    const QPointF from(r.s32le(24), r.s32le(28)), to(r.s32le(32), r.s32le(36));
    const double start = angleOf(box, from);
    double sweep = angleOf(box, to) - start;
    // Arcs run counter-clockwise as seen on the device unless the direction says otherwise; a mapping
    // that turns an axis over turns what is counter-clockwise in logical units.
    const bool flipped = full().determinant() < 0;
    const bool counterClockwise = m_dc.clockwise == flipped;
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
        QPainterPath& target = m_path ? *m_path : path;
        if (target.elementCount() == 0 || target.currentPosition() != m_dc.current)
            target.moveTo(m_dc.current);
        QPainterPath arc;
        arc.arcMoveTo(box, start);
        target.lineTo(arc.currentPosition());
        target.arcTo(box, start, sweep);
        m_dc.current = target.currentPosition();
        if (!m_path)
            draw(path, false, true);
        break;
    }
    default:
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        shape(path, false, true);
        break;
    }
}

// ---- objects -------------------------------------------------------------------------------------

Qt::PenStyle penStyle(quint32 style)
{
    switch (style & PS_STYLE_MASK) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: case PS_ALTERNATE: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    case PS_USERSTYLE: return Qt::CustomDashLine;
    default: return Qt::SolidLine;
    }
}

Pen penFrom(quint32 style, double width, quint32 colour, bool geometric)
{
    Pen pen;
    pen.none = (style & PS_STYLE_MASK) == PS_NULL;
    pen.colour = colourRef(colour);
    pen.width = std::abs(width);
    pen.cosmetic = !geometric || width == 0;
    pen.style = penStyle(style);
    switch (style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: pen.cap = Qt::SquareCap; break;
    case PS_ENDCAP_FLAT: pen.cap = Qt::FlatCap; break;
    default: pen.cap = Qt::RoundCap; break;
    }
    switch (style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: pen.join = Qt::BevelJoin; break;
    case PS_JOIN_MITER: pen.join = Qt::MiterJoin; break;
    default: pen.join = Qt::RoundJoin; break;
    }
    return pen;
}

void Player::createPen(const Bytes& r, bool extended)
{
    const quint32 handle = r.u32le(8);
    if (handle == 0 || (m_objects.size() >= MaxObjects && !m_objects.count(handle)))
        return;
    Object object;
    object.kind = Object::PenKind;
    if (!extended) {
        // An old-style pen's width is in logical units however thin; zero is one pixel.
        const quint32 style = r.u32le(12);
        object.pen = penFrom(style, double(r.s32le(16)), r.u32le(24), true);
    } else {
        const quint32 style = r.u32le(28), width = r.u32le(32), brushStyle = r.u32le(36);
        const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
        object.pen = penFrom(style, double(width), r.u32le(40), geometric);
        if (brushStyle == BS_NULL)
            object.pen.none = true;
        const quint32 entries = r.u32le(48);
        if (object.pen.style == Qt::CustomDashLine) {
            if (entries > 0 && entries <= 64 && r.has(52, qint64(entries) * 4)) {
                const double unit = width > 0 ? double(width) : 1.0;
                for (quint32 i = 0; i < entries; ++i)
                    object.pen.dashes << std::max(0.01, double(r.u32le(52 + qint64(i) * 4)) / unit);
                if (object.pen.dashes.size() % 2)
                    object.pen.dashes << object.pen.dashes.last();
            } else {
                object.pen.style = Qt::SolidLine;
            }
        }
    }
    m_objects[handle] = object;
}

QImage monochrome(QImage image, QColor zero, QColor one)
{
    if (image.isNull())
        return image;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qGray(line[x]) < 128 ? zero.rgb() : one.rgb();
    }
    return image;
}

void Player::createBrush(const Bytes& r, quint32 type)
{
    const quint32 handle = r.u32le(8);
    if (handle == 0 || (m_objects.size() >= MaxObjects && !m_objects.count(handle)))
        return;
    Object object;
    object.kind = Object::BrushKind;
    Brush& b = object.brush;
    if (type == EMR_CREATEBRUSHINDIRECT) {
        const quint32 style = r.u32le(12);
        b.colour = colourRef(r.u32le(16));
        if (style == BS_NULL)
            b.none = true;
        else if (style == BS_HATCHED && r.u32le(20) <= HS_DIAGCROSS)
            b.style = hatchStyle(r.u32le(20));
        // The hatch values past the six patterns are solid brushes: of the brush's colour, of the text
        // colour or of the background colour.
        else if (style == BS_HATCHED && (r.u32le(20) == HS_SOLIDTEXTCLR || r.u32le(20) == HS_DITHEREDTEXTCLR))
            b.colour = m_dc.textColour;
        else if (style == BS_HATCHED && (r.u32le(20) == HS_SOLIDBKCLR || r.u32le(20) == HS_DITHEREDBKCLR))
            b.colour = m_dc.backColour;
    } else {
        // Pattern brushes: usage, then the bitmap's header and bits.
        const quint32 offBmi = r.u32le(16), cbBmi = r.u32le(20), offBits = r.u32le(24), cbBits = r.u32le(28);
        b.pattern = dib(r, offBmi, cbBmi, offBits, cbBits);
        // A monochrome pattern takes the text and background colours.
        if (type == EMR_CREATEMONOBRUSH)
            b.pattern = monochrome(b.pattern, m_dc.textColour, m_dc.backColour);
        if (b.pattern.isNull())
            b.colour = Qt::black;
    }
    m_objects[handle] = object;
}

void Player::createFont(const Bytes& r)
{
    const quint32 handle = r.u32le(8);
    if (handle == 0 || (m_objects.size() >= MaxObjects && !m_objects.count(handle)))
        return;
    Object object;
    object.kind = Object::FontKind;
    Font& f = object.font;
    f.height = r.s32le(12);
    f.width = r.s32le(16);
    f.escapement = r.s32le(20);
    f.weight = r.s32le(28);
    f.italic = r.u8(32) != 0;
    f.underline = r.u8(33) != 0;
    f.strikeOut = r.u8(34) != 0;
    f.symbol = r.u8(35) == SYMBOL_CHARSET;
    for (int i = 0; i < 32; ++i) {
        const char16_t c = r.u16le(40 + 2 * i);
        if (c == 0)
            break;
        f.family += QChar(c);
    }
    m_objects[handle] = object;
}

Brush solid(QColor colour)
{
    Brush b;
    b.colour = colour;
    return b;
}

void Player::select(quint32 handle)
{
    if (handle & StockObject) {
        switch (handle & ~StockObject) {
        case WHITE_BRUSH: m_dc.brush = solid(Qt::white); break;
        case LTGRAY_BRUSH: m_dc.brush = solid(QColor(0xC0, 0xC0, 0xC0)); break;
        case GRAY_BRUSH: m_dc.brush = solid(QColor(0x80, 0x80, 0x80)); break;
        case DKGRAY_BRUSH: m_dc.brush = solid(QColor(0x40, 0x40, 0x40)); break;
        case BLACK_BRUSH: m_dc.brush = solid(Qt::black); break;
        case NULL_BRUSH: m_dc.brush = Brush{}, m_dc.brush.none = true; break;
        case WHITE_PEN: m_dc.pen = Pen{}, m_dc.pen.colour = Qt::white; break;
        case BLACK_PEN: m_dc.pen = Pen{}; break;
        case NULL_PEN: m_dc.pen = Pen{}, m_dc.pen.none = true; break;
        case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case SYSTEM_FIXED_FONT:
            m_dc.font = Font{};
            m_dc.font.family = QStringLiteral("monospace");
            break;
        case ANSI_VAR_FONT: case SYSTEM_FONT: case DEVICE_DEFAULT_FONT: case DEFAULT_GUI_FONT: m_dc.font = Font{}; break;
        default: break;
        }
        return;
    }
    const auto found = m_objects.find(handle);
    if (found == m_objects.end())
        return;
    switch (found->second.kind) {
    case Object::PenKind: m_dc.pen = found->second.pen; break;
    case Object::BrushKind: m_dc.brush = found->second.brush; break;
    case Object::FontKind: m_dc.font = found->second.font; break;
    default: break;
    }
}

// ---- bitmaps -------------------------------------------------------------------------------------

// A device-independent bitmap: its header at offBmi, its pixels at offBits, both inside the record.
QImage Player::dib(const Bytes& r, quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits, bool keepAlpha)
{
    if (cbBmi < 12 || !r.has(offBmi, cbBmi) || !r.has(offBits, cbBits))
        return {};
    const Bytes info(r.data() + offBmi, cbBmi);
    const Bytes bits(r.data() + offBits, cbBits);
    DibFormat format;
    if (!readDibHeader(info, format))
        return {};
    if (!spend(qint64(format.width) * format.height / 1000))
        return {};
    return decodeDib(format, info, bits, keepAlpha);
}

void Player::drawBitmap(const QImage& image, const QRectF& dest, QRectF source, quint32 rop, int alphaConstant)
{
    if (image.isNull() || dest.width() == 0 || dest.height() == 0)
        return;
    source = source.intersected(QRectF(0, 0, image.width(), image.height()));
    if (source.isEmpty())
        return;
    const QTransform t = full();
    if (!t.isInvertible() || !usable(t.mapRect(dest)))
        return;
    applyClip();
    m_p.setTransform(t);
    m_p.setRenderHint(QPainter::Antialiasing, false);
    // Enlarged, a bitmap keeps its square pixels unless the stretch mode asks for smoothing; reduced,
    // it is smoothed, as a thumbnail of a photograph needs.
    const QRectF shown = t.mapRect(dest);
    const bool enlarged = shown.width() > std::abs(source.width()) && shown.height() > std::abs(source.height());
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_dc.halftone || !enlarged);
    switch (rop) {
    case SRCAND: m_p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: m_p.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case SRCINVERT: m_p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case NOTSRCCOPY: m_p.setCompositionMode(QPainter::RasterOp_NotSource); break;
    default: m_p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
    m_p.setOpacity(alphaConstant / 255.0);
    // A negative extent mirrors the picture.
    QTransform mirror;
    QRectF d = dest;
    if (d.width() < 0 || d.height() < 0) {
        const QRectF n = d.normalized();
        mirror = QTransform::fromTranslate(-n.center().x(), -n.center().y())
            * QTransform::fromScale(d.width() < 0 ? -1 : 1, d.height() < 0 ? -1 : 1)
            * QTransform::fromTranslate(n.center().x(), n.center().y());
        d = n;
        m_p.setTransform(mirror * t);
    }
    m_p.drawImage(d, image, source);
    m_p.setOpacity(1.0);
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Player::flushMask()
{
    if (!m_mask)
        return;
    const Masked masked = *m_mask;
    m_mask.reset();
    drawBitmap(masked.mask, masked.dest, masked.source, SRCPAINT);
}

void Player::bitmapRecord(const Bytes& r, quint32 type)
{
    switch (type) {
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT: {
        const QRectF dest(r.s32le(24), r.s32le(28), r.s32le(32), r.s32le(36));
        const quint32 rop = r.u32le(40);
        const QPointF src(r.s32le(44), r.s32le(48));
        const quint32 offBmi = r.u32le(84), cbBmi = r.u32le(88), offBits = r.u32le(92), cbBits = r.u32le(96);
        const QSizeF srcSize = type == EMR_BITBLT ? QSizeF(dest.width(), dest.height()) : QSizeF(r.s32le(100), r.s32le(104));
        if (cbBmi == 0) {
            // No source: the rectangle is filled by the raster operation alone.
            if (type != EMR_BITBLT && type != EMR_STRETCHBLT)
                return;
            if (rop == PATCOPY)
                fillDeviceRect(dest, brushFor(m_dc.brush));
            else if (rop == BLACKNESS)
                fillDeviceRect(dest, QBrush(Qt::black));
            else if (rop == WHITENESS)
                fillDeviceRect(dest, QBrush(Qt::white));
            return;
        }
        const bool sourceAlpha = type == EMR_ALPHABLEND && ((rop >> 24) & AC_SRC_ALPHA);
        QImage image = dib(r, offBmi, cbBmi, offBits, cbBits, sourceAlpha);
        if (image.isNull())
            return;
        if (type == EMR_TRANSPARENTBLT) {
            // The colour given in place of a raster operation is see-through.
            const QRgb key = colourRef(rop).rgb();
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (line[x] == key)
                        line[x] = 0;
            }
            drawBitmap(image, dest, QRectF(src, srcSize), SRCCOPY);
        } else if (type == EMR_ALPHABLEND) {
            // The source's colours come multiplied by its alpha already.
            if (sourceAlpha)
                image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
            drawBitmap(image, dest, QRectF(src, srcSize), SRCCOPY, int((rop >> 16) & 0xFF));
        } else {
            drawBitmap(image, dest, QRectF(src, srcSize), rop);
        }
        return;
    }
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE: {
        const bool stretch = type == EMR_STRETCHDIBITS;
        const QPointF at(r.s32le(24), r.s32le(28));
        QRectF source(r.s32le(32), r.s32le(36), r.s32le(40), r.s32le(44));
        const quint32 offBmi = r.u32le(48), cbBmi = r.u32le(52), offBits = r.u32le(56), cbBits = r.u32le(60);
        const quint32 rop = stretch ? r.u32le(68) : SRCCOPY;
        const QSizeF destSize = stretch ? QSizeF(r.s32le(72), r.s32le(76)) : source.size();
        QImage image = dib(r, offBmi, cbBmi, offBits, cbBits);
        if (image.isNull())
            return;
        // The source rectangle counts rows from the bottom of a bottom-up bitmap.
        const Bytes info(r.data() + offBmi, r.has(offBmi, cbBmi) ? cbBmi : 0);
        if (dibIsBottomUp(info))
            source.moveTop(image.height() - source.top() - source.height());
        const QRectF dest(at, destSize);
        // A mask ORed on and a picture ANDed over it in the same place is how some writers put down a
        // picture with transparency. Bit by bit, grey levels of the mask mix the colours beneath into
        // noise; drawn as one picture blended by the mask, the result is what the writer meant.
        if (rop == SRCPAINT) {
            flushMask();
            m_mask = Masked{image, dest, source, full()};
            return;
        }
        if (rop == SRCAND && m_mask && m_mask->dest == dest && m_mask->source == source && m_mask->mask.size() == image.size()
            && m_mask->transform == full()) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                const auto* mask = reinterpret_cast<const QRgb*>(m_mask->mask.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qGray(mask[x]));
            }
            m_mask.reset();
            drawBitmap(image, dest, source, SRCCOPY);
            return;
        }
        flushMask();
        drawBitmap(image, dest, source, rop);
        return;
    }
    default:
        return;
    }
}

// ---- text ----------------------------------------------------------------------------------------

QString fromCodePage1252(const Bytes& r, qint64 at, quint32 count)
{
    static const char16_t high[32] = {0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                      0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
    QString result;
    result.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        const quint8 c = r.u8(at + i);
        result += c >= 0x80 && c < 0xA0 ? QChar(high[c - 0x80]) : QChar(c);
    }
    return result;
}

// A symbol font's characters in Unicode, so that any font can draw them. Writers give them as Latin
// codes or as the same codes in the private use area from U+F000.
QString symbolText(QString text)
{
    static const char16_t letters[2][26] = {
        {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0,
         0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396},
        {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0,
         0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6}};
    static const std::pair<char16_t, char16_t> signs[] = {
        {0x22, 0x2200}, {0x24, 0x2203}, {0x27, 0x220B}, {0x2A, 0x2217}, {0x2D, 0x2212}, {0x40, 0x2245}, {0x5C, 0x2234},
        {0x5E, 0x22A5}, {0x7E, 0x223C}, {0xA2, 0x2032}, {0xA3, 0x2264}, {0xA5, 0x221E}, {0xAC, 0x2190}, {0xAD, 0x2191},
        {0xAE, 0x2192}, {0xAF, 0x2193}, {0xB2, 0x2033}, {0xB3, 0x2265}, {0xB4, 0x00D7}, {0xB6, 0x2202}, {0xB7, 0x2022},
        {0xB8, 0x00F7}, {0xB9, 0x2260}, {0xBA, 0x2261}, {0xBB, 0x2248}, {0xBC, 0x2026}, {0xC4, 0x2297}, {0xC5, 0x2295},
        {0xC6, 0x2205}, {0xC7, 0x2229}, {0xC8, 0x222A}, {0xCE, 0x2208}, {0xCF, 0x2209}, {0xD0, 0x2220}, {0xD1, 0x2207},
        {0xD5, 0x220F}, {0xD6, 0x221A}, {0xD7, 0x22C5}, {0xD8, 0x00AC}, {0xD9, 0x2227}, {0xDA, 0x2228}, {0xDB, 0x21D4},
        {0xDE, 0x21D2}, {0xE5, 0x2211}, {0xF2, 0x222B}};
    for (QChar& c : text) {
        char16_t code = c.unicode();
        if (code >= 0xF020 && code <= 0xF0FF)
            code = char16_t(code - 0xF000);
        if (code >= 'A' && code <= 'Z')
            code = letters[0][code - 'A'];
        else if (code >= 'a' && code <= 'z')
            code = letters[1][code - 'a'];
        else
            for (const auto& [from, to] : signs)
                if (code == from)
                    code = to;
        c = QChar(code);
    }
    return text;
}

void Player::drawText(QPointF reference, const QString& text, const std::vector<double>& dx, quint32 options, const QRectF& rect)
{
    const QTransform t = full();
    if (!t.isInvertible())
        return;
    const bool useCurrent = m_dc.textAlign & TA_UPDATECP;
    if (useCurrent)
        reference = m_dc.current;
    const Font& f = m_dc.font;
    QFont font(f.family.isEmpty() || f.symbol ? QStringLiteral("sans-serif") : f.family);
    const QString shown = f.symbol ? symbolText(text) : text;
    font.setPixelSize(int(DesignPixels));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setWeight(f.weight <= 0 ? QFont::Normal : QFont::Weight(qBound(1, f.weight, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    QFontMetricsF metrics(font);
    // A negative height is the size of the characters, a positive one that of their cells.
    double em = std::abs(f.height);
    if (f.height > 0 && metrics.height() > 0)
        em = f.height * DesignPixels / metrics.height();
    if (em == 0)
        em = 12.0 / std::max(1e-6, std::sqrt(std::abs(logicalToDevice().determinant())));
    const double unit = em / DesignPixels; // logical units per design pixel
    double stretch = 1.0;
    if (f.width > 0 && metrics.averageCharWidth() > 0)
        stretch = qBound(0.05, f.width / (metrics.averageCharWidth() * unit), 20.0);

    // Text is upright on the device whatever the mapping's signs: the world transform turns and shears
    // it, the page mapping only sizes it.
    const QTransform page = pageTransform();
    QTransform linear(m_dc.world.m11(), m_dc.world.m12(), m_dc.world.m21(), m_dc.world.m22(), 0, 0);
    linear *= QTransform::fromScale(std::abs(page.m11()), std::abs(page.m22()));
    linear *= QTransform(m_out.m11(), m_out.m12(), m_out.m21(), m_out.m22(), 0, 0);
    const QPointF origin = t.map(reference);
    // The escapement turns counter-clockwise in logical units: seen through a mapping that turns an
    // axis over, the other way.
    const double turn = (logicalToDevice().determinant() < 0 ? f.escapement : -f.escapement) / 10.0;
    const QTransform glyphs = QTransform::fromScale(unit * stretch, unit) * QTransform().rotate(turn) * linear
        * QTransform::fromTranslate(origin.x(), origin.y());
    const double pixels = em * std::sqrt(std::abs(linear.determinant()));
    if (!finite(pixels) || pixels > 1e5 || !usable(QRectF(origin, QSizeF(1, 1))))
        return;

    applyClip();
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (options & (ETO_OPAQUE | ETO_CLIPPED) && !rect.isEmpty()) {
        if (options & ETO_OPAQUE)
            fillDeviceRect(rect, QBrush(m_dc.backColour));
        if (options & ETO_CLIPPED) {
            m_p.setTransform(t);
            m_p.setClipRect(rect.normalized(), Qt::IntersectClip);
        }
    }
    if (!shown.isEmpty() && pixels >= 0.3) {
        // Positions of the characters in design pixels along the baseline.
        std::vector<double> at;
        double width = 0;
        if (dx.size() >= std::size_t(shown.size())) {
            at.reserve(dx.size());
            for (qsizetype i = 0; i < shown.size(); ++i) {
                at.push_back(width);
                width += dx[std::size_t(i)] / (unit * stretch);
            }
        } else {
            width = metrics.horizontalAdvance(shown);
        }
        // Advances no line of text has (a damaged spacing array) would take Qt's layout off its scale.
        if (!finite(width) || std::abs(width) > 1e6)
            return;
        double x = 0;
        if ((m_dc.textAlign & TA_CENTER) == TA_CENTER)
            x = -width / 2;
        else if (m_dc.textAlign & TA_RIGHT)
            x = -width;
        double y = 0;
        if ((m_dc.textAlign & TA_BASELINE) == TA_BASELINE)
            y = 0;
        else if (m_dc.textAlign & TA_BOTTOM)
            y = -metrics.descent();
        else
            y = metrics.ascent();
        m_p.setTransform(glyphs);
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.setRenderHint(QPainter::TextAntialiasing, true);
        if (m_dc.opaqueBackground && !(options & ETO_OPAQUE))
            m_p.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.ascent() + metrics.descent()), m_dc.backColour);
        m_p.setFont(font);
        m_p.setPen(m_dc.textColour);
        // Qt's glyph cache renders each glyph as an image at its final size and shape; for glyphs far
        // larger than any screen's, or stretched and sheared, it fails to allocate and crashes. Those
        // are drawn as outlines.
        const double along = std::hypot(glyphs.m11(), glyphs.m12()), across = std::hypot(glyphs.m21(), glyphs.m22());
        const bool similar = std::abs(glyphs.m11() * glyphs.m21() + glyphs.m12() * glyphs.m22()) < 1e-3 * along * across
            && std::abs(along - across) < 1e-3 * along && glyphs.determinant() > 0;
        const bool outlines = !similar || pixels > MaxCachedGlyphPixels;
        QPainterPath outline;
        auto put = [&](QPointF where, const QString& what) {
            if (outlines)
                outline.addText(where, font, what);
            else
                m_p.drawText(where, what);
        };
        if (at.empty()) {
            put(QPointF(x, y), shown);
        } else {
            for (qsizetype i = 0; i < shown.size(); ++i) {
                const QChar c = shown.at(i);
                if (c.isSpace())
                    continue;
                // A surrogate pair is one character drawn at the first half's place.
                if (c.isHighSurrogate() && i + 1 < shown.size()) {
                    put(QPointF(x + at[std::size_t(i)], y), shown.mid(i, 2));
                    ++i;
                    continue;
                }
                put(QPointF(x + at[std::size_t(i)], y), QString(c));
            }
        }
        if (outlines) {
            const QRectF bounds = glyphs.mapRect(outline.controlPointRect());
            const double largest = 4.0 * std::max(m_target.width(), m_target.height());
            m_p.setRenderHint(QPainter::Antialiasing, bounds.width() < largest && bounds.height() < largest);
            m_p.fillPath(outline, m_dc.textColour);
        }
        if (useCurrent) {
            const QPointF advance = QTransform::fromScale(unit * stretch, unit).map(QPointF(width, 0));
            m_dc.current += (m_dc.textAlign & TA_RIGHT) ? -advance : advance;
        }
    }
    if (options & ETO_CLIPPED)
        m_clipApplied = false;
}

void Player::textRecord(const Bytes& r, quint32 type)
{
    const QPointF reference(r.s32le(36), r.s32le(40));
    const quint32 count = r.u32le(44), offString = r.u32le(48), options = r.u32le(52);
    const QRectF rect = QRectF(QPointF(r.s32le(56), r.s32le(60)), QPointF(r.s32le(64), r.s32le(68)));
    const quint32 offDx = r.u32le(72);
    const bool wide = type == EMR_EXTTEXTOUTW;
    if (!r.has(offString, qint64(count) * (wide ? 2 : 1)) || !spend(count))
        return;
    // Glyph indices need the very font the writer had; they are left out.
    if (options & ETO_GLYPH_INDEX)
        return drawText(reference, QString(), {}, options, rect);
    QString text;
    if (wide) {
        text.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i)
            text += QChar(char16_t(r.u16le(offString + 2 * qint64(i))));
    } else {
        text = fromCodePage1252(r, offString, count);
    }
    std::vector<double> dx;
    const qint64 step = options & ETO_PDY ? 8 : 4;
    if (offDx != 0 && r.has(offDx, qint64(count) * step)) {
        dx.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            dx.push_back(r.s32le(offDx + qint64(i) * step));
    }
    drawText(reference, text, dx, options, rect);
}

void Player::smallText(const Bytes& r)
{
    const QPointF reference(r.s32le(8), r.s32le(12));
    const quint32 count = r.u32le(16), options = r.u32le(20);
    qint64 at = 36;
    QRectF rect;
    if (!(options & ETO_NO_RECT)) {
        rect = QRectF(QPointF(r.s32le(at), r.s32le(at + 4)), QPointF(r.s32le(at + 8), r.s32le(at + 12)));
        at += 16;
    }
    const bool narrow = options & ETO_SMALL_CHARS;
    if (!r.has(at, qint64(count) * (narrow ? 1 : 2)) || !spend(count))
        return;
    QString text;
    if (narrow) {
        text = fromCodePage1252(r, at, count);
    } else {
        for (quint32 i = 0; i < count; ++i)
            text += QChar(char16_t(r.u16le(at + 2 * qint64(i))));
    }
    drawText(reference, (options & ETO_GLYPH_INDEX) ? QString() : text, {}, options, rect);
}

// ---- gradients -----------------------------------------------------------------------------------

void Player::gradient(const Bytes& r)
{
    const quint32 vertices = r.u32le(24), parts = r.u32le(28), mode = r.u32le(32);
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
        return Vertex{QPointF(r.s32le(v), r.s32le(v + 4)), QColor(r.u16le(v + 8) >> 8, r.u16le(v + 10) >> 8, r.u16le(v + 12) >> 8)};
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
            if (!spend(qint64(steps) * steps))
                return;
            m_p.setRenderHint(QPainter::Antialiasing, false);
            auto mix = [&](double u, double v) {
                const double w = 1 - u - v;
                return std::pair{va.at * w + vb.at * u + vc.at * v,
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
                    if (iu + iv + 1 < steps) {
                        const auto other = mix(u + 2 * d / 3, v + 2 * d / 3);
                        m_p.setBrush(other.second);
                        m_p.drawPolygon(QPolygonF{mix(u + d, v).first, mix(u + d, v + d).first, mix(u, v + d).first});
                    }
                }
            }
        } else {
            const QRectF box = QRectF(va.at, vb.at).normalized();
            if (!usable(t.mapRect(box)))
                continue;
            QLinearGradient g(va.at, mode == GRADIENT_FILL_RECT_V ? QPointF(va.at.x(), vb.at.y()) : QPointF(vb.at.x(), va.at.y()));
            g.setColorAt(0, va.colour);
            g.setColorAt(1, vb.colour);
            m_p.setRenderHint(QPainter::Antialiasing, false);
            m_p.fillRect(box, g);
        }
    }
}

// ---- clipping ------------------------------------------------------------------------------------

void Player::combineClip(const QPainterPath& area, quint32 mode)
{
    // Boolean operations on paths grow with the square of their elements; a clip that complex is
    // taken as its bounding box when it must be combined.
    auto simple = [](const QPainterPath& p) {
        if (p.elementCount() <= MaxClipElements)
            return p;
        QPainterPath box;
        box.addRect(p.boundingRect());
        return box;
    };
    m_clipApplied = false;
    if (mode == RGN_COPY || (!m_dc.clip && (mode == RGN_AND || mode == RGN_OR))) {
        m_dc.clip = area;
        return;
    }
    const QPainterPath a = simple(area);
    if (!m_dc.clip) {
        // Without a clip the whole surface is the region.
        if (mode == RGN_DIFF || mode == RGN_XOR) {
            QPainterPath everything;
            everything.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
            m_dc.clip = everything.subtracted(a);
        }
        return;
    }
    const QPainterPath c = simple(*m_dc.clip);
    switch (mode) {
    case RGN_AND: m_dc.clip = c.intersected(a); break;
    case RGN_OR: m_dc.clip = c.united(a); break;
    case RGN_DIFF: m_dc.clip = c.subtracted(a); break;
    case RGN_XOR: m_dc.clip = c.united(a).subtracted(c.intersected(a)); break;
    default: break;
    }
}

void Player::clipRegion(const Bytes& r)
{
    const quint32 size = r.u32le(8), mode = r.u32le(12);
    if (size < 32 || !r.has(16, size)) {
        // No region with RGN_COPY takes the clip away.
        if (mode == RGN_COPY) {
            m_dc.clip.reset();
            m_clipApplied = false;
        }
        return;
    }
    const quint32 count = r.u32le(16 + 8);
    if (!r.has(16 + 32, qint64(count) * 16) || !spend(count))
        return;
    QPainterPath area;
    for (quint32 i = 0; i < count; ++i)
        area.addRect(boxAt(r, 16 + 32 + qint64(i) * 16));
    combineClip(area, mode);
}

void Player::restore(qint32 which)
{
    // Negative counts back from the latest saved state; positive is an absolute level.
    const qint64 depth = qint64(m_saved.size());
    const qint64 index = which < 0 ? depth + which : qint64(which) - 1;
    if (index < 0 || index >= depth)
        return;
    m_dc = m_saved[std::size_t(index)];
    m_saved.resize(std::size_t(index));
    m_clipApplied = false;
}

// ---- the record loop -----------------------------------------------------------------------------

std::optional<QTransform> xformAt(const Bytes& r, qint64 at)
{
    float v[6];
    for (int i = 0; i < 6; ++i) {
        const quint32 bitsValue = r.u32le(at + 4 * i);
        std::memcpy(&v[i], &bitsValue, 4);
        if (!finite(v[i]))
            return std::nullopt;
    }
    return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void Player::record(quint32 type, const Bytes& r)
{
    if (m_mask && type != EMR_STRETCHDIBITS)
        flushMask();
    switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
        points(r, type);
        break;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
        polyPoly(r, type);
        break;
    case EMR_POLYDRAW: polyDraw(r, false); break;
    case EMR_POLYDRAW16: polyDraw(r, true); break;
    case EMR_SETWINDOWEXTEX:
        if (r.s32le(8) != 0 && r.s32le(12) != 0)
            m_dc.windowExt = QSizeF(r.s32le(8), r.s32le(12));
        break;
    case EMR_SETWINDOWORGEX: m_dc.windowOrg = QPointF(r.s32le(8), r.s32le(12)); break;
    case EMR_SETVIEWPORTEXTEX:
        if (r.s32le(8) != 0 && r.s32le(12) != 0)
            m_dc.viewportExt = QSizeF(r.s32le(8), r.s32le(12));
        break;
    case EMR_SETVIEWPORTORGEX: m_dc.viewportOrg = QPointF(r.s32le(8), r.s32le(12)); break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
        const double xNum = r.s32le(8), xDen = r.s32le(12), yNum = r.s32le(16), yDen = r.s32le(20);
        if (xNum == 0 || xDen == 0 || yNum == 0 || yDen == 0)
            break;
        QSizeF& ext = type == EMR_SCALEVIEWPORTEXTEX ? m_dc.viewportExt : m_dc.windowExt;
        ext = QSizeF(ext.width() * xNum / xDen, ext.height() * yNum / yDen);
        if (!finite(ext.width()) || !finite(ext.height()) || ext.width() == 0 || ext.height() == 0)
            ext = QSizeF(1, 1);
        break;
    }
    case EMR_SETMAPMODE: {
        const int mode = int(r.u32le(8));
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
            break;
        // Extents carry over into the scalable modes from the mode before, as they do on Windows.
        if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) && m_dc.mapMode != MM_ISOTROPIC && m_dc.mapMode != MM_ANISOTROPIC) {
            const QTransform page = pageTransform();
            m_dc.windowExt = QSizeF(1, 1);
            m_dc.viewportExt = QSizeF(page.m11(), page.m22());
        }
        m_dc.mapMode = mode;
        break;
    }
    case EMR_SETWORLDTRANSFORM:
        if (const auto x = xformAt(r, 8))
            m_dc.world = *x;
        break;
    case EMR_MODIFYWORLDTRANSFORM: {
        const auto x = xformAt(r, 8);
        switch (r.u32le(32)) {
        case MWT_IDENTITY: m_dc.world = QTransform(); break;
        case MWT_LEFTMULTIPLY: if (x) m_dc.world = *x * m_dc.world; break;
        case MWT_RIGHTMULTIPLY: if (x) m_dc.world = m_dc.world * *x; break;
        case MWT_SET: if (x) m_dc.world = *x; break;
        default: break;
        }
        break;
    }
    case EMR_SETBKMODE: m_dc.opaqueBackground = r.u32le(8) == OPAQUE; break;
    case EMR_SETPOLYFILLMODE: m_dc.winding = r.u32le(8) == WINDING; break;
    case EMR_SETROP2: m_dc.rop2 = int(r.u32le(8)); break;
    case EMR_SETSTRETCHBLTMODE: m_dc.halftone = r.u32le(8) == HALFTONE; break;
    case EMR_SETTEXTALIGN: m_dc.textAlign = r.u32le(8); break;
    case EMR_SETTEXTCOLOR: m_dc.textColour = colourRef(r.u32le(8)); break;
    case EMR_SETBKCOLOR: m_dc.backColour = colourRef(r.u32le(8)); break;
    case EMR_SETARCDIRECTION: m_dc.clockwise = r.u32le(8) == AD_CLOCKWISE; break;
    case EMR_SETMITERLIMIT: {
        // Written as a float by most, as an integer by some.
        const quint32 raw = r.u32le(8);
        float f = 0;
        std::memcpy(&f, &raw, 4);
        const double limit = raw > 0 && raw < 1000 ? double(raw) : double(f);
        if (finite(limit) && limit >= 1)
            m_dc.miterLimit = std::min(limit, 100.0);
        break;
    }
    case EMR_MOVETOEX:
        m_dc.current = QPointF(r.s32le(8), r.s32le(12));
        if (m_path)
            m_path->moveTo(m_dc.current);
        break;
    case EMR_LINETO: {
        const QPointF to(r.s32le(8), r.s32le(12));
        if (m_path) {
            if (m_path->elementCount() == 0)
                m_path->moveTo(m_dc.current);
            m_path->lineTo(to);
        } else {
            QPainterPath line(m_dc.current);
            line.lineTo(to);
            draw(line, false, true);
        }
        m_dc.current = to;
        break;
    }
    case EMR_SAVEDC:
        if (m_saved.size() < MaxSavedStates)
            m_saved.push_back(m_dc);
        break;
    case EMR_RESTOREDC: restore(r.s32le(8)); break;
    case EMR_SELECTOBJECT: select(r.u32le(8)); break;
    case EMR_DELETEOBJECT: m_objects.erase(r.u32le(8)); break;
    case EMR_CREATEPEN: createPen(r, false); break;
    case EMR_EXTCREATEPEN: createPen(r, true); break;
    case EMR_CREATEBRUSHINDIRECT: case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_CREATEMONOBRUSH: createBrush(r, type); break;
    case EMR_EXTCREATEFONTINDIRECTW: createFont(r); break;
    case EMR_RECTANGLE: {
        QPainterPath path;
        path.addRect(boxAt(r, 8));
        shape(path, true, true);
        break;
    }
    case EMR_ROUNDRECT: {
        QPainterPath path;
        const QRectF box = boxAt(r, 8);
        const double rx = std::min(std::abs(double(r.s32le(24))) / 2, box.width() / 2);
        const double ry = std::min(std::abs(double(r.s32le(28))) / 2, box.height() / 2);
        path.addRoundedRect(box, rx, ry);
        shape(path, true, true);
        break;
    }
    case EMR_ELLIPSE: {
        QPainterPath path;
        path.addEllipse(boxAt(r, 8));
        shape(path, true, true);
        break;
    }
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: arcRecord(r, type); break;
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
        const double flip = full().determinant() < 0 ? -1 : 1;
        QPainterPath local;
        QPainterPath& path = m_path ? *m_path : local;
        if (path.elementCount() == 0 || path.currentPosition() != m_dc.current)
            path.moveTo(m_dc.current);
        QPainterPath arc;
        arc.arcMoveTo(box, flip * start);
        path.lineTo(arc.currentPosition());
        path.arcTo(box, flip * start, flip * std::fmod(double(sweep), 720.0));
        m_dc.current = path.currentPosition();
        if (!m_path)
            draw(local, false, true);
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
    case EMR_BEGINPATH: m_path = QPainterPath(); break;
    case EMR_ENDPATH: break;
    case EMR_ABORTPATH: m_path.reset(); break;
    case EMR_CLOSEFIGURE:
        if (m_path) {
            m_path->closeSubpath();
            m_dc.current = m_path->currentPosition();
        }
        break;
    case EMR_FLATTENPATH: break;
    case EMR_WIDENPATH:
        if (m_path) {
            QPen pen;
            if (preparePen(pen) && !pen.isCosmetic()) {
                QPainterPathStroker stroker(pen);
                *m_path = stroker.createStroke(*m_path);
            }
        }
        break;
    case EMR_FILLPATH: case EMR_STROKEPATH: case EMR_STROKEANDFILLPATH:
        if (m_path) {
            const QPainterPath path = *m_path;
            m_path.reset();
            if (spend(path.elementCount()))
                draw(path, type != EMR_STROKEPATH, type != EMR_FILLPATH);
        }
        break;
    case EMR_SELECTCLIPPATH:
        if (m_path) {
            QPainterPath path = *m_path;
            m_path.reset();
            path.setFillRule(m_dc.winding ? Qt::WindingFill : Qt::OddEvenFill);
            if (spend(path.elementCount()))
                combineClip(logicalToDevice().map(path), r.u32le(8));
        }
        break;
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT: {
        QPainterPath area;
        area.addRect(boxAt(r, 8));
        combineClip(logicalToDevice().map(area), type == EMR_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
        break;
    }
    case EMR_OFFSETCLIPRGN:
        if (m_dc.clip) {
            const QTransform t = logicalToDevice();
            const QPointF shift = t.map(QPointF(r.s32le(8), r.s32le(12))) - t.map(QPointF(0, 0));
            m_dc.clip = QTransform::fromTranslate(shift.x(), shift.y()).map(*m_dc.clip);
            m_clipApplied = false;
        }
        break;
    case EMR_EXTSELECTCLIPRGN: clipRegion(r); break;
    case EMR_SETMETARGN:
        // The clip so far becomes a bound for everything after, and the clip itself starts afresh.
        if (m_dc.clip)
            m_dc.metaClip = m_dc.metaClip ? m_dc.metaClip->intersected(*m_dc.clip) : *m_dc.clip;
        m_dc.clip.reset();
        m_clipApplied = false;
        break;
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_STRETCHDIBITS: case EMR_SETDIBITSTODEVICE:
    case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT:
        bitmapRecord(r, type);
        break;
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: textRecord(r, type); break;
    case EMR_GDICOMMENT:
        if (m_plus && r.startsWith(12, "EMF+", 4)) {
            const qint64 end = std::min<qint64>(r.size(), 12 + qint64(r.u32le(8)));
            if (end > 16)
                m_plus->play(Bytes(r.data() + 16, end - 16));
            m_clipApplied = false;
        }
        break;
    case EMR_SMALLTEXTOUT: smallText(r); break;
    case EMR_GRADIENTFILL: gradient(r); break;
    case EMR_FILLRGN: case EMR_PAINTRGN: {
        const quint32 size = r.u32le(24);
        const qint64 regionAt = type == EMR_FILLRGN ? 32 : 28;
        const quint32 count = r.u32le(regionAt + 8);
        if (size < 32 || !r.has(regionAt, size) || !r.has(regionAt + 32, qint64(count) * 16) || !spend(count))
            break;
        QBrush brush = brushFor(m_dc.brush);
        if (type == EMR_FILLRGN) {
            const quint32 handle = r.u32le(28);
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
        applyClip();
        m_p.setTransform(m_out);
        m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_p.fillPath(area, brush);
        break;
    }
    default:
        // Palettes, colour management, escapes, comments and what is left draw nothing we can show.
        break;
    }
}

void Player::play()
{
    const Bytes& b = m_file;
    if (emfplus::drawsItself(b))
        m_plus = std::make_unique<emfplus::Player>(m_p, m_target, m_out, m_work, WorkBudget);
    qint64 pos = 0;
    while (b.has(pos, 8)) {
        const quint32 type = b.u32le(pos);
        const qint64 length = b.u32le(pos + 4);
        if (length < 8 || !b.has(pos, length))
            break;
        if (type == EMR_EOF || !spend(1))
            break;
        const Bytes r(b.data() + pos, length);
        // Beside EMF+ records the plain ones are a copy for older readers, drawn only where the EMF+
        // records hand the drawing over to them.
        if (!m_plus || type == EMR_GDICOMMENT || m_plus->gdiDraws())
            record(type, r);
        pos += length;
    }
    flushMask();
}

} // namespace

QImage renderEmf(const QByteArray& bytes, QSize size)
{
    const Bytes b(bytes);
    try {
        readEmfHeader(b);
    } catch (const BadPicture&) {
        return {};
    }
    // Opaque pixels throughout: raster operations (XOR pens) would otherwise work on the alpha too.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Player player(painter, b, size);
    if (!player.start())
        return {};
    player.play();
    painter.end();
    return image;
}

} // namespace platform::pictures
