// The EMF records that draw text: code pages, symbol fonts, alignment, spacing and the text transform.

#include "platform/pictures/metafile/emfplayer.h"

#include "platform/pictures/metafile/metafiletext.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>

namespace platform::pictures::emf {

namespace {

QString charsetText(const Bytes& r, qint64 at, quint32 count, quint8 charset)
{
    return textFromCharset(QByteArray(reinterpret_cast<const char*>(r.data() + at), qsizetype(count)), charset);
}

QList<quint16> glyphsAt(const Bytes& r, qint64 at, quint32 count)
{
    QList<quint16> glyphs;
    glyphs.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i)
        glyphs << r.u16le(at + 2 * qint64(i));
    return glyphs;
}

// How far the writer's advances lie from a font's own, as a share of the string's width. The writer
// rounds each advance to its logical units, so a unit either way counts as a fit.
double misfit(const QFont& font, const QString& text, const std::vector<double>& dx, double unit)
{
    const QFontMetricsF metrics(font);
    double off = 0, total = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const double given = dx[std::size_t(i)];
        off += std::max(0.0, std::abs(given - metrics.horizontalAdvance(text.at(i)) * unit) - 1.0);
        total += std::abs(given);
    }
    return total > 0 ? off / total : 0;
}

} // namespace

// A writer that lacks the face it names lays its text out in a font it has, often the system's
// default, and writes that font's advances under the name. Drawn in the face standing in for the name
// here, the characters then sit apart or run together. Where the named face is missing and one of the
// default faces fits the advances far better than its stand-in, the text is drawn in that face. The
// choice is made once for each font, on a string long enough to tell.
QString Player::familyForAdvances(const QFont& font, const QString& text, const std::vector<double>& dx, double unit)
{
    const QString key = font.key();
    if (const auto known = m_advanceFamilies.find(key); known != m_advanceFamilies.end())
        return known->second;
    const QString standIn = QFontInfo(font).family();
    if (standIn.compare(font.family(), Qt::CaseInsensitive) == 0)
        return m_advanceFamilies.emplace(key, font.family()).first->second;
    qsizetype letters = 0;
    for (const QChar c : text) {
        if (c.isSurrogate())
            return font.family();
        letters += c.isSpace() ? 0 : 1;
    }
    if (letters < 4 || !spend(4 * text.size()))
        return font.family();
    const double own = misfit(font, text, dx, unit);
    QString chosen = font.family();
    double best = own;
    for (const char* generic : {"sans-serif", "serif", "monospace"}) {
        QFont other(font);
        other.setFamily(QString::fromLatin1(generic));
        const QString family = QFontInfo(other).family();
        if (family.compare(standIn, Qt::CaseInsensitive) == 0)
            continue;
        other.setFamily(family);
        const double fit = misfit(other, text, dx, unit);
        if (fit < best) {
            best = fit;
            chosen = family;
        }
    }
    if (!(best < 0.03 && best * 3 < own))
        chosen = font.family();
    return m_advanceFamilies.emplace(key, chosen).first->second;
}

// Glyph indices are the font's own numbers. When the writer's font is at hand, they are read back
// through its character map; otherwise through the standard order most Western fonts keep.
QString Player::textOfGlyphs(const QList<quint16>& glyphs)
{
    if (m_glyphFamily != m_dc.font.family) {
        m_glyphFamily = m_dc.font.family;
        m_glyphCharacters.clear();
        // Reading a font's map costs as much as a thousand characters drawn.
        if (!spend(1000))
            return {};
        QFont font(m_dc.font.family);
        font.setPixelSize(int(DesignPixels));
        const QRawFont raw = QRawFont::fromFont(font);
        if (!m_dc.font.family.isEmpty() && raw.isValid()
            && raw.familyName().compare(m_dc.font.family, Qt::CaseInsensitive) == 0) {
            // The characters of Western, Greek, Cyrillic, Hebrew and Arabic text, and punctuation.
            QString probe;
            for (char16_t c = 0x20; c < 0x700; ++c)
                probe += QChar(c);
            for (char16_t c = 0x2000; c < 0x2070; ++c)
                probe += QChar(c);
            const QList<quint32> indices = raw.glyphIndexesForString(probe);
            for (qsizetype i = 0; i < indices.size() && i < probe.size(); ++i)
                if (indices[i] != 0)
                    m_glyphCharacters.emplace(indices[i], probe[i]);
        }
    }
    if (m_glyphCharacters.empty())
        return textFromStandardGlyphs(glyphs);
    const auto& characters = m_glyphCharacters;
    QString text;
    text.reserve(glyphs.size());
    for (const quint16 g : glyphs) {
        const auto found = characters.find(g);
        text += found != characters.end() ? found->second : QChar(0xFFFD);
    }
    return text;
}

void Player::drawText(QPointF reference, const QString& text, const std::vector<double>& dx, quint32 options,
                      const QRectF& rect, bool advanced, const std::vector<double>& dy)
{
    const QTransform t = full();
    if (!t.isInvertible())
        return;
    const bool useCurrent = m_dc.textAlign & TA_UPDATECP;
    if (useCurrent)
        reference = m_dc.current;
    const Font& f = m_dc.font;
    // A symbol font whose characters are known is drawn in Unicode by whatever font has them; another
    // font of the symbol character set keeps its codes, for the font itself to draw if it is here.
    const SymbolFont symbols = symbolFontOf(f.family);
    QFont font(f.family.isEmpty() || symbols != SymbolFont::None ? QStringLiteral("sans-serif") : f.family);
    const QString shown = symbolText(text, symbols);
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
    const bool laidOut = needsWholeLayout(shown);
    if (symbols == SymbolFont::None && f.width <= 0 && f.height <= 0 && dy.empty() && !laidOut
        && dx.size() >= std::size_t(shown.size()) && !f.family.isEmpty()) {
        const QString family = familyForAdvances(font, shown, dx, em / DesignPixels);
        if (family != font.family()) {
            font.setFamily(family);
            metrics = QFontMetricsF(font);
        }
    }
    const double unit = em / DesignPixels; // logical units per design pixel
    double stretch = 1.0;
    if (f.width > 0 && metrics.averageCharWidth() > 0)
        stretch = qBound(0.05, f.width / (metrics.averageCharWidth() * unit), 20.0);
    // The advances are those of the writer's font. A font standing in for it that is wider would
    // put each character over the next: it is narrowed to the width the advances give the string.
    if (!laidOut && dx.size() >= std::size_t(shown.size()) && !shown.isEmpty()) {
        double given = 0;
        for (qsizetype i = 0; i < shown.size(); ++i)
            given += dy.size() == dx.size() ? std::hypot(dx[std::size_t(i)], dy[std::size_t(i)]) : dx[std::size_t(i)];
        const double natural = metrics.horizontalAdvance(shown) * unit * stretch;
        if (given > 0 && natural > 1.05 * given)
            stretch *= std::max(0.3, given / natural);
    }

    // Design pixels along the baseline (x) and down the characters (y) to the picture.
    QTransform glyphs;
    // Each character turned by the orientation about its place on the baseline, where that differs
    // from the baseline's own turn.
    QTransform character;
    const QPointF origin = t.map(reference);
    if (advanced) {
        // GM_ADVANCED: the text is laid out in logical units as on a device whose y axis points down,
        // and everything that maps them (world, page and the picture's frame) maps the characters too,
        // so that a y axis pointing up shows them mirrored. The escapement turns the baseline, the
        // orientation each character, both counter-clockwise.
        glyphs = QTransform::fromScale(unit * stretch, unit) * QTransform().rotate(-f.escapement / 10.0)
            * QTransform::fromTranslate(reference.x(), reference.y()) * t;
        if (f.orientation != f.escapement)
            character = QTransform().rotate((f.escapement - f.orientation) / 10.0);
    } else {
        // GM_COMPATIBLE: text is upright on the device whatever the mapping's signs; the world transform
        // turns and shears it, the page mapping only sizes it.
        const QTransform page = pageTransform();
        QTransform linear(m_dc.world.m11(), m_dc.world.m12(), m_dc.world.m21(), m_dc.world.m22(), 0, 0);
        linear *= QTransform::fromScale(std::abs(page.m11()), std::abs(page.m22()));
        linear *= QTransform(m_out.m11(), m_out.m12(), m_out.m21(), m_out.m22(), 0, 0);
        // The escapement turns counter-clockwise in logical units: seen through a mapping that turns an
        // axis over, the other way.
        const double turn = (logicalToDevice().determinant() < 0 ? f.escapement : -f.escapement) / 10.0;
        glyphs = QTransform::fromScale(unit * stretch, unit) * QTransform().rotate(turn) * linear
            * QTransform::fromTranslate(origin.x(), origin.y());
    }
    const double pixels = em * std::sqrt(std::abs(t.determinant()));
    if (!finite(pixels) || pixels > 1e5 || !usable(QRectF(origin, QSizeF(1, 1))))
        return;

    // Text inside a path bracket draws nothing: its characters' outlines join the path.
    const bool toPath = m_path.has_value();
    if (!toPath) {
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
    }
    if (!shown.isEmpty() && (pixels >= 0.3 || toPath)) {
        // Positions of the characters in design pixels along the baseline.
        std::vector<double> at, up;
        double width = 0, rise = 0;
        if (dx.size() >= std::size_t(shown.size())) {
            at.reserve(dx.size());
            for (qsizetype i = 0; i < shown.size(); ++i) {
                at.push_back(width);
                up.push_back(rise);
                width += dx[std::size_t(i)] / (unit * stretch);
                if (dy.size() == dx.size())
                    rise += dy[std::size_t(i)] / unit;
            }
            // Text along a path moves up and down as much as along; past that, a damaged array.
            if (!finite(rise) || std::abs(rise) > 1e6)
                return;
        } else {
            width = metrics.horizontalAdvance(shown);
            // Characters turned apart from their baseline each need a place of their own.
            if (!character.isIdentity() && !laidOut) {
                double x = 0;
                for (const QChar c : shown) {
                    at.push_back(x);
                    up.push_back(0);
                    x += metrics.horizontalAdvance(c);
                }
            }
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
        // Qt's glyph cache renders each glyph as an image at its final size and shape; for glyphs far
        // larger than any screen's, or stretched and sheared, it fails to allocate and crashes. Those
        // are drawn as outlines.
        const double along = std::hypot(glyphs.m11(), glyphs.m12()), across = std::hypot(glyphs.m21(), glyphs.m22());
        const bool similar = std::abs(glyphs.m11() * glyphs.m21() + glyphs.m12() * glyphs.m22()) < 1e-3 * along * across
            && std::abs(along - across) < 1e-3 * along && glyphs.determinant() > 0;
        const bool outlines = toPath || !similar || !character.isIdentity() || pixels > MaxCachedGlyphPixels;
        if (!toPath) {
            m_p.setTransform(glyphs);
            m_p.setRenderHint(QPainter::Antialiasing, true);
            m_p.setRenderHint(QPainter::TextAntialiasing, true);
            if (m_dc.opaqueBackground && !(options & ETO_OPAQUE))
                m_p.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
                             m_dc.backColour);
            m_p.setFont(font);
            m_p.setPen(m_dc.textColour);
        }
        QPainterPath outline;
        auto put = [&](QPointF where, const QString& what) {
            if (!character.isIdentity()) {
                // Turned about the character's place on the baseline.
                QPainterPath one;
                one.addText(QPointF(0, 0), font, what);
                outline.addPath((character * QTransform::fromTranslate(where.x(), where.y())).map(one));
            } else if (outlines) {
                outline.addText(where, font, what);
            } else {
                m_p.drawText(where, what);
            }
        };
        if (at.empty() || laidOut) {
            put(QPointF(x, y), shown);
        } else {
            for (qsizetype i = 0; i < shown.size(); ++i) {
                const QChar c = shown.at(i);
                if (c.isSpace())
                    continue;
                // A surrogate pair is one character drawn at the first half's place.
                if (c.isHighSurrogate() && i + 1 < shown.size()) {
                    put(QPointF(x + at[std::size_t(i)], y - up[std::size_t(i)]), shown.mid(i, 2));
                    ++i;
                    continue;
                }
                put(QPointF(x + at[std::size_t(i)], y - up[std::size_t(i)]), QString(c));
            }
        }
        if (toPath) {
            if (spend(outline.elementCount()))
                m_path->addPath((glyphs * t.inverted() * logicalToDevice()).map(outline));
        } else if (outlines) {
            const QRectF bounds = glyphs.mapRect(outline.controlPointRect());
            const double largest = 4.0 * std::max(m_target.width(), m_target.height());
            m_p.setRenderHint(QPainter::Antialiasing, bounds.width() < largest && bounds.height() < largest);
            m_p.fillPath(outline, m_dc.textColour);
        }
        if (useCurrent) {
            // The current position moves along the baseline, by the string's width, and up it by the
            // advances up (ETO_PDY): in logical units, the move mapped to the picture and back.
            const QTransform back = t.inverted();
            const QPointF end = back.map(glyphs.map(QPointF(width, -rise))) - back.map(glyphs.map(QPointF(0, 0)));
            m_dc.current += (m_dc.textAlign & TA_RIGHT) ? -end : end;
        }
    }
    if (options & ETO_CLIPPED && !toPath)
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
    QString text;
    if (options & ETO_GLYPH_INDEX) {
        text = wide ? textOfGlyphs(glyphsAt(r, offString, count)) : QString();
    } else if (wide) {
        text.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i)
            text += QChar(char16_t(r.u16le(offString + 2 * qint64(i))));
    } else {
        text = charsetText(r, offString, count, m_dc.font.charset);
    }
    std::vector<double> dx, dy;
    const bool pairs = options & ETO_PDY;
    const qint64 step = pairs ? 8 : 4;
    if (offDx != 0 && r.has(offDx, qint64(count) * step)) {
        dx.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            dx.push_back(r.s32le(offDx + qint64(i) * step));
            if (pairs)
                dy.push_back(r.s32le(offDx + qint64(i) * step + 4));
        }
    }
    drawText(reference, text, dx, options, rect, r.u32le(24) == GM_ADVANCED, dy);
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
    if (options & ETO_GLYPH_INDEX) {
        text = narrow ? QString() : textOfGlyphs(glyphsAt(r, at, count));
    } else if (narrow) {
        text = charsetText(r, at, count, m_dc.font.charset);
    } else {
        for (quint32 i = 0; i < count; ++i)
            text += QChar(char16_t(r.u16le(at + 2 * qint64(i))));
    }
    drawText(reference, text, {}, options, rect, r.u32le(24) == GM_ADVANCED);
}

} // namespace platform::pictures::emf
