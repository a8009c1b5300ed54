/* Writes the fixtures that GDI records itself (see README.md). Built with the mingw-w64 cross
   compiler and run under Wine, from this folder:
     x86_64-w64-mingw32-gcc -O2 make_gdi_fixtures.c -o /tmp/make_gdi_fixtures.exe -lgdi32
     WINEDEBUG=-all wine64 /tmp/make_gdi_fixtures.exe
   Every EMF is recorded for Wine's screen (1024 x 768 pixels, 271 x 203 mm) in a frame of its
   300 x 300 pixels. */
#include <windows.h>

static void dot(HDC dc, int x, int y, int r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, x - r, y - r, x + r, y + r);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
}

#define RED RGB(220, 0, 0)
#define GREEN RGB(0, 160, 0)
#define BLUE RGB(0, 0, 220)
#define ORANGE RGB(240, 140, 0)
#define PURPLE RGB(150, 0, 150)

static HDC emf(const char* name)
{
    HDC screen = GetDC(0);
    RECT frame = {0, 0, MulDiv(300, GetDeviceCaps(screen, HORZSIZE) * 100, GetDeviceCaps(screen, HORZRES)),
                  MulDiv(300, GetDeviceCaps(screen, VERTSIZE) * 100, GetDeviceCaps(screen, VERTRES))};
    return CreateEnhMetaFileA(0, name, &frame, 0);
}

/* Each mapping mode starts from extents of its own: the isotropic one from the tenth of a millimetre
   with y upwards, the anisotropic one from those of the mode before, MM_TEXT from one to one. */
static void mappingModes(void)
{
    HDC dc = emf("emf/mapping-modes.emf");
    dot(dc, 50, 50, 30, RED);                   /* device pixels */
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, 0);          /* the viewport stays the mode's: 0.767 pixels a unit */
    dot(dc, 200, -65, 40, GREEN);               /* (153, 50) */
    SetMapMode(dc, MM_ANISOTROPIC);
    dot(dc, 330, -65, 40, BLUE);                /* (253, 50) */
    SetMapMode(dc, MM_TEXT);
    dot(dc, 50, 150, 30, ORANGE);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 2, 2, 0);              /* from one to one: twice */
    dot(dc, 75, 125, 15, PURPLE);               /* (150, 250) */
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

/* The isotropic mode shrinks the viewport extent to keep units square, and that extent is what the
   anisotropic mode takes over and a later scaling scales; choosing the isotropic mode again starts from
   the tenth of a millimetre. */
static void isotropicExtents(void)
{
    HDC dc = emf("emf/isotropic-extents.emf");
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 100, 100, 0);
    SetViewportExtEx(dc, 300, 150, 0);          /* becomes 150 x 150 */
    dot(dc, 50, 50, 20, RED);                   /* (75, 75) */
    SetMapMode(dc, MM_ANISOTROPIC);
    dot(dc, 150, 50, 20, GREEN);                /* (225, 75) */
    ScaleViewportExtEx(dc, 2, 1, 1, 1, 0);      /* 300 x 150 */
    dot(dc, 50, 150, 20, BLUE);                 /* (150, 225) */
    SetMapMode(dc, MM_ISOTROPIC);
    SetViewportExtEx(dc, 300, 300, 0);          /* 2710 x 2030 units onto 300 x 225 */
    dot(dc, 2200, 2200, 200, ORANGE);           /* (244, 244) */
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

static void square(HDC dc, int left, int top, int right, int bottom)
{
    POINT p[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    Polygon(dc, p, 4);
}

/* A transform changed while a path is open leaves the points added so far where they were: finer units
   for one polygon, set and undone inside the path, as one library writes its clip paths. */
static void pathUnits(void)
{
    HDC dc = emf("emf/path-units.emf");
    const XFORM fine = {1.0f / 16, 0, 0, 1.0f / 16, 0, 0}, back = {16, 0, 0, 16, 0, 0}, twice = {2, 0, 0, 2, 0, 0};
    SetGraphicsMode(dc, GM_ADVANCED);
    SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH red = CreateSolidBrush(RED), green = CreateSolidBrush(GREEN), blue = CreateSolidBrush(BLUE);
    SaveDC(dc);
    BeginPath(dc);
    ModifyWorldTransform(dc, &fine, MWT_LEFTMULTIPLY);
    square(dc, 20 * 16, 20 * 16, 120 * 16, 120 * 16);
    ModifyWorldTransform(dc, &back, MWT_LEFTMULTIPLY);
    EndPath(dc);
    SelectClipPath(dc, RGN_AND);                /* clips to (20, 20)-(120, 120) */
    SelectObject(dc, red);
    Rectangle(dc, 0, 0, 150, 300);
    RestoreDC(dc, -1);
    BeginPath(dc);
    ModifyWorldTransform(dc, &fine, MWT_LEFTMULTIPLY);
    square(dc, 170 * 16, 20 * 16, 280 * 16, 120 * 16);
    ModifyWorldTransform(dc, &back, MWT_LEFTMULTIPLY);
    EndPath(dc);
    SelectObject(dc, green);
    FillPath(dc);                               /* (170, 20)-(280, 120) */
    BeginPath(dc);
    square(dc, 20, 170, 120, 270);
    ModifyWorldTransform(dc, &twice, MWT_LEFTMULTIPLY);
    square(dc, 85, 85, 140, 135);               /* (170, 170)-(280, 270) */
    ModifyWorldTransform(dc, 0, MWT_IDENTITY);
    EndPath(dc);
    SelectObject(dc, blue);
    FillPath(dc);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    DeleteObject(green);
    DeleteObject(blue);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

/* RestoreDC as many states back as it says, or to the one it names, in a WMF whose own window maps
   onto the picture. */
static void restoredStates(void)
{
    HDC dc = CreateMetaFileA("restored-states.wmf");
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, 0);
    SetWindowExtEx(dc, 300, 300, 0);
    dot(dc, 50, 50, 30, RED);
    SaveDC(dc);                                 /* 1: 300 units across */
    SetWindowExtEx(dc, 600, 600, 0);
    SaveDC(dc);                                 /* 2: 600 units */
    SetWindowOrgEx(dc, -300, 0, 0);
    dot(dc, 0, 100, 60, GREEN);                 /* (150, 50) */
    RestoreDC(dc, -2);                          /* back to 300 units */
    dot(dc, 250, 50, 30, BLUE);
    SaveDC(dc);                                 /* 1 again */
    SetWindowExtEx(dc, 3000, 3000, 0);
    SaveDC(dc);
    SaveDC(dc);
    RestoreDC(dc, 1);                           /* the first: 300 units */
    dot(dc, 50, 150, 30, ORANGE);
    RestoreDC(dc, -1);                          /* nothing saved: no change */
    dot(dc, 150, 150, 30, PURPLE);
    DeleteMetaFile(CloseMetaFile(dc));
}

/* One ring at each of nine scales of the world transform, its units finer or coarser and its pen with
   them, in a three by three grid. Wine's recording measures these paths as reaching far beyond the
   frame (bounds (52, 55)-(862, 1362)), which the frame still places. */
static void nineScales(void)
{
    HDC dc = emf("emf/nine-scales.emf");
    const float scales[9] = {1, 0.5f, 0.25f, 0.1f, 0.05f, 0.01f, 2, 4, 0.001f};
    SetGraphicsMode(dc, GM_ADVANCED);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (int i = 0; i < 9; ++i) {
        const XFORM t = {scales[i], 0, 0, scales[i], 50.0f + (i % 3) * 100, 50.0f + (i / 3) * 100};
        const int r = (int)(30 / scales[i]);
        SetWorldTransform(dc, &t);
        SaveDC(dc);
        HPEN pen = CreatePen(PS_SOLID, (int)(4 / scales[i]), BLUE);
        SelectObject(dc, pen);
        BeginPath(dc);
        Ellipse(dc, -r, -r, r, r);
        EndPath(dc);
        StrokePath(dc);
        RestoreDC(dc, -1);
        DeleteObject(pen);
    }
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

int main(void)
{
    nineScales();
    restoredStates();
    mappingModes();
    isotropicExtents();
    pathUnits();
    return 0;
}
