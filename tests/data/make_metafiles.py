#!/usr/bin/env python3
"""Writes the metafile fixtures of this folder (see README.md). Run it here: python3 make_metafiles.py"""
import struct


def colorref(r, g, b):
    return r | g << 8 | b << 16


def dib24(width, height, rgb):
    """A bottom-up 24-bit device-independent bitmap of one colour: header and pixels."""
    stride = (width * 3 + 3) // 4 * 4
    row = bytes([rgb[2], rgb[1], rgb[0]]) * width + b"\0" * (stride - width * 3)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835, 0, 0)
    return header, row * height


# ---------------------------------------------------------------- WMF
def wmf_record(function, *words, tail=b""):
    params = b"".join(struct.pack("<h" if w < 0 else "<H", w) for w in words) + tail
    if len(params) % 2:
        params += b"\0"
    return struct.pack("<IH", 3 + len(params) // 2, function) + params


def wmf(records, objects, placeable=None):
    records = list(records) + [wmf_record(0x0000)]
    body = b"".join(records)
    largest = max(len(r) for r in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, objects, largest, 0)
    data = header + body
    if placeable:
        left, top, right, bottom, inch = placeable
        words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
        checksum = 0
        for (w,) in struct.iter_unpack("<H", words):
            checksum ^= w
        data = words + struct.pack("<H", checksum) + data
    return data


def lo_hi(value):
    return value & 0xFFFF, value >> 16


def brush(r, g, b):
    return wmf_record(0x02FC, 0, *lo_hi(colorref(r, g, b)), 0)  # BS_SOLID


def pen(style, width, r, g, b):
    return wmf_record(0x02FA, style, width, 0, *lo_hi(colorref(r, g, b)))


def select(index):
    return wmf_record(0x012D, index)


def delete(index):
    return wmf_record(0x01F0, index)


def placeable_wmf():
    # 2000 x 1000 units at 1000 per inch: 2 x 1 inches. A red disc fills the left half, a blue square
    # sits in the right half, on white.
    return wmf([
        wmf_record(0x0103, 8),               # MM_ANISOTROPIC
        wmf_record(0x020B, 0, 0),            # window origin (y, x)
        wmf_record(0x020C, 1000, 2000),      # window extent (y, x)
        brush(255, 0, 0), select(0),
        pen(5, 0, 0, 0, 0), select(1),       # PS_NULL: no outline
        wmf_record(0x0418, 1000, 1000, 0, 0),  # ELLIPSE bottom, right, top, left
        delete(0), brush(0, 0, 255), select(0),
        wmf_record(0x041B, 800, 1800, 200, 1200),  # RECTANGLE
    ], objects=2, placeable=(0, 0, 2000, 1000, 1000))


def plain_wmf():
    # No placeable header: a 320 x 240 window, so 320 x 240 pixels at 96 per inch. A green triangle,
    # a black polyline, an arc, the text "Pixolet" and a yellow 4 x 4 bitmap stretched to 80 x 60.
    text = b"Pixolet"
    face = b"DejaVu Sans".ljust(32, b"\0")
    font = struct.pack("<hhhhhBBBBBBBB", -40, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face
    header, pixels = dib24(4, 4, (255, 255, 0))
    return wmf([
        wmf_record(0x0103, 8),
        wmf_record(0x020B, 0, 0),
        wmf_record(0x020C, 240, 320),
        brush(0, 160, 0), select(0),
        pen(0, 2, 0, 0, 0), select(1),
        wmf_record(0x0324, 3, 10, 230, 150, 230, 80, 110),  # POLYGON: count, x, y ...
        wmf_record(0x0325, 3, 170, 20, 310, 20, 310, 100),  # POLYLINE
        wmf_record(0x0817, 230, 240, 230, 310, 230, 310, 130, 170),  # ARC yEnd xEnd yStart xStart b r t l
        wmf_record(0x02FB, tail=font), select(2),
        wmf_record(0x0209, *lo_hi(colorref(0, 0, 128))),  # SETTEXTCOLOR
        wmf_record(0x0102, 1),                             # SETBKMODE transparent
        wmf_record(0x0521, len(text), tail=text + b"\0" * (len(text) % 2) + struct.pack("<hh", 90, 10)),
        # STRETCHDIB: rop, usage, src h, w, y, x, dest h, w, y, x, then the bitmap
        wmf_record(0x0F43, *lo_hi(0x00CC0020), 0, 4, 4, 0, 0, 60, 80, 10, 10, tail=header + pixels),
    ], objects=3)


def shapes_wmf():
    # Placeable, 400 x 300 units at 1440 per inch, drawn with the y axis upwards (a negative window
    # extent). The other records ordinary files use: pies, chords, rounded rectangles, a polypolygon,
    # a hatched brush, a dashed pen, a pattern brush from a bitmap, aligned and clipped text, a clip
    # rectangle, lines, a pixel and a bitmap copy.
    header, pixels = dib24(2, 2, (0, 128, 255))
    packed = header + pixels
    return wmf([
        wmf_record(0x0103, 8),
        wmf_record(0x020B, 300, 0),           # origin (y, x): the top edge is y = 300
        wmf_record(0x020C, -300, 400),        # extent (y, x)
        wmf_record(0x0104, 13),               # SETROP2 copy pen
        wmf_record(0x0106, 2),                # SETPOLYFILLMODE winding
        wmf_record(0x02FC, 2, *lo_hi(colorref(200, 0, 0)), 5),  # hatched brush, diagonal cross
        select(0),
        pen(1, 1, 0, 0, 0), select(1),        # dashed pen
        wmf_record(0x081A, 100, 0, 150, 100, 100, 100, 0, 0),   # PIE yEnd xEnd yStart xStart b r t l
        wmf_record(0x0830, 250, 200, 300, 100, 300, 200, 200, 100),  # CHORD
        wmf_record(0x061C, 20, 20, 290, 390, 210, 260),        # ROUNDRECT h w b r t l
        wmf_record(0x0538, 2, 4, 3, 210, 10, 290, 10, 290, 90, 210, 90, 230, 30, 270, 30, 250, 70),  # POLYPOLYGON
        wmf_record(0x0142, 5, 0, tail=packed),  # DIBCREATEPATTERNBRUSH
        select(2),
        wmf_record(0x061D, *lo_hi(0x00F00021), 40, 40, 110, 300),  # PATBLT rop, h, w, y, x
        wmf_record(0x001E),                   # SAVEDC
        wmf_record(0x0416, 140, 390, 110, 300),  # INTERSECTCLIPRECT b r t l
        wmf_record(0x0214, 100, 300), wmf_record(0x0213, 150, 390),  # MOVETO, LINETO (y, x)
        wmf_record(0x0127, 0xFFFF),           # RESTOREDC -1
        wmf_record(0x041F, *lo_hi(colorref(0, 0, 0)), 5, 5),  # SETPIXEL
        wmf_record(0x012E, 6 | 24),           # SETTEXTALIGN centre, baseline
        wmf_record(0x0201, *lo_hi(colorref(255, 255, 0))),  # SETBKCOLOR
        wmf_record(0x0102, 2),                # SETBKMODE opaque
        wmf_record(0x0A32, 60, 200, 4, 0, tail=b"WMF!" + struct.pack("<4h", 10, 10, 10, 10)),  # EXTTEXTOUT y x n opts
        wmf_record(0x0940, *lo_hi(0x00CC0020), 0, 0, 2, 2, 250, 30, tail=packed),  # DIBBITBLT rop, source y x, h w, y x
    ], objects=3, placeable=(0, 0, 400, 300, 1440))


def stale_brush_wmf():
    # As LibreOffice writes them: a brush deleted while the saved DC still refers to its slot, which a
    # null pen takes next; then a polygon, and a red square beside it. The player hands the device a
    # "pattern brush" made of the pen's fields.
    return wmf([
        wmf_record(0x020C, 100, 200),         # window extent (y, x)
        pen(0, 0, 0, 0, 0),                   # slot 0
        brush(255, 255, 255),                 # slot 1
        wmf_record(0x001E),                   # SAVEDC
        delete(1),
        pen(5, 0, 255, 255, 255),             # slot 1 again: a null pen
        wmf_record(0x0538, 1, 4, 10, 10, 90, 10, 90, 90, 10, 90),  # POLYPOLYGON
        brush(255, 0, 0), select(2),
        wmf_record(0x041B, 90, 190, 10, 110),  # RECTANGLE b r t l
    ], objects=3)


def stale_font_wmf():
    # A font deleted before it is used, its slot taken by a pen, then text: the player read the pen as
    # the font (a memory fault the fuzzer found). Black "Text" at (20, 60) of a 200 x 100 window.
    face = b"Arial".ljust(32, b"\0")
    return wmf([
        wmf_record(0x020C, 100, 200),          # window extent (y, x)
        brush(255, 255, 255),                  # slot 0
        wmf_record(0x02FB, -40, 0, 0, 0, 700, 0, 0, 0, 0, tail=face),  # CREATEFONTINDIRECT: slot 1
        select(1),
        delete(1),
        pen(0, 0, 0, 0, 0),                    # slot 1 again
        wmf_record(0x0521, 4, tail=b"Text" + struct.pack("<hh", 60, 20)),  # TEXTOUT count, text, y, x
    ], objects=2)


def unsized_wmf():
    # No placeable header and no window extent: a blue rectangle from (40, 20) to (240, 120) and a red
    # disc inside it, 200 x 100 units drawn. Other readers show the drawing's bounds.
    return wmf([
        brush(0, 0, 255), select(0),
        wmf_record(0x041B, 120, 240, 20, 40),  # RECTANGLE b r t l
        brush(255, 0, 0), select(1),
        wmf_record(0x0418, 110, 200, 30, 120),  # ELLIPSE b r t l
    ], objects=2)


# ---------------------------------------------------------------- EMF
def emf_record(kind, payload):
    if len(payload) % 4:
        payload += b"\0" * (4 - len(payload) % 4)
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def emf(records, bounds, frame, handles):
    records = list(records) + [emf_record(14, struct.pack("<III", 0, 16, 20))]
    size = 108 + sum(len(r) for r in records)
    description = b""
    header = struct.pack("<II4i4iIIIIHHIIIiiiiIIIii", 1, 108, *bounds, *frame, 0x464D4520, 0x10000, size,
                         len(records) + 1, handles, 0, len(description), 0, 0, 1920, 1080, 508, 286,
                         0, 0, 0, 508000, 285750)
    return header + b"".join(records)


def text_bitmap_emf():
    # 5080 x 2540 hundredths of a millimetre: 2 x 1 inches, drawn in 192 x 96 device units.
    # A light grey rectangle over the whole picture, the text "EMF" in dark blue on the left and a
    # red 8 x 8 bitmap stretched into the right half (x 112 to 176, y 16 to 80).
    face = "DejaVu Sans".encode("utf-16-le").ljust(64, b"\0")
    logfont = struct.pack("<iiiiiBBBBBBBB", -48, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face
    text = "EMF".encode("utf-16-le")
    chars = 3
    string_at = 8 + 16 + 4 + 4 + 4 + 8 + 4 + 4 + 4 + 16 + 4
    dx_at = string_at + len(text) + (4 - len(text) % 4) % 4
    exttext = (struct.pack("<4iIff", 0, 0, 96, 96, 1, 1.0, 1.0)
               + struct.pack("<iiIII4iI", 8, 20, chars, string_at, 0, 0, 0, 0, 0, dx_at)
               + text + b"\0" * (dx_at - string_at - len(text)) + struct.pack("<3i", 30, 30, 30))
    header, pixels = dib24(8, 8, (255, 0, 0))
    bmi_at = 80
    bits_at = bmi_at + len(header)
    stretch = (struct.pack("<4iiiiiiiIIIIIIii", 112, 16, 176, 80, 112, 16, 0, 0, 8, 8,
                           bmi_at, len(header), bits_at, len(pixels), 0, 0x00CC0020, 64, 64) + header + pixels)
    return emf([
        emf_record(17, struct.pack("<I", 1)),                     # SETMAPMODE MM_TEXT
        emf_record(39, struct.pack("<IIII", 1, 0, colorref(220, 220, 220), 0)),  # CREATEBRUSHINDIRECT
        emf_record(37, struct.pack("<I", 1)),
        emf_record(37, struct.pack("<I", 0x80000008)),            # NULL_PEN
        emf_record(43, struct.pack("<4i", 0, 0, 192, 96)),        # RECTANGLE
        emf_record(82, struct.pack("<I", 2) + logfont),           # EXTCREATEFONTINDIRECTW
        emf_record(37, struct.pack("<I", 2)),
        emf_record(24, struct.pack("<I", colorref(0, 0, 128))),   # SETTEXTCOLOR
        emf_record(18, struct.pack("<I", 1)),                     # SETBKMODE transparent
        emf_record(84, exttext),        # EXTTEXTOUTW
        emf_record(81, stretch),                                  # STRETCHDIBITS
    ], bounds=(0, 0, 191, 95), frame=(0, 0, 5080, 2540), handles=3)


def shapes_emf():
    # Lines, a polygon, an ellipse, an arc and a pie with a pen and brushes, a filled path, a saved and
    # restored clip rectangle and a world transform.
    def pts16(points):
        return b"".join(struct.pack("<hh", x, y) for x, y in points)
    return emf([
        emf_record(38, struct.pack("<IIiiI", 1, 0, 3, 0, colorref(0, 0, 0))),   # CREATEPEN
        emf_record(37, struct.pack("<I", 1)),
        emf_record(39, struct.pack("<IIII", 2, 0, colorref(0, 200, 0), 0)),     # CREATEBRUSHINDIRECT
        emf_record(37, struct.pack("<I", 2)),
        emf_record(27, struct.pack("<ii", 10, 10)), emf_record(54, struct.pack("<ii", 180, 10)),  # MOVETOEX, LINETO
        emf_record(86, struct.pack("<4iI", 10, 20, 60, 80, 3) + pts16([(10, 80), (60, 80), (35, 20)])),  # POLYGON16
        emf_record(87, struct.pack("<4iI", 70, 20, 120, 80, 3) + pts16([(70, 20), (120, 50), (70, 80)])),  # POLYLINE16
        emf_record(42, struct.pack("<4i", 130, 20, 180, 60)),                     # ELLIPSE
        emf_record(45, struct.pack("<4i2i2i", 130, 60, 180, 90, 180, 75, 155, 60)),  # ARC
        emf_record(47, struct.pack("<4i2i2i", 10, 82, 40, 95, 40, 88, 25, 82)),      # PIE
        emf_record(33, b""),                                                      # SAVEDC
        emf_record(30, struct.pack("<4i", 60, 60, 120, 95)),                      # INTERSECTCLIPRECT
        emf_record(59, b""),                                                      # BEGINPATH
        emf_record(27, struct.pack("<ii", 60, 60)), emf_record(54, struct.pack("<ii", 120, 95)),
        emf_record(54, struct.pack("<ii", 60, 95)),
        emf_record(61, b""), emf_record(60, b""),                                 # CLOSEFIGURE, ENDPATH
        emf_record(62, struct.pack("<4i", 60, 60, 120, 95)),                      # FILLPATH
        emf_record(34, struct.pack("<i", -1)),                                    # RESTOREDC
        emf_record(35, struct.pack("<6f", 1, 0, 0, 1, 2, 2)),                     # SETWORLDTRANSFORM
        emf_record(43, struct.pack("<4i", 150, 70, 170, 80)),                     # RECTANGLE
    ], bounds=(0, 0, 191, 95), frame=(0, 0, 5080, 2540), handles=3)


def restored_viewport_wmf():
    """A viewport origin set after a SaveDC and undone by its RestoreDC; the blue square drawn after."""
    return wmf([
        wmf_record(0x0103, 8),                              # SetMapMode MM_ANISOTROPIC
        wmf_record(0x020B, 0, 0), wmf_record(0x020C, 100, 100),  # SetWindowOrg, SetWindowExt
        brush(0, 0, 255), select(0), pen(5, 0, 0, 0, 0), select(1),  # PS_NULL
        wmf_record(0x001E),                                 # SaveDC
        wmf_record(0x020D, 50, 50),                         # SetViewportOrg
        wmf_record(0x0127, 0xFFFF),                         # RestoreDC(-1)
        wmf_record(0x041B, 80, 80, 20, 20),                 # Rectangle(20, 20, 80, 80)
    ], 2)


if __name__ == "__main__":
    for name, data in [("placeable.wmf", placeable_wmf()), ("plain.wmf", plain_wmf()),
                       ("text-bitmap.emf", text_bitmap_emf()), ("shapes.wmf", shapes_wmf()),
                       ("shapes.emf", shapes_emf()), ("stale-brush.wmf", stale_brush_wmf()),
                       ("stale-font.wmf", stale_font_wmf()),
                       ("unsized.wmf", unsized_wmf()),
                       ("restored-viewport.wmf", restored_viewport_wmf())]:
        with open(name, "wb") as out:
            out.write(data)
        print(name, len(data), "bytes")
