"""Board sprites, effects, song strip, backgrounds and frames of both themes.

Everything is drawn for the 1024 x 768 layout: 40 px cells, the board's
column 0 at x 180 and row 9 (the top visible row) at y 280.
"""
import math
import os
import random

from canvas import Canvas, clamp, hex_rgb, mix, smoothstep

CELL = 40
BOARD_X, BOARD_Y = 180, 280          # top-left of the visible ten rows
BOARD_W, BOARD_H = 16 * CELL, 10 * CELL
PREVIEW_X, PREVIEW_Y = 20, 80        # four 2 x 2 previews, 120 px apart
# The song strip: one part picture every STRIP_W pixels, the part that plays
# in the first slot. The four pictures abut and span the screen's whole
# width, a little past both edges at every screen size, so that the box the
# strip fills at its start is the whole width: a part scrolled past the first
# slot leaves through the left edge, and at a new round the last part comes
# in through the right one. Each picture holds its part between clear
# columns (STRIP_ART_X on the left), which keep the parts apart and the first
# one off the screen's edge.
STRIP_X, STRIP_Y, STRIP_W = -4, 700, 257
STRIP_PART_W, STRIP_PART_H = 257, 32
STRIP_ART_X, STRIP_ART_W = 8, 245
INFO_X, INFO_Y, INFO_W, INFO_H = 836, 296, 176, 232
# The pictures that reach the screen's edges carry a margin of MARGIN pixels
# past each such edge that repeats their edge pixels, and are placed that
# much up and left of their place. The game rounds a rescaled image's
# corners onto pixel centres, half a pixel right of and below where it was
# built, so a picture placed at 0, 0 would leave the screen's first column
# and row unpainted at every size. With 7 pixels the margin reaches past the
# edges down to half the layout's size, and the picture inside it lands
# within half a pixel of where it lands without one at every screen size
# (the rounding moves a corner left of the screen towards 0), on the same
# pixels at 1024 x 768.
MARGIN = 7
# Picture name -> its margins (left, top, right, bottom) and whether the
# margin above repeats the top row (a layer that starts lower keeps a clear
# margin above it). The frame reaches only the left edge, with the bracket
# of the song strip's first slot; its other sides stay where the board's
# squares are drawn.
EDGE_PICTURES = {
    'bg_sky': ((MARGIN,) * 4, True), 'bg_mountains': ((MARGIN,) * 4, False),
    'bg_bamboo': ((MARGIN,) * 4, True), 'bg_circuit': ((MARGIN,) * 4, True),
    'bg_gears': ((MARGIN,) * 4, True), 'bg_girders': ((MARGIN,) * 4, True),
    'frame': ((MARGIN, 0, 0, 0), True),
}


def margins(name):
    """The margins (left, top, right, bottom) of a picture; 0 without one."""
    return EDGE_PICTURES.get(name, ((0, 0, 0, 0), True))[0]


# Shared with the GUI style texture.
PANEL = hex_rgb('1F2A38')
RIM = hex_rgb('5A6F88')
OUTLINE = hex_rgb('0E141C')
ACCENT = hex_rgb('E0A040')

THEMES = {
    'ninja': {
        'black_top': hex_rgb('2A2A36'), 'black_bottom': hex_rgb('15151C'),
        'black_light': hex_rgb('6E6A80'), 'black_dark': hex_rgb('08080C'),
        'white_top': hex_rgb('F6F0E2'), 'white_bottom': hex_rgb('DCD2BC'),
        'white_light': hex_rgb('FFFFFF'), 'white_dark': hex_rgb('9C9078'),
        'trim_black': hex_rgb('C8483A'), 'trim_white': hex_rgb('B83A30'),
        'ice': hex_rgb('8FD8FF'),
        'line': hex_rgb('FFC060'), 'line_core': hex_rgb('FFF4D8'),
        'spark': hex_rgb('FFB0C8'), 'flash': hex_rgb('FFE8C0'),
        'frame': hex_rgb('3A2A22'), 'frame_light': hex_rgb('7A5A40'),
        'strip': hex_rgb('C8483A'),
    },
    'robot': {
        'black_top': hex_rgb('3A424E'), 'black_bottom': hex_rgb('1C2128'),
        'black_light': hex_rgb('7C8A9C'), 'black_dark': hex_rgb('0A0D12'),
        'white_top': hex_rgb('E8EEF4'), 'white_bottom': hex_rgb('B8C4D0'),
        'white_light': hex_rgb('FFFFFF'), 'white_dark': hex_rgb('6C7888'),
        'trim_black': hex_rgb('40D0E0'), 'trim_white': hex_rgb('2A8CA8'),
        'ice': hex_rgb('60F0FF'),
        'line': hex_rgb('40E8FF'), 'line_core': hex_rgb('E8FFFF'),
        'spark': hex_rgb('80FFF0'), 'flash': hex_rgb('C0F8FF'),
        'frame': hex_rgb('2A3340'), 'frame_light': hex_rgb('6A7C90'),
        'strip': hex_rgb('2AA8C8'),
    },
}


# ---------------------------------------------------------------- blocks

def bevel_box(c, ox, oy, w, h, top, bottom, light, dark, bevel=4):
    """A raised square: dark outline, lit top-left and shaded bottom-right."""
    def fn(x, y):
        lx, ly = x - ox, y - oy
        dl, dt, dr, db = lx, ly, w - lx, h - ly
        m = min(dl, dt, dr, db)
        if m < 0:
            return None
        if m < 1.0:
            return (OUTLINE, 1.0)
        if m < bevel:
            lit = min(dl, dt) < min(dr, db)
            face = mix(top, bottom, ly / h)
            edge = light if lit else dark
            return (mix(face, edge, 0.75 * (1.0 - (m - 1.0) / (bevel - 1.0)) + 0.2), 1.0)
        return (mix(top, bottom, ly / h), 1.0)
    c.shade(ox, oy, ox + w, oy + h, fn)


def ninja_deco(c, ox, oy, size, trim, big):
    """A thin lacquer trim and, on joined blocks, a round crest."""
    inset = 7 if not big else 9
    s = size
    c.line(ox + inset, oy + inset, ox + s - inset, oy + inset, 1.2, trim, 0.8)
    c.line(ox + inset, oy + s - inset, ox + s - inset, oy + s - inset, 1.2, trim, 0.8)
    c.line(ox + inset, oy + inset, ox + inset, oy + s - inset, 1.2, trim, 0.8)
    c.line(ox + s - inset, oy + inset, ox + s - inset, oy + s - inset, 1.2, trim, 0.8)
    if big:
        cx, cy = ox + s / 2, oy + s / 2
        c.ring(cx, cy, 18, 3, trim, 0.9)
        c.disc(cx, cy, 7, trim, 0.9)
        for k in range(4):
            a = k * math.pi / 2 + math.pi / 4
            c.line(cx + 9 * math.cos(a), cy + 9 * math.sin(a),
                   cx + 15 * math.cos(a), cy + 15 * math.sin(a), 2.0, trim, 0.9)
    else:
        c.disc(ox + s / 2, oy + s / 2, 3.2, trim, 0.85)


def robot_deco(c, ox, oy, size, trim, big, face_dark):
    """Rivets in the corners, a panel groove and, on joined blocks, a core."""
    s = size
    r = 2.2 if not big else 3.0
    inset = 8 if not big else 10
    for px, py in ((inset, inset), (s - inset, inset), (inset, s - inset), (s - inset, s - inset)):
        c.disc(ox + px + 0.6, oy + py + 0.6, r, face_dark, 0.7)
        c.disc(ox + px, oy + py, r, mix(trim, (1, 1, 1), 0.3), 0.9)
    g = 13 if not big else 20
    c.rect(ox + g, oy + g, ox + s - g, oy + s - g, face_dark, 0.25)
    c.rect(ox + g + 1, oy + g + 1, ox + s - g - 1, oy + s - g - 1, trim, 0.18)
    if big:
        cx, cy = ox + s / 2, oy + s / 2
        c.glow(cx, cy, 16, trim, 0.8)
        c.ring(cx, cy, 10, 2.5, trim, 1.0)


def draw_block(theme, name, colour, size, big=False, frozen=False):
    t = THEMES[theme]
    c = Canvas(size, size)
    key = 'black' if colour == 0 else 'white'
    top, bottom = t[key + '_top'], t[key + '_bottom']
    light, dark = t[key + '_light'], t[key + '_dark']
    trim = t['trim_' + key]
    if frozen:
        ice = t['ice']
        amount = 0.35 if colour == 0 else 0.45
        top, bottom = mix(top, ice, amount), mix(bottom, ice, amount * 0.8)
        light = mix(light, ice, 0.6)
        trim = mix(trim, ice, 0.7)
    bevel_box(c, 0, 0, size, size, top, bottom, light, dark, 4 if size <= 40 else 5)
    if theme == 'ninja':
        ninja_deco(c, 0, 0, size, trim, big)
    else:
        robot_deco(c, 0, 0, size, trim, big, dark)
    if frozen:
        ice = t['ice']
        # An icy rim that glows inward and a diagonal frost streak.
        def rim(x, y):
            m = min(x, y, size - x, size - y)
            if m < 1.0:
                return (mix(ice, (1, 1, 1), 0.5), 1.0)
            return (ice, 0.55 * (1.0 - smoothstep(1.0, 9.0, m)))
        c.shade(0, 0, size, size, rim, 'add')
        c.line(size * 0.25, size * 0.75, size * 0.75, size * 0.25, 2.0, (1, 1, 1), 0.35)
        c.line(size * 0.45, size * 0.8, size * 0.8, size * 0.45, 1.2, (1, 1, 1), 0.25)
        for k in range(5):
            x = size * (0.2 + 0.15 * k)
            c.disc(x, size * (0.2 + 0.11 * ((k * 3) % 5)), 1.0, (1, 1, 1), 0.6)
    return c


# ---------------------------------------------------------------- timer line

def draw_timer(theme):
    """48 x 40: the line sits at x 40 (the line's board position), a fading
    trail behind it to the left and a short glow ahead of it."""
    t = THEMES[theme]
    c = Canvas(48, 40)
    colour, core = t['line'], t['line_core']

    def fn(x, y):
        d = x - 40.0
        if d < 0:
            a = 0.55 * math.exp(d / 5.0) + 0.18 * (1.0 + d / 40.0) ** 2
        else:
            a = 0.55 * math.exp(-d / 2.5)
        hot = clamp(1.6 - abs(d) / 1.2)
        return (mix(colour, core, hot), clamp(a + hot))
    c.shade(0, 0, 48, 40, fn)
    return c


# ---------------------------------------------------------------- effects

def draw_soft(size, rgb, power=1.6):
    c = Canvas(size, size)
    h = size / 2.0
    c.glow(h, h, h, rgb, 1.0, power, 'over')
    return c


def draw_ring(size, rgb, width):
    c = Canvas(size, size)
    h = size / 2.0
    r = h - width - 2

    def fn(x, y):
        d = abs(math.hypot(x - h, y - h) - r)
        core = clamp(width / 2.0 - d + 0.5)
        halo = math.exp(-d / (width * 0.9)) * 0.6
        return (mix(rgb, (1, 1, 1), core * 0.6), clamp(core + halo))
    c.shade(0, 0, size, size, fn)
    return c


def draw_spark(theme, size):
    t = THEMES[theme]
    c = Canvas(size, size)
    h = size / 2.0
    if theme == 'ninja':
        # A petal: a pointed ellipse with a pale heart.
        def fn(x, y):
            u, v = (x - h) / (h * 0.95), (y - h) / (h * 0.55)
            d = u * u + v * v * (1.0 + 0.6 * abs(u))
            if d >= 1.0:
                return None
            return (mix(t['spark'], (1, 1, 1), 0.5 * (1.0 - d)), clamp((1.0 - d) * 3.0))
        c.shade(0, 0, size, size, fn)
    else:
        c.glow(h, h, h, t['spark'], 1.0, 2.2, 'over')
        c.line(h, 1, h, size - 1, 1.2, (1, 1, 1), 0.9)
        c.line(1, h, size - 1, h, 1.2, (1, 1, 1), 0.9)
    return c


def draw_square_glow(theme, size=96):
    """The outline flash of a newly joined 2 x 2 block (80 px, 8 px margin)."""
    t = THEMES[theme]
    c = Canvas(size, size)
    m = 8.0

    def fn(x, y):
        dx = max(m - x, x - (size - m), 0.0)
        dy = max(m - y, y - (size - m), 0.0)
        inner = min(x - m, y - m, size - m - x, size - m - y)
        if inner > 0:
            return (t['flash'], 0.9 * math.exp(-inner / 3.0))
        d = math.hypot(dx, dy)
        return (t['flash'], 0.9 * math.exp(-d / 3.0))
    c.shade(0, 0, size, size, fn)
    return c


def draw_rays(theme, size=256, count=12):
    t = THEMES[theme]
    c = Canvas(size, size)
    h = size / 2.0

    def fn(x, y):
        dx, dy = x - h, y - h
        r = math.hypot(dx, dy) / h
        if r >= 1.0:
            return None
        a = math.atan2(dy, dx)
        beam = abs(math.cos(a * count / 2.0)) ** 12
        return (mix(t['flash'], (1, 1, 1), 0.3), beam * (1.0 - r) ** 1.5 + 0.25 * (1 - r) ** 4)
    c.shade(0, 0, size, size, fn)
    return c


# ---------------------------------------------------------------- song strip

def draw_strip(theme, loop):
    t = THEMES[theme]
    w, h = STRIP_ART_W, STRIP_PART_H
    c = Canvas(STRIP_PART_W, h)
    base = t['strip']
    ox = STRIP_ART_X

    def fn(x, y):
        x -= ox
        r = 8.0
        qx = max(r - x, x - (w - r), 0.0)
        qy = max(r - y, y - (h - r), 0.0)
        d = math.hypot(qx, qy) - r
        # Signed distance to a rounded rectangle, negative inside.
        d = max(d, -min(x, y, w - x, h - y))
        if d > 0.5:
            return None
        cov = clamp(0.5 - d)
        if d > -2.0:
            return (OUTLINE, cov)
        return (mix(mix(base, (1, 1, 1), 0.25), base, y / h), cov * 0.92)
    c.shade(ox, 0, ox + w, h, fn)
    cx, cy = ox + w / 2.0, h / 2.0
    white = (1, 1, 1)
    if loop:
        # A circular arrow: the part repeats until a bonus moves the song on.
        for k in range(48):
            a0 = -0.3 + k * (5.0 / 48)
            a1 = a0 + 5.0 / 48
            c.line(cx + 9 * math.cos(a0), cy + 9 * math.sin(a0),
                   cx + 9 * math.cos(a1), cy + 9 * math.sin(a1), 2.6, white, 0.95)
        tip = -0.3 + 5.0
        tx, ty = cx + 9 * math.cos(tip), cy + 9 * math.sin(tip)
        c.polygon([(tx - 4, ty - 4), (tx + 5, ty - 3), (tx - 1, ty + 5)], white, 0.95)
    else:
        c.polygon([(cx - 10, cy - 9), (cx + 2, cy), (cx - 10, cy + 9)], white, 0.95)
        c.polygon([(cx, cy - 9), (cx + 12, cy), (cx, cy + 9)], white, 0.95)
    for k in range(3):
        c.disc(ox + 14 + k * 7, cy, 1.6, white, 0.6)
        c.disc(ox + w - 14 - k * 7, cy, 1.6, white, 0.6)
    return c


# ---------------------------------------------------------------- frame

def draw_frame(theme):
    """The foreground: the board well, the preview well, the score panel and
    the marker of the playing part on the song strip."""
    t = THEMES[theme]
    c = Canvas(1024, 768)
    frame, frame_light = t['frame'], t['frame_light']

    def well(x0, y0, x1, y1, border, top_border, grid):
        # Border ring, then a translucent floor so both square colours read.
        def fn(x, y):
            if x < x0 - border or x > x1 + border or y < y0 - top_border or y > y1 + border:
                return None
            inside = x0 <= x <= x1 and y0 <= y <= y1
            if inside:
                a = 0.62
                col = OUTLINE
                if grid:
                    gx = (x - x0) % CELL
                    gy = (y - y0) % CELL
                    if gx < 1.0 or gy < 1.0:
                        col, a = RIM, 0.72
                return (col, a)
            d = min(abs(x - (x0 - border)), abs(x - (x1 + border)), abs(y - (y1 + border)),
                    abs(y - (y0 - top_border)))
            edge = min(abs(x - x0), abs(x - x1), abs(y - y0), abs(y - y1))
            if d < 1.5 or edge < 1.5:
                return (OUTLINE, 1.0)
            lit = (y < y0) or (x < x0)
            col = mix(frame, frame_light, 0.55 if lit else 0.15)
            return (col, 1.0)
        c.shade(x0 - border - 1, y0 - top_border - 1, x1 + border + 2, y1 + border + 2, fn)

    well(BOARD_X, BOARD_Y, BOARD_X + BOARD_W, BOARD_Y + BOARD_H, 12, 4, True)
    well(PREVIEW_X - 6, PREVIEW_Y - 6, PREVIEW_X + 2 * CELL + 6, PREVIEW_Y + 3 * 3 * CELL + 2 * CELL + 6, 8, 8,
         False)
    well(INFO_X, INFO_Y, INFO_X + INFO_W, INFO_Y + INFO_H, 8, 8, False)
    # Corner studs in the accent colour.
    for x, y in ((BOARD_X - 6, BOARD_Y + BOARD_H + 6), (BOARD_X + BOARD_W + 6, BOARD_Y + BOARD_H + 6),
                 (BOARD_X - 6, BOARD_Y), (BOARD_X + BOARD_W + 6, BOARD_Y)):
        c.disc(x, y, 5, OUTLINE)
        c.disc(x, y, 3.8, ACCENT)
    # Dividers between the preview slots.
    for i in range(1, 4):
        y = PREVIEW_Y + i * 3 * CELL - CELL / 2
        c.line(PREVIEW_X, y, PREVIEW_X + 2 * CELL, y, 1.5, RIM, 0.7)
    # The part that plays sits in the first strip slot; the bracket's left
    # side stands on the screen's edge and goes on into the margin.
    left = STRIP_X + STRIP_ART_X
    x0, y0 = left - 2.5, STRIP_Y - 4
    x1, y1 = left + STRIP_ART_W + 2.5, STRIP_Y + STRIP_PART_H + 4
    for (ax, ay, bx, by) in ((x0, y0, x0 + 14, y0), (x0, y0, x0, y1), (x0, y1, x0 + 14, y1),
                             (x1, y0, x1 - 14, y0), (x1, y0, x1, y1), (x1, y1, x1 - 14, y1)):
        c.line(ax, ay, bx, by, 3, ACCENT, 1.0)
    c.line(INFO_X + 12, INFO_Y + INFO_H / 2, INFO_X + INFO_W - 12, INFO_Y + INFO_H / 2, 1.5, RIM, 0.8)
    return c


# ---------------------------------------------------------------- backgrounds

def ninja_sky():
    c = Canvas(1024, 768)
    stops = [(0.0, hex_rgb('101430')), (0.45, hex_rgb('3A2A5C')), (0.75, hex_rgb('9A4A6A')),
             (1.0, hex_rgb('E88A58'))]
    rnd = random.Random(7)

    def sky(y):
        v = y / 768.0
        for (a, ca), (b, cb) in zip(stops, stops[1:]):
            if v <= b:
                return mix(ca, cb, (v - a) / (b - a))
        return stops[-1][1]
    p = c.px
    for y in range(768):
        col = sky(y + 0.5)
        row = [col[0], col[1], col[2], 1.0] * 1024
        p[y * 4096:(y + 1) * 4096] = row
    for _ in range(160):
        x, y = rnd.uniform(0, 1024), rnd.uniform(0, 330) ** 1.0
        c.disc(x, y, rnd.uniform(0.5, 1.3), (1, 0.97, 0.9), rnd.uniform(0.3, 0.9) * (1 - y / 400))
    # Thin bands of cloud over the horizon glow.
    for k in range(7):
        cy = rnd.uniform(380, 560)
        cx = rnd.uniform(0, 1024)
        length = rnd.uniform(200, 420)
        thick = rnd.uniform(5, 12)
        col = mix(hex_rgb('F0A080'), hex_rgb('6A3A6A'), rnd.random())

        def cloud(x, y, cx=cx, cy=cy, length=length, thick=thick, col=col):
            u = (x - cx) / length
            v = (y - cy) / thick
            d = u * u + v * v
            return (col, 0.35 * clamp(1.0 - d) ** 1.5) if d < 1 else None
        c.shade(cx - length, cy - thick, cx + length, cy + thick, cloud)
    return c


def ninja_moon():
    size = 240
    c = Canvas(size, size)
    h = size / 2.0
    c.glow(h, h, h, hex_rgb('F8E8C8'), 0.45, 2.0, 'over')
    rnd = random.Random(3)

    def body(x, y):
        d = math.hypot(x - h, y - h)
        if d > 72.5:
            return None
        shade = 0.92 + 0.08 * math.sin(x * 0.09) * math.cos(y * 0.07)
        return (mix(hex_rgb('FFF6DC'), hex_rgb('E8D6A8'), (1 - shade) * 4), clamp(72.5 - d))
    c.shade(0, 0, size, size, body)
    for _ in range(9):
        a, r = rnd.uniform(0, 6.28), rnd.uniform(0, 50)
        c.disc(h + r * math.cos(a), h + r * math.sin(a), rnd.uniform(4, 11), hex_rgb('D8C49A'), 0.45)
    return c


def ninja_mountains():
    w, hgt = 1024, 420
    c = Canvas(w, hgt)
    ranges = [(150, 90, hex_rgb('4A3A68'), 11, 0.9), (230, 70, hex_rgb('2E2648'), 5, 1.0),
              (320, 50, hex_rgb('1A1630'), 17, 1.0)]
    for base, amp, col, seed, alpha in ranges:
        rnd = random.Random(seed)
        waves = [(rnd.uniform(0.004, 0.02), rnd.uniform(0, 6.28), rnd.uniform(0.3, 1.0)) for _ in range(5)]
        peaks = [(rnd.uniform(0, w), rnd.uniform(60, 160), rnd.uniform(0.5, 1.0)) for _ in range(4)]

        def top(x):
            v = sum(a * math.sin(f * x + ph) for f, ph, a in waves) / 3.0
            for px, wd, s in peaks:
                v += s * max(0.0, 1.0 - abs(x - px) / wd) * 1.6
            return base - amp * v
        tops = [top(x + 0.5) for x in range(w)]
        snow = hex_rgb('D8D0E8')

        def fn(x, y, tops=tops, col=col, alpha=alpha, base=base):
            t = tops[int(x)]
            cov = clamp(y - t + 0.5)
            if cov <= 0:
                return None
            haze = clamp((y - t) / 260.0)
            rgb = mix(col, mix(col, (0, 0, 0), 0.4), haze)
            if base < 200 and y - t < 14 and t < base - 30:
                rgb = mix(rgb, snow, 0.55 * (1 - (y - t) / 14))
            return (rgb, cov * alpha)
        c.shade(0, min(tops) - 1, w, hgt, fn)
    return c


def ninja_bamboo():
    c = Canvas(1024, 768)
    rnd = random.Random(21)
    stalks = [(128, 16), (150, 11), (862, 14), (905, 18), (955, 12), (1000, 16), (60, 9)]
    for sx, sw in stalks:
        green = mix(hex_rgb('1E4A2E'), hex_rgb('3E7A44'), rnd.random())
        dark = mix(green, (0, 0, 0), 0.55)
        top = rnd.uniform(-40, 120)

        def stalk(x, y, sx=sx, sw=sw, green=green, dark=dark, top=top):
            if y < top:
                return None
            u = (x - sx) / (sw / 2.0)
            if abs(u) > 1.0:
                return (green, clamp(1.0 - (abs(u) - 1.0) * sw / 2.0))
            rgb = mix(mix(green, (0.8, 1, 0.7), 0.35 * clamp(1 - abs(u + 0.4) * 2)), dark, clamp(u) * 0.8)
            return (rgb, 0.96)
        c.shade(sx - sw / 2 - 1, top, sx + sw / 2 + 1, 768, stalk)
        y = top + rnd.uniform(40, 90)
        while y < 768:
            c.rect(sx - sw / 2 - 1.5, y, sx + sw / 2 + 1.5, y + 3, dark, 0.95)
            c.line(sx - sw / 2, y - 1, sx + sw / 2, y - 1, 1.0, (0.75, 0.95, 0.65), 0.35)
            if rnd.random() < 0.45:
                side = -1 if rnd.random() < 0.5 else 1
                for k in range(rnd.randint(2, 4)):
                    length = rnd.uniform(40, 70)
                    ang = (0.25 + 0.3 * k) * side + (0 if side > 0 else math.pi) - 0.1 * side
                    lx, ly = sx + side * sw / 2, y
                    ex, ey = lx + length * math.cos(ang), ly + length * math.sin(ang) + 10
                    nx, ny = -(ey - ly) / length * 5, (ex - lx) / length * 5
                    c.polygon([(lx, ly), ((lx + ex) / 2 + nx, (ly + ey) / 2 + ny), (ex, ey),
                               ((lx + ex) / 2 - nx, (ly + ey) / 2 - ny)],
                              mix(green, (0.5, 0.8, 0.4), 0.3), 0.92, samples=2)
            y += rnd.uniform(90, 150)
    return c


def robot_circuit():
    c = Canvas(1024, 768)
    p = c.px
    top, bottom = hex_rgb('0C1220'), hex_rgb('1A2434')
    for y in range(768):
        col = mix(top, bottom, y / 767.0)
        p[y * 4096:(y + 1) * 4096] = [col[0], col[1], col[2], 1.0] * 1024
    rnd = random.Random(5)
    trace = hex_rgb('1E5A5A')
    # Traces run on a 16 px grid, turning at right angles, ending in pads.
    for _ in range(70):
        x, y = rnd.randrange(0, 64) * 16, rnd.randrange(0, 48) * 16
        col = mix(trace, hex_rgb('2A8080'), rnd.random() * 0.6)
        c.disc(x, y, 3.5, col, 0.9)
        c.disc(x, y, 1.5, top, 1.0)
        for _ in range(rnd.randint(2, 5)):
            dx, dy = rnd.choice(((1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1)))
            n = rnd.randint(2, 8) * 16
            nx, ny = x + dx * n, y + dy * n
            c.line(x, y, nx, ny, 2.0, col, 0.85)
            x, y = nx, ny
        c.rect(x - 4, y - 4, x + 4, y + 4, col, 0.9)
    # A few chips.
    for _ in range(8):
        x, y = rnd.randrange(0, 60) * 16, rnd.randrange(0, 44) * 16
        w, h = rnd.randint(3, 7) * 16, rnd.randint(2, 4) * 16
        c.rect(x, y, x + w, y + h, hex_rgb('141A24'), 0.95)
        c.rect(x + 2, y + 2, x + w - 2, y + h - 2, hex_rgb('222C3A'), 0.95)
        for k in range(8, w - 4, 8):
            c.rect(x + k - 1.5, y - 4, x + k + 1.5, y, hex_rgb('8A9AAA'), 0.8)
            c.rect(x + k - 1.5, y + h, x + k + 1.5, y + h + 4, hex_rgb('8A9AAA'), 0.8)
    return c


def gear(c, cx, cy, radius, teeth, col, alpha=1.0):
    tooth = radius * 0.16
    hub = radius * 0.3

    def fn(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        wave = math.cos(a * teeth)
        edge = radius - tooth + tooth * 2 * smoothstep(-0.2, 0.2, wave)
        cov = clamp(edge - d + 0.5) * clamp(d - hub + 0.5)
        if cov <= 0:
            return None
        spokes = abs(math.cos(a * 3))
        hole = d > radius * 0.45 and d < radius * 0.72 and spokes < 0.6
        if hole:
            return None
        light = 0.5 + 0.5 * (-(dx + dy) / (d * 1.414 + 1e-6))
        rgb = mix(col, mix(col, (1, 1, 1), 0.35), light * 0.5)
        if abs(d - (radius - tooth)) < 2:
            rgb = mix(rgb, (0, 0, 0), 0.3)
        return (rgb, cov * alpha)
    c.shade(cx - radius - tooth, cy - radius - tooth, cx + radius + tooth + 1, cy + radius + tooth + 1, fn)


def robot_gears():
    c = Canvas(1024, 768)
    gear(c, 60, 640, 150, 14, hex_rgb('3A4454'))
    gear(c, 250, 760, 90, 10, hex_rgb('46505E'))
    gear(c, 980, 110, 170, 16, hex_rgb('3A4454'))
    gear(c, 930, 420, 80, 9, hex_rgb('4A5666'))
    gear(c, 40, 150, 70, 8, hex_rgb('424C5A'))
    gear(c, 560, 40, 110, 12, hex_rgb('343E4C'), 0.85)
    return c


def robot_girders():
    c = Canvas(1024, 768)
    steel, dark = hex_rgb('4A5464'), hex_rgb('262E38')
    for y0 in (0, 740):
        c.rect(0, y0, 1024, y0 + 28, dark, 1.0)
        c.rect(0, y0 + 3, 1024, y0 + 6, steel, 1.0)
        c.rect(0, y0 + 22, 1024, y0 + 25, steel, 1.0)
        for x in range(0, 1024, 48):
            c.line(x, y0 + 6, x + 24, y0 + 22, 3, steel, 1.0)
            c.line(x + 24, y0 + 22, x + 48, y0 + 6, 3, steel, 1.0)
    # Hazard stripes along the floor girder.
    yellow, black = hex_rgb('E0A040'), hex_rgb('141414')

    def hazard(x, y):
        band = int((x + y) / 14) % 2
        return ((yellow if band else black), 0.9)
    c.shade(0, 726, 1024, 740, hazard)
    # Pipes down the sides.
    for px, pw in ((118, 14), (850, 18), (1004, 12)):
        def pipe(x, y, px=px, pw=pw):
            u = (x - px) / (pw / 2.0)
            if abs(u) > 1:
                return None
            return (mix(hex_rgb('7A8696'), hex_rgb('262E38'), (u + 1) / 2), 1.0)
        c.shade(px - pw / 2, 28, px + pw / 2 + 1, 740, pipe)
        for y in range(80, 740, 150):
            c.rect(px - pw / 2 - 3, y, px + pw / 2 + 3, y + 8, hex_rgb('5A6676'), 1.0)
    return c


def robot_neon():
    c = Canvas(1024, 768)
    cyan, magenta = hex_rgb('40E8FF'), hex_rgb('FF40C8')

    def tube(x0, y0, x1, y1, col):
        c.line(x0, y0, x1, y1, 14, col, 0.18, 'add')
        c.line(x0, y0, x1, y1, 7, col, 0.35, 'add')
        c.line(x0, y0, x1, y1, 2.5, mix(col, (1, 1, 1), 0.6), 1.0)
    tube(150, 60, 150, 250, magenta)
    tube(150, 250, 110, 290, magenta)
    tube(880, 560, 1000, 560, cyan)
    tube(880, 600, 960, 600, magenta)
    tube(20, 660, 140, 660, cyan)
    tube(870, 250, 870, 280, cyan)
    tube(1000, 250, 1000, 280, cyan)
    tube(200, 40, 520, 40, cyan)
    tube(620, 40, 820, 40, magenta)
    for k in range(5):
        c.disc(900 + k * 22, 640, 5, cyan if k % 2 else magenta, 1.0)
        c.glow(900 + k * 22, 640, 14, cyan if k % 2 else magenta, 0.5)
    return c


# ---------------------------------------------------------------- output

def generate(theme, out_dir):
    os.makedirs(out_dir, exist_ok=True)

    def save(canvas, name):
        if name in EDGE_PICTURES:
            sides, fill_top = EDGE_PICTURES[name]
            canvas = canvas.with_margin(*sides, fill_top=fill_top)
        canvas.save(os.path.join(out_dir, '%s_%s.png' % (theme, name)))

    save(draw_block(theme, 'b', 0, CELL), 'block_black')
    save(draw_block(theme, 'w', 1, CELL), 'block_white')
    save(draw_block(theme, 'fb', 0, CELL, frozen=True), 'frozen_black')
    save(draw_block(theme, 'fw', 1, CELL, frozen=True), 'frozen_white')
    save(draw_block(theme, 'cb', 0, 2 * CELL, big=True), 'corners_black')
    save(draw_block(theme, 'cw', 1, 2 * CELL, big=True), 'corners_white')
    save(draw_timer(theme), 'timer')
    t = THEMES[theme]
    save(draw_soft(64, t['flash']), 'fx_flash')
    save(draw_ring(128, t['line'], 6), 'fx_ring')
    save(draw_spark(theme, 16), 'fx_spark')
    save(draw_square_glow(theme), 'fx_square')
    save(draw_rays(theme), 'fx_rays')
    save(draw_strip(theme, True), 'strip_loop')
    save(draw_strip(theme, False), 'strip_once')
    save(draw_frame(theme), 'frame')
    if theme == 'ninja':
        save(ninja_sky(), 'bg_sky')
        save(ninja_moon(), 'bg_moon')
        save(ninja_mountains(), 'bg_mountains')
        save(ninja_bamboo(), 'bg_bamboo')
    else:
        save(robot_circuit(), 'bg_circuit')
        save(robot_gears(), 'bg_gears')
        save(robot_girders(), 'bg_girders')
        save(robot_neon(), 'bg_neon')
