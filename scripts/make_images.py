#!/usr/bin/env python3
"""Draws the window icon, the toolbar images and the licence badge into imagenes/,
and the program's icon for the desktop menu, in the icon theme's sizes, into
desktop/icons/.

Standard library only, so the images can be rebuilt anywhere Python 3 runs.
Shapes are painted with hard edges on a 4x larger grid and then averaged down,
which gives smooth anti-aliased edges. Output is the same on every run.

Usage: python3 scripts/make_images.py
"""

import math
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT_DIR = ROOT / "imagenes"
DESKTOP_ICON_DIR = ROOT / "desktop" / "icons"

SLATE = (0x2F, 0x4F, 0x4F, 255)
LIGHT_BLUE = (0xAD, 0xD8, 0xE6, 255)
STEEL_BLUE = (0x46, 0x82, 0xB4, 255)
WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
BADGE_GREY = (0xAB, 0xB1, 0xAA, 255)
CLEAR = (0, 0, 0, 0)

SUPERSAMPLE = 4
ICON = 48        # toolbar image side, in pixels
STROKE = 2       # outline width in pixels, the same for every toolbar image


class Canvas:
    """RGBA drawing surface; coordinates are in output pixels."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.cols = self.width * SUPERSAMPLE
        self.rows = self.height * SUPERSAMPLE
        self.cells = [CLEAR] * (self.cols * self.rows)
        self.clip = None  # optional predicate (x, y) limiting where paint lands

    def _span(self, lo, hi, limit):
        first = max(0, math.floor(lo * SUPERSAMPLE - 0.5))
        last = min(limit - 1, math.ceil(hi * SUPERSAMPLE - 0.5))
        return range(first, last + 1)

    def paint(self, box, inside, colour):
        """Sets every grid cell in `box` whose centre satisfies `inside`."""
        x0, y0, x1, y1 = box
        columns = self._span(x0, x1, self.cols)
        for row in self._span(y0, y1, self.rows):
            y = (row + 0.5) / SUPERSAMPLE
            base = row * self.cols
            for col in columns:
                x = (col + 0.5) / SUPERSAMPLE
                if inside(x, y) and (self.clip is None or self.clip(x, y)):
                    self.cells[base + col] = colour

    def rect(self, x0, y0, x1, y1, colour):
        self.paint((x0, y0, x1, y1), lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour)

    def round_rect(self, x0, y0, x1, y1, r, colour):
        def inside(x, y):
            dx = max(x0 + r - x, 0, x - (x1 - r))
            dy = max(y0 + r - y, 0, y - (y1 - r))
            return x0 <= x <= x1 and y0 <= y <= y1 and dx * dx + dy * dy <= r * r
        self.paint((x0, y0, x1, y1), inside, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        def inside(x, y):
            return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1
        self.paint((cx - rx, cy - ry, cx + rx, cy + ry), inside, colour)

    def circle(self, cx, cy, r, colour):
        self.ellipse(cx, cy, r, r, colour)

    def ring(self, cx, cy, r, width, colour, gap=None):
        """Ring of radius `r`; `gap` is an optional (from, to) range of angles to
        leave out, in degrees with y pointing down."""
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            if abs(d - r) > width / 2:
                return False
            angle = math.degrees(math.atan2(y - cy, x - cx))
            return gap is None or not gap[0] <= angle <= gap[1]
        reach = r + width / 2
        self.paint((cx - reach, cy - reach, cx + reach, cy + reach), inside, colour)

    def line(self, ax, ay, bx, by, width, colour):
        """Segment with round caps."""
        half = width / 2
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-12

        def inside(x, y):
            t = min(1, max(0, ((x - ax) * dx + (y - ay) * dy) / length2))
            px, py = ax + t * dx - x, ay + t * dy - y
            return px * px + py * py <= half * half
        box = (min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half)
        self.paint(box, inside, colour)

    def polyline(self, points, width, colour, closed=False):
        pairs = zip(points, points[1:] + points[:1] if closed else points[1:])
        for (ax, ay), (bx, by) in pairs:
            self.line(ax, ay, bx, by, width, colour)

    def polygon(self, points, colour):
        """Even-odd scanline fill."""
        edges = list(zip(points, points[1:] + points[:1]))
        top = min(p[1] for p in points)
        bottom = max(p[1] for p in points)
        for row in self._span(top, bottom, self.rows):
            y = (row + 0.5) / SUPERSAMPLE
            crossings = sorted(
                ax + (y - ay) * (bx - ax) / (by - ay)
                for (ax, ay), (bx, by) in edges
                if (ay <= y < by) or (by <= y < ay))
            for left, right in zip(crossings[::2], crossings[1::2]):
                for col in self._span(left, right, self.cols):
                    x = (col + 0.5) / SUPERSAMPLE
                    if left <= x < right and (self.clip is None or self.clip(x, y)):
                        self.cells[row * self.cols + col] = colour

    def outlined_polygon(self, points, fill, sw):
        self.polygon(points, fill)
        self.polyline(points, sw, SLATE, closed=True)

    def outlined_round_rect(self, x0, y0, x1, y1, r, fill, sw):
        h = sw / 2
        self.round_rect(x0 - h, y0 - h, x1 + h, y1 + h, r + h, SLATE)
        self.round_rect(x0 + h, y0 + h, x1 - h, y1 - h, max(r - h, 0), fill)

    def outlined_circle(self, cx, cy, r, fill, sw):
        self.circle(cx, cy, r + sw / 2, SLATE)
        self.circle(cx, cy, r - sw / 2, fill)

    def rgba_rows(self):
        """Averages each SUPERSAMPLE x SUPERSAMPLE block (premultiplied) into one pixel."""
        n = SUPERSAMPLE
        count = n * n
        rows = []
        for py in range(self.height):
            out = bytearray()
            for px in range(self.width):
                r = g = b = a = 0
                for sy in range(py * n, py * n + n):
                    base = sy * self.cols + px * n
                    for cr, cg, cb, ca in self.cells[base:base + n]:
                        r += cr * ca
                        g += cg * ca
                        b += cb * ca
                        a += ca
                if a:
                    out += bytes((round(r / a), round(g / a), round(b / a), round(a / count)))
                else:
                    out += bytes(4)
            rows.append(bytes(out))
        return rows


def png_bytes(width, height, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas_png(canvas):
    return png_bytes(canvas.width, canvas.height, canvas.rgba_rows())


def ico_bytes(pngs):
    """ICO container whose entries are PNG images; `pngs` maps size to PNG data."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries = b""
    for size, data in pngs.items():
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(pngs.values())


# Toolbar and icon drawings, in pixels. Straight outlines sit so that their
# edges fall on pixel boundaries and stay sharp.

def carton(c, x0, y0, x1, y1, sw):
    """A closed cardboard box seen from the front: packing tape and lid flap."""
    w, h = x1 - x0, y1 - y0
    c.outlined_round_rect(x0, y0, x1, y1, sw, LIGHT_BLUE, sw)
    middle = x0 + w / 2
    tape = round(0.3 * w)
    if (2 * middle + tape) % 2:  # keep both tape edges on pixel boundaries
        tape -= 1
    flap = y0 + round(0.32 * h)
    c.rect(middle - tape / 2, y0 + sw / 2, middle + tape / 2, flap, STEEL_BLUE)
    c.line(x0, flap, x1, flap, sw, SLATE)


STOCK_LAYOUT = {  # size: outline, box side
    16: (1, 6), 22: (1, 10), 24: (1, 10), 32: (2, 14), 48: (2, 20),
    64: (3, 28), 128: (5, 54), 256: (9, 108)}
WINDOW_ICON_SIZES = (16, 32, 48)  # the window's .ico; the menu icon takes every size


def draw_stock(c, size):
    """Three boxes stacked in a pyramid."""
    sw, side = STOCK_LAYOUT[size]
    x = y = (size - 2 * side) // 2 + (sw % 2) / 2
    carton(c, x, y + side, x + side, y + 2 * side, sw)
    carton(c, x + side, y + side, x + 2 * side, y + 2 * side, sw)
    carton(c, x + side / 2, y, x + 1.5 * side, y + side, sw)


def draw_new_article(c):
    carton(c, 4, 9, 36, 39, STROKE)
    cx, cy = 35, 35
    c.outlined_circle(cx, cy, 10, STEEL_BLUE, STROKE)
    c.line(cx - 5, cy, cx + 5, cy, 4, WHITE)
    c.line(cx, cy - 5, cx, cy + 5, 4, WHITE)


def folder(x0, y0, w, h):
    tab_h = round(0.18 * h)
    return [(x0, y0 + h), (x0, y0), (x0 + round(0.36 * w), y0),
            (x0 + round(0.46 * w), y0 + tab_h), (x0 + w, y0 + tab_h), (x0 + w, y0 + h)]


def draw_families(c):
    c.outlined_polygon(folder(12, 5, 32, 27), STEEL_BLUE, STROKE)
    c.outlined_polygon(folder(4, 14, 32, 29), LIGHT_BLUE, STROKE)
    for y in (30, 36):
        c.line(10, y, 24, y, STROKE, STEEL_BLUE)


def draw_search(c):
    cx, cy, r = 19.5, 19.5, 13.5
    c.line(30, 30, 42.5, 42.5, 7 + 2 * STROKE, SLATE)
    c.line(30, 30, 42.5, 42.5, 7, STEEL_BLUE)
    c.outlined_circle(cx, cy, r, LIGHT_BLUE, STROKE)
    c.ring(cx, cy, r - 5, STROKE, WHITE, gap=(-90, 180))  # glint on the upper left of the lens


def draw_reports(c):
    base = 42
    bars = ((11, 19, 28, LIGHT_BLUE), (22, 30, 18, LIGHT_BLUE), (33, 41, 8, STEEL_BLUE))
    for x0, x1, top, fill in bars:
        c.outlined_round_rect(x0, top, x1, base, 1, fill, STROKE)
    c.polyline([(5, 5), (5, base), (45, base)], STROKE, SLATE)


def gear_outline(cx, cy, teeth, outer, root):
    step = 2 * math.pi / teeth
    points = []
    for i in range(teeth):
        a = i * step
        points += [
            (a - 0.30 * step, root), (a - 0.17 * step, outer),
            (a + 0.17 * step, outer), (a + 0.30 * step, root)]
        # a few points along the root circle between this tooth and the next
        for f in (0.45, 0.6, 0.75):
            points.append((a + f * step, root))
    return [(cx + r * math.cos(a), cy + r * math.sin(a)) for a, r in points]


def draw_settings(c):
    cx, cy = 24, 24
    c.outlined_polygon(gear_outline(cx, cy, 8, 21, 15.5), LIGHT_BLUE, STROKE)
    c.circle(cx, cy, 6.5 + STROKE / 2, SLATE)
    c.circle(cx, cy, 6.5 - STROKE / 2, CLEAR)


def draw_globe(c):
    cx, cy, r = 24, 24, 20
    c.circle(cx, cy, r, LIGHT_BLUE)
    c.clip = lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    for dy in (-10, 0, 10):
        c.line(cx - r, cy + dy, cx + r, cy + dy, STROKE, STEEL_BLUE)
    c.line(cx, cy - r, cx, cy + r, STROKE, STEEL_BLUE)

    def meridian(x, y):
        e = ((x - cx) / 9) ** 2 + ((y - cy) / r) ** 2
        return abs(math.sqrt(e) - 1) * 9 <= STROKE / 2
    c.paint((cx - r, cy - r, cx + r, cy + r), meridian, STEEL_BLUE)
    c.clip = None
    c.ring(cx, cy, r, STROKE, SLATE)


def icon_png(draw):
    c = Canvas(ICON, ICON)
    draw(c)
    return canvas_png(c)


def stock_png(size):
    c = Canvas(size, size)
    draw_stock(c, size)
    return canvas_png(c)


# Licence badge, drawn pixel by pixel at 88 x 31.

GLYPHS = {  # "#" lit; "@" is the body of the attribution figure
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."],
    "-": ["...", "...", "...", "###", "...", "...", "..."],
    "@": ["#####", "#####", "#####", ".#.#.", ".#.#."],
    "€": ["..####", ".#....", "#####.", ".#....", "#####.", ".#....", "..####"],
}


def text_width(text):
    return sum(len(GLYPHS[ch][0]) for ch in text) + len(text) - 1


def pixel_text(c, x, y, text, colour):
    for ch in text:
        glyph = GLYPHS[ch]
        for row, bits in enumerate(glyph):
            for col, bit in enumerate(bits):
                if bit == "#":
                    c.rect(x + col, y + row, x + col + 1, y + row + 1, colour)
        x += len(glyph[0]) + 1


def badge_circle(c, cx, cy):
    c.circle(cx, cy, 7.4, BLACK)
    c.circle(cx, cy, 6.2, WHITE)


def draw_badge():
    c = Canvas(88, 31)
    band_x, band_y = 30, 20
    c.rect(0, 0, 88, 31, BLACK)
    c.rect(1, 1, 87, band_y, BADGE_GREY)
    c.rect(1, 1, band_x, 30, BADGE_GREY)

    # "cc" seal on the left
    c.circle(15.5, 15.5, 13, BLACK)
    c.circle(15.5, 15.5, 11, WHITE)
    for x in (11.6, 19.4):
        c.ring(x, 15.5, 3.1, 1.9, BLACK, gap=(-50, 50))

    # circles centred on pixel centres so the glyphs inside stay sharp
    cy = 10.5
    cx = 41.5  # attribution: a person
    badge_circle(c, cx, cy)
    c.circle(cx, cy - 3, 1.7, BLACK)
    pixel_text(c, cx - 2.5, cy - 0.5, "@", BLACK)

    cx = 58.5  # non-commercial: a euro sign struck through
    badge_circle(c, cx, cy)
    pixel_text(c, cx - 3.5, cy - 3.5, "€", BLACK)
    c.line(cx - 4.4, cy - 4.4, cx + 4.4, cy + 4.4, 1.1, BLACK)

    cx = 75.5  # no derivatives: an equals sign
    badge_circle(c, cx, cy)
    c.rect(cx - 3.5, cy - 2.5, cx + 3.5, cy - 0.5, BLACK)
    c.rect(cx - 3.5, cy + 0.5, cx + 3.5, cy + 2.5, BLACK)

    text = "BY-NC-ND"
    x = band_x + (87 - band_x - text_width(text)) // 2
    pixel_text(c, x, band_y + 2, text, WHITE)
    return canvas_png(c)


TOOLBAR = {
    "familias.png": draw_families,
    "articulo_nuevo.png": draw_new_article,
    "buscar.png": draw_search,
    "informes.png": draw_reports,
    "ajustes.png": draw_settings,
    "web.png": draw_globe,
}


def main():
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    for name, draw in TOOLBAR.items():
        (OUT_DIR / name).write_bytes(icon_png(draw))
    icons = {size: stock_png(size) for size in STOCK_LAYOUT}
    (OUT_DIR / "stock-_2__1.ico").write_bytes(ico_bytes({size: icons[size] for size in WINDOW_ICON_SIZES}))
    (OUT_DIR / "by-nc-nd-eu-102.png").write_bytes(draw_badge())
    DESKTOP_ICON_DIR.mkdir(parents=True, exist_ok=True)
    for size, data in icons.items():
        (DESKTOP_ICON_DIR / f"tarvello-{size}.png").write_bytes(data)


if __name__ == "__main__":
    main()
