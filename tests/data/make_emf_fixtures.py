#!/usr/bin/env python3
"""Writes the EMF fixtures in emf/ (see README.md). Run it here: python3 make_emf_fixtures.py"""
import struct

from make_metafiles import colorref, emf, emf_record

# Every fixture is 200 x 100 device units in a frame of 2 x 1 inches.
BOUNDS, FRAME = (0, 0, 199, 99), (0, 0, 5080, 2540)


def pts16(points):
    return b"".join(struct.pack("<hh", x, y) for x, y in points)


def select(handle):
    return emf_record(37, struct.pack("<I", handle))


def solid_brush(handle, rgb):
    return emf_record(39, struct.pack("<IIII", handle, 0, colorref(*rgb), 0))


def rectangle(left, top, right, bottom):
    return emf_record(43, struct.pack("<4i", left, top, right, bottom))


NULL_PEN = select(0x80000008)


def dib8(width, height, palette, bits, compression):
    """An 8- or 4-bit bitmap header with its palette, and its bits as given."""
    depth = 8 if compression in (0, 1) else 4
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, compression, len(bits), 2835, 2835,
                         len(palette), 0)
    return header + b"".join(bytes([b, g, r, 0]) for r, g, b in palette), bits


def stretch_dibits(dest, size, info, bits, rop=0x00CC0020):
    # Header fields up to the bitmap: bounds, destination, source, offsets, usage, raster op, extent.
    x, y, w, h = dest
    bmi_at = 80
    bits_at = bmi_at + len(info)
    return emf_record(81, struct.pack("<4iiiiiiiIIIIIIii", x, y, x + w, y + h, x, y, 0, 0, size[0], size[1],
                                      bmi_at, len(info), bits_at, len(bits), 0, rop, w, h) + info + bits)


def rotated_text():
    # A y-up mapping (negative window height) and GM_ADVANCED text whose escapement is 270 degrees:
    # seen on the device it turns to read upwards from its reference point at (100, 90), and the
    # mapping turns its characters over with everything else, so its ink is above that point and
    # right of it.
    face = "DejaVu Sans".encode("utf-16-le").ljust(64, b"\0")
    logfont = struct.pack("<iiiiiBBBBBBBB", -240, 0, 2700, 2700, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face
    text = "HHHHHH".encode("utf-16-le")
    string_at = 76
    exttext = (struct.pack("<4iIff", 0, 0, 200, 100, 2, 1.0, 1.0)
               + struct.pack("<iiIII4iI", 1000, 100, 6, string_at, 0, 0, 0, 0, 0, 0) + text)
    return emf([
        emf_record(17, struct.pack("<I", 8)),                    # MM_ANISOTROPIC
        emf_record(10, struct.pack("<ii", 0, 1000)),             # window origin: the top edge is y = 1000
        emf_record(9, struct.pack("<ii", 2000, -1000)),          # window extent, y upwards
        emf_record(11, struct.pack("<ii", 200, 100)),            # viewport extent
        emf_record(82, struct.pack("<I", 1) + logfont), select(1),
        emf_record(22, struct.pack("<I", 24)),                   # TA_BASELINE | TA_LEFT
        emf_record(18, struct.pack("<I", 1)),                    # transparent background
        emf_record(84, exttext),
    ], BOUNDS, FRAME, handles=2)


def rle_bitmaps():
    # Left: an RLE8 bitmap, 5 x 2: the bottom row a run of two red, then an absolute run of green, blue,
    # green; in the top row a delta leaves the first two pixels undrawn (the yellow beneath shows), then
    # a run of three red.
    palette8 = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]
    rle8 = bytes([2, 0, 0, 3, 1, 2, 1, 0, 0, 0, 0, 2, 2, 0, 3, 0, 0, 1])
    info8, bits8 = dib8(5, 2, palette8, rle8, 1)
    # Right: an RLE4 bitmap, 4 x 2, each row a run of green and blue alternating.
    palette4 = [(0, 255, 0), (0, 0, 255)]
    rle4 = bytes([4, 0x01, 0, 0, 4, 0x01, 0, 1])
    info4, bits4 = dib8(4, 2, palette4, rle4, 2)
    return emf([
        solid_brush(1, (255, 255, 0)), select(1), NULL_PEN, rectangle(0, 0, 200, 100),
        stretch_dibits((0, 0, 100, 100), (5, 2), info8, bits8),
        stretch_dibits((100, 0, 100, 100), (4, 2), info4, bits4),
    ], BOUNDS, FRAME, handles=2)


def masked_bitmap():
    # Over blue, a mask ORed on and then a red picture ANDed over it, as some writers put down a picture
    # with transparency: the mask is white (opaque) on the left half and mid grey on the right.
    gray = [(255, 255, 255), (128, 128, 128)]
    mask_info, _ = dib8(2, 1, gray, b"", 0)
    mask_bits = bytes([0, 1, 0, 0])
    header = struct.pack("<IiiHHIIiiII", 40, 2, 1, 1, 24, 0, 8, 2835, 2835, 0, 0)
    picture = bytes([0, 0, 255, 0, 0, 255, 0, 0])
    return emf([
        solid_brush(1, (0, 0, 255)), select(1), NULL_PEN, rectangle(0, 0, 200, 100),
        stretch_dibits((0, 0, 200, 100), (2, 1), mask_info, mask_bits, rop=0x00EE0086),   # SRCPAINT
        stretch_dibits((0, 0, 200, 100), (2, 1), header, picture, rop=0x008800C6),       # SRCAND
    ], BOUNDS, FRAME, handles=2)


def gradients():
    # GRADIENTFILL: the top half red to blue from left to right, the bottom half a triangle from red at
    # the bottom left through green at the top middle to blue at the bottom right.
    def vertex(x, y, r, g, b):
        return struct.pack("<iiHHHH", x, y, r << 8, g << 8, b << 8, 0)
    rect = vertex(0, 0, 255, 0, 0) + vertex(200, 50, 0, 0, 255)
    triangle = vertex(0, 100, 255, 0, 0) + vertex(100, 50, 0, 255, 0) + vertex(200, 100, 0, 0, 255)
    return emf([
        emf_record(118, struct.pack("<4iIII", 0, 0, 200, 50, 2, 1, 0) + rect + struct.pack("<II", 0, 1)),
        emf_record(118, struct.pack("<4iIII", 0, 50, 200, 100, 3, 1, 2) + triangle + struct.pack("<III", 0, 1, 2)),
    ], BOUNDS, FRAME, handles=1)


def open_curve():
    # With a green brush selected: a black open Bezier curve shaped like a C on the left, which only
    # strokes, and a closed polygon on the right, which fills.
    pen = emf_record(38, struct.pack("<IIiiI", 2, 0, 4, 0, colorref(0, 0, 0)))
    return emf([
        solid_brush(1, (0, 160, 0)), select(1), pen, select(2),
        emf_record(85, struct.pack("<4iI", 10, 10, 90, 90, 4) + pts16([(90, 10), (-10, 10), (-10, 90), (90, 90)])),
        emf_record(86, struct.pack("<4iI", 110, 10, 190, 90, 4) + pts16([(110, 10), (190, 10), (190, 90), (110, 90)])),
    ], BOUNDS, FRAME, handles=3)


def xor_pen():
    # A wide navy pen drawn with R2_XORPEN across white: white XOR navy is light yellow.
    pen = emf_record(38, struct.pack("<IIiiI", 1, 0, 20, 0, colorref(0, 0, 128)))
    return emf([
        emf_record(20, struct.pack("<I", 7)),                   # SETROP2 R2_XORPEN
        pen, select(1),
        emf_record(27, struct.pack("<ii", 20, 50)), emf_record(54, struct.pack("<ii", 180, 50)),
    ], BOUNDS, FRAME, handles=2)


def emf_plus_only():
    # Drawing only in EMF+ records (a header, a solid FillRects, the end), none in EMF records.
    def plus(kind, flags, data):
        record = struct.pack("<HHII", kind, flags, 12 + len(data), len(data)) + data
        return emf_record(70, struct.pack("<I", 4 + len(record)) + b"EMF+" + record)
    header = plus(0x4001, 1, struct.pack("<IIII", 0xDBC01002, 1, 96, 96))
    fill = plus(0x400A, 0x8000, struct.pack("<IIffff", 0xFFFF0000, 1, 0, 0, 200, 100))
    end = plus(0x4002, 0, b"")
    return emf([header, fill, end], BOUNDS, FRAME, handles=1)


def singular_transform():
    # A world transform of scale 2, then a zero matrix, which would flatten everything and is refused
    # as GDI refuses it: a red square drawn at scale 2 on the left half, none on the right.
    def xform(m11, m12, m21, m22, dx, dy):
        return emf_record(35, struct.pack("<6f", m11, m12, m21, m22, dx, dy))  # SETWORLDTRANSFORM
    return emf([
        xform(2, 0, 0, 2, 0, 0), xform(0, 0, 0, 0, 0, 0),
        NULL_PEN, solid_brush(1, (255, 0, 0)), select(1), rectangle(5, 5, 45, 45),
    ], BOUNDS, FRAME, handles=2)


def wide_pen_fine_units():
    # Logical units ten thousand to a device unit, as writers counting in EMU give them: a black pen
    # 100000 units wide (ten device units) across the middle.
    pen = emf_record(38, struct.pack("<IIiiI", 1, 0, 100000, 0, colorref(0, 0, 0)))
    return emf([
        emf_record(17, struct.pack("<I", 8)),                   # SETMAPMODE MM_ANISOTROPIC
        emf_record(9, struct.pack("<ii", 2000000, 1000000)),    # SETWINDOWEXTEX
        emf_record(11, struct.pack("<ii", 200, 100)),           # SETVIEWPORTEXTEX
        pen, select(1),
        emf_record(27, struct.pack("<ii", 200000, 500000)), emf_record(54, struct.pack("<ii", 1800000, 500000)),
    ], BOUNDS, FRAME, handles=2)


if __name__ == "__main__":
    for name, data in [("rotated-text.emf", rotated_text()), ("rle-bitmaps.emf", rle_bitmaps()),
                       ("masked-bitmap.emf", masked_bitmap()), ("gradients.emf", gradients()),
                       ("open-curve.emf", open_curve()), ("xor-pen.emf", xor_pen()),
                       ("emf-plus-only.emf", emf_plus_only()), ("singular-transform.emf", singular_transform()),
                       ("wide-pen-fine-units.emf", wide_pen_fine_units())]:
        with open("emf/" + name, "wb") as out:
            out.write(data)
        print(name, len(data), "bytes")
