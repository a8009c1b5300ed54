// The EMF player's mapping: logical units through the world and page transforms to the picture.

#include "platform/pictures/metafile/emfplayer.h"

namespace platform::pictures::emf {

namespace {

// GDI's MulDiv: a * b / c rounded to the nearest whole number; nothing when c is 0 or the result
// leaves 32 bits.
std::optional<double> mulDiv(double a, double b, double c)
{
    if (c == 0)
        return std::nullopt;
    const double v = std::round(a * b / c);
    if (!finite(v) || std::abs(v) > 2147483647.0)
        return std::nullopt;
    return v;
}

} // namespace

// Logical units to the reference device's pixels. The extents hold every mode's scale: the fixed
// modes get theirs when they are chosen, from the reference device's size.
QTransform Player::pageTransform() const
{
    const double sx = m_dc.viewportExt.width() / m_dc.windowExt.width();
    const double sy = m_dc.viewportExt.height() / m_dc.windowExt.height();
    return QTransform::fromTranslate(-m_dc.windowOrg.x(), -m_dc.windowOrg.y()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(m_dc.viewportOrg.x(), m_dc.viewportOrg.y());
}

// As GDI does: choosing the scalable mode already in use changes nothing; the anisotropic mode keeps
// the extents of the mode before; every other mode starts from its own (the isotropic one from the
// tenth of a millimetre, y upwards).
void Player::setMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return;
    if (mode == m_dc.mapMode && (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC))
        return;
    m_dc.mapMode = mode;
    if (mode == MM_ANISOTROPIC)
        return;
    if (mode == MM_TEXT) {
        m_dc.windowExt = m_dc.viewportExt = QSizeF(1, 1);
        return;
    }
    double perMm = 10; // MM_LOMETRIC, MM_ISOTROPIC
    if (mode == MM_HIMETRIC)
        perMm = 100;
    else if (mode == MM_LOENGLISH)
        perMm = 100 / 25.4;
    else if (mode == MM_HIENGLISH)
        perMm = 1000 / 25.4;
    else if (mode == MM_TWIPS)
        perMm = 1440 / 25.4;
    m_dc.windowExt = QSizeF(std::max(1.0, std::round(m_deviceMm.width() * perMm)),
                            std::max(1.0, std::round(m_deviceMm.height() * perMm)));
    m_dc.viewportExt = QSizeF(m_devicePixels.width(), -m_devicePixels.height());
}

// Extents count only in the scalable modes, and a zero one is refused.
void Player::setExtent(bool viewport, qint32 x, qint32 y)
{
    if ((m_dc.mapMode != MM_ISOTROPIC && m_dc.mapMode != MM_ANISOTROPIC) || x == 0 || y == 0)
        return;
    (viewport ? m_dc.viewportExt : m_dc.windowExt) = QSizeF(x, y);
    if (m_dc.mapMode == MM_ISOTROPIC)
        fixIsotropic();
}

void Player::scaleExtent(bool viewport, qint32 xNum, qint32 xDenom, qint32 yNum, qint32 yDenom)
{
    if ((m_dc.mapMode != MM_ISOTROPIC && m_dc.mapMode != MM_ANISOTROPIC) || xNum == 0 || xDenom == 0 || yNum == 0
        || yDenom == 0)
        return;
    QSizeF& ext = viewport ? m_dc.viewportExt : m_dc.windowExt;
    const auto x = mulDiv(ext.width(), xNum, xDenom), y = mulDiv(ext.height(), yNum, yDenom);
    if (!x || !y)
        return;
    ext = QSizeF(*x == 0 ? 1 : *x, *y == 0 ? 1 : *y);
    if (m_dc.mapMode == MM_ISOTROPIC)
        fixIsotropic();
}

// The isotropic mode keeps a logical unit as long on the device one way as the other, in millimetres:
// the viewport extent of the longer way shrinks, and stays shrunk.
void Player::fixIsotropic()
{
    QSizeF& v = m_dc.viewportExt;
    const QSizeF& w = m_dc.windowExt;
    const double xdim = std::abs(v.width() * m_deviceMm.width() / (m_devicePixels.width() * w.width()));
    const double ydim = std::abs(v.height() * m_deviceMm.height() / (m_devicePixels.height() * w.height()));
    if (!finite(xdim) || !finite(ydim) || xdim == 0 || ydim == 0)
        return;
    if (xdim > ydim) {
        const double x = std::floor(v.width() * ydim / xdim + 0.5);
        v.setWidth(x != 0 ? x : (v.width() >= 0 ? 1 : -1));
    } else {
        const double y = std::floor(v.height() * xdim / ydim + 0.5);
        v.setHeight(y != 0 ? y : (v.height() >= 0 ? 1 : -1));
    }
}

// Target pixels per logical unit, on average over both axes.
double Player::deviceScale() const
{
    const QTransform t = full();
    return std::sqrt(std::abs(t.determinant()));
}

// The frame, in the reference device's pixels, fills the picture. Some writers record drawing far
// outside their own frame (a modelling tool's exports have every y negative); where the bounds GDI
// measured while recording and the frame mostly miss each other, the bounds say where the picture is,
// and the frame keeps its size. Bounds that take in most of the frame but reach far beyond it are an
// over-estimate (of a pen, a curve's control points, a path under a transform): the frame stands.
bool Player::start()
{
    const Bytes& b = m_file;
    const QRectF frame(QPointF(b.s32le(24), b.s32le(28)), QPointF(b.s32le(32), b.s32le(36)));
    const QRectF bounds(QPointF(b.s32le(8), b.s32le(12)), QPointF(b.s32le(16) + 1.0, b.s32le(20) + 1.0));
    const double devX = b.s32le(72), devY = b.s32le(76), mmX = b.s32le(80), mmY = b.s32le(84);
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
        m_devicePixels = QSizeF(devX, devY);
        m_deviceMm = QSizeF(mmX, mmY);
        m_pixelsPerMm = QSizeF(devX / mmX, devY / mmY);
    }
    QRectF area;
    if (frame.width() > 0 && frame.height() > 0) {
        area = QRectF(frame.left() / 100 * m_pixelsPerMm.width(), frame.top() / 100 * m_pixelsPerMm.height(),
                      frame.width() / 100 * m_pixelsPerMm.width(), frame.height() / 100 * m_pixelsPerMm.height());
        if (bounds.width() > 1 && bounds.height() > 1) {
            const QRectF inside = area.intersected(bounds);
            const double shown = inside.isValid() ? inside.width() * inside.height() : 0.0;
            if (shown < 0.25 * bounds.width() * bounds.height() && shown < 0.25 * area.width() * area.height())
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

} // namespace platform::pictures::emf
