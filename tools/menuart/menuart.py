#!/usr/bin/env python3
"""Draws the menu's backdrop texture and makes its two interface sounds,
with the standard library only:

    data/Base/MainMenu/menu_backdrop.png  1038 x 782: the 1024 x 768 screen
                                          and a margin of 7 pixels round it
                                          (the forms place it at -7, -7), a
                                          dark blue gradient with a faint
                                          grid of board squares
    data/Base/MainMenu/menu_modpicture.png
                                          128 x 128: what the user-level
                                          browser's picture box is loaded
                                          with, a piece of four squares on a
                                          panel; its size gives the box the
                                          texture coordinates of a whole icon
    data/Base/MainMenu/menu_hover.wav     a soft short tick
    data/Base/MainMenu/menu_click.wav     a brighter two-tone click
    data/Base/LoadingScreen/ls_white.png  32 x 32 of opaque white: the picture
                                          of the loading screen's progress
                                          cells, which their colour tints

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

# The loading screen's folder beside the menu's.
LOADING_OUT = os.path.join(os.path.dirname(os.path.abspath(OUT)), "LoadingScreen")

WIDTH, HEIGHT = 1024, 768
# The backdrop reaches MARGIN pixels past every edge of the screen: the GUI
# rounds a rescaled image's corners onto pixel centres, half a pixel right of
# and below where it was built, so a picture placed at 0, 0 would leave the
# screen's first column and row unpainted. Placed at -MARGIN, -MARGIN it
# covers them down to half the layout's size, and 7 pixels keep the picture
# within half a pixel of where it lands without a margin at every size (as
# the level backgrounds, tools/levelgen/art.py).
MARGIN = 7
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
    # Screen coordinates: the margin continues the gradient and the grid.
    for y in range(-MARGIN, HEIGHT + MARGIN):
        t = min(max(y, 0), HEIGHT) / HEIGHT
        base = [round(a + (b - a) * t) for a, b in zip(top, bottom)]
        on_line_y = y % CELL in (0, 1)
        row = bytearray()
        for x in range(-MARGIN, WIDTH + MARGIN):
            r, g, b = base
            if on_line_y or x % CELL in (0, 1):
                # Grid lines in the accent colour, stronger towards the centre.
                dx = (x - WIDTH / 2) / (WIDTH / 2)
                dy = (y - HEIGHT / 2) / (HEIGHT / 2)
                glow = max(0.0, 1.0 - math.sqrt(dx * dx + dy * dy)) * 0.22 + 0.04
                r = round(r + (0xE0 - r) * glow)
                g = round(g + (0xA0 - g) * glow)
                b = round(b + (0x40 - b) * glow)
            row += bytes((r, g, b, 255))
        rows.append(bytes(row))
    write_png(os.path.join(OUT, "menu_backdrop.png"), WIDTH + 2 * MARGIN, HEIGHT + 2 * MARGIN, rows)


def mod_picture():
    size = 128
    panel = (0x1A, 0x24, 0x31)
    rim = (0xE0, 0xA0, 0x40)
    light = (0xE8, 0xEE, 0xF4)
    dark = (0x0B, 0x10, 0x17)
    # A 2 x 2 piece, one colour on each diagonal, 28-pixel squares with a
    # 4-pixel gap, centred.
    square, gap = 28, 4
    origin = (size - 2 * square - gap) // 2
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            edge = min(x, y, size - 1 - x, size - 1 - y)
            colour = rim if edge < 3 else panel
            cx, cy = x - origin, y - origin
            if 0 <= cx < 2 * square + gap and 0 <= cy < 2 * square + gap:
                column, inner_x = divmod(cx, square + gap)
                line, inner_y = divmod(cy, square + gap)
                if inner_x < square and inner_y < square:
                    fill = light if (column + line) % 2 == 0 else dark
                    border = min(inner_x, inner_y, square - 1 - inner_x, square - 1 - inner_y) < 2
                    colour = rim if border else fill
            row += bytes(colour + (255,))
        rows.append(bytes(row))
    write_png(os.path.join(OUT, "menu_modpicture.png"), size, size, rows)


def white():
    size = 32
    rows = [bytes((255, 255, 255, 255)) * size for _ in range(size)]
    write_png(os.path.join(LOADING_OUT, "ls_white.png"), size, size, rows)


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
    os.makedirs(LOADING_OUT, exist_ok=True)
    backdrop()
    mod_picture()
    white()
    write_wav(os.path.join(OUT, "menu_hover.wav"), tone([1320.0], 0.06, 0.25, 60.0))
    write_wav(os.path.join(OUT, "menu_click.wav"), tone([880.0, 1760.0], 0.12, 0.45, 30.0))


if __name__ == "__main__":
    main()
