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

int main(void)
{
    mono_brush_gdi();
    return 0;
}
