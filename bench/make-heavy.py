#!/usr/bin/env python3
"""Writes the benchmark's heavy metafiles: well-formed files that take a renderer a long time.

    make-heavy.py DIR

heavy.emf: 300,000 ellipses; heavy.wmf: 200,000 ellipses; huge-frame.emf: 132 bytes that declare a
frame of 2 x 2 metres. The JPEG of 65500 x 65500 is written by pixolet-bench --make-jpeg.
"""
import os
import struct
import sys


def emf_record(kind, payload):
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def emf(records, bounds, frame):
    records = list(records) + [emf_record(14, struct.pack("<III", 0, 16, 20))]
    size = 108 + sum(len(r) for r in records)
    header = struct.pack("<II4i4iIIIIHHIIIiiiiIIIii", 1, 108, *bounds, *frame, 0x464D4520, 0x10000, size,
                         len(records) + 1, 3, 0, 0, 0, 0, 1920, 1080, 508, 286, 0, 0, 0, 508000, 285750)
    return header + b"".join(records)


def heavy_emf(count):
    records = [emf_record(39, struct.pack("<IIII", 1, 0, 0x0000C0, 0)), emf_record(37, struct.pack("<I", 1))]
    for i in range(count):
        x, y = (i * 37) % 1900, (i * 53) % 1060
        records.append(emf_record(42, struct.pack("<4i", x, y, x + 20, y + 20)))  # ELLIPSE
    return emf(records, bounds=(0, 0, 1919, 1079), frame=(0, 0, 50800, 28575))


def huge_frame_emf():
    # No records but the end: the frame alone asks for a picture of 2 x 2 metres.
    return emf([], bounds=(0, 0, 75590, 75590), frame=(0, 0, 200000, 200000))


def wmf_record(function, *words):
    params = b"".join(struct.pack("<h" if w < 0 else "<H", w) for w in words)
    return struct.pack("<IH", 3 + len(params) // 2, function) + params


def heavy_wmf(count):
    records = [wmf_record(0x0103, 8), wmf_record(0x020B, 0, 0), wmf_record(0x020C, 1080, 1920),
               wmf_record(0x02FC, 0, 0x00C0, 0, 0), wmf_record(0x012D, 0)]
    for i in range(count):
        x, y = (i * 37) % 1900, (i * 53) % 1060
        records.append(wmf_record(0x0418, y + 20, x + 20, y, x))  # ELLIPSE bottom, right, top, left
    records.append(wmf_record(0x0000))
    body = b"".join(records)
    largest = max(len(r) for r in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, 1, largest, 0)
    words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1920, 1080, 96, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", words):
        checksum ^= w
    return words + struct.pack("<H", checksum) + header + body


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in (("heavy.emf", lambda: heavy_emf(300000)), ("heavy.wmf", lambda: heavy_wmf(200000)),
                       ("huge-frame.emf", huge_frame_emf)):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            with open(path + ".part", "wb") as out:
                out.write(make())
            os.rename(path + ".part", path)


if __name__ == "__main__":
    main()
