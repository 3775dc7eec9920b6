#!/usr/bin/env python3
"""Converts a binary PPM (P6, 8 bits) such as the game's screenshots into a PNG, with Python alone.

    tools/ppm_to_png.py screenshot.ppm docs/game.png
"""

import struct
import sys
import zlib


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: {len(pixels)} pixel bytes instead of {width * height * 3}")
    return width, height, pixels


def png_bytes(width, height, pixels):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(b"\0" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    width, height, pixels = read_ppm(argv[1])
    with open(argv[2], "wb") as file:
        file.write(png_bytes(width, height, pixels))


if __name__ == "__main__":
    main(sys.argv)
