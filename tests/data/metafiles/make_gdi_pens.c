// Writes the pen and path fixtures of this folder through GDI's own calls (../README.md). A Windows
// program; no build compiles it. In tests/data/metafiles:
//   x86_64-w64-mingw32-gcc -O2 make_gdi_pens.c -o /tmp/make_gdi_pens.exe -lgdi32
//   WINEDEBUG=-all /usr/lib/wine/wine64 /tmp/make_gdi_pens.exe && python3 make_gdi_pens.py
// With `direct` it draws the same calls into bitmaps instead (NAME.direct.bmp): GDI's own drawing, on
// which the tests' figures are measured.
#include <stdio.h>
#include <string.h>
#include <windows.h>

static HDC begin(const char* name, int w, int h)
{
    // The frame in .01 mm of the screen's resolution, so that one logical unit is one pixel.
    HDC ref = GetDC(0);
    int hs = GetDeviceCaps(ref, HORZSIZE), hr = GetDeviceCaps(ref, HORZRES), vs = GetDeviceCaps(ref, VERTSIZE),
        vr = GetDeviceCaps(ref, VERTRES);
    RECT fr = {0, 0, MulDiv(w, hs * 100, hr), MulDiv(h, vs * 100, vr)};
    HDC dc = CreateEnhMetaFileA(ref, name, &fr, 0);
    ReleaseDC(0, ref);
    // A white background, drawn, so that the frame is filled.
    RECT r = {0, 0, w, h};
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    return dc;
}
static void end(HDC dc)
{
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}
static void save(const char* out, void* bits, int w, int h)
{
    FILE* f = fopen(out, "wb");
    BITMAPFILEHEADER fh = {0};
    BITMAPINFOHEADER ih = {0};
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = -h;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + w * h * 4;
    fwrite(&fh, sizeof fh, 1, f);
    fwrite(&ih, sizeof ih, 1, f);
    fwrite(bits, 4, w * h, f);
    fclose(f);
}
static char directName[256];
static void* directBits;
static int dw, dh;
// Draws straight into a DIB instead: GDI's own drawing of the calls.
static HDC dbegin(const char* name, int w, int h)
{
    snprintf(directName, sizeof directName, "%s.direct.bmp", name);
    dw = w;
    dh = h;
    BITMAPINFO bi = {0};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &directBits, 0, 0);
    SelectObject(dc, bm);
    RECT r = {0, 0, w, h};
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    return dc;
}
static void dend(HDC dc)
{
    GdiFlush();
    save(directName, directBits, dw, dh);
    DeleteDC(dc);
}
static int direct;

static HDC wbegin(const char* name)
{
    return CreateMetaFileA(name);
}
static void wend(HDC dc)
{
    DeleteMetaFile(CloseMetaFile(dc));
}
#define BEGIN(n, w, h) (direct ? dbegin(n, w, h) : begin(n, w, h))
#define END(dc) (direct ? dend(dc) : end(dc))

static const DWORD styles[] = {PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
static void zig(HDC dc, int x, int y)
{
    POINT p[4] = {{x, y}, {x + 70, y}, {x + 90, y + 20}, {x + 150, y + 20}};
    Polyline(dc, p, 4);
}
static HPEN ext(DWORD style, int w, COLORREF c)
{
    LOGBRUSH lb = {BS_SOLID, c, 0};
    return ExtCreatePen(style, w, &lb, 0, 0);
}
static HPEN user(DWORD style, int w, COLORREF c, int n, const DWORD* d)
{
    LOGBRUSH lb = {BS_SOLID, c, 0};
    return ExtCreatePen(style | PS_USERSTYLE, w, &lb, n, d);
}
// The dash table: for each style a row, for each kind of pen a column.
static void dashes(HDC dc, int scale)
{
    static const DWORD u[] = {4, 2, 1, 2};
    for (int s = 0; s < 6; ++s) {
        for (int k = 0; k < 6; ++k) {
            HPEN p = 0;
            int w = 7 * scale;
            DWORD st = s < 4 ? styles[s] : s == 4 ? PS_ALTERNATE : PS_USERSTYLE;
            if (s == 5) {
                DWORD uu[4];
                for (int i = 0; i < 4; ++i)
                    uu[i] = u[i] * (k == 5 ? 1 : 7 * scale);
                p = k == 0   ? 0
                    : k == 5 ? user(PS_COSMETIC, 1, RGB(0, 0, 160), 4, uu)
                             : user(PS_GEOMETRIC
                                        | (k == 1       ? PS_ENDCAP_ROUND
                                               : k == 2 ? PS_ENDCAP_SQUARE
                                                        : PS_ENDCAP_FLAT)
                                        | (k == 4 ? PS_JOIN_MITER : PS_JOIN_ROUND),
                                    w, RGB(0, 0, 160), 4, uu);
            } else if (s == 4) {
                p = k == 5 ? ext(PS_COSMETIC | PS_ALTERNATE, 1, RGB(0, 0, 160)) : 0;
            } else
                switch (k) {
                case 0:
                    p = CreatePen(st, w, RGB(0, 0, 160));
                    break;
                case 1:
                    p = ext(PS_GEOMETRIC | st | PS_ENDCAP_ROUND, w, RGB(0, 0, 160));
                    break;
                case 2:
                    p = ext(PS_GEOMETRIC | st | PS_ENDCAP_SQUARE, w, RGB(0, 0, 160));
                    break;
                case 3:
                    p = ext(PS_GEOMETRIC | st | PS_ENDCAP_FLAT, w, RGB(0, 0, 160));
                    break;
                case 4:
                    p = ext(PS_GEOMETRIC | st | PS_ENDCAP_FLAT | PS_JOIN_MITER, w, RGB(0, 0, 160));
                    break;
                case 5:
                    p = CreatePen(st, 1, RGB(0, 0, 160));
                    break;
                }
            if (!p)
                continue;
            HGDIOBJ old = SelectObject(dc, p);
            zig(dc, (10 + k * 170) * scale, (15 + s * 45) * scale);
            SelectObject(dc, old);
            DeleteObject(p);
        }
    }
}
// Inside frame: wide pens on rectangles, ellipses, round rectangles and pies, with thin guides at the boxes.
static void inside(HDC dc)
{
    HBRUSH br = CreateSolidBrush(RGB(255, 200, 0));
    SelectObject(dc, br);
    for (int row = 0; row < 2; ++row) {
        HPEN p = row == 0 ? CreatePen(PS_INSIDEFRAME, 12, RGB(0, 0, 160)) : CreatePen(PS_SOLID, 12, RGB(0, 0, 160));
        for (int k = 0; k < 5; ++k) {
            int x = 20 + k * 100, y = 20 + row * 100;
            SelectObject(dc, p);
            switch (k) {
            case 0:
                Rectangle(dc, x, y, x + 80, y + 70);
                break;
            case 1:
                Ellipse(dc, x, y, x + 80, y + 70);
                break;
            case 2:
                RoundRect(dc, x, y, x + 80, y + 70, 30, 30);
                break;
            case 3:
                Pie(dc, x, y, x + 80, y + 70, x + 80, y, x + 80, y + 70);
                break;
            case 4: {
                POINT q[3] = {{x, y + 70}, {x + 40, y}, {x + 80, y + 70}};
                Polygon(dc, q, 3);
                break;
            }
            }
            SelectObject(dc, GetStockObject(WHITE_PEN));
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, x, y, x + 80, y + 70);
            SelectObject(dc, br);
        }
        SelectObject(dc, GetStockObject(BLACK_PEN));
        DeleteObject(p);
    }
}
static void pathTransform(HDC dc)
{
    SetGraphicsMode(dc, GM_ADVANCED);
    XFORM four = {4, 0, 0, 4, 0, 0};
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 160));
    SelectObject(dc, pen);
    HBRUSH br = CreateSolidBrush(RGB(255, 200, 0));
    SelectObject(dc, br);
    // 1: the figure in units of four pixels, stroked in pixels: a 3-pixel outline of an 80-pixel box.
    SetWorldTransform(dc, &four);
    BeginPath(dc);
    MoveToEx(dc, 5, 5, 0);
    LineTo(dc, 25, 5);
    LineTo(dc, 25, 25);
    LineTo(dc, 5, 25);
    CloseFigure(dc);
    EndPath(dc);
    ModifyWorldTransform(dc, 0, MWT_IDENTITY);
    StrokePath(dc);
    // 2: the same filled and stroked: the box filled.
    SetWorldTransform(dc, &four);
    BeginPath(dc);
    Rectangle(dc, 30, 5, 50, 25);
    EndPath(dc);
    ModifyWorldTransform(dc, 0, MWT_IDENTITY);
    StrokeAndFillPath(dc);
    // 3: a figure in pixels stroked under the scale: the figure stays, the pen is 12 pixels wide.
    BeginPath(dc);
    MoveToEx(dc, 230, 40, 0);
    LineTo(dc, 300, 40);
    EndPath(dc);
    SetWorldTransform(dc, &four);
    StrokePath(dc);
    ModifyWorldTransform(dc, 0, MWT_IDENTITY);
    // 4: a clip path in units of four pixels, selected in pixels; a fill over it all.
    SetWorldTransform(dc, &four);
    BeginPath(dc);
    Rectangle(dc, 5, 30, 25, 45);
    EndPath(dc);
    ModifyWorldTransform(dc, 0, MWT_IDENTITY);
    SelectClipPath(dc, RGN_COPY);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    SelectObject(dc, green);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 100, 400, 200);
}
// Wide pens in a fixed mapping mode (tenths of a millimetre, y upwards) and in an anisotropic one that
// makes a unit one pixel across and three down.
static void widths(HDC dc)
{
    LOGBRUSH lb = {BS_SOLID, RGB(0, 0, 160), 0};
    SetMapMode(dc, MM_LOMETRIC);
    HPEN a = CreatePen(PS_SOLID, 20, RGB(0, 0, 160));
    SelectObject(dc, a);
    MoveToEx(dc, 50, -50, 0);
    LineTo(dc, 400, -50);
    HPEN b = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 40, &lb, 0, 0);
    SelectObject(dc, b);
    MoveToEx(dc, 50, -150, 0);
    LineTo(dc, 400, -150);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, 0);
    SetViewportExtEx(dc, 1, 3, 0);
    SetWindowOrgEx(dc, 0, 0, 0);
    SetViewportOrgEx(dc, 0, 0, 0);
    HPEN c = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 4, &lb, 0, 0);
    SelectObject(dc, c);
    MoveToEx(dc, 20, 30, 0);
    LineTo(dc, 150, 30);
    MoveToEx(dc, 200, 25, 0);
    LineTo(dc, 200, 60);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(c);
}

int main(int argc, char** argv)
{
    direct = argc > 1 && strcmp(argv[1], "direct") == 0;
    HDC dc = BEGIN("pen-dashes.emf", 1020, 280);
    dashes(dc, 1);
    END(dc);
    // Two logical units a pixel, by the page and by the world transform.
    dc = BEGIN("pen-dashes-page.emf", 1020, 280);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, 0);
    SetViewportExtEx(dc, 1, 1, 0);
    dashes(dc, 2);
    END(dc);
    dc = BEGIN("pen-dashes-world.emf", 1020, 280);
    SetGraphicsMode(dc, GM_ADVANCED);
    XFORM x = {0.5f, 0, 0, 0.5f, 0, 0};
    SetWorldTransform(dc, &x);
    dashes(dc, 2);
    END(dc);
    if (!direct) {
        dc = wbegin("pen-dashes.wmf");
        dashes(dc, 1);
        wend(dc);
    }
    dc = BEGIN("inside-frame.emf", 520, 220);
    inside(dc);
    END(dc);
    if (!direct) {
        dc = wbegin("inside-frame.wmf");
        inside(dc);
        wend(dc);
    }
    dc = BEGIN("pen-widths.emf", 300, 200);
    widths(dc);
    END(dc);
    dc = BEGIN("path-transform.emf", 320, 200);
    pathTransform(dc);
    END(dc);
    return 0;
}
