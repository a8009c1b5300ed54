// The EMF records that put bitmaps down: blits, stretches, alpha blends and masks.

#include "platform/pictures/metafile/emfplayer.h"

#include "platform/pictures/metafile/emfbitmap.h"

namespace platform::pictures::emf {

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
    case SRCAND:
        m_p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case SRCPAINT:
        m_p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case SRCINVERT:
        m_p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case NOTSRCCOPY:
        m_p.setCompositionMode(QPainter::RasterOp_NotSource);
        break;
    default:
        m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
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
        const QSizeF srcSize
            = type == EMR_BITBLT ? QSizeF(dest.width(), dest.height()) : QSizeF(r.s32le(100), r.s32le(104));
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
        if (rop == SRCAND && m_mask && m_mask->dest == dest && m_mask->source == source
            && m_mask->mask.size() == image.size() && m_mask->transform == full()) {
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

} // namespace platform::pictures::emf
