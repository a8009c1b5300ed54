#!/usr/bin/env python3
"""The second step of make_gdi_pens.c (../README.md): Wine's recorder writes an extended pen as an
old-style one (EMR_CREATEPEN, the user style's lengths left out), where Windows writes EMR_EXTCREATEPEN.
This writes those pens back as extended ones, with the lengths the generator gave ({4, 2, 1, 2}, in pen
widths for a geometric pen), and gives the WMFs placeable headers of their size in pixels at 96 per inch."""
import struct

EMR_CREATEPEN, EMR_EXTCREATEPEN = 38, 95
PS_GEOMETRIC, PS_USERSTYLE, PS_ALTERNATE = 0x10000, 7, 8


def extended_pens(name):
    data = open(name, 'rb').read()
    out, at = b'', 0
    while at < len(data):
        kind, size = struct.unpack_from('<II', data, at)
        record = data[at:at + size]
        if kind == EMR_CREATEPEN:
            handle, style, width, _, colour = struct.unpack_from('<IIiiI', record, 8)
            if style & PS_GEOMETRIC or style & 0xF in (PS_USERSTYLE, PS_ALTERNATE):
                entries = []
                if style & 0xF == PS_USERSTYLE:
                    entries = [n * (width if style & PS_GEOMETRIC else 1) for n in (4, 2, 1, 2)]
                body = struct.pack('<11I', handle, 0, 0, 0, 0, style, width, 0, colour, 0, len(entries))
                body += b''.join(struct.pack('<I', n) for n in entries or [0])
                record = struct.pack('<II', EMR_EXTCREATEPEN, 8 + len(body)) + body
        out += record
        at += size
    out = out[:48] + struct.pack('<I', len(out)) + out[52:]
    open(name, 'wb').write(out)


def placeable(name, width, height):
    data = open(name, 'rb').read()
    words = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, width, height, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack('<H', words):
        checksum ^= word
    open(name, 'wb').write(words + struct.pack('<H', checksum) + data)


for emf in ('pen-dashes.emf', 'pen-dashes-page.emf', 'pen-dashes-world.emf', 'inside-frame.emf',
            'path-transform.emf', 'pen-widths.emf'):
    extended_pens(emf)
placeable('pen-dashes.wmf', 1020, 280)
placeable('inside-frame.wmf', 520, 220)
