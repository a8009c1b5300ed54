// The EMF records that draw text: code pages, symbol fonts, alignment, spacing and the text transform.

#include "platform/pictures/metafile/emfplayer.h"

#include <QFont>
#include <QFontMetricsF>

namespace platform::pictures::emf {

namespace {

QString fromCodePage1252(const Bytes& r, qint64 at, quint32 count)
{
    static const char16_t high[32]
        = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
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
    static const char16_t letters[2][26]
        = {{0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C,
            0x39D, 0x39F, 0x3A0, 0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396},
           {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0x3D5, 0x3BA, 0x3BB, 0x3BC,
            0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6}};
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

} // namespace

void Player::drawText(QPointF reference, const QString& text, const std::vector<double>& dx, quint32 options,
                      const QRectF& rect)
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

} // namespace platform::pictures::emf
