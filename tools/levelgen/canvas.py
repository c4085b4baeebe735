"""A small RGBA raster with anti-aliased primitives and a PNG writer.

Standard library only: the level art is drawn here pixel by pixel, so every
shape stays inside its bounding box to keep the full-screen layers quick.
"""
import math
import shutil
import struct
import subprocess
import zlib


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    """Linear blend of two colour tuples."""
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def hex_rgb(text):
    text = text.lstrip('#')
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0)) if e1 != e0 else (1.0 if x >= e1 else 0.0)
    return t * t * (3.0 - 2.0 * t)


class Canvas:
    """Straight (not premultiplied) RGBA floats in 0..1, row-major."""

    def __init__(self, width, height, fill=(0.0, 0.0, 0.0, 0.0)):
        self.w = width
        self.h = height
        self.px = list(fill) * (width * height)

    def over(self, x, y, rgb, a):
        """Composites one colour over pixel (x, y) with coverage a."""
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        a = 1.0 if a > 1.0 else a
        i = (y * self.w + x) * 4
        p = self.px
        da = p[i + 3]
        oa = a + da * (1.0 - a)
        if oa <= 0.0:
            return
        k = da * (1.0 - a)
        p[i] = (rgb[0] * a + p[i] * k) / oa
        p[i + 1] = (rgb[1] * a + p[i + 1] * k) / oa
        p[i + 2] = (rgb[2] * a + p[i + 2] * k) / oa
        p[i + 3] = oa

    def add(self, x, y, rgb, a):
        """Additive light: brightens the colour and raises alpha."""
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        i = (y * self.w + x) * 4
        p = self.px
        da = p[i + 3]
        oa = clamp(da + a)
        if oa <= 0.0:
            return
        for c in range(3):
            p[i + c] = clamp((p[i + c] * da + rgb[c] * a) / oa)
        p[i + 3] = oa

    def get(self, x, y):
        i = (y * self.w + x) * 4
        return self.px[i:i + 4]

    def set(self, x, y, rgba):
        i = (y * self.w + x) * 4
        self.px[i:i + 4] = list(rgba)

    def shade(self, x0, y0, x1, y1, fn, blend='over'):
        """fn(x, y) -> (rgb, alpha) or None for every pixel of the box; x, y
        are pixel centres."""
        put = self.over if blend == 'over' else self.add
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            fy = y + 0.5
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                r = fn(x + 0.5, fy)
                if r is not None:
                    put(x, y, r[0], r[1])

    def rect(self, x0, y0, x1, y1, rgb, a=1.0):
        """Axis-aligned rectangle with fractional edges."""
        def fn(x, y):
            cx = clamp(min(x - x0 + 0.5, x1 - x + 0.5))
            cy = clamp(min(y - y0 + 0.5, y1 - y + 0.5))
            return (rgb, a * cx * cy)
        self.shade(x0 - 1, y0 - 1, x1 + 1, y1 + 1, fn)

    def disc(self, cx, cy, r, rgb, a=1.0, blend='over'):
        def fn(x, y):
            d = math.hypot(x - cx, y - cy)
            return (rgb, a * clamp(r - d + 0.5))
        self.shade(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, fn, blend)

    def ring(self, cx, cy, r, width, rgb, a=1.0, blend='over'):
        def fn(x, y):
            d = abs(math.hypot(x - cx, y - cy) - r)
            return (rgb, a * clamp(width / 2.0 - d + 0.5))
        m = r + width
        self.shade(cx - m - 1, cy - m - 1, cx + m + 1, cy + m + 1, fn, blend)

    def glow(self, cx, cy, r, rgb, a=1.0, power=2.0, blend='add'):
        """Radial fall-off from a to 0 at radius r."""
        def fn(x, y):
            d = math.hypot(x - cx, y - cy) / r
            if d >= 1.0:
                return None
            return (rgb, a * (1.0 - d) ** power)
        self.shade(cx - r, cy - r, cx + r, cy + r, fn, blend)

    def line(self, x0, y0, x1, y1, width, rgb, a=1.0, blend='over'):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9

        def fn(x, y):
            t = clamp(((x - x0) * dx + (y - y0) * dy) / length2)
            d = math.hypot(x - (x0 + t * dx), y - (y0 + t * dy))
            return (rgb, a * clamp(width / 2.0 - d + 0.5))
        m = width + 1
        self.shade(min(x0, x1) - m, min(y0, y1) - m, max(x0, x1) + m, max(y0, y1) + m, fn, blend)

    def polygon(self, points, rgb, a=1.0, samples=3):
        """Even-odd fill, anti-aliased by samples x samples supersampling."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        n = len(points)
        offs = [(i + 0.5) / samples - 0.5 for i in range(samples)]
        total = float(samples * samples)

        def inside(x, y):
            c = False
            j = n - 1
            for i in range(n):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c

        def fn(x, y):
            hits = 0
            for oy in offs:
                for ox in offs:
                    if inside(x + ox, y + oy):
                        hits += 1
            return (rgb, a * hits / total) if hits else None
        self.shade(min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1, fn)

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                r, g, b, a = other.get(x, y)
                self.over(ox + x, oy + y, (r, g, b), a)

    def with_margin(self, left, top, right, bottom, fill_top=True):
        """A copy with margins of the given widths whose pixels repeat the
        nearest edge pixel; with fill_top False the margin above stays clear."""
        out = Canvas(self.w + left + right, self.h + top + bottom)
        for y in range(out.h):
            if not fill_top and y < top:
                continue
            sy = min(max(y - top, 0), self.h - 1)
            row = self.px[sy * self.w * 4:(sy + 1) * self.w * 4]
            base = y * out.w * 4
            out.px[base:base + left * 4] = row[0:4] * left
            out.px[base + left * 4:base + (left + self.w) * 4] = row
            out.px[base + (left + self.w) * 4:base + out.w * 4] = row[-4:] * right
        return out

    def png_bytes(self):
        raw = bytearray()
        p = self.px
        for y in range(self.h):
            raw.append(0)
            base = y * self.w * 4
            row = p[base:base + self.w * 4]
            raw.extend(int(clamp(v) * 255.0 + 0.5) for v in row)
        chunks = []

        def chunk(tag, data):
            chunks.append(struct.pack('>I', len(data)) + tag + data +
                          struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF))
        chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
        chunk(b'IDAT', zlib.compress(bytes(raw), 9))
        chunk(b'IEND', b'')
        return b'\x89PNG\r\n\x1a\n' + b''.join(chunks)

    def save(self, path):
        with open(path, 'wb') as f:
            f.write(self.png_bytes())
        # Adaptive row filters shrink the big layers; PNG32 keeps 8-bit RGBA,
        # and without the time stamps a second run gives the same bytes.
        tool = shutil.which('convert')
        if tool and self.w * self.h > 64 * 64:
            subprocess.run([tool, path, '-strip', '-define', 'png:exclude-chunks=date,time',
                            '-define', 'png:compression-level=9', 'PNG32:' + path], check=False)
