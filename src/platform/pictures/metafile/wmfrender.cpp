// WMF through libwmflite's player, with a drawing device of our own that paints with QPainter.

#include "platform/pictures/metafile/metafilerender.h"

#include "platform/pictures/bytes.h"
#include "platform/pictures/header.h"
#include "platform/pictures/metafile/metafilepens.h"
#include "platform/pictures/metafile/metafiletext.h"
#include "platform/pictures/metafileheader.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::pictures {
namespace {

struct Device {
    QPainter* painter = nullptr;
    QRectF frame; // logical units that fill the target when the file sets no window extent
    bool mapWindow = false;
    QSizeF target;
    double shrink = 1.0; // target pixels per pixel of the picture at its natural size, when below 1
    // The bitmaps bmpRead made. A brush or bitmap record can reach the device with a bitmap the player
    // never read (a pattern brush whose bitmap was not set); only these are images.
    std::unordered_set<const void*> images;
    // Those of them that are patterns made from a monochrome bitmap, which the player reports as DIB
    // patterns: they paint in the text and background colours.
    std::unordered_set<const void*> monochromePatterns;
    qint64 imageBytes = 0;
    bool drew = false; // whether any record drew, for a file the player gives up on part of the way
    struct Coloured {
        qint64 key = 0;
        bool dcColours = false;
        QRgb dark = 0, light = 0;
        QImage image;
    };
    Coloured coloured; // the last 1-bit pattern in the colours it painted in, for a run of shapes
    // The records the player reads, and where each starts: text that takes its layout from the whole
    // string is read from its record, which the player hands over one character at a time.
    QByteArray records;
    std::vector<qint64> recordStarts;
    qint64 wholeTextRecord = -1; // the record whose string was drawn whole
    qint64 opaqueTextRecord = -1; // the record whose rectangle was filled (ETO_OPAQUE)
    // The last string drawn at the current position (TA_UPDATECP), and where the position went after
    // it, on the target.
    qint64 runRecord = -1;
    QPointF runEnd;
    // Lines each from where the one before ended, in one solid pen, stroked as one path when something
    // else comes: a hairline drawn fainter (the picture drawn smaller than its size) stays as faint
    // where its segments meet or go back over each other as along them, as in a smaller copy of the
    // picture, where a plot of thousands of short lines came out black and bold.
    struct Lines {
        QPainterPath path;
        QPen pen;
        QPointF end;
    };
    std::optional<Lines> lines;
};

// Objects are never deleted (see playableWmfRecords), so the bitmaps of pattern brushes add up; past
// this, further ones are left out and their brushes fill with the brush colour.
constexpr qint64 MaxImageBytes = qint64(256) << 20;

Device& device(wmfAPI* api)
{
    return *static_cast<Device*>(api->device_data);
}

// Where the record the player is reading starts, or -1: the last one starting before where it reads.
qint64 playingRecordAt(wmfAPI* api)
{
    Device& dev = device(api);
    const qint64 at = api->bbuf.tell ? api->bbuf.tell(api->buffer_data) : -1;
    const auto next = std::lower_bound(dev.recordStarts.begin(), dev.recordStarts.end(), at);
    if (at <= 0 || next == dev.recordStarts.begin())
        return -1;
    return *(next - 1);
}

// The function of the record the player is reading; 0 when it is not known.
quint16 playingRecord(wmfAPI* api)
{
    const qint64 at = playingRecordAt(api);
    return at < 0 ? 0 : Bytes(device(api).records).u16le(at + 4);
}

const QImage* imageOf(wmfAPI* api, const wmfBMP& bmp)
{
    const Device& d = device(api);
    if (!bmp.data || !d.images.count(bmp.data))
        return nullptr;
    const auto* image = static_cast<const QImage*>(bmp.data);
    return image->isNull() ? nullptr : image;
}

QColor colour(const wmfRGB& rgb)
{
    return QColor(rgb.r, rgb.g, rgb.b);
}

// The logical size that fills the target: the current window, as on Windows, where a file's window
// records map onto the viewport the picture is played into. The player's coordinates are already
// relative to the window's origin and turned the right way up (a window with a y axis upwards has a
// negative extent), times its pixel size. A file that sets no window extent (the player makes up one
// of 1024 units then) fills the target with its frame.
struct Mapping {
    double scaleX, scaleY; // target pixels per device unit
    double offsetX, offsetY; // target pixels
};

Mapping mapping(wmfAPI* api, const wmfDC* dc)
{
    const Device& d = device(api);
    const double pw = dc->pixel_width != 0 ? std::abs(dc->pixel_width) : 1.0;
    const double ph = dc->pixel_height != 0 ? std::abs(dc->pixel_height) : 1.0;
    Mapping m{};
    if (d.mapWindow && dc->Window.width != 0) {
        m.scaleX = d.target.width() / (pw * std::abs(double(dc->Window.width)));
    } else {
        m.scaleX = d.target.width() / (pw * d.frame.width());
        m.offsetX = (dc->Window.Ox - d.frame.left()) * d.target.width() / d.frame.width();
    }
    if (d.mapWindow && dc->Window.height != 0) {
        m.scaleY = d.target.height() / (ph * std::abs(double(dc->Window.height)));
    } else {
        m.scaleY = d.target.height() / (ph * d.frame.height());
        m.offsetY = (dc->Window.Oy - d.frame.top()) * d.target.height() / d.frame.height();
    }
    return m;
}

QPointF toTarget(wmfAPI* api, const wmfDC* dc, wmfD_Coord point)
{
    const Mapping m = mapping(api, dc);
    return {point.x * m.scaleX + m.offsetX, point.y * m.scaleY + m.offsetY};
}

// Target pixels per device unit in each direction.
QSizeF deviceScale(wmfAPI* api, const wmfDC* dc)
{
    const Mapping m = mapping(api, dc);
    return {std::abs(m.scaleX), std::abs(m.scaleY)};
}

QPen pen(wmfAPI* api, const wmfDC* dc)
{
    const wmfPen* p = dc->pen;
    if (!p || WMF_PEN_STYLE(p) == PS_NULL)
        return Qt::NoPen;
    // A pen wider than the whole picture paints nothing more, and stroking one far wider (a frame of one
    // unit, a width of 65523 units) takes Qt minutes.
    const QSizeF target = device(api).target;
    const double widest = 2.0 * std::hypot(target.width(), target.height());
    double width = std::min(p->width * deviceScale(api, dc).width(), widest);
    // Windows draws every pen at least a pixel wide. Drawn smaller than its natural size, the picture
    // shrinks that pixel too, as a smaller copy of it would: a hairline fainter by as much.
    width = std::max(width, device(api).shrink);
    QColor ink = colour(p->lopnColor);
    if (width < 1.0)
        ink.setAlphaF(float(width)), width = 0.0;
    QPen result(ink, width);
    // A WMF pen is an old-style one: round ends and joins whatever its style says, and one wider than
    // a logical unit draws its dashes solid; a thinner one has the dashes of a one-pixel pen.
    const double pixel = dc->pixel_width != 0 ? std::abs(dc->pixel_width) : 1.0;
    const int style = WMF_PEN_STYLE(p);
    if (((style >= PS_DASH && style <= PS_DASHDOTDOT) || style == PS_ALTERNATE) && p->width / pixel <= 1.0) {
        result.setWidthF(0);
        result.setDashPattern(cosmeticDashes(DashStyle(style)));
    }
    result.setCapStyle(Qt::RoundCap);
    result.setJoinStyle(Qt::RoundJoin);
    return result;
}

Qt::BrushStyle hatch(U16 kind)
{
    switch (kind) {
    case HS_HORIZONTAL:
        return Qt::HorPattern;
    case HS_VERTICAL:
        return Qt::VerPattern;
    case HS_FDIAGONAL:
        return Qt::FDiagPattern;
    case HS_BDIAGONAL:
        return Qt::BDiagPattern;
    case HS_CROSS:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

QBrush brush(wmfAPI* api, const wmfDC* dc)
{
    const wmfBrush* b = dc->brush;
    if (!b)
        return Qt::NoBrush;
    switch (WMF_BRUSH_STYLE(b)) {
    case BS_NULL:
        return Qt::NoBrush;
    case BS_HATCHED:
        return QBrush(colour(b->lbColor), hatch(WMF_BRUSH_HATCH(b)));
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
    case BS_PATTERN8X8:
    case BS_DIBPATTERN8X8:
        if (const QImage* image = imageOf(api, b->bmp)) {
            // A 1-bit DIB pattern paints in its own palette's two colours. A pattern made from a
            // monochrome bitmap (BS_PATTERN) takes the colours of when it paints, as in EMF: its dark
            // bits the background colour, its light ones the text colour, as both other readers draw
            // it. Made a full-colour texture once for a run of shapes.
            if (image->depth() == 1) {
                const bool dcColours = device(api).monochromePatterns.count(image) > 0;
                const QRgb dark = dcColours ? colour(dc->bgcolor).rgb() : 0,
                           light = dcColours ? colour(dc->textcolor).rgb() : 0;
                Device::Coloured& c = device(api).coloured;
                if (c.key != image->cacheKey() || c.dcColours != dcColours || c.dark != dark || c.light != light) {
                    QImage coloured = image->convertToFormat(QImage::Format_ARGB32);
                    if (dcColours)
                        for (int y = 0; y < coloured.height(); ++y) {
                            auto* line = reinterpret_cast<QRgb*>(coloured.scanLine(y));
                            for (int x = 0; x < coloured.width(); ++x)
                                line[x] = qGray(line[x]) < 128 ? dark : light;
                        }
                    c = {image->cacheKey(), dcColours, dark, light, coloured};
                }
                return QBrush(c.image);
            }
            return QBrush(*image);
        }
        return QBrush(colour(b->lbColor));
    default:
        return QBrush(colour(b->lbColor));
    }
}

// Sets up the painter for one shape of the DC; false when the raster operation draws nothing.
bool prepare(wmfAPI* api, const wmfDC* dc, bool fill)
{
    QPainter& p = *device(api).painter;
    if (dc->ROPmode == R2_NOP)
        return false;
    device(api).drew = true;
    p.setPen(pen(api, dc));
    QBrush b = fill ? brush(api, dc) : QBrush(Qt::NoBrush);
    if (b.style() >= Qt::HorPattern && b.style() <= Qt::DiagCrossPattern && dc->bgmode == OPAQUE)
        p.setBackground(colour(dc->bgcolor)), p.setBackgroundMode(Qt::OpaqueMode);
    else
        p.setBackgroundMode(Qt::TransparentMode);
    p.setBrush(b);
    p.setCompositionMode(dc->ROPmode == R2_XORPEN || dc->ROPmode == R2_NOT ? QPainter::RasterOp_SourceXorDestination
                                                                           : QPainter::CompositionMode_SourceOver);
    return true;
}

QRectF box(wmfAPI* api, const wmfDC* dc, wmfD_Coord tl, wmfD_Coord br)
{
    return QRectF(toTarget(api, dc, tl), toTarget(api, dc, br)).normalized();
}

// Qt's antialiased rasterizer takes minutes on shapes thousands of times larger than the picture (a
// frame of one unit); at that scale their edges are straight lines, drawn as well without it.
QPainter& painterFor(wmfAPI* api, const QRectF& bounds)
{
    Device& d = device(api);
    const double largest = 4.0 * std::max(d.target.width(), d.target.height());
    const bool huge = bounds.width() > largest || bounds.height() > largest || d.painter->pen().widthF() > largest / 4;
    d.painter->setRenderHint(QPainter::Antialiasing, !huge);
    return *d.painter;
}

// Angles, counter-clockwise on screen in degrees, of the arc from `start` to `end` around the box's centre.
void arcAngles(wmfAPI* api, const wmfDrawArc_t* arc, const QRectF& r, double& startAngle, double& sweep)
{
    // The player gives the end points relative to the centre, and in the order of a clockwise arc: the
    // metafile's counter-clockwise arc runs from the player's end to its start.
    const QPointF zero = toTarget(api, arc->dc, wmfD_Coord{0, 0});
    const QPointF s = toTarget(api, arc->dc, arc->end) - zero;
    const QPointF e = toTarget(api, arc->dc, arc->start) - zero;
    // Undo the ellipse's aspect so that the angles are those of the points' directions on the circle.
    const double sx = r.width() > 0 ? r.width() : 1.0, sy = r.height() > 0 ? r.height() : 1.0;
    startAngle = std::atan2(-s.y() / sy, s.x() / sx) * 180.0 / M_PI;
    double endAngle = std::atan2(-e.y() / sy, e.x() / sx) * 180.0 / M_PI;
    sweep = endAngle - startAngle;
    // Metafiles draw arcs counter-clockwise as seen on the device, whatever the mapping.
    while (sweep <= 0)
        sweep += 360;
}

// The box of a rectangle, an ellipse or an arc, inside which a pen of the inside-frame style keeps its
// whole width; after prepare, which sets the pen.
QRectF framed(wmfAPI* api, const wmfDC* dc, const QRectF& r)
{
    if (!dc->pen || WMF_PEN_STYLE(dc->pen) != PS_INSIDEFRAME)
        return r;
    const double half = device(api).painter->pen().widthF() / 2;
    const double dx = std::min(half, r.width() / 2), dy = std::min(half, r.height() / 2);
    return r.adjusted(dx, dy, -dx, -dy);
}

enum class ArcKind { Arc, Pie, Chord };

void drawArcShape(wmfAPI* api, wmfDrawArc_t* arc, ArcKind kind)
{
    if (!prepare(api, arc->dc, kind != ArcKind::Arc))
        return;
    const QRectF r = framed(api, arc->dc, box(api, arc->dc, arc->TL, arc->BR));
    double start = 0, sweep = 360;
    arcAngles(api, arc, r, start, sweep);
    QPainterPath path;
    if (kind == ArcKind::Pie)
        path.moveTo(r.center());
    else
        path.arcMoveTo(r, start);
    path.arcTo(r, start, sweep);
    if (kind != ArcKind::Arc)
        path.closeSubpath();
    painterFor(api, r).drawPath(path);
}

void drawPie(wmfAPI* api, wmfDrawArc_t* arc)
{
    drawArcShape(api, arc, ArcKind::Pie);
}
void drawChord(wmfAPI* api, wmfDrawArc_t* arc)
{
    drawArcShape(api, arc, ArcKind::Chord);
}
void drawArc(wmfAPI* api, wmfDrawArc_t* arc)
{
    drawArcShape(api, arc, ArcKind::Arc);
}

void drawEllipse(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!prepare(api, arc->dc, true))
        return;
    const QRectF r = framed(api, arc->dc, box(api, arc->dc, arc->TL, arc->BR));
    painterFor(api, r).drawEllipse(r);
}

void flushLines(wmfAPI* api)
{
    Device& d = device(api);
    if (!d.lines)
        return;
    const Device::Lines lines = std::move(*d.lines);
    d.lines.reset();
    QPainter& p = *d.painter;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Qt strokes thin lines a segment at a time, each over the last: lines of a see-through pen are
    // filled as the one shape they outline (a fainter hairline a pixel wide).
    if (lines.pen.color().alpha() < 255 && lines.path.elementCount() > 2) {
        QPainterPathStroker stroker(lines.pen);
        stroker.setWidth(std::max(1.0, lines.pen.widthF()));
        const QPainterPath outline = stroker.createStroke(lines.path);
        p.setPen(Qt::NoPen);
        painterFor(api, outline.controlPointRect()).fillPath(outline, lines.pen.color());
        return;
    }
    p.setPen(lines.pen);
    p.setBrush(Qt::NoBrush);
    painterFor(api, lines.path.controlPointRect()).drawPath(lines.path);
}

void drawLine(wmfAPI* api, wmfDrawLine_t* line)
{
    const wmfDC* dc = line->dc;
    Device& d = device(api);
    const QLineF segment(toTarget(api, dc, line->from), toTarget(api, dc, line->to));
    // The mixing modes that show what is beneath are drawn a line at a time, as GDI draws them.
    const bool joinable = dc->ROPmode != R2_XORPEN && dc->ROPmode != R2_NOT && dc->ROPmode != R2_NOP;
    constexpr int MostElements = 10000; // a path Qt strokes in good time
    if (joinable && d.lines && d.lines->end == segment.p1() && d.lines->path.elementCount() < MostElements
        && d.lines->pen == pen(api, dc)) {
        d.lines->path.lineTo(segment.p2());
        d.lines->end = segment.p2();
        return;
    }
    flushLines(api);
    if (!prepare(api, dc, false))
        return;
    if (joinable && d.painter->pen().style() == Qt::SolidLine) {
        d.lines = Device::Lines{QPainterPath(segment.p1()), d.painter->pen(), segment.p2()};
        d.lines->path.lineTo(segment.p2());
        return;
    }
    painterFor(api, QRectF(segment.p1(), segment.p2()).normalized()).drawLine(segment);
}

// Another drawing, or a change of the clip, first puts down the lines so far.
template <auto draw, typename What> void afterLines(wmfAPI* api, What* what)
{
    flushLines(api);
    draw(api, what);
}

QPolygonF polygon(wmfAPI* api, const wmfDC* dc, const wmfD_Coord* points, U16 count)
{
    QPolygonF result;
    result.reserve(count);
    for (U16 i = 0; i < count; ++i)
        result << toTarget(api, dc, points[i]);
    return result;
}

Qt::FillRule fillRule(const wmfDC* dc)
{
    return dc->polyfillmode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
}

void polyLine(wmfAPI* api, wmfPolyLine_t* line)
{
    if (line->count < 2 || !prepare(api, line->dc, false))
        return;
    const QPolygonF points = polygon(api, line->dc, line->pt, line->count);
    painterFor(api, points.boundingRect()).drawPolyline(points);
}

void drawPolygon(wmfAPI* api, wmfPolyLine_t* line)
{
    if (line->count < 2 || !prepare(api, line->dc, true))
        return;
    const QPolygonF points = polygon(api, line->dc, line->pt, line->count);
    painterFor(api, points.boundingRect()).drawPolygon(points, fillRule(line->dc));
}

void drawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* poly)
{
    if (!prepare(api, poly->dc, true))
        return;
    QPainterPath path;
    path.setFillRule(fillRule(poly->dc));
    for (U16 i = 0; i < poly->npoly; ++i)
        if (poly->pt[i] && poly->count[i] >= 2)
            path.addPolygon(polygon(api, poly->dc, poly->pt[i], poly->count[i])), path.closeSubpath();
    painterFor(api, path.controlPointRect()).drawPath(path);
}

void drawRectangle(wmfAPI* api, wmfDrawRectangle_t* rect)
{
    if (!prepare(api, rect->dc, true))
        return;
    const QRectF r = framed(api, rect->dc, box(api, rect->dc, rect->TL, rect->BR));
    const QSizeF scale = deviceScale(api, rect->dc);
    QPainter& p = painterFor(api, r);
    if (rect->width > 0 || rect->height > 0)
        p.drawRoundedRect(r, rect->width * scale.width() / 2, rect->height * scale.height() / 2);
    else
        p.drawRect(r);
}

void drawPixel(wmfAPI* api, wmfDrawPixel_t* pixel)
{
    device(api).drew = true;
    const QPointF at = toTarget(api, pixel->dc, pixel->pt);
    const QSizeF scale = deviceScale(api, pixel->dc);
    device(api).painter->fillRect(QRectF(at,
                                         QSizeF(std::max(1.0, pixel->pixel_width * scale.width()),
                                                std::max(1.0, pixel->pixel_height * scale.height()))),
                                  colour(pixel->color));
}

void ropDraw(wmfAPI* api, wmfROP_Draw_t* rop)
{
    device(api).drew = true;
    const QRectF r = box(api, rop->dc, rop->TL, rop->BR);
    QPainter& p = *device(api).painter;
    switch (rop->ROP) {
    case BLACKNESS:
        p.fillRect(r, Qt::black);
        break;
    case WHITENESS:
        p.fillRect(r, Qt::white);
        break;
    case PATCOPY:
        p.fillRect(r, brush(api, rop->dc));
        break;
    case DSTINVERT:
    case PATINVERT:
        p.setCompositionMode(rop->ROP == DSTINVERT ? QPainter::RasterOp_NotDestination
                                                   : QPainter::RasterOp_SourceXorDestination);
        p.fillRect(r, rop->ROP == DSTINVERT ? QBrush(Qt::white) : brush(api, rop->dc));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    default:
        break; // raster operations that combine with what is drawn are rare in pictures
    }
}

// libwmf hands over a bitmap without its file header: with one in front, Qt decodes it.
void bmpRead(wmfAPI* api, wmfBMP_Read_t* read)
{
    read->bmp.data = nullptr;
    read->bmp.width = read->bmp.height = 0;
    if (!read->buffer || read->length < 12)
        return;
    const Bytes dib(read->buffer, read->length);
    const quint32 headerSize = dib.u32le(0);
    const int bits = headerSize == 12 ? dib.u16le(10) : dib.u16le(14);
    const quint32 used = headerSize >= 40 ? dib.u32le(32) : 0;
    const qint64 colours
        = bits <= 8 ? (used ? qMin<qint64>(used, 256) : qint64(1) << bits) : (headerSize >= 40 ? used : 0);
    const quint32 compression = headerSize >= 40 ? dib.u32le(16) : 0;
    const qint64 masks = headerSize == 40 && (compression == 3 || compression == 6) ? (compression == 3 ? 12 : 16) : 0;
    const qint64 pixelsAt = 14 + headerSize + colours * (headerSize == 12 ? 3 : 4) + masks;
    QByteArray file;
    file.reserve(14 + read->length);
    const quint32 total = quint32(14 + read->length);
    file.append("BM", 2);
    for (quint32 value : {total, quint32(0), quint32(pixelsAt)})
        file.append(reinterpret_cast<const char*>(&value), 4); // little-endian host
    file.append(reinterpret_cast<const char*>(read->buffer), read->length);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    auto image = std::make_unique<QImage>(reader.read());
    if (image->isNull() || image->width() > 0xFFFF || image->height() > 0xFFFF)
        return;
    read->bmp.width = static_cast<U16>(image->width());
    read->bmp.height = static_cast<U16>(image->height());
    Device& d = device(api);
    if (d.imageBytes + image->sizeInBytes() > MaxImageBytes)
        return;
    d.imageBytes += image->sizeInBytes();
    d.images.insert(image.get());
    constexpr quint16 DibCreatePatternBrush = 0x0142;
    const Bytes records(d.records);
    if (const qint64 record = playingRecordAt(api);
        record >= 0 && records.u16le(record + 4) == DibCreatePatternBrush && records.u16le(record + 6) == BS_PATTERN)
        d.monochromePatterns.insert(image.get());
    read->bmp.data = image.release();
}

void bmpFree(wmfAPI* api, wmfBMP* bmp)
{
    Device& d = device(api);
    d.monochromePatterns.erase(bmp->data);
    if (bmp->data && d.images.erase(bmp->data)) {
        const auto* image = static_cast<QImage*>(bmp->data);
        d.imageBytes -= image->sizeInBytes();
        delete image;
    }
    bmp->data = nullptr;
}

void bmpDraw(wmfAPI* api, wmfBMP_Draw_t* draw)
{
    const QImage* image = imageOf(api, draw->bmp);
    if (!image)
        return;
    const QSizeF scale = deviceScale(api, draw->dc);
    const QPointF at = toTarget(api, draw->dc, draw->pt);
    QRectF target(
        at,
        QSizeF(draw->crop.w * draw->pixel_width * scale.width(), draw->crop.h * draw->pixel_height * scale.height()));
    // The crop counts rows from the bottom of the stored bitmap.
    const QRectF source(draw->crop.x, image->height() - draw->crop.y - draw->crop.h, draw->crop.w, draw->crop.h);
    // The raster operation is the third byte of its code: the source as it is, or combined bit by bit
    // with what is there (a mask ANDed on and a picture ORed or XORed over it shows the picture through
    // the mask's holes), each pixel whole so that a mask meets its picture exactly.
    const quint32 code = (draw->type >> 16) & 0xFF;
    if (code == 0xAA) // what is there stays
        return;
    static constexpr std::pair<quint32, QPainter::CompositionMode> operations[] = {
        {0x88, QPainter::RasterOp_SourceAndDestination}, // SRCAND
        {0xEE, QPainter::RasterOp_SourceOrDestination}, // SRCPAINT
        {0x66, QPainter::RasterOp_SourceXorDestination}, // SRCINVERT
        {0x33, QPainter::RasterOp_NotSource}, // NOTSRCCOPY
    };
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    for (const auto& [operation, combined] : operations)
        if (operation == code)
            mode = combined;
    QPainter& p = *device(api).painter;
    device(api).drew = true;
    p.save();
    QImage reduced;
    if (mode != QPainter::CompositionMode_SourceOver) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Reduced, a bitmap combined pixel for pixel would keep every few pixels and lose its thin lines
        // (a scanned form's grid): it is first averaged down to the pixels it covers.
        const QRect covered = p.combinedTransform().mapRect(target.normalized()).toAlignedRect();
        if (covered.width() < source.width() || covered.height() < source.height())
            reduced = image->copy(source.toAlignedRect())
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                          .scaled(std::max(1, covered.width()), std::max(1, covered.height()), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
    }
    p.setCompositionMode(mode);
    if (reduced.isNull())
        p.drawImage(target.normalized(), *image, source);
    else
        p.drawImage(target.normalized(), reduced);
    p.restore();
}

// The text of a font's bytes in Unicode: its character set's code page, or a symbol font's characters
// where they are known. The Symbol font itself is left to the font of that name, which draws its codes.
QString windowsText(const char* text, const wmfFont* font)
{
    const QByteArray bytes(text);
    const SymbolFont symbols
        = font && font->lfFaceName ? symbolFontOf(QString::fromLatin1(font->lfFaceName)) : SymbolFont::None;
    if (symbols == SymbolFont::MtExtra || symbols == SymbolFont::Wingdings)
        return symbolText(QString::fromLatin1(bytes), symbols);
    return textFromCharset(bytes, font ? font->lfCharSet : 0);
}

bool drawnInUnicode(const wmfFont* font)
{
    if (!font || !font->lfFaceName)
        return false;
    const SymbolFont symbols = symbolFontOf(QString::fromLatin1(font->lfFaceName));
    return symbols == SymbolFont::MtExtra || symbols == SymbolFont::Wingdings;
}

// The player passes the height as a positive one whatever its sign in the file, and sizes fonts by it
// as Qt does, by the em: a negative height in the file, the characters' own. A positive one is that of
// their cells, which the records hand the player as the em of the font that draws them (see
// fontsForPlayer).
QFont qtFont(const wmfFont* font, double pixelHeight)
{
    QFont result;
    if (font && font->lfFaceName && *font->lfFaceName && !drawnInUnicode(font))
        result.setFamily(QString::fromLatin1(font->lfFaceName));
    result.setPixelSize(qMax(1, int(std::lround(pixelHeight))));
    if (font) {
        result.setWeight(font->lfWeight == 0 ? QFont::Normal : QFont::Weight(qBound(1, int(font->lfWeight), 1000)));
        result.setItalic(font->lfItalic);
        result.setUnderline(font->lfUnderline);
        result.setStrikeOut(font->lfStrikeOut);
    }
    return result;
}

// Width of the string for a font height of one: the player places aligned text with it, so it must be
// the width drawText draws.
float stringWidth(wmfAPI*, wmfFont* font, char* text)
{
    if (!text)
        return 0;
    constexpr double size = 100.0;
    const QFontMetricsF metrics(qtFont(font, size));
    return float(metrics.horizontalAdvance(windowsText(text, font)) / size);
}

void mapFont(wmfAPI*, wmfFont*) { }

// Where each of the player's records starts, up to the first that can't be read.
std::vector<qint64> recordStartsOf(const QByteArray& records)
{
    const Bytes b(records);
    std::vector<qint64> starts;
    for (qint64 pos = 18; b.has(pos, 6);) {
        const qint64 length = qint64(b.u32le(pos)) * 2;
        if (length < 6 || !b.has(pos, length))
            break;
        starts.push_back(pos);
        pos += length;
    }
    return starts;
}

// Font records as the player must take them.
// - A positive height is that of the characters' cells, taller than their em by the font's ascent and
//   descent beyond it; the player keeps only the size. Each becomes the negative height of the em
//   that gives the font drawing it cells of that height.
// - The escapement turns counter-clockwise in logical units: under a mapping that turns an axis over
//   (a window with a y axis upwards), clockwise on the device, where the player turns it
//   counter-clockwise whatever the mapping. A font made under such a mapping turns the other way.
void fontsForPlayer(QByteArray& records, const std::vector<qint64>& starts)
{
    constexpr quint16 createFont = 0x02FB, setWindowExt = 0x020C, scaleWindowExt = 0x0410, saveDc = 0x001E,
                      restoreDc = 0x0127;
    constexpr int design = 100;
    std::map<std::tuple<QString, int, bool>, double> cells; // by family, weight and italic, at the design size
    // The signs of the window's extents, as saved and restored with the DC; the picture is drawn by the
    // window alone (see mapping).
    struct Signs {
        bool x = false, y = false; // negative
        bool flipped() const { return x != y; }
    };
    Signs signs;
    std::vector<Signs> saved;
    char* data = records.data(); // detached before the reader takes its pointer
    const Bytes b(records);
    auto put = [&](qint64 at, qint16 value) {
        data[at] = char(quint16(value) & 0xFF);
        data[at + 1] = char(quint16(value) >> 8);
    };
    for (const qint64 pos : starts) {
        const qint64 length = qint64(b.u32le(pos)) * 2;
        const qint64 at = pos + 6;
        const quint16 function = b.u16le(pos + 4);
        const auto word = [&](int i) { return qint16(b.u16le(at + 2 * i)); };
        if (function == setWindowExt && length >= 10) {
            signs.y = word(0) < 0;
            signs.x = word(1) < 0;
        } else if (function == scaleWindowExt && length >= 14) {
            signs.y = signs.y != ((word(0) < 0) != (word(1) < 0));
            signs.x = signs.x != ((word(2) < 0) != (word(3) < 0));
        } else if (function == saveDc) {
            if (saved.size() < 4096)
                saved.push_back(signs);
        } else if (function == restoreDc && length >= 8) {
            const int which = word(0);
            const auto depth = qint64(saved.size());
            const qint64 keep = which < 0 ? depth + which : which - 1;
            if (keep >= 0 && keep < depth) {
                signs = saved[std::size_t(keep)];
                saved.resize(std::size_t(keep));
            }
        } else if (function == createFont && length >= 6 + 18) {
            if (signs.flipped()) {
                put(at + 4, qint16(-word(2)));
                put(at + 6, qint16(-word(3)));
            }
            const qint16 height = word(0);
            if (height > 0) {
                QByteArray face = records.mid(at + 18, std::min<qint64>(32, length - 6 - 18));
                if (const qsizetype end = face.indexOf('\0'); end >= 0)
                    face.truncate(end);
                QString family = QString::fromLatin1(face);
                const SymbolFont symbols = symbolFontOf(family);
                if (symbols == SymbolFont::MtExtra || symbols == SymbolFont::Wingdings)
                    family.clear();
                const int weight = qBound(0, int(b.u16le(at + 8)), 1000);
                const bool italic = b.u8(at + 10) != 0;
                const auto key = std::make_tuple(family, weight, italic);
                auto found = cells.find(key);
                if (found == cells.end()) {
                    QFont font;
                    if (!family.isEmpty())
                        font.setFamily(family);
                    font.setWeight(weight == 0 ? QFont::Normal : QFont::Weight(std::max(1, weight)));
                    font.setItalic(italic);
                    font.setPixelSize(design);
                    found = cells.emplace(key, QFontMetricsF(font).height()).first;
                }
                if (found->second > 0)
                    put(at, qint16(-std::max(1L, std::lround(height * design / found->second))));
            }
        }
    }
}

// Where the string and the advances of the EXTTEXTOUT record the player is reading are, when it holds
// a string of at least two characters.
struct ExtTextRecord {
    qint64 string = 0, count = 0;
    qint64 advances = -1; // -1 when the record has none for every character
};

std::optional<ExtTextRecord> playingExtTextOut(wmfAPI* api)
{
    const qint64 record = playingRecordAt(api);
    if (record < 0)
        return std::nullopt;
    const Bytes b(device(api).records);
    const qint64 length = qint64(b.u32le(record)) * 2;
    if (b.u16le(record + 4) != WmfExtTextOut || length < 14 || !b.has(record, length))
        return std::nullopt;
    ExtTextRecord text;
    text.count = b.u16le(record + 10);
    const qint64 options = b.u16le(record + 12);
    text.string = record + 14 + ((options & (ETO_OPAQUE | ETO_CLIPPED)) ? 8 : 0);
    if (text.count < 2 || text.string + text.count > record + length)
        return std::nullopt;
    const qint64 advances = text.string + (text.count + 1) / 2 * 2;
    if (advances + 2 * text.count <= record + length)
        text.advances = advances;
    return text;
}

// The string of the EXTTEXTOUT record the player is reading, when it needs the whole string's layout
// (right-to-left text, joining marks) and the player hands it over one character at a time for its
// advances; empty otherwise.
QByteArray wholeRecordText(wmfAPI* api, const wmfDC* dc, qint64& record)
{
    record = playingRecordAt(api);
    const std::optional<ExtTextRecord> text = playingExtTextOut(api);
    if (!text)
        return {};
    QByteArray bytes = device(api).records.mid(text->string, text->count);
    if (bytes.contains('\0') || !needsWholeLayout(windowsText(bytes.constData(), dc->font)))
        return {};
    return bytes;
}

// The sum of the advances of the EXTTEXTOUT record the player is reading, in its units, when it hands
// the string over a character at a time for them; -1 otherwise.
double recordAdvances(wmfAPI* api, const wmfDC* dc)
{
    const std::optional<ExtTextRecord> text = playingExtTextOut(api);
    if (!text || text->advances < 0)
        return -1;
    const Bytes b(device(api).records);
    double sum = 0;
    for (qint64 i = 0; i < text->count; ++i)
        sum += qint16(b.u16le(text->advances + 2 * i));
    return sum * std::abs(dc->pixel_width != 0 ? dc->pixel_width : 1.0);
}

// How the player placed the string it hands over: the sum of its record's advances (in the player's
// units) when it comes a character at a time, or -1 for a string handed over whole; and whether it is
// drawn whole from its first character's place.
struct Placing {
    double advances = -1;
    bool fromFirst = false;
};

void drawString(wmfAPI* api, wmfDrawText_t* text, Placing placing);

// Whether a record between two others moves the current position, or may bring back another.
bool movesBetween(const Device& dev, qint64 from, qint64 to)
{
    const Bytes b(dev.records);
    for (auto at = std::upper_bound(dev.recordStarts.begin(), dev.recordStarts.end(), from);
         at != dev.recordStarts.end() && *at < to; ++at) {
        const quint16 function = b.u16le(*at + 4);
        if (function == WmfMoveTo || function == WmfLineTo || function == WmfSaveDc || function == WmfRestoreDc)
            return true;
    }
    return from >= to;
}

void drawText(wmfAPI* api, wmfDrawText_t* text)
{
    // ETO_OPAQUE fills the record's rectangle in the background colour whatever the background mode,
    // before any character; a string the player hands over a character at a time fills it once.
    if (text->flags & ETO_OPAQUE) {
        Device& dev = device(api);
        const qint64 record = playingRecordAt(api);
        if (record < 0 || dev.opaqueTextRecord != record) {
            dev.opaqueTextRecord = record;
            const QRectF r = box(api, text->dc, text->TL, text->BR);
            if (!r.isEmpty()) {
                dev.drew = true;
                dev.painter->fillRect(r, colour(text->dc->bgcolor));
            }
        }
    }
    if (!text->str || !*text->str)
        return;
    // A string the player gives a character at a time that needs its whole layout is drawn whole at
    // its first character's place, and its other characters are left out.
    qint64 record = -1;
    const QByteArray whole = wholeRecordText(api, text->dc, record);
    if (!whole.isEmpty()) {
        Device& dev = device(api);
        if (dev.wholeTextRecord == record)
            return;
        dev.wholeTextRecord = record;
        wmfDrawText_t all = *text;
        QByteArray terminated = whole;
        all.str = terminated.data();
        const wmfFont* font = text->dc->font;
        all.font_ratio = font && font->lfWidth != 0 && font->lfHeight != 0
            ? std::abs(double(qint16(font->lfWidth)) / double(qint16(font->lfHeight)))
            : 1.0;
        drawString(api, &all, {recordAdvances(api, text->dc), true});
        return;
    }
    drawString(api, text, {recordAdvances(api, text->dc), false});
}

void drawString(wmfAPI* api, wmfDrawText_t* text, Placing placing)
{
    const wmfDC* dc = text->dc;
    const QSizeF scale = deviceScale(api, dc);
    const double height = text->font_height * scale.height();
    if (height < 0.5 || height > 1e5)
        return;
    const QFont font = qtFont(dc->font, height);
    const QString shown = windowsText(text->str, dc->font);
    const QFontMetricsF metrics(font);
    // The character spacing (SetTextCharacterExtra) follows every character, the last too.
    const double extra = dc->charextra != 0 && shown.size() > 1 && !needsWholeLayout(shown)
        ? qint16(dc->charextra) * scale.width()
        : 0.0;
    const double natural = metrics.horizontalAdvance(shown), spacing = extra * double(shown.size());
    // The player reports a ratio of 1 for a font of default width and a string drawn as a whole. A font
    // of another width asks for the characters stretched by the ratio. Text with advances comes a
    // character at a time, each with the ratio of its advance to its width in our font: a font
    // standing in for the writer's that is wider than the advances is narrowed to them, so that each
    // character keeps to its own place, and never widened.
    // The player gives a font of default width its height as width.
    const bool defaultWidth = !dc->font || dc->font->lfWidth == 0
        || std::abs(qint16(dc->font->lfWidth)) == std::abs(qint16(dc->font->lfHeight));
    // The player takes the ratio of a character's advance to its width in its own units, which a window
    // of another shape than the target's squeezes or widens: on the target it is so much the other way.
    const bool eachAdvance = defaultWidth && placing.advances >= 0 && !placing.fromFirst && scale.height() > 0;
    const double ratio = eachAdvance ? text->font_ratio * scale.width() / scale.height() : double(text->font_ratio);
    double stretch = 1.0, cell = natural;
    if (ratio > 0 && std::abs(ratio - 1.0) > 1e-3) {
        if (!defaultWidth) {
            const double average = metrics.averageCharWidth() / height;
            if (average > 0)
                stretch = qBound(0.01, ratio / average, 40.0);
            cell = natural * stretch;
        } else if (shown.size() == 1 && !needsWholeLayout(shown)) {
            stretch = std::clamp(ratio, 0.3, 1.0);
            cell = natural * std::min(ratio, 1e3);
        }
    }
    cell += spacing;
    QPainter& p = *device(api).painter;
    device(api).drew = true;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // ETO_CLIPPED keeps the characters inside the record's rectangle.
    if (text->flags & ETO_CLIPPED)
        p.setClipRect(box(api, dc, text->TL, text->BR), Qt::IntersectClip);
    // The player has placed the reference point on the baseline according to the text alignment. At
    // the current position (TA_UPDATECP) it moves the position down a line after each string, not
    // along the baseline by the string's width, and a line written in runs came out as a column: a
    // left-aligned string handed over whole continues where the one before it ended when nothing
    // that moves the position stands between them (a font height lower for text aligned by its top,
    // as the player places it).
    QPointF at = toTarget(api, dc, text->pt);
    Device& dev = device(api);
    const bool run = (dc->textalign & TA_UPDATECP) && (dc->textalign & (TA_CENTER | TA_RIGHT)) == 0
        && placing.advances < 0 && (!dc->font || dc->font->lfEscapement == 0);
    const QPointF drop(0, (dc->textalign & TA_BASELINE) == 0 ? height : 0.0);
    const qint64 record = run ? playingRecordAt(api) : -1;
    if (record >= 0 && dev.runRecord >= 0 && !movesBetween(dev, dev.runRecord, record))
        at = dev.runEnd + drop;
    p.translate(at);
    // The escapement turns the baseline counter-clockwise on the device, in tenths of a degree.
    if (dc->font && dc->font->lfEscapement != 0)
        p.rotate(-dc->font->lfEscapement / 10.0);
    // The player moves centred and right-aligned text alike back along the baseline by half its width:
    // half the sum of the advances, or the string's width at a font as wide as it is high in its x
    // units. Centred text moves by half the width drawn here, right-aligned text by the whole.
    const double drawn = natural * stretch + spacing;
    if (record >= 0) {
        dev.runRecord = record;
        dev.runEnd = at - drop + QPointF(drawn, 0);
    }
    const U16 align = dc->textalign & (TA_CENTER | TA_RIGHT);
    if (align != 0 && scale.height() > 0) {
        const double share = align == TA_CENTER ? 0.5 : 1.0;
        double given = 0, wanted = 0;
        if (placing.advances >= 0) {
            given = placing.advances * scale.width() / 2;
            wanted = (placing.fromFirst ? drawn : placing.advances * scale.width()) * share;
        } else {
            given = drawn * scale.width() / scale.height() / 2;
            wanted = drawn * share;
        }
        p.translate(given - wanted, 0);
    }
    // The player puts the baseline at the reference point for TA_BOTTOM too, and a font height below it
    // for TA_TOP: the bottom of the cell is the descent below the baseline, its top the ascent above.
    if ((dc->textalign & TA_BASELINE) == TA_BOTTOM)
        p.translate(0, -metrics.descent());
    else if ((dc->textalign & TA_BASELINE) == 0)
        p.translate(0, metrics.ascent() - height);
    // An opaque background fills the characters' cells (the player's estimate of them is as wide as
    // its placing width, and would cover what stands beside the text; a character's cell is as wide
    // as its advance, and a wider one would cover the character before it).
    if (dc->bgmode == OPAQUE)
        p.fillRect(QRectF(0, -metrics.ascent(), cell, metrics.height()), colour(dc->bgcolor));
    // Stretched text is drawn as outlines: Qt's glyph images of a stretched font, or under a stretching
    // transform, are cut off at the glyphs' unstretched width.
    if (std::abs(stretch - 1.0) > 1e-3 || extra != 0) {
        QPainterPath outline;
        if (extra != 0) {
            double x = 0;
            for (const QChar c : shown) {
                outline.addText(QPointF(x, 0), font, QString(c));
                x += metrics.horizontalAdvance(c) + extra / stretch;
            }
        } else {
            outline.addText(QPointF(0, 0), font, shown);
        }
        p.scale(stretch, 1.0);
        p.fillPath(outline, colour(dc->textcolor));
    } else {
        p.setFont(font);
        p.setPen(colour(dc->textcolor));
        p.setBackgroundMode(Qt::TransparentMode);
        p.drawText(QPointF(0, 0), shown);
    }
    p.restore();
}

void regionPaint(wmfAPI* api, wmfPolyRectangle_t* rects)
{
    device(api).drew = true;
    QPainter& p = *device(api).painter;
    // The player paints InvertRegion as PaintRegion: it inverts what is there instead.
    const bool invert = playingRecord(api) == 0x012A;
    p.setCompositionMode(invert ? QPainter::RasterOp_NotDestination : QPainter::CompositionMode_SourceOver);
    for (unsigned int i = 0; i < rects->count; ++i)
        p.fillRect(box(api, rects->dc, rects->TL[i], rects->BR[i]), invert ? QBrush(Qt::white) : brush(api, rects->dc));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void regionFrame(wmfAPI* api, wmfPolyRectangle_t* rects)
{
    QPainter& p = *device(api).painter;
    const QSizeF scale = deviceScale(api, rects->dc);
    const double w = std::max(1.0, rects->width * scale.width()), h = std::max(1.0, rects->height * scale.height());
    for (unsigned int i = 0; i < rects->count; ++i) {
        const QRectF r = box(api, rects->dc, rects->TL[i], rects->BR[i]);
        p.fillRect(QRectF(r.left(), r.top(), r.width(), h), brush(api, rects->dc));
        p.fillRect(QRectF(r.left(), r.bottom() - h, r.width(), h), brush(api, rects->dc));
        p.fillRect(QRectF(r.left(), r.top(), w, r.height()), brush(api, rects->dc));
        p.fillRect(QRectF(r.right() - w, r.top(), w, r.height()), brush(api, rects->dc));
    }
}

void regionClip(wmfAPI* api, wmfPolyRectangle_t* rects)
{
    QPainter& p = *device(api).painter;
    if (rects->count == 0) {
        p.setClipping(false);
        return;
    }
    QPainterPath clip;
    for (unsigned int i = 0; i < rects->count; ++i)
        clip.addRect(box(api, rects->dc, rects->TL[i], rects->BR[i]));
    p.setClipPath(clip);
}

void nothing(wmfAPI*) { }
void noFlood(wmfAPI*, wmfFlood_t*) { }
void noUserData(wmfAPI*, wmfUserData_t*) { }

// Called by wmf_lite_create: our functions as the device, and the font functions the lite library needs.
void setUpDevice(wmfAPI* api)
{
    auto* fr = static_cast<wmfFunctionReference*>(api->function_reference);
    fr->device_open = fr->device_close = fr->device_begin = fr->device_end = nothing;
    fr->flood_interior = fr->flood_exterior = noFlood;
    fr->draw_pixel = afterLines<drawPixel, wmfDrawPixel_t>;
    fr->draw_pie = afterLines<drawPie, wmfDrawArc_t>;
    fr->draw_chord = afterLines<drawChord, wmfDrawArc_t>;
    fr->draw_arc = afterLines<drawArc, wmfDrawArc_t>;
    fr->draw_ellipse = afterLines<drawEllipse, wmfDrawArc_t>;
    fr->draw_line = drawLine;
    fr->poly_line = afterLines<polyLine, wmfPolyLine_t>;
    fr->draw_polygon = afterLines<drawPolygon, wmfPolyLine_t>;
    fr->draw_polypolygon = afterLines<drawPolyPolygon, wmfPolyPoly_t>;
    fr->draw_rectangle = afterLines<drawRectangle, wmfDrawRectangle_t>;
    fr->rop_draw = afterLines<ropDraw, wmfROP_Draw_t>;
    fr->bmp_draw = afterLines<bmpDraw, wmfBMP_Draw_t>;
    fr->bmp_read = bmpRead;
    fr->bmp_free = bmpFree;
    fr->draw_text = afterLines<drawText, wmfDrawText_t>;
    fr->udata_init = fr->udata_copy = fr->udata_set = fr->udata_free = noUserData;
    fr->region_frame = afterLines<regionFrame, wmfPolyRectangle_t>;
    fr->region_paint = afterLines<regionPaint, wmfPolyRectangle_t>;
    fr->region_clip = afterLines<regionClip, wmfPolyRectangle_t>;

    auto* fonts = static_cast<wmfFontData*>(wmf_malloc(api, sizeof(wmfFontData)));
    if (!fonts) {
        api->err = wmf_E_InsMem;
        return;
    }
    fonts->map = mapFont;
    fonts->stringwidth = stringWidth;
    fonts->user_data = nullptr;
    api->font_data = fonts;
}

struct Player {
    wmfAPI* api = nullptr;
    ~Player()
    {
        if (api)
            wmf_lite_destroy(api);
    }
};

// Whether the records put a bitmap down by combining it with what is there (AND, OR, XOR...) rather
// than over it: how a WMF says that a picture is transparent.
bool combinesBitmaps(const Bytes& in, const std::vector<qint64>& starts)
{
    constexpr quint32 SourceCopy = 0x00CC0020;
    return std::any_of(starts.begin(), starts.end(), [&](qint64 pos) {
        const quint16 function = in.u16le(pos + 4);
        return (function == WmfStretchDib || function == WmfDibStretchBlt || function == WmfDibBitBlt)
            && in.u32le(pos + 6) != SourceCopy;
    });
}

// A WMF made from an EMF (by GDI's conversion, and every WMF that LibreOffice writes) carries that EMF
// in comment records, a piece in each, in order. The EMF is the picture as it was drawn. Where the
// WMF's own records say transparency as raster operations on bitmaps, they only approximate it, and
// readers that find the EMF draw it instead. Otherwise the records are what the writer drew, and the
// EMF's frame, measured on the writer's device in whole millimetres, can cut them: they are drawn.
// Empty unless every piece is there and they add up to the size they announce.
QByteArray embeddedEmf(const QByteArray& records, const std::vector<qint64>& starts)
{
    constexpr quint16 MetaEscape = 0x0626;
    constexpr quint16 MfComment = 0x000F;
    constexpr quint32 EmfComment = 0x43464D57; // "WMFC"
    constexpr qint64 PieceHeader = 34;
    const Bytes in(records);
    if (!combinesBitmaps(in, starts))
        return {};
    QByteArray emf;
    quint32 pieces = 0;
    quint32 announced = 0;
    quint32 total = 0;
    for (const qint64 pos : starts) {
        const qint64 length = qint64(in.u32le(pos)) * 2;
        const qint64 at = pos + 10; // the comment, after the escape's function and byte count
        if (in.u16le(pos + 4) == MetaEscape && in.u16le(pos + 6) == MfComment && in.u32le(at) == EmfComment) {
            const qint64 bytes = in.u16le(pos + 8);
            const quint32 count = in.u32le(at + 18);
            const quint32 piece = in.u32le(at + 22);
            const quint32 remaining = in.u32le(at + 26);
            const quint32 size = in.u32le(at + 30);
            if (in.u32le(at + 4) != 1 || bytes < PieceHeader || bytes + 10 > length || piece > bytes - PieceHeader)
                return {};
            if (pieces == 0) {
                announced = count;
                total = size;
                if (qint64(total) > records.size())
                    return {};
            } else if (count != announced || size != total) {
                return {};
            }
            if (qint64(emf.size()) + piece > total || remaining != total - quint32(emf.size()) - piece)
                return {};
            emf.append(records.constData() + at + PieceHeader, qsizetype(piece));
            ++pieces;
        }
    }
    if (pieces == 0 || pieces != announced || quint32(emf.size()) != total)
        return {};
    return emf;
}

} // namespace

QImage renderWmf(const QByteArray& bytes, QSize size, QColor background)
{
    MetafileHeader header;
    try {
        header = readWmfHeader(Bytes(bytes));
    } catch (const BadPicture&) {
        return {};
    }
    // The player gets the records without the placeable header: the frame is ours to apply, and the
    // header's unit and checksum can't trouble the library then.
    QByteArray records = playableWmfRecords(bytes, header);
    if (records.isEmpty())
        return {};
    std::vector<qint64> starts = recordStartsOf(records);
    if (const QByteArray emf = embeddedEmf(records, starts); !emf.isEmpty()) {
        QImage drawn = renderEmf(emf, size, background);
        if (!drawn.isNull())
            return drawn;
    }
    fontsForPlayer(records, starts);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(background);

    Device dev;
    dev.records = records;
    dev.recordStarts = std::move(starts);
    dev.frame = header.frame;
    dev.mapWindow = header.windowExtent;
    dev.target = QSizeF(size);
    const QSizeF natural = header.twips / TwipsPerPixel;
    if (!natural.isEmpty())
        dev.shrink = std::min({1.0, size.width() / natural.width(), size.height() / natural.height()});
    wmfAPI_Options options{};
    options.function = setUpDevice;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    Player player;
    if (wmf_lite_create(&player.api, flags, &options) != wmf_E_None || !player.api)
        return {};
    player.api->device_data = &dev;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(QRect(QPoint(0, 0), size));
    dev.painter = &painter;
    wmfD_Rect bbox{};
    const bool played
        = wmf_mem_open(player.api, reinterpret_cast<unsigned char*>(records.data()), long(records.size())) == wmf_E_None
        && wmf_scan(player.api, 0, &bbox) == wmf_E_None && wmf_play(player.api, 0, &bbox) == wmf_E_None;
    flushLines(player.api);
    painter.end();
    player.api->device_data = nullptr;
    // A record the player can't take ends the picture there; only a file of which nothing was drawn
    // is refused.
    if (!played && !dev.drew)
        return {};
    return image;
}

} // namespace platform::pictures
