/* Writes the fixtures of tests/data/metafiles that come from the Windows GDI itself, run under Wine. A
 * Windows program; no build compiles it. In tests/data/metafiles:
 *   x86_64-w64-mingw32-gcc -O2 make_gdi_metafiles.c -o /tmp/make_gdi_metafiles.exe -lgdi32
 *   WINEDEBUG=-all /usr/lib/wine/wine64 /tmp/make_gdi_metafiles.exe
 * (scripts/deps.sh's PIXOLET_WINE_PACKAGES has both.) */
#include <windows.h>
#include <stdio.h>

/* CreatePatternBrush of a 1-bit bitmap, each row four bits of 0 and four of 1, painted after the text
 * colour becomes red and the background green. GDI writes it as EMR_CREATEMONOBRUSH with no colour
 * table: only the bits tell the two colours apart. */
static void mono_brush_gdi(void)
{
    static const WORD rows[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
    HDC dc = CreateEnhMetaFileA(NULL, "mono-brush-gdi.emf", NULL, NULL);
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(bits);
    SelectObject(dc, brush);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 255, 0));
    Rectangle(dc, 0, 0, 200, 100);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    DeleteObject(brush);
    DeleteObject(bits);
    puts("mono-brush-gdi.emf");
}

/* Raster operations that mix the brush, a 1-bit source and what is there, each over a red band of
 * 50 x 100 with a green brush: DSPDxax and PSDPxax blit a source whose left half is 1 and right half 0
 * (the brush where the source is 1, else what is there; and the other way round), then DSTINVERT and
 * PATINVERT (no source) turn the red cyan and yellow. */
static void raster_operations(void)
{
    static const WORD rows[2] = {0xC0, 0xC0}; /* four pixels a row: 1 1 0 0 */
    HDC dc = CreateEnhMetaFileA(NULL, "raster-operations.emf", NULL, NULL);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all = {0, 0, 200, 100};
    FillRect(dc, &all, red);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bits = CreateBitmap(4, 2, 1, 1, rows);
    HGDIOBJ old = SelectObject(memory, bits);
    SelectObject(dc, green);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    StretchBlt(dc, 0, 0, 50, 100, memory, 0, 0, 4, 2, 0x00E20746);  /* DSPDxax */
    StretchBlt(dc, 50, 0, 50, 100, memory, 0, 0, 4, 2, 0x00B8074A); /* PSDPxax */
    PatBlt(dc, 100, 0, 50, 100, DSTINVERT);
    PatBlt(dc, 150, 0, 50, 100, PATINVERT);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    SelectObject(memory, old);
    DeleteObject(bits);
    DeleteDC(memory);
    DeleteObject(red);
    DeleteObject(green);
    puts("raster-operations.emf");
}

/* Regions painted and clipped to, in four cells of 100 x 100 over white: FillRgn (blue) and FrameRgn
 * (a blue frame 4 wide around red) on red; InvertRgn on red (cyan); a fill of green clipped by
 * SelectClipRgn to a band at x 210 to 250; PaintRgn (blue) on red above PATINVERT of a green brush on
 * red (yellow). Once as an EMF and once as a WMF (which keeps only region clips set with RGN_COPY). */
static void regions_in(HDC dc)
{
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT cell0 = {0, 0, 100, 100}, cell1 = {100, 0, 200, 100}, cell2 = {200, 0, 300, 100}, cell3 = {300, 0, 400, 100};
    FillRect(dc, &cell0, red);
    HRGN filled = CreateRectRgn(10, 10, 45, 90), framed = CreateRectRgn(55, 10, 90, 90);
    FillRgn(dc, filled, blue);
    FrameRgn(dc, framed, blue, 4, 4);
    FillRect(dc, &cell1, red);
    HRGN inverted = CreateRectRgn(110, 10, 190, 90);
    InvertRgn(dc, inverted);
    HRGN band = CreateRectRgn(210, 10, 250, 90);
    SaveDC(dc); /* a WMF keeps no SelectClipRgn(NULL): the clip ends with the state */
    SelectClipRgn(dc, band);
    FillRect(dc, &cell2, green);
    RestoreDC(dc, -1);
    FillRect(dc, &cell3, red);
    HRGN painted = CreateRectRgn(310, 10, 390, 45);
    SelectObject(dc, blue);
    PaintRgn(dc, painted);
    SelectObject(dc, green);
    PatBlt(dc, 310, 55, 80, 35, PATINVERT);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(filled);
    DeleteObject(framed);
    DeleteObject(inverted);
    DeleteObject(band);
    DeleteObject(painted);
    DeleteObject(red);
    DeleteObject(blue);
    DeleteObject(green);
}

static void regions(void)
{
    HDC emf = CreateEnhMetaFileA(NULL, "regions.emf", NULL, NULL);
    regions_in(emf);
    DeleteEnhMetaFile(CloseEnhMetaFile(emf));
    HDC wmf = CreateMetaFileA("regions.wmf");
    SetMapMode(wmf, MM_ANISOTROPIC);
    SetWindowOrgEx(wmf, 0, 0, NULL);
    SetWindowExtEx(wmf, 400, 100, NULL);
    regions_in(wmf);
    DeleteMetaFile(CloseMetaFile(wmf));
    puts("regions.emf, regions.wmf");
}

/* Bitmaps put down through a mask as old programs do, over green: on the left the picture XORed on,
 * the mask ANDed, the picture XORed again; on the right the mask ANDed and the picture ORed on. The
 * picture's top row is red and blue, its bottom row black; the mask's top row is black (the picture
 * shows) and its bottom row white (the green stays). The bitmaps give their sizes in bytes: Wine's
 * recorder copies that many. */
static void masked_bitmaps(void)
{
    struct {
        BITMAPINFOHEADER h;
        unsigned char rows[16]; /* 24-bit rows of 8 bytes, the bottom one first: black, black; red, blue */
    } picture = {{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0},
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}};
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
        DWORD rows[2];
    } mask = {{sizeof(BITMAPINFOHEADER), 2, 2, 1, 1, BI_RGB, 8, 0, 0, 2, 0},
              {{0, 0, 0, 0}, {255, 255, 255, 0}},
              {0xC0, 0x00}}; /* bottom row 1 1 (white), top row 0 0 (black) */
    HDC dc = CreateMetaFileA("masked-bitmaps.wmf");
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, NULL);
    SetWindowExtEx(dc, 200, 100, NULL);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all = {0, 0, 200, 100};
    FillRect(dc, &all, green);
    StretchDIBits(dc, 10, 10, 80, 80, 0, 0, 2, 2, picture.rows, (BITMAPINFO *)&picture, DIB_RGB_COLORS, SRCINVERT);
    StretchDIBits(dc, 10, 10, 80, 80, 0, 0, 2, 2, mask.rows, (BITMAPINFO *)&mask, DIB_RGB_COLORS, SRCAND);
    StretchDIBits(dc, 10, 10, 80, 80, 0, 0, 2, 2, picture.rows, (BITMAPINFO *)&picture, DIB_RGB_COLORS, SRCINVERT);
    StretchDIBits(dc, 110, 10, 80, 80, 0, 0, 2, 2, mask.rows, (BITMAPINFO *)&mask, DIB_RGB_COLORS, SRCAND);
    StretchDIBits(dc, 110, 10, 80, 80, 0, 0, 2, 2, picture.rows, (BITMAPINFO *)&picture, DIB_RGB_COLORS, SRCPAINT);
    DeleteMetaFile(CloseMetaFile(dc));
    DeleteObject(green);
    puts("masked-bitmaps.wmf");
}

/* 1-bit pattern brushes in a WMF, painted while the text colour is red and the background blue: on
 * the left CreateDIBPatternBrushPt of a DIB whose palette is green and yellow, on the right
 * CreatePatternBrush of a 1-bit bitmap (written as a DIB with a black and white palette); each in
 * stripes of four 0 bits and four 1 bits. GDI paints both in their palettes' colours. */
static void pattern_brushes(void)
{
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
        DWORD rows[8];
    } dib = {{sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 32, 0, 0, 2, 0},
             {{0, 255, 0, 0}, {0, 255, 255, 0}},
             {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}};
    static const WORD rows[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH fromDib = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS), fromBitmap = CreatePatternBrush(bits);
    HDC dc = CreateMetaFileA("pattern-brushes.wmf");
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, NULL);
    SetWindowExtEx(dc, 200, 100, NULL);
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, fromDib);
    Rectangle(dc, 0, 0, 101, 101);
    SelectObject(dc, fromBitmap);
    Rectangle(dc, 100, 0, 201, 101);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteMetaFile(CloseMetaFile(dc));
    DeleteObject(fromDib);
    DeleteObject(fromBitmap);
    DeleteObject(bits);
    puts("pattern-brushes.wmf");
}

/* A scanned form's thin lines: a 1-bit DIB of 320 x 16, white with black columns two pixels wide
 * every eight, ANDed onto the whole picture (StretchDIBits, SRCAND). Shown eight times smaller, each
 * pixel of the picture covers one such column. */
static void reduced_mask(void)
{
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
        unsigned char rows[16][40];
    } lines = {{sizeof(BITMAPINFOHEADER), 320, 16, 1, 1, BI_RGB, sizeof lines.rows, 0, 0, 2, 0},
               {{0, 0, 0, 0}, {255, 255, 255, 0}},
               {{0}}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 40; ++x)
            lines.rows[y][x] = 0xCF; /* bits 2 and 3 of every byte are 0: black */
    HDC dc = CreateMetaFileA("reduced-mask.wmf");
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, NULL);
    SetWindowExtEx(dc, 320, 160, NULL);
    StretchDIBits(dc, 0, 0, 320, 160, 0, 0, 320, 16, lines.rows, (BITMAPINFO *)&lines, DIB_RGB_COLORS, SRCAND);
    DeleteMetaFile(CloseMetaFile(dc));
    puts("reduced-mask.wmf");
}

int main(void)
{
    mono_brush_gdi();
    raster_operations();
    regions();
    masked_bitmaps();
    pattern_brushes();
    reduced_mask();
    return 0;
}
