#!/usr/bin/env python3
"""Writes the fixtures in metafiles/ (see README.md): text, pens and brushes as other writers give them.
Run it here: python3 make_metafile_fixtures.py"""
import struct

from make_metafiles import colorref, emf, emf_record, wmf, wmf_record

# Every EMF fixture is 200 x 100 device units in a frame of 2 x 1 inches.
BOUNDS, FRAME = (0, 0, 199, 99), (0, 0, 5080, 2540)
TA_BASELINE = 24
TA_UPDATECP = 1
GM_COMPATIBLE, GM_ADVANCED = 1, 2
NULL_PEN = 0x80000008


def select(handle):
    return emf_record(37, struct.pack("<I", handle))


def font(handle, face, height, charset=0, escapement=0, orientation=0):
    logfont = struct.pack("<iiiiiBBBBBBBB", height, 0, escapement, orientation, 400, 0, 0, 0, charset, 0, 0, 0, 0)
    return emf_record(82, struct.pack("<I", handle) + logfont + face.encode("utf-16-le").ljust(64, b"\0"))


def text_out(x, y, data, count, dx=None, options=0, wide=True, mode=GM_COMPATIBLE):
    """EXTTEXTOUTW (or A) in a graphics mode: the string's bytes as given, then the advances, if any."""
    string_at = 76
    padded = data + b"\0" * (-len(data) % 4)
    dx_at = string_at + len(padded) if dx else 0
    body = (struct.pack("<4iIff", 0, 0, 200, 100, mode, 1.0, 1.0)
            + struct.pack("<iiIII4iI", x, y, count, string_at, options, 0, 0, -1, -1, dx_at)
            + padded + (struct.pack("<%di" % len(dx), *dx) if dx else b""))
    return emf_record(84 if wide else 83, body)


def text_emf(records):
    return emf([emf_record(22, struct.pack("<I", TA_BASELINE)), emf_record(18, struct.pack("<I", 1))] + records,
               BOUNDS, FRAME, handles=2)


def narrow_advances():
    # A font this machine lacks, and advances of a narrower one: five W 16 units apart from x = 10.
    # The font standing in is narrowed to them, so the last W ends near x = 90, not past 110.
    return text_emf([font(1, "No Such Family Anywhere", -40), select(1),
                     text_out(10, 60, "WWWWW".encode("utf-16-le"), 5, dx=[16] * 5)])


def glyph_indices():
    # ETO_GLYPH_INDEX: three glyphs 43, an H in the standard order of Western fonts, of a font not here.
    return text_emf([font(1, "No Such Family Anywhere", -50), select(1),
                     text_out(20, 70, struct.pack("<3H", 43, 43, 43), 3, dx=[40] * 3, options=0x10)])


def cjk_code_page():
    # EXTTEXTOUTA in a Shift-JIS font: three times 0x88 0xEA, the ideograph "one", a single horizontal
    # stroke half-way up; read in the Western code page it would be three e with circumflexes.
    return text_emf([font(1, "No Such Family Anywhere", -60, charset=128), select(1),
                     text_out(10, 70, b"\x88\xea" * 3, 6, wide=False)])


def right_to_left():
    # Three Hebrew alefs with advances of 60 from x = 10: laid out as a string, as wide as the font
    # draws them (about 80 units), not spread to x = 190 one character at a time.
    return text_emf([font(1, "DejaVu Sans", -40), select(1),
                     text_out(10, 60, "\u05d0\u05d0\u05d0".encode("utf-16-le"), 3, dx=[60] * 3)])


def path_text():
    # ETO_PDY: advances in pairs, along and up. Four O with advances (0, 25) each from (80, 95): a
    # column going up the picture, not four letters piled on one another.
    advances = [v for _ in range(4) for v in (0, 25)]
    return text_emf([font(1, "DejaVu Sans", -20), select(1),
                     text_out(80, 95, "OOOO".encode("utf-16-le"), 4, dx=advances, options=0x2000)])


def brush(handle, rgb):
    return emf_record(39, struct.pack("<IIII", handle, 0, colorref(*rgb), 0))


def path_bracket_text():
    # Text inside path brackets becomes its outlines: on the left "HH" filled by a red brush, on the
    # right "HH" selected as the clip path, through which a green rectangle over the right half shows.
    # Nothing is drawn in the black text colour.
    return text_emf([font(1, "DejaVu Sans", -60), select(1), select(NULL_PEN), brush(2, (255, 0, 0)), select(2),
                     emf_record(59, b""), text_out(5, 85, "HH".encode("utf-16-le"), 2), emf_record(60, b""),
                     emf_record(62, struct.pack("<4i", 0, 0, 100, 100)),
                     emf_record(59, b""), text_out(105, 85, "HH".encode("utf-16-le"), 2), emf_record(60, b""),
                     emf_record(67, struct.pack("<I", 5)),                  # SELECTCLIPPATH, RGN_COPY
                     brush(3, (0, 255, 0)), select(3),
                     emf_record(43, struct.pack("<4i", 100, 0, 200, 100))])


def orientation():
    # An "I" at an escapement of 90 degrees and an orientation of 0: under GM_ADVANCED (left, at
    # x = 50) it stands upright above its reference point; under GM_COMPATIBLE (right, at x = 150) the
    # orientation is the escapement's and it lies on its side, to the left of its reference point.
    turned = font(1, "DejaVu Sans", -60, escapement=900, orientation=0)
    return text_emf([turned, select(1),
                     text_out(50, 80, b"I\0", 1, mode=GM_ADVANCED), text_out(150, 80, b"I\0", 1)])


def current_position():
    # TA_UPDATECP at an escapement of 90 degrees: "HH" twice from (100, 95), the second continuing
    # up the picture where the first ends, not beside it to the right.
    return text_emf([font(1, "DejaVu Sans", -30, escapement=900, orientation=900), select(1),
                     emf_record(22, struct.pack("<I", TA_BASELINE | TA_UPDATECP)),
                     emf_record(27, struct.pack("<ii", 100, 95)),
                     text_out(0, 0, "HH".encode("utf-16-le"), 2), text_out(0, 0, "HH".encode("utf-16-le"), 2)])


def current_position_up():
    # TA_UPDATECP with ETO_PDY: "OO" from (20, 90) with advances (20, 30) each, then "O" without
    # advances where the first string ends, at (60, 30): up the picture, not back on the first baseline.
    return text_emf([font(1, "DejaVu Sans", -20), select(1),
                     emf_record(22, struct.pack("<I", TA_BASELINE | TA_UPDATECP)),
                     emf_record(27, struct.pack("<ii", 20, 90)),
                     text_out(0, 0, "OO".encode("utf-16-le"), 2, dx=[20, 30, 20, 30], options=0x2000),
                     text_out(0, 0, "O".encode("utf-16-le"), 1)])


def y_up_advanced():
    # A window whose y axis points up. "LL" on its baseline at device y = 50: under GM_ADVANCED (left)
    # the mapping turns the characters over with everything else, so they hang below the baseline;
    # under GM_COMPATIBLE (right) they stand upright above it.
    return text_emf([emf_record(17, struct.pack("<I", 8)),               # MM_ANISOTROPIC
                     emf_record(10, struct.pack("<ii", 0, 100)),         # window origin: the top is y = 100
                     emf_record(9, struct.pack("<ii", 200, -100)),       # window extent, y upwards
                     emf_record(11, struct.pack("<ii", 200, 100)),       # viewport extent
                     font(1, "DejaVu Sans", -40), select(1),
                     text_out(10, 50, "LL".encode("utf-16-le"), 2, mode=GM_ADVANCED),
                     text_out(110, 50, "LL".encode("utf-16-le"), 2)])


def wingdings():
    # A symbol-charset Wingdings "n" (as U+F06E): a black square, not the Greek nu.
    return text_emf([font(1, "Wingdings", -80, charset=2), select(1),
                     text_out(60, 85, "\uf06e".encode("utf-16-le"), 1)])


def mono_brush():
    # A monochrome pattern brush, all its bits 0, made while the colours are black and white and
    # painting after they are red (text) and green (background): the rectangle is green.
    header = struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, 1, 0, 32, 0, 0, 2, 0) + bytes(8)
    bits = bytes(32)
    brush = emf_record(93, struct.pack("<IIIIII", 1, 2, 32, len(header), 32 + len(header), len(bits))
                       + header + bits)
    return emf([brush, select(1), select(0x80000008),       # the brush, NULL_PEN
                emf_record(24, struct.pack("<I", colorref(255, 0, 0))),
                emf_record(25, struct.pack("<I", colorref(0, 255, 0))),
                emf_record(43, struct.pack("<4i", 0, 0, 200, 100))], BOUNDS, FRAME, handles=2)


def pens():
    # A hairline (a zero-width pen) across at y = 50, and under a world transform that scales by 4 a
    # cosmetic pen of width 1 across at y = 20 (device 80): one pixel wide at any size, not 4 times
    # the size the picture is drawn at.
    hairline = emf_record(38, struct.pack("<IIiiI", 1, 0, 0, 0, 0))
    cosmetic = emf_record(95, struct.pack("<IIIIIIIIIII", 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0))
    return emf([hairline, select(1),
                emf_record(27, struct.pack("<ii", 0, 50)), emf_record(54, struct.pack("<ii", 200, 50)),
                emf_record(35, struct.pack("<6f", 4, 0, 0, 4, 0, 0)),
                cosmetic, select(2),
                emf_record(27, struct.pack("<ii", 0, 20)), emf_record(54, struct.pack("<ii", 50, 20))],
               BOUNDS, FRAME, handles=3)


def wmf_text(face, text, dx=None, charset=0):
    # A 200 x 100 window, black text of 40 units at (10, 60) on its baseline, transparent background.
    face_bytes = face.encode("latin-1").ljust(32, b"\0")
    words = [60, 10, len(text), 0]
    tail = text + b"\0" * (len(text) % 2) + (struct.pack("<%dh" % len(dx), *dx) if dx else b"")
    return wmf([
        wmf_record(0x020C, 100, 200),                                    # window extent (y, x)
        wmf_record(0x02FB, -40, 0, 0, 0, 400, 0, charset << 8, 0, 0, tail=face_bytes),  # font: slot 0
        wmf_record(0x012D, 0),
        wmf_record(0x012E, TA_BASELINE),
        wmf_record(0x0102, 1),                                           # transparent background
        wmf_record(0x0A32, *words, tail=tail),                           # EXTTEXTOUT y, x, count, options
    ], objects=1)


def wmf_right_to_left():
    # As right-to-left.emf, in the Hebrew code page: three alefs with advances of 60 from x = 10, laid
    # out as a string (to about x = 90), not one letter at each advance (to x = 190).
    return wmf_text("DejaVu Sans", b"\xe0\xe0\xe0", dx=[60] * 3, charset=177)


def wmf_cell_height():
    # "H" on the baseline at y = 90 in a font 80 units high: on the left a negative height, the em (its
    # top near y = 32); on the right a positive one, the cell, whose em is smaller by the font's ascent
    # and descent beyond it (its top near y = 40).
    face = b"DejaVu Sans".ljust(32, b"\0")
    return wmf([
        wmf_record(0x020C, 100, 200),                                    # window extent (y, x)
        wmf_record(0x02FB, -80, 0, 0, 0, 400, 0, 0, 0, 0, tail=face),    # font: slot 0
        wmf_record(0x02FB, 80, 0, 0, 0, 400, 0, 0, 0, 0, tail=face),     # font: slot 1
        wmf_record(0x012E, TA_BASELINE),
        wmf_record(0x0102, 1),                                           # transparent background
        wmf_record(0x012D, 0), wmf_record(0x0A32, 90, 10, 1, 0, tail=b"H\0"),
        wmf_record(0x012D, 1), wmf_record(0x0A32, 90, 110, 1, 0, tail=b"H\0"),
    ], objects=2)


def wmf_y_up_escapement():
    # A window whose y axis points up and "HHH" at an escapement of 90 degrees from (100, 50), device
    # (100, 50): counter-clockwise in logical units, so on the device it reads down the picture, its
    # characters right of their baseline, not up it.
    face = b"DejaVu Sans".ljust(32, b"\0")
    return wmf([
        wmf_record(0x020B, 100, 0),                                      # window origin (y, x)
        wmf_record(0x020C, -100, 200),                                   # window extent, y upwards
        wmf_record(0x02FB, -20, 0, 900, 900, 400, 0, 0, 0, 0, tail=face),
        wmf_record(0x012D, 0),
        wmf_record(0x012E, TA_BASELINE),
        wmf_record(0x0102, 1),                                           # transparent background
        wmf_record(0x0A32, 50, 100, 3, 0, tail=b"HHH\0"),
    ], objects=1)


def wmf_alignment():
    # Right-aligned and bottom-aligned text in a font 30 units high: "HH" ending at x = 190 on its
    # baseline at y = 35; "HHH" with advances of 20 ending at x = 190 on y = 70 (the player hands it
    # over a character at a time); "gg" from x = 10 with the bottom of its cells at y = 90, its
    # descenders ending there.
    face = b"DejaVu Sans".ljust(32, b"\0")
    TA_RIGHT, TA_BOTTOM = 2, 8
    return wmf([
        wmf_record(0x020C, 100, 200),                                    # window extent (y, x)
        wmf_record(0x02FB, -30, 0, 0, 0, 400, 0, 0, 0, 0, tail=face),
        wmf_record(0x012D, 0),
        wmf_record(0x0102, 1),                                           # transparent background
        wmf_record(0x012E, TA_RIGHT | TA_BASELINE),
        wmf_record(0x0A32, 35, 190, 2, 0, tail=b"HH"),
        wmf_record(0x0A32, 70, 190, 3, 0, tail=b"HHH\0" + struct.pack("<3h", 20, 20, 20)),
        wmf_record(0x012E, TA_BOTTOM),
        wmf_record(0x0A32, 90, 10, 2, 0, tail=b"gg"),
    ], objects=1)


def mt_extra():
    # The equation editors' MT Extra "KKK": three ellipses on the baseline, not three letters K.
    return wmf_text("MT Extra", b"KKK", charset=2)


def wmf_narrow_advances():
    # As narrow-advances.emf: the last W ends near x = 90.
    return wmf_text("No Such Family Anywhere", b"WWWWW", dx=[16] * 5)


def wmf_saved_state():
    # Red text on its baseline at (10, 60) over a transparent background, the colours and modes set
    # before a SaveDC and the text drawn inside it: red "HH" above y = 60, nothing of the blue
    # background colour, nothing drawn below the baseline.
    face = b"DejaVu Sans".ljust(32, b"\0")
    return wmf([
        wmf_record(0x020C, 100, 200),                                    # window extent (y, x)
        wmf_record(0x02FB, -40, 0, 0, 0, 400, 0, 0, 0, 0, tail=face),    # font: slot 0
        wmf_record(0x012D, 0),
        wmf_record(0x0209, 0x00FF, 0),                                   # text colour red
        wmf_record(0x0201, 0, 0x00FF),                                   # background colour blue
        wmf_record(0x0102, 1),                                           # transparent background
        wmf_record(0x012E, TA_BASELINE),
        wmf_record(0x001E),                                              # SaveDC
        wmf_record(0x001E),                                              # SaveDC
        wmf_record(0x0127, -1),                                          # RestoreDC to the second
        wmf_record(0x0521, 2, tail=b"HH" + struct.pack("<hh", 60, 10)),  # TEXTOUT count, string, y, x
    ], objects=1)


def wmf_text_rectangles():
    # EXTTEXTOUT with a rectangle: ETO_OPAQUE fills (5, 5)-(95, 50) blue behind "HH" on its baseline at
    # (10, 45), though the background is transparent; ETO_CLIPPED keeps "HHHH" from (105, 90) inside
    # (100, 55)-(145, 95), nothing of it further right; ETO_OPAQUE without characters fills
    # (150, 5)-(195, 45) blue all the same.
    face = b"DejaVu Sans".ljust(32, b"\0")
    return wmf([
        wmf_record(0x020C, 100, 200),                                    # window extent (y, x)
        wmf_record(0x02FB, -30, 0, 0, 0, 400, 0, 0, 0, 0, tail=face),    # font: slot 0
        wmf_record(0x012D, 0),
        wmf_record(0x012E, TA_BASELINE),
        wmf_record(0x0102, 1),                                           # transparent background
        wmf_record(0x0201, 0, 0x00FF),                                   # background colour blue
        wmf_record(0x0A32, 45, 10, 2, 2, 5, 5, 95, 50, tail=b"HH"),      # y, x, count, ETO_OPAQUE, rect
        wmf_record(0x0A32, 90, 105, 4, 4, 100, 55, 145, 95, tail=b"HHHH"),  # ETO_CLIPPED
        wmf_record(0x0A32, 0, 0, 0, 2, 150, 5, 195, 45),                # no characters, ETO_OPAQUE
    ], objects=1)


def wmf_wide_window():
    # A window five times as wide as high (200 x 40), as an office suite writes a control's picture:
    # "HHHH" of 20 units with advances of 15 from x = 10, DejaVu Sans' own. Each H keeps its width, its
    # right stem from x = 21 to 23, not squeezed into the left third of its advance.
    face = b"DejaVu Sans".ljust(32, b"\0")
    return wmf([
        wmf_record(0x0103, 8),                                           # MM_ANISOTROPIC
        wmf_record(0x020C, 40, 200),                                     # window extent (y, x)
        wmf_record(0x02FB, -20, 0, 0, 0, 400, 0, 0, 0, 0, tail=face),
        wmf_record(0x012D, 0),
        wmf_record(0x012E, TA_BASELINE),
        wmf_record(0x0102, 1),                                           # transparent background
        wmf_record(0x0A32, 30, 10, 4, 0, tail=b"HHHH" + struct.pack("<4h", 15, 15, 15, 15)),
    ], objects=1)


def wmf_text_runs():
    # Text at the current position (TA_UPDATECP): from MOVETO (10, 30), "HH" and "HH" again on the
    # same baseline, the second run after the first (to about x = 80), nothing a line lower. Then
    # "HHH" at (10, 90) with 20 units of character spacing: its last H from about x = 84.
    face = b"DejaVu Sans".ljust(32, b"\0")
    return wmf([
        wmf_record(0x020C, 100, 200),                                    # window extent (y, x)
        wmf_record(0x02FB, -24, 0, 0, 0, 400, 0, 0, 0, 0, tail=face),    # font: slot 0
        wmf_record(0x012D, 0),
        wmf_record(0x0102, 1),                                           # transparent background
        wmf_record(0x012E, TA_BASELINE | TA_UPDATECP),
        wmf_record(0x0214, 30, 10),                                      # MOVETO y, x
        wmf_record(0x0521, 2, tail=b"HH" + struct.pack("<hh", 0, 0)),    # TEXTOUT at the position
        wmf_record(0x0521, 2, tail=b"HH" + struct.pack("<hh", 0, 0)),
        wmf_record(0x012E, TA_BASELINE),
        wmf_record(0x0108, 20),                                          # SetTextCharacterExtra
        wmf_record(0x0521, 3, tail=b"HHH\0" + struct.pack("<hh", 90, 10)),
    ], objects=1)


def wmf_retraced_line():
    # A line of the default black pen along y = 50 from x = 10 to 190, drawn forty times over by
    # LINETO records, back and forth: drawn smaller than its size, as faint as a line drawn once.
    return wmf([wmf_record(0x020C, 100, 200),                            # window extent (y, x)
                wmf_record(0x0214, 50, 10)]                              # MOVETO (y, x)
               + [wmf_record(0x0213, 50, 190 if i % 2 == 0 else 10) for i in range(40)], objects=0)


if __name__ == "__main__":
    for name, data in [("narrow-advances.emf", narrow_advances()), ("glyph-indices.emf", glyph_indices()),
                       ("cjk-code-page.emf", cjk_code_page()), ("right-to-left.emf", right_to_left()),
                       ("path-text.emf", path_text()), ("path-bracket-text.emf", path_bracket_text()),
                       ("orientation.emf", orientation()), ("current-position.emf", current_position()),
                       ("current-position-up.emf", current_position_up()),
                       ("y-up-advanced.emf", y_up_advanced()),
                       ("wingdings.emf", wingdings()), ("mono-brush.emf", mono_brush()), ("pens.emf", pens()),
                       ("mt-extra.wmf", mt_extra()), ("narrow-advances.wmf", wmf_narrow_advances()),
                       ("right-to-left.wmf", wmf_right_to_left()), ("cell-height.wmf", wmf_cell_height()),
                       ("y-up-escapement.wmf", wmf_y_up_escapement()), ("alignment.wmf", wmf_alignment()),
                       ("saved-state.wmf", wmf_saved_state()), ("text-rectangles.wmf", wmf_text_rectangles()),
                       ("retraced-line.wmf", wmf_retraced_line()),
                       ("wide-window.wmf", wmf_wide_window()), ("text-runs.wmf", wmf_text_runs())]:
        with open("metafiles/" + name, "wb") as out:
            out.write(data)
        print(name, len(data), "bytes")
