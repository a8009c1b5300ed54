// The EMF player's clip: regions and paths combined, and saved states restored.

#include "platform/pictures/metafile/emfplayer.h"

namespace platform::pictures::emf {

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
    case RGN_AND:
        m_dc.clip = c.intersected(a);
        break;
    case RGN_OR:
        m_dc.clip = c.united(a);
        break;
    case RGN_DIFF:
        m_dc.clip = c.subtracted(a);
        break;
    case RGN_XOR:
        m_dc.clip = c.united(a).subtracted(c.intersected(a));
        break;
    default:
        break;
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

} // namespace platform::pictures::emf
