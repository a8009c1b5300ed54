// The EMF player's objects: pens, brushes and fonts made by records and selected into the device context.

#include "platform/pictures/metafile/emfplayer.h"
#include "platform/pictures/metafile/metafilepens.h"

namespace platform::pictures::emf {

namespace {

Qt::BrushStyle hatchStyle(quint32 hatch)
{
    switch (hatch) {
    case HS_HORIZONTAL:
        return Qt::HorPattern;
    case HS_VERTICAL:
        return Qt::VerPattern;
    case HS_FDIAGONAL:
        return Qt::BDiagPattern; // Qt names the diagonals the other way round
    case HS_BDIAGONAL:
        return Qt::FDiagPattern;
    case HS_CROSS:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

} // namespace

namespace {

bool dashed(quint32 kind)
{
    return (kind >= PS_DASH && kind <= PS_DASHDOTDOT) || kind == PS_ALTERNATE;
}

Pen penFrom(quint32 style, double width, quint32 colour, bool geometric)
{
    Pen pen;
    const quint32 kind = style & PS_STYLE_MASK;
    pen.none = kind == PS_NULL;
    pen.colour = colourRef(colour);
    pen.width = std::abs(width);
    pen.cosmetic = !geometric || width == 0;
    pen.insideFrame = kind == PS_INSIDEFRAME && !pen.cosmetic;
    switch (style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE:
        pen.cap = Qt::SquareCap;
        break;
    case PS_ENDCAP_FLAT:
        pen.cap = Qt::FlatCap;
        break;
    default:
        pen.cap = Qt::RoundCap;
        break;
    }
    switch (style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL:
        pen.join = Qt::BevelJoin;
        break;
    case PS_JOIN_MITER:
        // Bevelled where the miter would pass the miter limit, as GDI joins; Qt's own miter join runs
        // out to the limit instead, a spike along a line that turns back on itself.
        pen.join = Qt::SvgMiterJoin;
        break;
    default:
        pen.join = Qt::RoundJoin;
        break;
    }
    if (dashed(kind)) {
        pen.style = Qt::CustomDashLine;
        // The alternate style is a cosmetic pen's only.
        pen.dashes = pen.cosmetic || kind == PS_ALTERNATE ? cosmeticDashes(DashStyle(kind))
                                                          : geometricDashes(DashStyle(kind), pen.cap != Qt::FlatCap);
    }
    return pen;
}

} // namespace

void Player::createPen(const Bytes& r, bool extended)
{
    const quint32 handle = r.u32le(8);
    if (handle == 0 || (m_objects.size() >= MaxObjects && !m_objects.count(handle)))
        return;
    Object object;
    if (!extended) {
        // An old-style pen's width is in logical units however thin; zero is one pixel. It has round
        // ends and joins whatever its style says, and one wider than a unit draws its dashes solid.
        const quint32 kind = r.u32le(12) & PS_STYLE_MASK;
        const double width = double(r.s32le(16));
        const bool wide = std::abs(width) > 1;
        if (dashed(kind) && kind != PS_ALTERNATE && !wide)
            object.pen = penFrom(kind, 0, r.u32le(24), false);
        else
            object.pen = penFrom(dashed(kind) ? PS_SOLID : kind, width, r.u32le(24), true);
    } else {
        const quint32 style = r.u32le(28), width = r.u32le(32), brushStyle = r.u32le(36);
        const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
        object.pen = penFrom(style, double(width), r.u32le(40), geometric);
        if (brushStyle == BS_NULL)
            object.pen.none = true;
        const quint32 entries = r.u32le(48);
        if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
            // A user style's lengths are logical units, for a cosmetic pen steps of three pixels, as
            // its standard styles are made of; its ends are added to each dash.
            if (entries > 0 && entries <= 64 && r.has(52, qint64(entries) * 4)) {
                const double unit = object.pen.cosmetic ? 1.0 / 3 : double(width);
                QList<qreal> lengths;
                for (quint32 i = 0; i < entries; ++i)
                    lengths << std::max(1e-3, double(r.u32le(52 + qint64(i) * 4)) / unit);
                object.pen.style = Qt::CustomDashLine;
                object.pen.dashes = repeatedDashes(lengths);
            }
        }
    }
    object.kind = Object::PenKind;
    m_objects[handle] = object;
}

void Player::createBrush(const Bytes& r, quint32 type)
{
    const quint32 handle = r.u32le(8);
    if (handle == 0 || (m_objects.size() >= MaxObjects && !m_objects.count(handle)))
        return;
    Object object;
    object.kind = Object::BrushKind;
    Brush& b = object.brush;
    if (type == EMR_CREATEBRUSHINDIRECT) {
        const quint32 style = r.u32le(12);
        b.colour = colourRef(r.u32le(16));
        if (style == BS_NULL)
            b.none = true;
        else if (style == BS_HATCHED && r.u32le(20) <= HS_DIAGCROSS)
            b.style = hatchStyle(r.u32le(20));
        // The hatch values past the six patterns are solid brushes: of the brush's colour, of the text
        // colour or of the background colour.
        else if (style == BS_HATCHED && (r.u32le(20) == HS_SOLIDTEXTCLR || r.u32le(20) == HS_DITHEREDTEXTCLR))
            b.colour = m_dc.textColour;
        else if (style == BS_HATCHED && (r.u32le(20) == HS_SOLIDBKCLR || r.u32le(20) == HS_DITHEREDBKCLR))
            b.colour = m_dc.backColour;
    } else {
        // Pattern brushes: usage, then the bitmap's header and bits.
        const quint32 offBmi = r.u32le(16), cbBmi = r.u32le(20), offBits = r.u32le(24), cbBits = r.u32le(28);
        const quint32 headerSize = r.u32le(offBmi);
        if (type == EMR_CREATEMONOBRUSH && r.has(offBmi, cbBmi) && headerSize >= 40 && cbBmi >= headerSize
            && cbBmi - headerSize < 8 && r.u16le(offBmi + 14) == 1 && r.has(offBits, cbBits)) {
            // GDI writes a monochrome bitmap's brush with no colour table (DIB_PAL_INDICES): only its
            // bits of 0 and 1 tell the two colours apart, read as black and white.
            QByteArray info(reinterpret_cast<const char*>(r.data()) + offBmi, int(headerSize));
            info.replace(32, 4, QByteArray(4, '\0')); // no count of colours used: the two that follow
            info.append(QByteArray::fromRawData("\0\0\0\0\xff\xff\xff\0", 8));
            const int offPixels = int(info.size());
            info.append(reinterpret_cast<const char*>(r.data()) + offBits, int(cbBits));
            b.pattern = dib(Bytes(info), 0, quint32(offPixels), quint32(offPixels), cbBits);
        } else {
            b.pattern = dib(r, offBmi, cbBmi, offBits, cbBits);
        }
        // A monochrome pattern takes the text and background colours of the moment it paints.
        b.monochrome = type == EMR_CREATEMONOBRUSH && !b.pattern.isNull();
        if (b.pattern.isNull())
            b.colour = Qt::black;
    }
    m_objects[handle] = object;
}

void Player::createFont(const Bytes& r)
{
    const quint32 handle = r.u32le(8);
    if (handle == 0 || (m_objects.size() >= MaxObjects && !m_objects.count(handle)))
        return;
    Object object;
    object.kind = Object::FontKind;
    Font& f = object.font;
    f.height = r.s32le(12);
    f.width = r.s32le(16);
    f.escapement = r.s32le(20);
    f.orientation = r.s32le(24);
    f.weight = r.s32le(28);
    f.italic = r.u8(32) != 0;
    f.underline = r.u8(33) != 0;
    f.strikeOut = r.u8(34) != 0;
    f.charset = r.u8(35);
    for (int i = 0; i < 32; ++i) {
        const char16_t c = r.u16le(40 + 2 * i);
        if (c == 0)
            break;
        f.family += QChar(c);
    }
    m_objects[handle] = object;
}

namespace {

Brush solid(QColor colour)
{
    Brush b;
    b.colour = colour;
    return b;
}

} // namespace

void Player::select(quint32 handle)
{
    if (handle & StockObject) {
        switch (handle & ~StockObject) {
        case WHITE_BRUSH:
            m_dc.brush = solid(Qt::white);
            break;
        case LTGRAY_BRUSH:
            m_dc.brush = solid(QColor(0xC0, 0xC0, 0xC0));
            break;
        case GRAY_BRUSH:
            m_dc.brush = solid(QColor(0x80, 0x80, 0x80));
            break;
        case DKGRAY_BRUSH:
            m_dc.brush = solid(QColor(0x40, 0x40, 0x40));
            break;
        case BLACK_BRUSH:
            m_dc.brush = solid(Qt::black);
            break;
        case NULL_BRUSH:
            m_dc.brush = Brush{}, m_dc.brush.none = true;
            break;
        case WHITE_PEN:
            m_dc.pen = Pen{}, m_dc.pen.colour = Qt::white;
            break;
        case BLACK_PEN:
            m_dc.pen = Pen{};
            break;
        case NULL_PEN:
            m_dc.pen = Pen{}, m_dc.pen.none = true;
            break;
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            m_dc.font = Font{};
            m_dc.font.family = QStringLiteral("monospace");
            break;
        case ANSI_VAR_FONT:
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
        case DEFAULT_GUI_FONT:
            m_dc.font = Font{};
            break;
        default:
            break;
        }
        return;
    }
    const auto found = m_objects.find(handle);
    if (found == m_objects.end())
        return;
    switch (found->second.kind) {
    case Object::PenKind:
        m_dc.pen = found->second.pen;
        break;
    case Object::BrushKind:
        m_dc.brush = found->second.brush;
        break;
    case Object::FontKind:
        m_dc.font = found->second.font;
        break;
    default:
        break;
    }
}

} // namespace platform::pictures::emf
