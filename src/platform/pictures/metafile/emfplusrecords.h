/*
 * Names the numbers an EMF+ reader compares with the fields it pulls from a record, and holds no
 * logic or state. The enumerations are unnamed and unscoped, so their members convert to plain
 * integers and sit directly in the namespace. The compiler therefore does not tell one group from
 * another: many members of different groups share a value, and only the field a number was read
 * from says which group applies. The values are fixed by the file format and must not be
 * renumbered.
 */
#pragma once
// The EMF+ record types, object types and enumerations the EMF+ player reads, with the names GDI+
// gives them.

#include <QtGlobal>

namespace platform::pictures::emfplus {

// The numbering has gaps, such as 0x4005 to 0x4007, 0x401F and 0x4037, so a new entry needs its
// value written out, and a switch over these must expect types without a name.
enum : quint16 {
    EmfPlusHeader = 0x4001,
    EmfPlusEndOfFile = 0x4002,
    EmfPlusComment = 0x4003,
    EmfPlusGetDC = 0x4004,
    EmfPlusObject = 0x4008,
    EmfPlusClear = 0x4009,
    EmfPlusFillRects = 0x400A,
    EmfPlusDrawRects = 0x400B,
    EmfPlusFillPolygon = 0x400C,
    EmfPlusDrawLines = 0x400D,
    EmfPlusFillEllipse = 0x400E,
    EmfPlusDrawEllipse = 0x400F,
    EmfPlusFillPie = 0x4010,
    EmfPlusDrawPie = 0x4011,
    EmfPlusDrawArc = 0x4012,
    EmfPlusFillRegion = 0x4013,
    EmfPlusFillPath = 0x4014,
    EmfPlusDrawPath = 0x4015,
    EmfPlusFillClosedCurve = 0x4016,
    EmfPlusDrawClosedCurve = 0x4017,
    EmfPlusDrawCurve = 0x4018,
    EmfPlusDrawBeziers = 0x4019,
    EmfPlusDrawImage = 0x401A,
    EmfPlusDrawImagePoints = 0x401B,
    EmfPlusDrawString = 0x401C,
    EmfPlusSetRenderingOrigin = 0x401D,
    EmfPlusSetAntiAliasMode = 0x401E,
    EmfPlusSetInterpolationMode = 0x4021,
    EmfPlusSetCompositingMode = 0x4023,
    EmfPlusSave = 0x4025,
    EmfPlusRestore = 0x4026,
    EmfPlusBeginContainer = 0x4027,
    EmfPlusBeginContainerNoParams = 0x4028,
    EmfPlusEndContainer = 0x4029,
    EmfPlusSetWorldTransform = 0x402A,
    EmfPlusResetWorldTransform = 0x402B,
    EmfPlusMultiplyWorldTransform = 0x402C,
    EmfPlusTranslateWorldTransform = 0x402D,
    EmfPlusScaleWorldTransform = 0x402E,
    EmfPlusRotateWorldTransform = 0x402F,
    EmfPlusSetPageTransform = 0x4030,
    EmfPlusResetClip = 0x4031,
    EmfPlusSetClipRect = 0x4032,
    EmfPlusSetClipPath = 0x4033,
    EmfPlusSetClipRegion = 0x4034,
    EmfPlusOffsetClip = 0x4035,
    EmfPlusDrawDriverString = 0x4036,
    EmfPlusSerializableObject = 0x4038,
};

// Record flags.
enum : quint16 {
    // The same bit as FlagContinued: what 0x8000 means depends on the record type, so look at the
    // type before testing it.
    FlagColour = 0x8000, // S: the brush is a colour, not an object
    FlagCompressed = 0x4000, // C: coordinates are 16-bit integers
    // Four names share 0x2000. Testing the wrong one compiles and gives the same answer, so the
    // name only tells the reader which record is meant.
    FlagAppend = 0x2000, // A: a transform applies after the world transform
    FlagWinding = 0x2000, // W: the fill rule of a closed curve
    FlagClosed = 0x2000, // L: lines join their last point to their first
    FlagEffect = 0x2000, // E: DrawImagePoints applies the last serialised image effect
    FlagRelative = 0x0800, // P: points are relative, in 7 or 15 bits
    FlagContinued = 0x8000, // an object record whose object goes on in the next one
};
inline constexpr quint32 EmfPlusDual = 1; // the header's flag: the GDI records are a copy

enum : quint32 {
    ObjectBrush = 1,
    ObjectPen = 2,
    ObjectPath = 3,
    ObjectRegion = 4,
    ObjectImage = 5,
    ObjectFont = 6,
    ObjectStringFormat = 7,
    ObjectImageAttributes = 8,
    ObjectCustomLineCap = 9,
};

enum : quint32 { BrushSolid = 0, BrushHatch = 1, BrushTexture = 2, BrushPathGradient = 3, BrushLinearGradient = 4 };
enum : quint32 {
    // Single bits that may be combined: 0x06 means a transform and preset colours. 0x20 has no
    // name here.
    BrushDataPath = 0x01,
    BrushDataTransform = 0x02,
    BrushDataPresetColors = 0x04,
    BrushDataBlendFactorsH = 0x08,
    BrushDataBlendFactorsV = 0x10,
    BrushDataFocusScales = 0x40,
};
// FlipXY is FlipX | FlipY, so the two low bits can be tested one by one; WrapClamp has neither set
// and needs a comparison of its own.
enum : quint32 { WrapTile = 0, WrapTileFlipX = 1, WrapTileFlipY = 2, WrapTileFlipXY = 3, WrapClamp = 4 };

enum : quint32 {
    PenDataTransform = 0x001,
    PenDataStartCap = 0x002,
    PenDataEndCap = 0x004,
    PenDataJoin = 0x008,
    PenDataMiterLimit = 0x010,
    PenDataLineStyle = 0x020,
    PenDataDashedLineCap = 0x040,
    PenDataDashedLineOffset = 0x080,
    PenDataDashedLine = 0x100,
    PenDataNonCenter = 0x200,
    PenDataCompoundLine = 0x400,
    PenDataCustomStartCap = 0x800,
    PenDataCustomEndCap = 0x1000,
};
enum : qint32 {
    // The four anchor shapes have bit 0x10 set; the plain caps stay below 4.
    CapFlat = 0,
    CapSquare = 1,
    CapRound = 2,
    CapTriangle = 3,
    CapSquareAnchor = 0x11,
    CapRoundAnchor = 0x12,
    CapDiamondAnchor = 0x13,
    CapArrowAnchor = 0x14,
};
// Two sets in one list: Default and Arrow are the kind of cap, Fill and Line are bits saying what
// a default cap holds. Arrow and Fill are both 1 without being related.
enum : quint32 { CustomLineCapDefault = 0, CustomLineCapArrow = 1, CustomLineCapFill = 1, CustomLineCapLine = 2 };
enum : qint32 { JoinMiter = 0, JoinBevel = 1, JoinRound = 2, JoinMiterClipped = 3 };
enum : qint32 { LineSolid = 0, LineDash = 1, LineDot = 2, LineDashDot = 3, LineDashDotDot = 4, LineCustom = 5 };

enum : quint32 {
    // One inch is 72 points, 300 document units or 25.4 millimetres.
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6,
};

// Path point flags and types.
enum : quint16 { PathRunLength = 0x1000, PathCompressed = 0x4000, PathRelative = 0x0800 };
// Mask before comparing: 0x83 & PointTypeMask is 3, a Bezier point, and its 0x80 bit closes the
// figure. PointStart is 0 and so cannot be tested as a bit.
enum : quint8 { PointStart = 0, PointLine = 1, PointBezier = 3, PointTypeMask = 0x07, PointClose = 0x80 };

enum : quint32 {
    // The five operations count up from 1, while the leaves of the region tree start at
    // 0x10000000, so one field tells both apart.
    RegionAnd = 1,
    RegionOr = 2,
    RegionXor = 3,
    RegionExclude = 4,
    RegionComplement = 5,
    RegionRect = 0x10000000,
    RegionPath = 0x10000001,
    RegionEmpty = 0x10000002,
    RegionInfinite = 0x10000003,
};
// Values 1 to 5 match RegionAnd to RegionComplement in meaning; CombineReplace has no counterpart
// there.
enum : quint32 {
    CombineReplace = 0,
    CombineIntersect = 1,
    CombineUnion = 2,
    CombineXor = 3,
    CombineExclude = 4,
    CombineComplement = 5
};

inline constexpr quint16 InterpolationNearestNeighbor = 5;

enum : quint32 { ImageBitmap = 1, ImageMetafile = 2 };
enum : quint32 { BitmapPixels = 0, BitmapCompressed = 1 };
enum : quint32 {
    MetafileWmf = 1,
    MetafileWmfPlaceable = 2,
    MetafileEmf = 3,
    MetafileEmfPlusOnly = 4,
    MetafileEmfPlusDual = 5
};
enum : quint32 {
    // Masks for the pixel formats below: 0x000E200B has both the alpha and the premultiplied bit,
    // 0x00030803 the indexed one.
    PixelFormatIndexed = 0x00010000,
    PixelFormatAlpha = 0x00040000,
    PixelFormatPremultiplied = 0x00080000
};
enum : quint32 {
    // The second lowest byte is the number of bits per pixel: 0x00021808 gives 0x18, which is 24.
    PixelFormat1bppIndexed = 0x00030101,
    PixelFormat4bppIndexed = 0x00030402,
    PixelFormat8bppIndexed = 0x00030803,
    PixelFormat16bppGrayScale = 0x00101004,
    PixelFormat16bppRGB555 = 0x00021005,
    PixelFormat16bppRGB565 = 0x00021006,
    PixelFormat16bppARGB1555 = 0x00061007,
    PixelFormat24bppRGB = 0x00021808,
    PixelFormat32bppRGB = 0x00022009,
    PixelFormat32bppARGB = 0x0026200A,
    PixelFormat32bppPARGB = 0x000E200B,
};

enum : qint32 { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeout = 8 };
enum : quint32 {
    StringFormatRightToLeft = 0x1,
    StringFormatVertical = 0x2,
    StringFormatNoWrap = 0x1000,
    StringFormatLineLimit = 0x2000,
    StringFormatNoClip = 0x4000,
};
enum : qint32 { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
enum : quint32 { HotkeyPrefixNone = 0, HotkeyPrefixShow = 1, HotkeyPrefixHide = 2 };
enum : quint32 { TrimmingEllipsisCharacter = 3, TrimmingEllipsisWord = 4, TrimmingEllipsisPath = 5 };
enum : quint32 { AlignNear = 0, AlignCenter = 1, AlignFar = 2 };
enum : quint32 { DriverStringCmapLookup = 1, DriverStringVertical = 2, DriverStringRealizedAdvance = 4 };

} // namespace platform::pictures::emfplus
