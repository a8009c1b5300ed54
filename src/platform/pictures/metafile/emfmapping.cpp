// The EMF player's mapping: logical units through the world and page transforms to the picture.

#include "platform/pictures/metafile/emfplayer.h"

namespace platform::pictures::emf {

namespace {

QSizeF fixedModeMillimetres(int mode)
{
    switch (mode) {
    case MM_LOMETRIC:
        return {0.1, 0.1};
    case MM_HIMETRIC:
        return {0.01, 0.01};
    case MM_LOENGLISH:
        return {0.254, 0.254};
    case MM_HIENGLISH:
        return {0.0254, 0.0254};
    case MM_TWIPS:
        return {25.4 / 1440, 25.4 / 1440};
    default:
        return {};
    }
}

} // namespace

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

} // namespace platform::pictures::emf
