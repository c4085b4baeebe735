#!/usr/bin/env python3
"""Draws the menu's backdrop texture and makes its two interface sounds,
with the standard library only:

    data/Base/MainMenu/menu_backdrop.png  1024 x 1024 (the top 1024 x 768 is
                                          shown): a dark blue gradient with
                                          a faint grid of board squares
    data/Base/MainMenu/menu_hover.wav     a soft short tick
    data/Base/MainMenu/menu_click.wav     a brighter two-tone click

    python3 tools/menuart/menuart.py [data/Base/MainMenu]
"""
import math
import os
import struct
import sys
import wave
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "Base", "MainMenu")

SIZE = 1024
SHOWN_HEIGHT = 768
CELL = 64


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


def backdrop():
    top = (0x1F, 0x2A, 0x38)
    bottom = (0x0B, 0x10, 0x17)
    rows = []
    for y in range(SIZE):
        t = min(y, SHOWN_HEIGHT) / SHOWN_HEIGHT
        base = [round(a + (b - a) * t) for a, b in zip(top, bottom)]
        on_line_y = y % CELL in (0, 1)
        row = bytearray()
        for x in range(SIZE):
            r, g, b = base
            if on_line_y or x % CELL in (0, 1):
                # Grid lines in the accent colour, stronger towards the centre.
                dx = (x - SIZE / 2) / (SIZE / 2)
                dy = (y - SHOWN_HEIGHT / 2) / (SHOWN_HEIGHT / 2)
                glow = max(0.0, 1.0 - math.sqrt(dx * dx + dy * dy)) * 0.22 + 0.04
                r = round(r + (0xE0 - r) * glow)
                g = round(g + (0xA0 - g) * glow)
                b = round(b + (0x40 - b) * glow)
            row += bytes((r, g, b, 255))
        rows.append(bytes(row))
    write_png(os.path.join(OUT, "menu_backdrop.png"), SIZE, SIZE, rows)


def write_wav(path, samples, rate=22050):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def tone(frequencies, seconds, volume, decay, rate=22050):
    count = int(seconds * rate)
    out = []
    for i in range(count):
        t = i / rate
        # Each tone takes its share of the sound, one after the other.
        part = min(len(frequencies) - 1, int(i * len(frequencies) / count))
        envelope = math.exp(-t * decay) * min(1.0, i / 40.0)
        out.append(volume * envelope * math.sin(2 * math.pi * frequencies[part] * t))
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    backdrop()
    write_wav(os.path.join(OUT, "menu_hover.wav"), tone([1320.0], 0.06, 0.25, 60.0))
    write_wav(os.path.join(OUT, "menu_click.wav"), tone([880.0, 1760.0], 0.12, 0.45, 30.0))


if __name__ == "__main__":
    main()
