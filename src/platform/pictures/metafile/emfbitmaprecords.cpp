// The EMF records that put bitmaps down: blits, stretches, alpha blends and masks.

#include "platform/pictures/metafile/emfplayer.h"

#include "platform/pictures/metafile/emfbitmap.h"

namespace platform::pictures::emf {

namespace {

// A raster operation's code is its third byte: bit (P << 2 | S << 1 | D) of it is the result for that
// combination of a bit of the pattern (the brush), of the source and of what is drawn there.
constexpr quint32 ropCode(quint32 rop)
{
    return (rop >> 16) & 0xFF;
}

bool usesSource(quint32 code)
{
    return ((code >> 2) & 0x33) != (code & 0x33);
}

bool usesPattern(quint32 code)
{
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

QRgb ternary(quint32 code, QRgb p, QRgb s, QRgb d)
{
    quint32 result = 0;
    for (quint32 i = 0; i < 8; ++i)
        if ((code >> i) & 1)
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return 0xFF000000u | (result & 0xFFFFFFu);
}

// A destination with negative extents mirrors the picture: the rectangle made positive, and the
// mirroring about its centre.
QTransform unmirror(QRectF& dest)
{
    if (dest.width() >= 0 && dest.height() >= 0)
        return {};
    const QRectF n = dest.normalized();
    const QTransform mirror = QTransform::fromTranslate(-n.center().x(), -n.center().y())
        * QTransform::fromScale(dest.width() < 0 ? -1 : 1, dest.height() < 0 ? -1 : 1)
        * QTransform::fromTranslate(n.center().x(), n.center().y());
    dest = n;
    return mirror;
}

} // namespace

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
    switch (ropCode(rop)) {
    case ropCode(SRCCOPY):
        m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case ropCode(SRCAND):
        m_p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case ropCode(SRCPAINT):
        m_p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case ropCode(SRCINVERT):
        m_p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case ropCode(NOTSRCCOPY):
        m_p.setCompositionMode(QPainter::RasterOp_NotSource);
        break;
    default:
        mixRaster(&image, dest, source, rop);
        return;
    }
    m_p.setOpacity(alphaConstant / 255.0);
    QRectF d = dest;
    m_p.setTransform(unmirror(d) * t);
    m_p.drawImage(d, image, source);
    m_p.setOpacity(1.0);
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The raster operations QPainter has no mode for, pixel by pixel over the device pixels the
// destination covers: the brush, the source (none for an operation without one) and what is drawn
// there, combined bit by bit as GDI does; outside the source, where it is turned, what is there stays.
void Player::mixRaster(const QImage* image, const QRectF& dest, const QRectF& source, quint32 rop)
{
    const quint32 code = ropCode(rop);
    auto* target = dynamic_cast<QImage*>(m_p.device());
    const QTransform t = full();
    if (!target || !t.isInvertible() || (usesPattern(code) && m_dc.brush.none))
        return;
    QRectF d = dest;
    const QTransform mirror = unmirror(d);
    const QRect area = t.mapRect(d).toAlignedRect().intersected(target->rect());
    if (area.isEmpty() || !spend(qint64(area.width()) * area.height() / 1000))
        return;
    const QTransform toArea = t * QTransform::fromTranslate(-area.left(), -area.top());
    QImage pattern(area.size(), QImage::Format_RGB32);
    if (usesPattern(code)) {
        QBrush brush = brushFor(m_dc.brush);
        brush.setTransform(brush.transform() * toArea);
        pattern.fill(m_dc.backColour); // beneath a hatch
        QPainter painter(&pattern);
        painter.fillRect(pattern.rect(), brush);
    }
    QImage covered;
    if (image) {
        covered = QImage(area.size(), QImage::Format_ARGB32);
        covered.fill(Qt::transparent);
        QPainter painter(&covered);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_dc.halftone);
        painter.setTransform(mirror * toArea);
        painter.drawImage(d, *image, source);
    }
    QImage mixed = target->copy(area).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < mixed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(mixed.scanLine(y));
        const auto* p = reinterpret_cast<const QRgb*>(pattern.constScanLine(y));
        const QRgb* s = image ? reinterpret_cast<const QRgb*>(covered.constScanLine(y)) : nullptr;
        for (int x = 0; x < mixed.width(); ++x) {
            if (s && qAlpha(s[x]) < 128)
                continue;
            line[x] = ternary(code, p[x], s ? s[x] : 0, line[x]);
        }
    }
    applyClip();
    m_p.resetTransform();
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_p.drawImage(area.topLeft(), mixed);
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
            const quint32 code = ropCode(rop);
            if (code == ropCode(PATCOPY))
                fillDeviceRect(dest, brushFor(m_dc.brush));
            else if (code == ropCode(BLACKNESS))
                fillDeviceRect(dest, QBrush(Qt::black));
            else if (code == ropCode(WHITENESS))
                fillDeviceRect(dest, QBrush(Qt::white));
            else if (code != 0xAA && !usesSource(code)) // 0xAA leaves everything as it is
                mixRaster(nullptr, dest, {}, rop);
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
