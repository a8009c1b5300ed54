/* gdiref: draws EMF and WMF files through the Windows GDI (under Wine) and saves the pixels as PNG,
 * as a reference for the program's own metafile rendering. A Windows program, cross-compiled with
 * mingw-w64 by tools/gdiref/gdiref.sh; never part of the program or of its build.
 *
 *   gdiref.exe MODE WIDTH HEIGHT IN OUT [IN OUT ...]
 *   gdiref.exe MODE WIDTH HEIGHT -        pairs "IN<tab>OUT" on standard input, one a line
 *
 * MODE:
 *   gdi       EMF: PlayEnhMetaFile. WMF: PlayMetaFile in MM_ANISOTROPIC, the window set to the
 *             placeable header's box (or to the file's first SetWindowOrg / SetWindowExt, or to the
 *             bounds GDI records when the file has neither), the viewport to the picture.
 *   convert   as gdi, but a WMF goes through SetWinMetaFileBits (the placeable header's size in
 *             HIMETRIC, MM_ANISOTROPIC) and is played as the EMF that GDI makes of it.
 *   gdiplus   GdipCreateMetafileFromFile and GdipDrawImageRectI (EMF+ and dual files; plain ones too).
 *   auto      gdiplus for an EMF that holds EMF+ records, gdi otherwise.
 *
 * The picture is fitted into WIDTH x HEIGHT with its aspect kept (the EMF's frame, the WMF's box,
 * GDI+'s bounds), drawn over white into a 32-bit DIB section, and written as an RGB PNG of that size.
 * Prints one line a file, flushed at once: "ok IN OUT W H" or "fail IN REASON". A file that takes
 * longer than GDIREF_TIMEOUT seconds (default 20) prints "timeout IN" and ends the process with
 * status 3; one that faults prints "crash IN" and ends with status 4; so the script that runs it can go on with the next file in a fresh start. */
#include <windows.h>
#include <gdiplus.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* ---- PNG: deflate with the fixed Huffman codes, matches at distance 3 (a repeated pixel) ---- */

typedef struct {
    unsigned char *data;
    size_t size, cap;
    unsigned bits, nbits;
} Buffer;

static void put_byte(Buffer *b, unsigned char c)
{
    if (b->size == b->cap) {
        b->cap = b->cap ? b->cap * 2 : 65536;
        b->data = realloc(b->data, b->cap);
        if (!b->data) {
            fputs("out of memory\n", stderr);
            exit(2);
        }
    }
    b->data[b->size++] = c;
}

static void put_bits(Buffer *b, unsigned value, unsigned count) /* least significant bit first */
{
    b->bits |= value << b->nbits;
    b->nbits += count;
    while (b->nbits >= 8) {
        put_byte(b, (unsigned char)b->bits);
        b->bits >>= 8;
        b->nbits -= 8;
    }
}

static void put_code(Buffer *b, unsigned code, unsigned count) /* a Huffman code: most significant first */
{
    unsigned reversed = 0;
    for (unsigned i = 0; i < count; ++i)
        reversed |= ((code >> i) & 1u) << (count - 1 - i);
    put_bits(b, reversed, count);
}

static void put_literal(Buffer *b, unsigned v)
{
    if (v < 144)
        put_code(b, 0x30 + v, 8);
    else if (v < 256)
        put_code(b, 0x190 + v - 144, 9);
    else if (v < 280)
        put_code(b, v - 256, 7);
    else
        put_code(b, 0xc0 + v - 280, 8);
}

static const unsigned short length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const unsigned char length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

static void put_match(Buffer *b, unsigned length) /* 3 to 258 bytes, distance 3 */
{
    int i = 28;
    while (length_base[i] > length)
        --i;
    put_literal(b, 257 + (unsigned)i);
    if (length_extra[i])
        put_bits(b, length - length_base[i], length_extra[i]);
    put_code(b, 2, 5); /* distance code 2 is distance 3 */
}

static void deflate_fixed(Buffer *b, const unsigned char *in, size_t n)
{
    put_bits(b, 1, 1); /* the last block */
    put_bits(b, 1, 2); /* fixed codes */
    size_t i = 0;
    while (i < n) {
        size_t run = 0;
        if (i >= 3)
            while (i + run < n && run < 258 && in[i + run] == in[i + run - 3])
                ++run;
        if (run >= 3) {
            put_match(b, (unsigned)run);
            i += run;
        } else {
            put_literal(b, in[i]);
            ++i;
        }
    }
    put_literal(b, 256);
    if (b->nbits)
        put_bits(b, 0, 8 - b->nbits);
}

static unsigned crc_table[256];

static unsigned crc32_of(unsigned crc, const unsigned char *p, size_t n)
{
    if (!crc_table[1])
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            crc_table[i] = c;
        }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = crc_table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

static void put_be32(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static int write_chunk(FILE *f, const char *type, const unsigned char *data, size_t n)
{
    unsigned char head[8], tail[4];
    put_be32(head, (unsigned)n);
    memcpy(head + 4, type, 4);
    unsigned crc = crc32_of(0, head + 4, 4);
    crc = crc32_of(crc, data, n);
    put_be32(tail, crc);
    return fwrite(head, 1, 8, f) == 8 && (n == 0 || fwrite(data, 1, n, f) == n) && fwrite(tail, 1, 4, f) == 4;
}

/* The pixels are a top-down 32-bit DIB (BGRX). */
static int write_png(const wchar_t *path, const unsigned *pixels, int w, int h)
{
    size_t row = (size_t)w * 3 + 1;
    unsigned char *raw = malloc(row * (size_t)h);
    if (!raw)
        return 0;
    for (int y = 0; y < h; ++y) {
        unsigned char *r = raw + row * (size_t)y;
        r[0] = 0;
        for (int x = 0; x < w; ++x) {
            unsigned p = pixels[(size_t)y * (size_t)w + (size_t)x];
            r[1 + x * 3] = (unsigned char)(p >> 16);
            r[2 + x * 3] = (unsigned char)(p >> 8);
            r[3 + x * 3] = (unsigned char)p;
        }
    }
    Buffer z = {0};
    put_byte(&z, 0x78);
    put_byte(&z, 0x01);
    deflate_fixed(&z, raw, row * (size_t)h);
    unsigned a = 1, s = 0; /* Adler-32 */
    for (size_t i = 0; i < row * (size_t)h; ++i) {
        a = (a + raw[i]) % 65521u;
        s = (s + a) % 65521u;
    }
    free(raw);
    unsigned char adler[4];
    put_be32(adler, (s << 16) | a);
    for (int i = 0; i < 4; ++i)
        put_byte(&z, adler[i]);

    unsigned char ihdr[13];
    put_be32(ihdr, (unsigned)w);
    put_be32(ihdr + 4, (unsigned)h);
    ihdr[8] = 8;  /* bits per channel */
    ihdr[9] = 2;  /* RGB */
    ihdr[10] = 0; /* deflate */
    ihdr[11] = 0; /* the adaptive filters */
    ihdr[12] = 0; /* not interlaced */
    FILE *f = _wfopen(path, L"wb");
    int ok = f != NULL;
    if (ok) {
        static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        ok = fwrite(signature, 1, 8, f) == 8 && write_chunk(f, "IHDR", ihdr, 13) &&
             write_chunk(f, "IDAT", z.data, z.size) && write_chunk(f, "IEND", NULL, 0);
        ok = (fclose(f) == 0) && ok;
    }
    free(z.data);
    return ok;
}

/* ---- the drawing ---- */

typedef struct {
    HDC dc;
    HBITMAP bitmap, old;
    unsigned *pixels;
    int w, h;
} Canvas;

static int canvas_open(Canvas *c, int w, int h)
{
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    c->dc = CreateCompatibleDC(NULL);
    c->bitmap = CreateDIBSection(c->dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!c->dc || !c->bitmap) {
        if (c->dc)
            DeleteDC(c->dc);
        return 0;
    }
    c->old = SelectObject(c->dc, c->bitmap);
    c->pixels = bits;
    c->w = w;
    c->h = h;
    for (size_t i = 0; i < (size_t)w * (size_t)h; ++i)
        c->pixels[i] = 0xffffff;
    return 1;
}

static void canvas_close(Canvas *c)
{
    GdiFlush();
    SelectObject(c->dc, c->old);
    DeleteObject(c->bitmap);
    DeleteDC(c->dc);
}

/* Fits a picture of extent ew x eh into the box, aspect kept, at least 1 x 1. */
static void fit(double ew, double eh, int box_w, int box_h, int *w, int *h)
{
    if (!(ew > 0) || !(eh > 0)) {
        *w = box_w;
        *h = box_h;
        return;
    }
    double s = (double)box_w / ew;
    if (eh * s > box_h)
        s = (double)box_h / eh;
    *w = (int)(ew * s + 0.5);
    *h = (int)(eh * s + 0.5);
    if (*w < 1)
        *w = 1;
    if (*h < 1)
        *h = 1;
}

static unsigned char *read_file(const wchar_t *path, size_t *size)
{
    FILE *f = _wfopen(path, L"rb");
    if (!f)
        return NULL;
    size_t cap = 1 << 16, n = 0;
    unsigned char *data = malloc(cap);
    while (data) {
        size_t got = fread(data + n, 1, cap - n, f);
        n += got;
        if (n < cap)
            break;
        cap *= 2;
        unsigned char *more = realloc(data, cap);
        if (!more) {
            free(data);
            data = NULL;
        } else {
            data = more;
        }
    }
    fclose(f);
    *size = n;
    return data;
}

static unsigned le32(const unsigned char *p)
{
    return p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | (unsigned)p[3] << 24;
}

static int le16s(const unsigned char *p)
{
    return (short)(p[0] | p[1] << 8);
}

static int is_emf(const unsigned char *d, size_t n)
{
    return n >= 88 && le32(d) == 1 && le32(d + 40) == 0x464d4520u; /* " EMF" */
}

static int has_emfplus(const unsigned char *d, size_t n)
{
    size_t at = le32(d + 4); /* past the header */
    for (int k = 0; k < 16 && at + 16 <= n; ++k) {
        unsigned type = le32(d + at), size = le32(d + at + 4);
        if (type == 70 && le32(d + at + 12) == 0x2b464d45u) /* a comment "EMF+" */
            return 1;
        if (size < 8 || size > n - at)
            break;
        at += size;
    }
    return 0;
}

static const char *draw_emf(const unsigned char *d, size_t n, int box_w, int box_h, const wchar_t *out, int *w,
                            int *h)
{
    HENHMETAFILE emf = SetEnhMetaFileBits((UINT)n, d);
    if (!emf)
        return "GDI refused the EMF";
    ENHMETAHEADER hdr;
    GetEnhMetaFileHeader(emf, sizeof hdr, &hdr);
    double ew = hdr.rclFrame.right - hdr.rclFrame.left, eh = hdr.rclFrame.bottom - hdr.rclFrame.top;
    if (!(ew > 0) || !(eh > 0)) {
        ew = hdr.rclBounds.right - hdr.rclBounds.left;
        eh = hdr.rclBounds.bottom - hdr.rclBounds.top;
    }
    fit(ew, eh, box_w, box_h, w, h);
    Canvas c;
    if (!canvas_open(&c, *w, *h)) {
        DeleteEnhMetaFile(emf);
        return "no DIB section";
    }
    RECT r = {0, 0, *w, *h};
    PlayEnhMetaFile(c.dc, emf, &r); /* false when a record failed; what was drawn stands */
    GdiFlush();
    const char *failure = write_png(out, c.pixels, *w, *h) ? NULL : "can't write the PNG";
    canvas_close(&c);
    DeleteEnhMetaFile(emf);
    return failure;
}

/* The window a WMF without a placeable header is drawn in: its first SetWindowOrg and SetWindowExt. */
static int wmf_window(const unsigned char *d, size_t n, RECT *window)
{
    int org_x = 0, org_y = 0, ext = 0;
    size_t at = (size_t)(d[2] | d[3] << 8) * 2; /* the header's size in words */
    while (at + 6 <= n) {
        unsigned words = le32(d + at), function = d[at + 4] | (unsigned)d[at + 5] << 8;
        if (function == 0 || words < 3 || words > (n - at) / 2)
            break;
        if (function == 0x020b && words >= 5) { /* SETWINDOWORG: y, x */
            org_y = le16s(d + at + 6);
            org_x = le16s(d + at + 8);
        } else if (function == 0x020c && words >= 5 && !ext) { /* SETWINDOWEXT: y, x */
            window->bottom = le16s(d + at + 6);
            window->right = le16s(d + at + 8);
            ext = 1;
        }
        at += (size_t)words * 2;
    }
    window->left = org_x;
    window->top = org_y;
    window->right += org_x;
    window->bottom += org_y;
    return ext && window->right != window->left && window->bottom != window->top;
}

static const char *draw_wmf(const unsigned char *d, size_t n, int convert, int box_w, int box_h, const wchar_t *out,
                            int *w, int *h)
{
    RECT window = {0, 0, 0, 0};
    int placeable = n >= 22 && le32(d) == 0x9ac6cdd7u;
    int inch = 1440;
    if (placeable) {
        window.left = le16s(d + 6);
        window.top = le16s(d + 8);
        window.right = le16s(d + 10);
        window.bottom = le16s(d + 12);
        inch = d[14] | d[15] << 8;
        if (inch == 0)
            inch = 1440;
        d += 22;
        n -= 22;
    }
    if (n < 18)
        return "not a WMF";
    HMETAFILE wmf = SetMetaFileBitsEx((UINT)n, d);
    if (!wmf)
        return "GDI refused the WMF";
    if (!placeable && !wmf_window(d, n, &window)) {
        /* Neither a box nor a window: what GDI records of it, in the reference device's pixels. */
        HDC rec = CreateEnhMetaFileW(NULL, NULL, NULL, NULL);
        PlayMetaFile(rec, wmf);
        HENHMETAFILE bounds = CloseEnhMetaFile(rec);
        ENHMETAHEADER hdr;
        GetEnhMetaFileHeader(bounds, sizeof hdr, &hdr);
        window = (RECT){hdr.rclBounds.left, hdr.rclBounds.top, hdr.rclBounds.right + 1, hdr.rclBounds.bottom + 1};
        DeleteEnhMetaFile(bounds);
    }
    fit(abs(window.right - window.left), abs(window.bottom - window.top), box_w, box_h, w, h);
    Canvas c;
    if (!canvas_open(&c, *w, *h)) {
        DeleteMetaFile(wmf);
        return "no DIB section";
    }
    if (convert) {
        METAFILEPICT pict = {MM_ANISOTROPIC, 0, 0, NULL};
        if (placeable) {
            pict.xExt = MulDiv(abs(window.right - window.left), 2540, inch);
            pict.yExt = MulDiv(abs(window.bottom - window.top), 2540, inch);
        }
        HENHMETAFILE emf = SetWinMetaFileBits((UINT)n, d, NULL, placeable ? &pict : NULL);
        if (emf) {
            RECT r = {0, 0, *w, *h};
            PlayEnhMetaFile(c.dc, emf, &r);
            DeleteEnhMetaFile(emf);
        }
    } else {
        SetMapMode(c.dc, MM_ANISOTROPIC);
        SetWindowOrgEx(c.dc, window.left, window.top, NULL);
        SetWindowExtEx(c.dc, window.right - window.left, window.bottom - window.top, NULL);
        SetViewportOrgEx(c.dc, 0, 0, NULL);
        SetViewportExtEx(c.dc, *w, *h, NULL);
        PlayMetaFile(c.dc, wmf);
    }
    GdiFlush();
    const char *failure = write_png(out, c.pixels, *w, *h) ? NULL : "can't write the PNG";
    canvas_close(&c);
    DeleteMetaFile(wmf);
    return failure;
}

static const char *draw_gdiplus(const wchar_t *in, int box_w, int box_h, const wchar_t *out, int *w, int *h)
{
    GpMetafile *picture = NULL;
    if (GdipCreateMetafileFromFile(in, &picture) != Ok || !picture)
        return "GDI+ refused the file";
    GpRectF bounds;
    GpUnit unit;
    if (GdipGetImageBounds((GpImage *)picture, &bounds, &unit) != Ok)
        bounds.Width = bounds.Height = 0;
    fit(bounds.Width, bounds.Height, box_w, box_h, w, h);
    Canvas c;
    if (!canvas_open(&c, *w, *h)) {
        GdipDisposeImage((GpImage *)picture);
        return "no DIB section";
    }
    GpGraphics *g = NULL;
    const char *failure = NULL;
    if (GdipCreateFromHDC(c.dc, &g) != Ok)
        failure = "no GDI+ graphics";
    else {
        GdipDrawImageRectI(g, (GpImage *)picture, 0, 0, *w, *h);
        GdipDeleteGraphics(g);
        GdiFlush();
        if (!write_png(out, c.pixels, *w, *h))
            failure = "can't write the PNG";
    }
    canvas_close(&c);
    GdipDisposeImage((GpImage *)picture);
    return failure;
}

/* ---- the list of files ---- */

static volatile LONG busy;          /* a file is being drawn */
static volatile ULONGLONG started;  /* when it began */
static wchar_t current[MAX_PATH * 4];
static const char *current_name = "";
static DWORD timeout_ms = 20000;

static DWORD WINAPI watchdog(void *unused)
{
    (void)unused;
    for (;;) {
        Sleep(250);
        if (busy && GetTickCount64() - started > timeout_ms) {
            printf("timeout %s\n", current_name);
            fflush(stdout);
            ExitProcess(3);
        }
    }
}

/* A fault inside GDI on a file ends the process at once with a word on it, rather than in Wine's debugger. */
static LONG WINAPI fault(EXCEPTION_POINTERS *unused)
{
    (void)unused;
    printf("crash %s\n", current_name);
    fflush(stdout);
    ExitProcess(4);
}

/* Unix paths become paths on Wine's drive Z:, which maps the whole file system. */
static void to_windows_path(const char *utf8, wchar_t *out, int cap)
{
    int at = 0;
    if (utf8[0] == '/') {
        out[0] = L'Z';
        out[1] = L':';
        at = 2;
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out + at, cap - at);
    if (n == 0)
        out[at] = 0;
    for (wchar_t *p = out; *p; ++p)
        if (*p == L'/')
            *p = L'\\';
}

static void draw_one(const char *mode, int box_w, int box_h, const char *in8, const char *out8)
{
    static wchar_t out[MAX_PATH * 4];
    current_name = in8;
    to_windows_path(in8, current, MAX_PATH * 4);
    to_windows_path(out8, out, MAX_PATH * 4);
    started = GetTickCount64();
    busy = 1;
    int w = 0, h = 0;
    const char *failure = NULL;
    size_t n = 0;
    unsigned char *d = read_file(current, &n);
    if (!d)
        failure = "can't read the file";
    else {
        int emf = is_emf(d, n);
        int plus = strcmp(mode, "gdiplus") == 0 || (strcmp(mode, "auto") == 0 && emf && has_emfplus(d, n));
        if (plus)
            failure = draw_gdiplus(current, box_w, box_h, out, &w, &h);
        else if (emf)
            failure = draw_emf(d, n, box_w, box_h, out, &w, &h);
        else
            failure = draw_wmf(d, n, strcmp(mode, "convert") == 0, box_w, box_h, out, &w, &h);
        free(d);
    }
    busy = 0;
    if (failure)
        printf("fail %s %s\n", in8, failure);
    else
        printf("ok %s %s %d %d\n", in8, out8, w, h);
    fflush(stdout);
}

int main(int argc, char **argv)
{
    if (argc < 5 || (strcmp(argv[1], "gdi") && strcmp(argv[1], "convert") && strcmp(argv[1], "gdiplus") &&
                     strcmp(argv[1], "auto"))) {
        fputs("usage: gdiref.exe gdi|convert|gdiplus|auto WIDTH HEIGHT (IN OUT)... | -\n", stderr);
        return 2;
    }
    const char *mode = argv[1];
    int box_w = atoi(argv[2]), box_h = atoi(argv[3]);
    if (box_w < 1 || box_h < 1 || box_w > 16384 || box_h > 16384) {
        fputs("gdiref: WIDTH and HEIGHT are 1 to 16384\n", stderr);
        return 2;
    }
    const char *limit = getenv("GDIREF_TIMEOUT");
    if (limit && atoi(limit) > 0)
        timeout_ms = (DWORD)atoi(limit) * 1000;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(fault);
    CreateThread(NULL, 0, watchdog, NULL, 0, NULL);
    ULONG_PTR token = 0;
    GdiplusStartupInput startup = {1, NULL, FALSE, FALSE};
    if (GdiplusStartup(&token, &startup, NULL) != Ok) {
        fputs("gdiref: GDI+ did not start\n", stderr);
        return 2;
    }
    if (strcmp(argv[4], "-") == 0) {
        static char line[8192];
        while (fgets(line, sizeof line, stdin)) {
            line[strcspn(line, "\r\n")] = 0;
            char *tab = strchr(line, '\t');
            if (!tab)
                continue;
            *tab = 0;
            draw_one(mode, box_w, box_h, line, tab + 1);
        }
    } else {
        for (int i = 4; i + 1 < argc; i += 2)
            draw_one(mode, box_w, box_h, argv[i], argv[i + 1]);
    }
    GdiplusShutdown(token);
    return 0;
}
