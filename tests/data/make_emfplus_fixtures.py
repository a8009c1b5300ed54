#!/usr/bin/env python3
"""Writes the EMF+ fixtures in emf/ (see README.md). Run it here: python3 make_emfplus_fixtures.py"""
import struct

from make_metafiles import colorref, emf, emf_record
from make_emf_fixtures import BOUNDS, FRAME, rectangle, select, solid_brush

# The frame is 192 x 96 pixels of the reference device; EMF+ coordinates here are those pixels.
RED, GREEN, BLUE, BLACK, WHITE = 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFFFFFFF
VERSION = 0xDBC01002


def plus_record(kind, flags, data, size=None):
    return struct.pack("<HHII", kind, flags, size or 12 + len(data), len(data)) + data


def comment(*records):
    body = b"".join(records)
    return emf_record(70, struct.pack("<I", 4 + len(body)) + b"EMF+" + body)


def header(dual):
    return plus_record(0x4001, 1, struct.pack("<IIII", VERSION, 1 if dual else 0, 96, 96))


def fill_rects(colour, *rects):
    data = struct.pack("<II", colour, len(rects)) + b"".join(struct.pack("<4f", *r) for r in rects)
    return plus_record(0x400A, 0x8000, data)


def solid(colour):
    return struct.pack("<III", VERSION, 0, colour)


def obj(kind, ident, data, flags=0):
    return plus_record(0x4008, flags | kind << 8 | ident, data)


def path(points, types):
    data = struct.pack("<III", VERSION, len(points), 0) + b"".join(struct.pack("<ff", *p) for p in points)
    data += bytes(types)
    return data + b"\0" * (-len(data) % 4)


END = comment(plus_record(0x4002, 0, b""))


def dual():
    # The EMF+ fill is the picture; the GDI rectangles after it are its copy for older readers and are
    # left out, except the green one that comes after an EmfPlusGetDC.
    return emf([
        comment(header(True)),
        comment(fill_rects(BLUE, (0, 0, 96, 96))),
        solid_brush(1, (255, 0, 0)), select(1), rectangle(0, 0, 192, 96),
        comment(plus_record(0x4004, 0, b"")),
        solid_brush(2, (0, 255, 0)), select(2), rectangle(120, 60, 180, 90),
        comment(plus_record(0x401E, 1, b"")),
        select(1), rectangle(100, 10, 180, 40),
        END,
    ], BOUNDS, FRAME, handles=3)


def transform_clip():
    # A world transform of x / 2 + 96 and a clip of its top half: the green fill of the whole
    # picture lands at x 96 to 144, y 0 to 48. Then a saved state moves everything off the picture
    # and its restore brings it back for a black square at the bottom left.
    return emf([
        comment(header(False)),
        comment(obj(1, 0, solid(GREEN)),
                plus_record(0x402A, 0, struct.pack("<6f", 0.5, 0, 0, 1, 96, 0)),
                plus_record(0x4032, 1 << 8, struct.pack("<4f", 0, 0, 96, 48)),
                plus_record(0x400A, 0, struct.pack("<II4f", 0, 1, 0, 0, 192, 96)),
                plus_record(0x4031, 0, b""), plus_record(0x402B, 0, b""),
                plus_record(0x4025, 0, struct.pack("<I", 7)),
                plus_record(0x402D, 0, struct.pack("<ff", 5000, 5000)),
                plus_record(0x4026, 0, struct.pack("<I", 7)),
                fill_rects(BLACK, (0, 72, 48, 24))),
        END,
    ], BOUNDS, FRAME, handles=1)


def gradients():
    # A linear gradient from red to blue across the top half; a path gradient from a white centre
    # to a green boundary (the bottom half's rectangle) below it.
    linear = struct.pack("<IIIi4fIIII", VERSION, 4, 0, 4, 0, 0, 192, 48, RED, BLUE, 0, 0)
    corners = [(0, 48), (192, 48), (192, 96), (0, 96)]
    radial = (struct.pack("<IIIiIffI", VERSION, 3, 0, 4, WHITE, 96, 72, 1) + struct.pack("<I", GREEN)
              + struct.pack("<I", len(corners)) + b"".join(struct.pack("<ff", *p) for p in corners))
    return emf([
        comment(header(False)),
        comment(obj(1, 0, linear), plus_record(0x400A, 0, struct.pack("<II4f", 0, 1, 0, 0, 192, 48)),
                obj(1, 1, radial), plus_record(0x400A, 0, struct.pack("<II4f", 1, 1, 0, 48, 192, 48))),
        END,
    ], BOUNDS, FRAME, handles=1)


def image_wrap():
    # The bitmap of image() with sources twice its width: at the top left tiled by its image
    # attributes (red, green, red, green), at the top right with no attributes (its pixels on the
    # left half, nothing beyond them), and at the bottom left clamped to black on the left.
    pixels = b"".join(struct.pack("<I", c) for c in (RED, GREEN, BLUE, 0xFFFFFF00))
    bitmap = struct.pack("<IIiiiII", VERSION, 1, 2, 2, 8, 0x0026200A, 0) + pixels
    tile = struct.pack("<IIIIII", VERSION, 0, 0, 0, 0, 0)
    clamp = struct.pack("<IIIIII", VERSION, 0, 4, BLACK, 0, 0)
    def draw(attributes, source, dest):
        return plus_record(0x401A, 0, struct.pack("<II4f4f", attributes, 2, *source, *dest))
    return emf([
        comment(header(False)),
        comment(obj(5, 0, bitmap), obj(8, 1, tile), obj(8, 2, clamp), plus_record(0x4021, 5, b""),
                draw(1, (0, 0, 4, 2), (0, 0, 96, 48)), draw(0xFF, (0, 0, 4, 2), (96, 0, 96, 48)),
                draw(2, (-2, 0, 4, 2), (0, 48, 96, 48))),
        END,
    ], BOUNDS, FRAME, handles=1)


def hatches():
    # Hatch brushes: light vertical lines in red on the left (a quarter of the pixels), solid
    # diamonds in blue on the right (25 of 64), both on white.
    def hatch(style, colour):
        return struct.pack("<IIIII", VERSION, 1, style, colour, WHITE)
    return emf([
        comment(header(False)),
        comment(obj(1, 0, hatch(24, RED)), plus_record(0x400A, 0, struct.pack("<II4f", 0, 1, 0, 0, 96, 96)),
                obj(1, 1, hatch(52, BLUE)), plus_record(0x400A, 0, struct.pack("<II4f", 1, 1, 96, 0, 96, 96))),
        END,
    ], BOUNDS, FRAME, handles=1)


def string_formats():
    # DrawString through string formats, in black, 20 pixels high: "HHH" down the left edge in a
    # vertical format; "HH" right to left, so near its box's right end; "&A<tab>B" with its
    # ampersand a hidden access key mark and a tab stop 60 pixels from the start. Then DrawDriverString
    # of glyph indices in a font no machine has: two H by the standard glyph order, at the bottom right.
    family = "DejaVu Sans"
    font = struct.pack("<IfIiII", VERSION, 20, 2, 0, 0, len(family)) + family.encode("utf-16-le")
    font += b"\0" * (-len(font) % 4)
    def fmt(flags, hotkey=0, tabs=()):
        return (struct.pack("<IIIIIIIfIfffIII", VERSION, flags, 0x409, 0, 0, 0, 0, 0, hotkey, 0, 0, 1, 0,
                            len(tabs), 0) + b"".join(struct.pack("<f", t) for t in tabs))
    def draw(format_id, text, box):
        string = text.encode("utf-16-le")
        return plus_record(0x401C, 0x8000, struct.pack("<III4f", BLACK, format_id, len(text), *box) + string
                           + b"\0" * (-len(string) % 4))
    absent = "Nonexistent Sans"
    missing = struct.pack("<IfIiII", VERSION, 20, 2, 0, 0, len(absent)) + absent.encode("utf-16-le")
    missing += b"\0" * (-len(missing) % 4)
    indices = plus_record(0x4036, 0x8004, struct.pack("<IIIIHH4f", BLACK, 0, 0, 2, 43, 43, 150, 84, 165, 84))
    return emf([
        comment(header(False)),
        comment(obj(6, 0, font), obj(7, 1, fmt(0x2)), obj(7, 2, fmt(0x1)), obj(7, 3, fmt(0, 2, (60,))),
                draw(1, "HHH", (0, 0, 40, 96)), draw(2, "HH", (50, 0, 90, 40)), draw(3, "&A\tB", (50, 50, 142, 46)),
                obj(6, 4, missing), indices),
        END,
    ], BOUNDS, FRAME, handles=1)


def pens():
    # Black pens: a compound line 24 pixels wide of two bands, its middle half empty, along y 20; an
    # inset pen 16 wide drawing a rectangle inside its outline; a pen 2 wide that its own transform
    # makes 12 wide, along y 70; a pen 40000 world units wide under a world transform of 1 / 10000:
    # 4 pixels wide along y 85 on the right; a pen 4 wide with dash lengths of 2 and 2 widths but no
    # line style, as office suites write one: dashed along y 62 on the right.
    compound = struct.pack("<IIIIfI4f", VERSION, 0, 0x400, 0, 24, 4, 0, 0.25, 0.75, 1) + solid(BLACK)
    inset = struct.pack("<IIIIfi", VERSION, 0, 0x200, 0, 16, 1) + solid(BLACK)
    transformed = struct.pack("<IIIIf6f", VERSION, 0, 0x1, 0, 2, 6, 0, 0, 6, 0, 0) + solid(BLACK)
    return emf([
        comment(header(False)),
        comment(obj(2, 0, compound), plus_record(0x400D, 0, struct.pack("<I4f", 2, 10, 20, 90, 20)),
                obj(2, 1, inset), plus_record(0x400B, 1, struct.pack("<I4f", 1, 110, 10, 70, 40)),
                obj(2, 2, transformed), plus_record(0x400D, 2, struct.pack("<I4f", 2, 10, 70, 90, 70)),
                obj(2, 3, struct.pack("<IIIIf", VERSION, 0, 0, 0, 40000) + solid(BLACK)),
                plus_record(0x402A, 0, struct.pack("<6f", 1e-4, 0, 0, 1e-4, 0, 0)),
                plus_record(0x400D, 3, struct.pack("<I4f", 2, 1000000, 850000, 1800000, 850000)),
                plus_record(0x402B, 0, b""),
                obj(2, 4, struct.pack("<IIIIfI2f", VERSION, 0, 0x100, 0, 4, 2, 2, 2) + solid(BLACK)),
                plus_record(0x400D, 4, struct.pack("<I4f", 2, 110, 62, 180, 62))),
        END,
    ], BOUNDS, FRAME, handles=1)


def image_effects():
    # The bitmap of image() through a colour matrix that swaps red and blue (left square), and a
    # bitmap of 8 x 8 pixels, red on its left half and white on its right, blurred (right square).
    pixels = b"".join(struct.pack("<I", c) for c in (RED, GREEN, BLUE, 0xFFFFFF00))
    bitmap = struct.pack("<IIiiiII", VERSION, 1, 2, 2, 8, 0x0026200A, 0) + pixels
    halves = b"".join(struct.pack("<I", RED if x < 4 else WHITE) for y in range(8) for x in range(8))
    halved = struct.pack("<IIiiiII", VERSION, 1, 8, 8, 32, 0x0026200A, 0) + halves
    swap = [0, 0, 1, 0, 0,  0, 1, 0, 0, 0,  1, 0, 0, 0, 0,  0, 0, 0, 1, 0,  0, 0, 0, 0, 1]
    matrix = struct.pack("<16s", bytes.fromhex("15268f713379e340a5115f68fe14dd74")) + struct.pack("<I25f", 100, *swap)
    blur = struct.pack("<16s", bytes.fromhex("a4803c6343182b489ef2be2834c5fdd4")) + struct.pack("<IfI", 8, 6, 0)
    def points(ident, source, dest):
        return plus_record(0x401B, 0x2000 | ident, struct.pack("<II4fI6f", 0xFF, 2, *source, 3, *dest))
    return emf([
        comment(header(False)),
        comment(obj(5, 0, bitmap), obj(5, 1, halved), plus_record(0x4021, 5, b""),
                plus_record(0x4038, 0, matrix), points(0, (0, 0, 2, 2), (0, 0, 96, 0, 0, 96)),
                plus_record(0x4038, 0, blur), points(1, (0, 0, 8, 8), (96, 0, 192, 0, 96, 96))),
        END,
    ], BOUNDS, FRAME, handles=1)


def path_gradients():
    # Left: a square whose corners are red, green, blue and yellow around a white centre. Right:
    # preset colours from red at the boundary to blue at the centre, and focus scales that keep the
    # middle half of the square in the centre's colour.
    square = [(0, 0), (96, 0), (96, 96), (0, 96)]
    corners = (struct.pack("<IIIiIffI", VERSION, 3, 0, 4, WHITE, 48, 48, 4)
               + struct.pack("<4I", RED, GREEN, BLUE, 0xFFFFFF00)
               + struct.pack("<I", len(square)) + b"".join(struct.pack("<ff", *p) for p in square))
    right = [(x + 96, y) for x, y in square]
    focused = (struct.pack("<IIIiIffI", VERSION, 3, 0x44, 4, GREEN, 144, 48, 1) + struct.pack("<I", GREEN)
               + struct.pack("<I", len(right)) + b"".join(struct.pack("<ff", *p) for p in right)
               + struct.pack("<I2f2I", 2, 0, 1, RED, BLUE) + struct.pack("<I2f", 2, 0.5, 0.5))
    return emf([
        comment(header(False)),
        comment(obj(1, 0, corners), plus_record(0x400A, 0, struct.pack("<II4f", 0, 1, 0, 0, 96, 96)),
                obj(1, 1, focused), plus_record(0x400A, 0, struct.pack("<II4f", 1, 1, 96, 0, 96, 96))),
        END,
    ], BOUNDS, FRAME, handles=1)


def text():
    # DrawString of "EMF+" in black at the top left, 28 pixels high; DrawDriverString of "AB" in
    # blue (characters, not glyph indices) on a baseline at y 84 on the right.
    family = "DejaVu Sans"
    font = struct.pack("<IfIiII", VERSION, 28, 2, 0, 0, len(family)) + family.encode("utf-16-le")
    font += b"\0" * (-len(font) % 4)
    string = "EMF+".encode("utf-16-le")
    draw = plus_record(0x401C, 0x8000, struct.pack("<IIIffff", BLACK, 0xFFFFFFFF, 4, 4, 4, 0, 0) + string)
    glyphs = "AB".encode("utf-16-le")
    driver = plus_record(0x4036, 0x8000, struct.pack("<IIII", BLUE, 1, 0, 2) + glyphs
                         + struct.pack("<4f", 120, 84, 142, 84))
    return emf([comment(header(False)), comment(obj(6, 0, font), draw, driver), END], BOUNDS, FRAME, handles=1)


def damaged():
    # A green fill on the left is drawn; after it a record longer than its comment, a path object of
    # two thousand million points and a fill of a thousand million rectangles, all red, are refused.
    too_long = plus_record(0x400A, 0x8000, struct.pack("<II4f", RED, 1, 96, 0, 96, 96), size=4000)
    huge_path = obj(3, 0, struct.pack("<III", VERSION, 0x7FFFFFFF, 0) + b"\0" * 64)
    many = plus_record(0x400A, 0x8000, struct.pack("<II4f", RED, 0x40000000, 96, 0, 96, 96))
    return emf([
        comment(header(False)),
        comment(fill_rects(GREEN, (0, 0, 96, 96))),
        comment(too_long),
        comment(huge_path, plus_record(0x4014, 0x8000, struct.pack("<I", RED)), many),
        END,
    ], BOUNDS, FRAME, handles=1)


def continued():
    # A path object (the right half) split over two object records, filled blue; a dashed pen
    # four pixels wide drawing a line across the left half, and a line ending in an arrow below it.
    shape = path([(96, 0), (192, 0), (192, 96), (96, 96)], [0, 1, 1, 0x81])
    first, rest = shape[:20], shape[20:]
    total = struct.pack("<I", len(shape))
    pen = struct.pack("<IIIIfi", VERSION, 0, 0x20, 0, 4, 1) + solid(BLACK)
    # A pen two pixels wide ending in a filled arrow of ten widths by ten, its tip at (80, 70).
    arrow = struct.pack("<IIfffI", VERSION, 1, 10, 10, 0, 1) + b"\0" * 36
    arrow_pen = struct.pack("<IIIIfI", VERSION, 0, 0x1000, 0, 2, len(arrow)) + arrow + solid(BLACK)
    return emf([
        comment(header(False)),
        comment(obj(3, 0, total + first, flags=0x8000)),
        comment(obj(3, 0, total + rest, flags=0x8000), plus_record(0x4014, 0x8000, struct.pack("<I", BLUE))),
        comment(obj(2, 1, pen), plus_record(0x400D, 1, struct.pack("<I4f", 2, 4, 20, 90, 20))),
        comment(obj(2, 2, arrow_pen), plus_record(0x400D, 2, struct.pack("<I4f", 2, 10, 70, 80, 70))),
        END,
    ], BOUNDS, FRAME, handles=1)


def image():
    # A bitmap of 2 x 2 pixels (red, green / blue, yellow) drawn into the left square with nearest
    # neighbour interpolation, and mirrored through DrawImagePoints into the right square.
    pixels = b"".join(struct.pack("<I", c) for c in (RED, GREEN, BLUE, 0xFFFFFF00))
    bitmap = struct.pack("<IIiiiII", VERSION, 1, 2, 2, 8, 0x0026200A, 0) + pixels
    source = struct.pack("<II4f", 0xFFFFFFFF, 2, 0, 0, 2, 2)
    return emf([
        comment(header(False)),
        comment(obj(5, 0, bitmap), plus_record(0x4021, 5, b""),
                plus_record(0x401A, 0, source + struct.pack("<4f", 0, 0, 96, 96)),
                plus_record(0x401B, 0, source + struct.pack("<I6f", 3, 192, 0, 96, 0, 192, 96))),
        END,
    ], BOUNDS, FRAME, handles=1)


if __name__ == "__main__":
    for name, data in [("plus-dual.emf", dual()), ("plus-transform-clip.emf", transform_clip()),
                       ("plus-gradients.emf", gradients()), ("plus-text.emf", text()),
                       ("plus-damaged.emf", damaged()), ("plus-continued.emf", continued()),
                       ("plus-image.emf", image()),
                       ("plus-path-gradients.emf", path_gradients()), ("plus-image-wrap.emf", image_wrap()),
                       ("plus-hatches.emf", hatches()), ("plus-string-formats.emf", string_formats()),
                       ("plus-pens.emf", pens()),
                       ("plus-image-effects.emf", image_effects())]:
        with open("emf/" + name, "wb") as out:
            out.write(data)
        print(name, len(data), "bytes")
