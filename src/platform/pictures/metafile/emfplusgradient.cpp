// Path gradients drawn as GDI+ draws them: the boundary flattened, each figure a fan of triangles
// from the centre point, each triangle's colours between its two boundary points' and the centre's.

#include "platform/pictures/metafile/emfplusobjects.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::pictures::emfplus {
namespace {

constexpr int MaxSide = 1024;
constexpr qint64 MaxPixels = 1LL << 20;
constexpr int Steps = 1024; // the blend looked up at this many positions
constexpr int MaxCurveSteps = 64;

struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
};

Colour colourOf(const QColor& c)
{
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

Colour mix(const Colour& x, const Colour& y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

QRgb premultiplied(const Colour& c)
{
    const auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0F, 1.0F) * 255)); };
    const int a = byte(c.a);
    return qRgba(byte(c.r * c.a), byte(c.g * c.a), byte(c.b * c.a), a);
}

struct Vertex {
    QPointF at; // picture pixels
    Colour colour;
};

// The figures of the boundary as polygons, each point with its colour: the surround colour of the
// path's point it stands for, or between two of them along a curve.
std::vector<std::vector<Vertex>> figures(const PathGradientData& g, const QTransform& toPicture)
{
    std::vector<std::vector<Vertex>> result;
    const QPainterPath& path = g.boundary;
    const qsizetype colours = g.surround.size();
    auto colourAt = [&](int index) { return colourOf(g.surround.at(std::min<qsizetype>(index, colours - 1))); };
    int start = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF here = toPicture.map(QPointF(e.x, e.y));
        if (e.type == QPainterPath::MoveToElement || result.empty()) {
            result.emplace_back();
            start = i;
        }
        std::vector<Vertex>& figure = result.back();
        if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount() && !figure.empty()) {
            const Vertex from = figure.back();
            const QPointF c1 = here, c2 = toPicture.map(QPointF(path.elementAt(i + 1)));
            const QPointF to = toPicture.map(QPointF(path.elementAt(i + 2)));
            const Colour toColour = colourAt(i + 2);
            const double span = QLineF(from.at, c1).length() + QLineF(c1, c2).length() + QLineF(c2, to).length();
            const int steps = std::clamp(int(span / 3), 2, MaxCurveSteps);
            for (int s = 1; s <= steps; ++s) {
                const double t = double(s) / steps, u = 1 - t;
                const QPointF p = u * u * u * from.at + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * to;
                figure.push_back({p, mix(from.colour, toColour, float(t))});
            }
            i += 2;
            continue;
        }
        // A closing line back to the figure's start takes the start's colour.
        const bool closing = i >= colours && i > start && QPointF(e.x, e.y) == QPointF(path.elementAt(start));
        figure.push_back({here, closing ? colourAt(start) : colourAt(i)});
    }
    return result;
}

// The share of the centre colour at each position from the boundary (0) to the centre (1), or the
// preset colour there.
struct Blend {
    std::array<float, Steps + 1> share{};
    std::array<Colour, Steps + 1> preset{};
    bool presets = false;
};

Blend blendOf(const PathGradientData& g)
{
    Blend blend;
    blend.presets = g.presets.size() >= 2;
    for (int i = 0; i <= Steps; ++i) {
        const double t = double(i) / Steps;
        if (blend.presets) {
            const auto above = std::find_if(g.presets.cbegin(), g.presets.cend(),
                                            [&](const QGradientStop& s) { return s.first >= t; });
            if (above == g.presets.cbegin())
                blend.preset[std::size_t(i)] = colourOf(above->second);
            else if (above == g.presets.cend())
                blend.preset[std::size_t(i)] = colourOf(g.presets.back().second);
            else {
                const auto below = above - 1;
                const double span = above->first - below->first;
                blend.preset[std::size_t(i)] = mix(colourOf(below->second), colourOf(above->second),
                                                   float(span > 0 ? (t - below->first) / span : 1.0));
            }
        } else if (!g.factors.isEmpty()) {
            const auto above
                = std::find_if(g.factors.cbegin(), g.factors.cend(), [&](const QPointF& f) { return f.x() >= t; });
            double share = 0;
            if (above == g.factors.cbegin())
                share = above->y();
            else if (above == g.factors.cend())
                share = g.factors.back().y();
            else {
                const auto below = above - 1;
                const double span = above->x() - below->x();
                share = below->y() + (above->y() - below->y()) * (span > 0 ? (t - below->x()) / span : 1.0);
            }
            blend.share[std::size_t(i)] = float(share);
        } else {
            blend.share[std::size_t(i)] = float(t);
        }
    }
    return blend;
}

// The pixels of the triangle from `centre` to `a` and `b` whose centres are inside it, or with
// `edges` those within a pixel of it that are still empty.
template <typename ColourFor>
void fillTriangle(QImage& image, QPointF centre, const Vertex& a, const Vertex& b, bool edges,
                  const ColourFor& colourFor)
{
    // A point is centre + s * (a - centre) + s * u * (b - a), s and u from 0 to 1.
    const QPointF e1 = a.at - centre, e2 = b.at - a.at;
    const double det = e1.x() * e2.y() - e1.y() * e2.x();
    if (std::abs(det) < 1e-9)
        return;
    const std::array<QPointF, 3> corner{centre, a.at, b.at};
    const double top = std::min({centre.y(), a.at.y(), b.at.y()});
    const double bottom = std::max({centre.y(), a.at.y(), b.at.y()});
    const int grow = edges ? 1 : 0;
    // A centre far outside the boundary makes triangles far larger than the picture.
    auto pixel = [](double v, int size) { return int(std::clamp(v, -2.0, double(size) + 2)); };
    const int y0 = std::max(0, pixel(std::floor(top - 0.5), image.height()) - grow);
    const int y1 = std::min(image.height() - 1, pixel(std::ceil(bottom - 0.5), image.height()) + grow);
    for (int y = y0; y <= y1; ++y) {
        // Where the row's centre line crosses the triangle, or the rows next to it for the edges.
        const double py = std::clamp(y + 0.5, top, bottom);
        double left = 1e300, right = -1e300;
        for (std::size_t c = 0; c < 3; ++c) {
            const QPointF p = corner[c], q = corner[(c + 1) % 3];
            if (py < std::min(p.y(), q.y()) || py > std::max(p.y(), q.y()))
                continue;
            const double dy = q.y() - p.y();
            if (std::abs(dy) < 1e-12) {
                left = std::min({left, p.x(), q.x()});
                right = std::max({right, p.x(), q.x()});
                continue;
            }
            const double x = p.x() + (q.x() - p.x()) * (py - p.y()) / dy;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (left > right)
            continue;
        const int x0 = std::max(0, pixel(std::ceil(left - 0.5), image.width()) - grow);
        const int x1 = std::min(image.width() - 1, pixel(std::floor(right - 0.5), image.width()) + grow);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            if (edges && qAlpha(line[x]) != 0)
                continue;
            const double dx = x + 0.5 - centre.x(), dy = y + 0.5 - centre.y();
            const double s = (dx * e2.y() - dy * e2.x()) / det;
            const double su = (e1.x() * dy - e1.y() * dx) / det;
            const double spoke = std::clamp(s, 0.0, 1.0);
            const double u = s > 1e-9 ? std::clamp(su / s, 0.0, 1.0) : 0.0;
            line[x] = premultiplied(colourFor(spoke, mix(a.colour, b.colour, float(u))));
        }
    }
}

} // namespace

GradientPicture pathGradientPicture(const PathGradientData& g, QSizeF scale)
{
    const QRectF bounds = g.boundary.boundingRect();
    if (bounds.isEmpty() || !(scale.width() > 0) || !(scale.height() > 0))
        return {};
    double sx = scale.width(), sy = scale.height();
    // Fewer pixels than the picture shows, when it would be larger than this.
    const double w = bounds.width() * sx, h = bounds.height() * sy;
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(bounds.x()) || !std::isfinite(bounds.y()))
        return {};
    double shrink = std::max({1.0, w / MaxSide, h / MaxSide, std::sqrt(w * h / double(MaxPixels))});
    sx /= shrink, sy /= shrink;
    const QSize size(std::clamp(int(std::ceil(bounds.width() * sx)), 1, MaxSide),
                     std::clamp(int(std::ceil(bounds.height() * sy)), 1, MaxSide));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    const QTransform toPicture = QTransform::fromTranslate(-bounds.x(), -bounds.y()) * QTransform::fromScale(sx, sy);
    const QPointF centre = toPicture.map(g.centre);
    const Colour centreColour = colourOf(g.centreColour);
    const Blend blend = blendOf(g);
    const double focus = std::clamp((g.focus.x() + g.focus.y()) / 2, 0.0, 0.999);
    auto colourFor = [&](double spoke, const Colour& edge) {
        // `spoke`: 0 at the centre, 1 on the boundary.
        double t = 1 - spoke;
        if (focus > 0)
            t = spoke <= focus ? 1.0 : (1 - spoke) / (1 - focus);
        const auto step = std::size_t(std::lround(std::clamp(t, 0.0, 1.0) * Steps));
        return blend.presets ? blend.preset[step] : mix(edge, centreColour, blend.share[step]);
    };

    const auto polygons = figures(g, toPicture);
    // First each triangle's own pixels, then the pixels just outside the shape that its
    // antialiased edge reaches, in the colour of the nearest point inside.
    for (const bool edges : {false, true}) {
        for (const std::vector<Vertex>& figure : polygons) {
            const std::size_t n = figure.size();
            for (std::size_t k = 0; n >= 2 && k < n; ++k)
                fillTriangle(image, centre, figure[k], figure[(k + 1) % n], edges, colourFor);
        }
    }
    return {image, QTransform::fromScale(1 / sx, 1 / sy) * QTransform::fromTranslate(bounds.x(), bounds.y())};
}

} // namespace platform::pictures::emfplus
