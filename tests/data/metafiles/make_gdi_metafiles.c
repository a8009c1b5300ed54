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

int main(void)
{
    mono_brush_gdi();
    raster_operations();
    return 0;
}
