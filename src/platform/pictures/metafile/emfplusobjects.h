#pragma once
// The graphics objects of EMF+ (brushes, pens, paths, regions, images, fonts, string formats), each
// read from its own bytes: every count and size is checked against them before anything is allocated,
// and an object that doesn't fit is refused whole.

#include "platform/pictures/bytes.h"

#include <QByteArray>
#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <array>
#include <memory>
#include <optional>
#include <variant>

namespace platform::pictures::emfplus {

// An ARGB value as EMF+ stores it: blue, green, red, alpha.
inline QColor argb(quint32 value)
{
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF), int(value >> 24));
}

std::optional<QTransform> matrixAt(const Bytes& b, qint64 at);
// The matrix at `at` into `into`, and `at` past it; false when it can't be read.
bool readMatrix(const Bytes& b, qint64& at, QTransform& into);
QRectF rectFAt(const Bytes& b, qint64 at);
// `count` points from `at`: floats, 16-bit integers (compressed) or relative steps of 7 or 15 bits.
// `end` is where the points stop; nothing when they don't fit in the bytes or aren't finite.
std::optional<QPolygonF> readPoints(const Bytes& b, qint64 at, quint32 count, bool compressed, bool relative,
                                    qint64* end = nullptr);
// `count` rectangles from `at`, floats or 16-bit integers.
std::optional<std::vector<QRectF>> readRects(const Bytes& b, qint64 at, quint32 count, bool compressed);

// A path gradient's colours: at each point of its boundary (the last one given repeats), at its
// centre, and the blend between them, from the boundary (position 0) to the centre (1).
struct PathGradientData {
    QPainterPath boundary; // the brush's space
    QPointF centre;
    QColor centreColour;
    QList<QColor> surround;
    QGradientStops presets; // colours by position, given instead of the surround and centre colours
    QList<QPointF> factors; // (position, share of the centre colour)
    QPointF focus; // the share of the shape, across and down, drawn in the centre colour
};

struct Brush {
    enum Kind { Solid, Hatch, Texture, Linear, PathGradient } kind = Solid;
    QColor colour = Qt::black; // solid; a hatch's lines
    QColor back; // a hatch's background
    quint32 hatch = 0;
    QImage texture;
    QTransform transform; // the brush's space to world units
    quint32 wrap = 0;
    QRectF rect; // a linear gradient runs across it, left to right
    QGradientStops stops;
    std::shared_ptr<const PathGradientData> path;
};

// A line's end drawn as a shape: in pen widths, the line running up the y axis to the origin.
struct LineCap {
    QPainterPath fill, outline;
    double inset = 0; // how far the line stops short of its end
};

struct Pen {
    double width = 1;
    quint32 unit = 0;
    Brush brush;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    double miterLimit = 10;
    qint32 style = 0;
    QList<qreal> dashes; // in pen widths
    double dashOffset = 0;
    QTransform transform;
    std::optional<LineCap> startCap, endCap;
    bool inset = false; // drawn inside a closed figure, not centred on its outline
    QList<qreal> compound; // bands across the line, as pairs of fractions of its width
};

struct Region {
    QPainterPath path; // world units
    bool infinite = false;
};

struct Image {
    QImage bitmap;
    QByteArray metafile; // a picture of its own, drawn when it is used
    bool wmf = false;
    QSizeF size; // pixels of the bitmap, or the metafile's frame in its units
};

struct Font {
    double emSize = 12;
    quint32 unit = 3;
    qint32 style = 0;
    QString family;
};

struct StringFormat {
    quint32 flags = 0, align = 0, lineAlign = 0;
    quint32 hotkeyPrefix = 0, trimming = 0;
    double firstTab = 0;
    QList<qreal> tabs; // each from the one before
};

struct ImageAttributes {
    quint32 wrap = 0;
    QColor clamp; // beyond the picture, when it is not tiled
};

using Object
    = std::variant<std::monostate, Brush, Pen, QPainterPath, Region, Image, Font, StringFormat, ImageAttributes>;

// The object of `type` in `b` (which starts with its version); monostate when it can't be read.
Object readObject(quint32 type, const Bytes& b);

// A path object's bytes, on their own or inside another object.
std::optional<QPainterPath> readPath(const Bytes& b);

// Points of a cardinal spline of `tension` as a path of Bézier segments.
QPainterPath curvePath(const QPolygonF& points, double tension, bool closed, int offset = 0, int segments = -1);

// An image effect that the next DrawImagePoints record applies: a colour matrix (brightness and
// contrast are given as one), or a blur of a radius in the picture's pixels.
struct ImageEffect {
    enum Kind { Matrix, Blur } kind = Matrix;
    std::array<double, 25> matrix{}; // the new colour is (r, g, b, a, 1) times it, row by row
    double radius = 0;
};
// The effect of a serialised object: its identifier, size and data; nothing for effects not drawn.
std::optional<ImageEffect> readEffect(const Bytes& b);
QImage appliedEffect(const QImage& picture, const ImageEffect& effect);

// A path gradient's colours over its boundary's bounding box, `scale` pixels a unit across and down,
// transparent outside the boundary; `toBrush` maps the picture's pixels to the brush's space.
// Each figure of the boundary is a fan of triangles from the centre, the colour along each spoke
// blended from the boundary's to the centre's.
struct GradientPicture {
    QImage image;
    QTransform toBrush;
};
GradientPicture pathGradientPicture(const PathGradientData& gradient, QSizeF scale);

} // namespace platform::pictures::emfplus
