#!/usr/bin/env python3
"""Writes data/Icon/Plindor.png, the 32 x 32 window icon (resource 101).

A 2 x 2 piece of white and black squares with a timer line across it. Run
once; the output is committed.
"""
import struct
import sys
import zlib

SIZE = 32


def pixel(x, y):
    # Timer line: two columns of light blue over everything.
    if x in (21, 22):
        return (80, 200, 255, 255)
    col, row = x // 16, y // 16
    lx, ly = x % 16, y % 16
    if lx in (0, 15) or ly in (0, 15):
        return (0, 0, 0, 0)
    if lx in (1, 14) or ly in (1, 14):
        return (128, 128, 128, 255)
    white = (col + row) % 2 == 0
    return (240, 240, 240, 255) if white else (24, 24, 24, 255)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b""
    for y in range(SIZE):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "data/Icon/Plindor.png")
