#pragma once
// The EMF player: its device context, its objects and the Player that plays the records onto a
// QPainter. Its rooms (mapping, drawing, shapes, objects, bitmaps, text, clipping, the record loop)
// each live in an emf*.cpp of their own.

#include "platform/pictures/bytes.h"
#include "platform/pictures/metafile/emfplus.h"
#include "platform/pictures/metafile/emfrecords.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QSize>
#include <QTransform>

#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform::pictures::emf {

// Far more than any real picture needs; what a damaged or hostile file can ask for stops here.
inline constexpr std::size_t MaxObjects = 65536;
inline constexpr std::size_t MaxSavedStates = 4096;
// One unit is a point of a shape, a character or a thousand pixels of a bitmap; past this the rest of
// the file is left undrawn, which keeps a file of millions of records within the helper's time.
inline constexpr qint64 WorkBudget = 10'000'000;
// Coordinates beyond this (in target pixels) are no picture's: the shape is left out.
inline constexpr double MaxCoordinate = 1e8;
// A clip path of more elements is combined with others as its bounding box.
inline constexpr int MaxClipElements = 2000;
// Text is laid out at this pixel size and scaled, so that advances stay proportional at any size.
inline constexpr double DesignPixels = 100.0;
// The thinnest line drawn, in target pixels: thinner ones vanish in antialiasing.
inline constexpr double MinHairline = 0.4;
inline constexpr double WidestQtPen = 32767; // QPen refuses wider
// Text larger than this, in target pixels, is drawn as outlines rather than from Qt's glyph cache.
inline constexpr double MaxCachedGlyphPixels = 256.0;

inline bool finite(double v)
{
    return std::isfinite(v) && std::abs(v) < 1e12;
}

inline QColor colourRef(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

inline QRectF boxAt(const Bytes& r, qint64 at)
{
    return QRectF(QPointF(r.s32le(at), r.s32le(at + 4)), QPointF(r.s32le(at + 8), r.s32le(at + 12))).normalized();
}

struct Pen {
    bool none = false;
    QColor colour = Qt::black;
    double width = 0; // logical units; 0 draws one device pixel
    bool cosmetic = true;
    Qt::PenStyle style = Qt::SolidLine; // solid, or dashed by `dashes`
    QList<qreal> dashes; // in pen widths, for a cosmetic pen in device pixels
    bool insideFrame = false; // drawn inside the box of a rectangle, an ellipse or an arc
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
};

struct Brush {
    bool none = false;
    QColor colour = Qt::white;
    Qt::BrushStyle style = Qt::SolidPattern;
    QImage pattern;
    bool monochrome = false; // the pattern's dark bits paint in the text colour, its light ones in the background's
};

struct Font {
    double height = 0;
    double width = 0;
    double escapement = 0; // tenths of a degree
    double orientation = 0; // of each character, in tenths of a degree; apart from the escapement under GM_ADVANCED
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    quint8 charset = 0; // GDI's character set: the code page of single-byte text
    QString family;
};

struct Object {
    enum Kind { PenKind, BrushKind, FontKind, OtherKind } kind = OtherKind;
    Pen pen;
    Brush brush;
    Font font;
};

struct State {
    int mapMode = MM_TEXT;
    QPointF windowOrg, viewportOrg;
    // Whole numbers, as GDI keeps them; every mode has its own, which the scalable ones take over.
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    Pen pen;
    Brush brush;
    Font font;
    QColor textColour = Qt::black, backColour = Qt::white;
    bool opaqueBackground = true;
    bool winding = false;
    int rop2 = R2_COPYPEN;
    bool halftone = false; // the stretch mode that smooths bitmaps
    quint32 textAlign = 0;
    bool clockwise = false;
    double miterLimit = 10;
    QPointF current;
    std::optional<QPainterPath> clip; // device units
    std::optional<QPainterPath> metaClip;
};

class Player {
public:
    Player(QPainter& painter, const Bytes& file, QSize size) : m_p(painter), m_file(file), m_target(size) { }

    bool start();
    void play();

private:
    // Mapping.
    QTransform pageTransform() const;
    QTransform logicalToDevice() const { return m_dc.world * pageTransform(); }
    QTransform full() const { return logicalToDevice() * m_out; }
    double deviceScale() const;
    void setMapMode(int mode);
    void setExtent(bool viewport, qint32 x, qint32 y);
    void scaleExtent(bool viewport, qint32 xNum, qint32 xDenom, qint32 yNum, qint32 yDenom);
    void fixIsotropic();

    // Drawing.
    bool spend(qint64 units);
    void applyClip();
    bool preparePen(QPen& pen, double* logicalWidth = nullptr) const;
    QBrush brushFor(const Brush& b) const;
    bool usable(const QRectF& targetBounds) const;
    void setRop();
    void draw(const QPainterPath& logical, bool fill, bool stroke);
    void shape(const QPainterPath& logical, bool fill, bool stroke);
    void continueFigure(const QPainterPath& logical);
    QRectF framed(const QRectF& box) const;
    void fillDeviceRect(const QRectF& logical, const QBrush& brush);
    void drawBitmap(const QImage& image, const QRectF& dest, QRectF source, quint32 rop, int alphaConstant = 255);
    void mixRaster(const QImage* image, const QRectF& dest, const QRectF& source, quint32 rop);
    // `dx` the characters' advances along the baseline, `dy` (ETO_PDY) theirs in the font's up direction;
    // `advanced` the record's graphics mode is GM_ADVANCED.
    void drawText(QPointF reference, const QString& text, const std::vector<double>& dx, quint32 options,
                  const QRectF& rect, bool advanced, const std::vector<double>& dy = {});
    QString textOfGlyphs(const QList<quint16>& glyphs);
    QString familyForAdvances(const QFont& font, const QString& text, const std::vector<double>& dx, double unit);
    void gradient(const Bytes& r);

    // Records.
    void record(quint32 type, const Bytes& r);
    void points(const Bytes& r, quint32 type);
    void polyPoly(const Bytes& r, quint32 type);
    void polyDraw(const Bytes& r, bool small);
    void arcRecord(const Bytes& r, quint32 type);
    void bitmapRecord(const Bytes& r, quint32 type);
    void textRecord(const Bytes& r, quint32 type);
    void smallText(const Bytes& r);
    void createPen(const Bytes& r, bool extended);
    void createBrush(const Bytes& r, quint32 type);
    void createFont(const Bytes& r);
    void select(quint32 handle);
    void clipRegion(const Bytes& r);
    void combineClip(const QPainterPath& deviceArea, quint32 mode);
    void restore(qint32 which);
    QImage dib(const Bytes& r, quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits, bool keepAlpha = false);

    QPainter& m_p;
    const Bytes& m_file;
    QSize m_target;
    QTransform m_out; // reference device pixels to the picture
    // The reference device the file was recorded for, from its header: its size in pixels and in
    // millimetres, which the fixed mapping modes and the isotropic one measure by.
    QSizeF m_devicePixels{1024, 768};
    QSizeF m_deviceMm{1024 * 25.4 / 96, 768 * 25.4 / 96};
    QSizeF m_pixelsPerMm{96 / 25.4, 96 / 25.4};
    State m_dc;
    std::vector<State> m_saved;
    std::unordered_map<quint32, Object> m_objects;
    std::optional<QPainterPath> m_path; // device units, while a path bracket is open
    struct Masked {
        QImage mask;
        QRectF dest, source;
        QTransform transform;
    };
    std::optional<Masked> m_mask; // a bitmap ORed on, waiting to see whether its picture follows
    void flushMask();
    // The characters of the last font's glyph indices, read back from its character map.
    struct Coloured {
        qint64 key = 0;
        QRgb dark = 0, light = 0;
        QImage image;
    };
    mutable Coloured m_coloured; // the last monochrome pattern in the colours it painted in
    std::optional<QString> m_glyphFamily;
    std::unordered_map<quint32, QChar> m_glyphCharacters;
    std::unordered_map<QString, QString> m_advanceFamilies; // a font's key: the family its advances fit
    bool m_clipApplied = false;
    qint64 m_work = 0;
    std::unique_ptr<emfplus::Player> m_plus; // while the file's EMF+ records are its picture
};

} // namespace platform::pictures::emf
