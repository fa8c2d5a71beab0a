#!/usr/bin/env python3
"""Draws the interface pictures: dialog skin, widget pieces, boxes, splash,
cursors, the window icon and the graphics bundle's start-up and map pictures.

Every picture is a simple placeholder drawn here: a steel-blue skin with
lighter bevels, flat icons, digits from a small built-in pixel font. The names
and the sizes the code relies on live in check_ui_pictures.py. BMPs are 24-bit
bottom-up with magenta where the picture is see-through; PNGs are RGBA with
no background or gamma chunk; colour and mask pairs keep the alpha in the
mask's red channel. Called by make_data.py; also runs on its own:
    python3 tools/make_ui_pictures.py
"""

import math
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import check_ui_pictures as names  # noqa: E402
from ui_pictures_mail import make_mail_pictures  # noqa: E402
from make_data import write_bmp, write_png  # noqa: E402
from ui_pictures_share import make_share_pictures  # noqa: E402
from ui_pictures_host_tools import make_host_tools_pictures  # noqa: E402

KEY = (255, 0, 255)
CLEAR = (0, 0, 0, 0)
STEEL_DARK = (34, 50, 74)
STEEL = (58, 82, 116)
STEEL_LIGHT = (112, 138, 176)
BEVEL = (196, 210, 230)
CAPTION_TOP = (206, 216, 232)
CAPTION_BOTTOM = (168, 180, 202)
FACE = (168, 174, 186)        # dialog text buttons
PANEL = (168, 174, 184)       # dialog background, labels sit on it
WHITE = (255, 255, 255)
BORDER = (STEEL_DARK, STEEL_LIGHT, STEEL)  # frame columns from the outside in
BLACK = (0, 0, 0)
RED = (200, 40, 40)
GREEN = (50, 160, 70)
YELLOW = (235, 200, 40)
ORANGE = (230, 130, 30)
BLUE = (50, 100, 200)
GREY = (128, 128, 128)

# 5 x 7 pixel font: digits and the few letters the pictures show.
FONT = {
    "0": "01110 10001 10011 10101 11001 10001 01110",
    "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111",
    "3": "11110 00001 00001 01110 00001 00001 11110",
    "4": "00010 00110 01010 10010 11111 00010 00010",
    "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110",
    "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110",
    "9": "01110 10001 10001 01111 00001 00010 01100",
    "+": "00000 00100 00100 11111 00100 00100 00000",
    "Q": "01110 10001 10001 10001 10101 10010 01101",
    "E": "11111 10000 10000 11110 10000 10000 11111",
    "L": "10000 10000 10000 10000 10000 10000 11111",
    "W": "10001 10001 10001 10101 10101 10101 01010",
    "!": "00100 00100 00100 00100 00100 00000 00100",
    "?": "01110 10001 00001 00010 00100 00000 00100",
    "i": "00100 00000 01100 00100 00100 00100 01110",
}


class Pic:
    """An RGBA picture with a few drawing operations (pixel centres decide coverage)."""

    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        fill = tuple(fill) + ((255,) if len(fill) == 3 else ())
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = tuple(c) + ((255,) if len(c) == 3 else ())

    def get(self, x, y):
        return self.px[y][x]

    def fill_where(self, test, c):
        for y in range(self.h):
            for x in range(self.w):
                if test(x + 0.5, y + 0.5):
                    self.set(x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0 + 1, c)
        self.rect(x0, y1 - 1, x1, y1, c)
        self.rect(x0, y0, x0 + 1, y1, c)
        self.rect(x1 - 1, y0, x1, y1, c)

    def vgrad(self, x0, y0, x1, y1, c0, c1):
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            self.rect(x0, y, x1, y + 1, mix(c0, c1, t))

    def bevel(self, x0, y0, x1, y1, face, hi, lo, grad=True):
        if grad:
            self.vgrad(x0, y0, x1, y1, lighter(face, 0.18), darker(face, 0.08))
        else:
            self.rect(x0, y0, x1, y1, face)
        self.rect(x0, y0, x1, y0 + 1, hi)
        self.rect(x0, y0, x0 + 1, y1, hi)
        self.rect(x0, y1 - 1, x1, y1, lo)
        self.rect(x1 - 1, y0, x1, y1, lo)

    def disc(self, cx, cy, r, c):
        self.fill_where(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, c)

    def ring(self, cx, cy, r0, r1, c):
        self.fill_where(lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1, c)

    def poly(self, pts, c):
        def hit(x, y):
            inside, n = False, len(pts)
            for i in range(n):
                (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % n]
                if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                    inside = not inside
            return inside
        self.fill_where(hit, c)

    def line(self, x0, y0, x1, y1, c, width=1.0):
        dx, dy = x1 - x0, y1 - y0
        n2 = dx * dx + dy * dy or 1.0

        def near(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / n2))
            return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2
        self.fill_where(near, c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            rows = FONT[ch].split()
            for j, row in enumerate(rows):
                for i, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x + i * scale, y + j * scale, x + (i + 1) * scale,
                                  y + (j + 1) * scale, c)
            x += 6 * scale

    def outline(self, c):
        """A one-pixel rim around everything drawn, so icons read on any background."""
        solid = [[p[3] > 0 for p in row] for row in self.px]
        for y in range(self.h):
            for x in range(self.w):
                if not solid[y][x] and any(
                        0 <= x + dx < self.w and 0 <= y + dy < self.h and solid[y + dy][x + dx]
                        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    self.set(x, y, c)

    def rgb_rows(self, key=KEY):
        return [[p[:3] if p[3] else key for p in row] for row in self.px]


def text_width(s, scale=1):
    return 6 * scale * len(s) - scale


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighter(c, t):
    return mix(c, WHITE, t)


def darker(c, t):
    return mix(c, BLACK, t)


def save(pic, data, rel, key=KEY):
    path = os.path.join(data, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if rel.endswith(".png"):
        write_png(path, pic.w, pic.h, pic.px, True)
    else:
        write_bmp(path, pic.w, pic.h, pic.rgb_rows(key))


def save_pair(pic, data, colour, mask):
    """Colour on black and the alpha as a grey mask (read from its red channel)."""
    write_bmp(os.path.join(data, names.IMG, colour), pic.w, pic.h,
              [[p[:3] if p[3] else BLACK for p in row] for row in pic.px])
    write_bmp(os.path.join(data, names.IMG, mask), pic.w, pic.h,
              [[(p[3],) * 3 for p in row] for row in pic.px])


# ------------------------------------------------------------ icons

def glyph(pic, kind, c, box=None):
    """Draws one of the stock symbols into box (x0, y0, x1, y1) of the picture."""
    x0, y0, x1, y1 = box or (0, 0, pic.w, pic.h)
    w, h = x1 - x0, y1 - y0
    cx, cy, r = x0 + w / 2, y0 + h / 2, min(w, h) / 2
    t = max(1.5, r / 3.5)
    if kind == "check":
        pic.line(x0 + w * 0.15, cy, x0 + w * 0.42, y1 - h * 0.2, c, t)
        pic.line(x0 + w * 0.42, y1 - h * 0.2, x1 - w * 0.12, y0 + h * 0.18, c, t)
    elif kind == "x":
        pic.line(x0 + w * 0.2, y0 + h * 0.2, x1 - w * 0.2, y1 - h * 0.2, c, t)
        pic.line(x1 - w * 0.2, y0 + h * 0.2, x0 + w * 0.2, y1 - h * 0.2, c, t)
    elif kind == "plus":
        pic.rect(int(cx - t / 2), int(y0 + h * 0.15), int(cx + t / 2 + 0.5), int(y1 - h * 0.15), c)
        pic.rect(int(x0 + w * 0.15), int(cy - t / 2), int(x1 - w * 0.15), int(cy + t / 2 + 0.5), c)
    elif kind == "minus":
        pic.rect(int(x0 + w * 0.2), int(cy - t / 2), int(x1 - w * 0.2), int(cy + t / 2 + 0.5), c)
    elif kind == "disc":
        pic.disc(cx, cy, r * 0.8, c)
    elif kind == "ring":
        pic.ring(cx, cy, r * 0.8 - t, r * 0.8, c)
    elif kind == "square":
        pic.rect(int(x0 + w * 0.15), int(y0 + h * 0.15), int(x1 - w * 0.15), int(y1 - h * 0.15), c)
    elif kind == "diamond":
        pic.poly([(cx, y0), (x1, cy), (cx, y1), (x0, cy)], c)
    elif kind in ("up", "down", "left", "right"):
        pts = {"up": [(cx, y0 + h * 0.2), (x1 - w * 0.2, y1 - h * 0.3), (x0 + w * 0.2, y1 - h * 0.3)],
               "down": [(cx, y1 - h * 0.2), (x1 - w * 0.2, y0 + h * 0.3), (x0 + w * 0.2, y0 + h * 0.3)],
               "left": [(x0 + w * 0.2, cy), (x1 - w * 0.3, y0 + h * 0.2), (x1 - w * 0.3, y1 - h * 0.2)],
               "right": [(x1 - w * 0.2, cy), (x0 + w * 0.3, y0 + h * 0.2), (x0 + w * 0.3, y1 - h * 0.2)]}
        pic.poly(pts[kind], c)
    elif kind == "triangle":
        pic.poly([(cx, y0 + h * 0.08), (x1 - w * 0.06, y1 - h * 0.1), (x0 + w * 0.06, y1 - h * 0.1)], c)
    elif kind == "clock":
        pic.disc(cx, cy, r * 0.9, c)
        pic.ring(cx, cy, r * 0.9 - 1.2, r * 0.9, darker(c, 0.6))
        pic.line(cx, cy, cx, cy - r * 0.6, BLACK, 1.3)
        pic.line(cx, cy, cx + r * 0.45, cy, BLACK, 1.3)
    elif kind == "bubble":
        pic.poly([(x0 + w * 0.1, y0 + h * 0.15), (x1 - w * 0.1, y0 + h * 0.15),
                  (x1 - w * 0.1, y1 - h * 0.35), (cx, y1 - h * 0.35), (x0 + w * 0.3, y1 - h * 0.1),
                  (x0 + w * 0.3, y1 - h * 0.35), (x0 + w * 0.1, y1 - h * 0.35)], c)
    elif kind == "envelope":
        pic.rect(int(x0 + w * 0.1), int(y0 + h * 0.25), int(x1 - w * 0.1), int(y1 - h * 0.2), c)
        pic.line(x0 + w * 0.1, y0 + h * 0.25, cx, cy + h * 0.05, darker(c, 0.5), 1)
        pic.line(x1 - w * 0.1, y0 + h * 0.25, cx, cy + h * 0.05, darker(c, 0.5), 1)
    elif kind == "target":
        pic.ring(cx, cy, r * 0.75, r * 0.9, c)
        pic.ring(cx, cy, r * 0.3, r * 0.45, c)
        pic.rect(int(cx), int(y0), int(cx) + 1, int(y1), c)
        pic.rect(int(x0), int(cy), int(x1), int(cy) + 1, c)
    elif kind == "star":
        pts = []
        for k in range(10):
            a = -math.pi / 2 + k * math.pi / 5
            rr = r * (0.95 if k % 2 == 0 else 0.42)
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        pic.poly(pts, c)
    elif kind == "speaker":
        pic.poly([(x0 + w * 0.15, cy - h * 0.15), (x0 + w * 0.35, cy - h * 0.15),
                  (x0 + w * 0.6, y0 + h * 0.15), (x0 + w * 0.6, y1 - h * 0.15),
                  (x0 + w * 0.35, cy + h * 0.15), (x0 + w * 0.15, cy + h * 0.15)], c)
    elif kind == "mic":
        pic.rect(int(cx - w * 0.15), int(y0 + h * 0.1), int(cx + w * 0.15 + 0.5), int(cy + h * 0.1), c)
        pic.rect(int(cx - 0.5), int(cy + h * 0.1), int(cx + 1.5), int(y1 - h * 0.12), c)
        pic.rect(int(cx - w * 0.2), int(y1 - h * 0.15), int(cx + w * 0.2 + 0.5), int(y1 - h * 0.05), c)
    elif kind == "globe":
        pic.disc(cx, cy, r * 0.9, c)
        pic.ring(cx, cy, r * 0.9 - 1, r * 0.9, darker(c, 0.5))
        pic.rect(int(x0 + w * 0.1), int(cy), int(x1 - w * 0.1), int(cy) + 1, darker(c, 0.5))
        pic.fill_where(lambda x, y: abs(((x - cx) / (r * 0.45)) ** 2 + ((y - cy) / (r * 0.9)) ** 2 - 1)
                       < 0.18, darker(c, 0.5))
    elif kind == "flag":
        pic.rect(int(x0 + w * 0.2), int(y0 + h * 0.1), int(x0 + w * 0.2) + 2, int(y1 - h * 0.05), darker(c, 0.5))
        pic.poly([(x0 + w * 0.2 + 2, y0 + h * 0.1), (x1 - w * 0.1, y0 + h * 0.28),
                  (x0 + w * 0.2 + 2, y0 + h * 0.5)], c)
    elif kind == "bars":
        for k in range(3):
            bx = x0 + w * (0.15 + 0.27 * k)
            pic.rect(int(bx), int(y1 - h * (0.3 + 0.2 * k)), int(bx + w * 0.2), int(y1 - h * 0.1), c)
    elif kind == "house":
        pic.poly([(cx, y0 + h * 0.1), (x1 - w * 0.08, cy), (x0 + w * 0.08, cy)], darker(c, 0.3))
        pic.rect(int(x0 + w * 0.2), int(cy), int(x1 - w * 0.2), int(y1 - h * 0.1), c)
    elif kind == "coin":
        pic.disc(cx, cy, r * 0.85, c)
        pic.ring(cx, cy, r * 0.6, r * 0.68, darker(c, 0.35))
    elif kind == "drop":
        pic.disc(cx, cy + h * 0.12, r * 0.55, c)
        pic.poly([(cx, y0 + h * 0.1), (cx + r * 0.5, cy + h * 0.05), (cx - r * 0.5, cy + h * 0.05)], c)
    elif kind == "chevron":
        pic.poly([(x0 + w * 0.1, y0 + h * 0.55), (cx, y0 + h * 0.2), (x1 - w * 0.1, y0 + h * 0.55),
                  (x1 - w * 0.1, y1 - h * 0.15), (cx, y0 + h * 0.5), (x0 + w * 0.1, y1 - h * 0.15)], c)
    elif kind == "mountain":
        pic.poly([(x0, y1), (x0 + w * 0.38, y0 + h * 0.1), (x1 - w * 0.25, y1 - h * 0.35), (x1, y1)], c)
        pic.poly([(x0 + w * 0.3, y0 + h * 0.28), (x0 + w * 0.38, y0 + h * 0.1), (x0 + w * 0.47, y0 + h * 0.3)], WHITE)
    elif kind == "cross":
        pic.disc(cx, cy, r * 0.9, c)
        pic.rect(int(cx - r * 0.15), int(cy - r * 0.55), int(cx + r * 0.15 + 1), int(cy + r * 0.55 + 1), WHITE)
        pic.rect(int(cx - r * 0.55), int(cy - r * 0.15), int(cx + r * 0.55 + 1), int(cy + r * 0.15 + 1), WHITE)
    elif kind == "refresh":
        pic.ring(cx, cy, r * 0.5, r * 0.8, c)
        pic.rect(int(cx), int(y0), int(x1), int(cy), CLEAR)
        pic.poly([(cx, y0 + h * 0.02), (cx + r * 0.55, y0 + h * 0.18), (cx, y0 + h * 0.36)], c)
    else:
        raise KeyError(kind)


def icon(w, h, kind, c, rim=BLACK, bg=CLEAR):
    pic = Pic(w, h, bg)
    glyph(pic, kind, c, (1, 1, w - 1, h - 1))
    if rim:
        pic.outline(rim)
    return pic


def badge(text, fg, bg, h=11):
    """An opaque number plate: digits on a small bevelled plate."""
    w = text_width(text) + 5
    pic = Pic(w, h, bg)
    pic.frame(0, 0, w, h, darker(bg, 0.45))
    pic.text(3, (h - 7) // 2, text, fg)
    return pic


# ------------------------------------------------------------ skin

def caption_strip(w, h, border=True):
    pic = Pic(w, h)
    pic.vgrad(0, 0, w, h, CAPTION_TOP, CAPTION_BOTTOM)
    if border:
        pic.rect(0, 0, w, 1, STEEL_DARK)
        pic.rect(0, 1, w, 2, BEVEL)
    pic.rect(0, h - 1, w, h, STEEL)
    return pic


def corner(w, h, top, left, rounded, strip=False, resize=False):
    """A frame corner: `top`/`left` say which sides carry the border; outside the
    rounded corner stays in the border colour (the window region cuts it)."""
    pic = caption_strip(w, h) if strip else Pic(w, h, PANEL)
    side = BORDER if left else BORDER[::-1]
    for k, c in enumerate(side):
        pic.rect(k if left else w - 3 + k, 0, (k if left else w - 3 + k) + 1, h, c)
    if not top:
        for k, c in enumerate(BORDER[::-1]):
            pic.rect(0, h - 3 + k, w, h - 2 + k, c)
        # the bottom border runs under the side border's inner column
        pic.rect(2 if left else w - 3, h - 3, 3 if left else w - 2, h, BORDER[2])
    cx = 8 if left else w - 8
    cy = 8 if top else h - 8
    if rounded:
        def outside(x, y):
            return ((x < cx) == left) and ((y < cy) == top) and (x - cx) ** 2 + (y - cy) ** 2 > 64
        pic.fill_where(outside, STEEL_DARK)
        pic.fill_where(lambda x, y: ((x < cx) == left) and ((y < cy) == top)
                       and 49 < (x - cx) ** 2 + (y - cy) ** 2 <= 64, STEEL_LIGHT)
    if resize:
        for k in range(3):
            pic.line(w - 4 - 4 * k, h - 2, w - 2, h - 4 - 4 * k, BEVEL, 1.2)
    return pic


def caption_button(kind, hover, w=19, h=19):
    pic = Pic(w, h)
    face = (120, 150, 196) if hover else (150, 164, 190)
    pic.fill_where(lambda x, y: not ((x < 2 or x > w - 2) and (y < 2 or y > h - 2)), face)
    pic.vgrad(1, 1, w - 1, h // 2, lighter(face, 0.3), face)
    pic.frame(0, 0, w, h, STEEL_DARK)
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        pic.set(x, y, KEY)
    pic.rect(1, 1, w - 1, 2, BEVEL)
    fg = WHITE if hover else STEEL_DARK
    if kind == "close":
        glyph(pic, "x", fg, (3, 3, w - 3, h - 3))
    elif kind == "max":
        pic.frame(5, 5, w - 5, h - 5, fg)
        pic.rect(5, 6, w - 5, 7, fg)
    elif kind == "min":
        pic.rect(5, h - 7, w - 5, h - 5, fg)
    elif kind == "help":
        pic.text((w - 5) // 2, (h - 7) // 2, "?", fg)
    elif kind == "save":
        pic.rect(5, 4, w - 5, h - 4, fg)
        pic.rect(7, 4, w - 7, 8, face)
    elif kind == "prefs":
        pic.ring(w / 2, h / 2, 2, 5, fg)
    return pic


def text_button(w, h=28):
    pic = Pic(w, h)
    pic.bevel(1, 1, w - 1, h - 1, FACE, BEVEL, (110, 118, 134))
    pic.frame(0, 0, w, h, STEEL)
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        pic.set(x, y, KEY)
    return pic


def make_skin(data):
    s = names.SKIN + "/"
    top_h, corner_w = 25, 16
    out = {
        "ButtonBlank90.bmp": text_button(90),
        "ButtonClose.bmp": caption_button("close", False),
        "ButtonCloseHover.bmp": caption_button("close", True),
        "ButtonMaximize.bmp": caption_button("max", False),
        "ButtonMaxHover.bmp": caption_button("max", True),
        "ButtonMinimize.bmp": caption_button("min", False),
        "ButtonMinHover.bmp": caption_button("min", True),
        "ButtonHelp.bmp": caption_button("help", False),
        "ButtonHelpHover.bmp": caption_button("help", True),
        "DialogBackground.bmp": Pic(64, 64, PANEL),
        "DialogIconNone.bmp": corner(corner_w, top_h, True, True, True, strip=True),
        "DialogIconNone_Square.bmp": corner(corner_w, top_h, True, True, False, strip=True),
        "DialogUR_Square.bmp": corner(corner_w, top_h, True, False, False, strip=True),
        "DialogUR.bmp": corner(corner_w, top_h, True, False, True, strip=True),
        "DialogLL.bmp": corner(corner_w, corner_w, False, True, True),
        "DialogLL_Square.bmp": corner(corner_w, corner_w, False, True, False),
        "DialogLR.bmp": corner(corner_w, corner_w, False, False, True),
        "DialogLR_Square.bmp": corner(corner_w, corner_w, False, False, False),
        "DialogLR_Resize.bmp": corner(corner_w, corner_w, False, False, False, resize=True),
        "Dialog0UL.bmp": corner(corner_w, top_h, True, True, True, strip=True),
        "DialogUR_NoBorder.bmp": caption_strip(4, top_h, border=False),
        "Dialog0UR_Square.bmp": corner(corner_w, top_h, True, False, False, strip=True),
        "Dialog0UR.bmp": corner(corner_w, top_h, True, False, True, strip=True),
        "DialogTop_NoBorder.bmp": caption_strip(32, top_h, border=False),
        "Dialog0Top.bmp": caption_strip(32, top_h),
        "DialogTop.bmp": caption_strip(32, top_h),
        "DialogBottom.bmp": Pic(32, 3, STEEL),
        "DialogLeft.bmp": Pic(3, 32, STEEL),
        "DialogRight.bmp": Pic(3, 32, STEEL),
        "DialogTopDivider.bmp": caption_strip(8, top_h),
        "DialogTopDivider_NoBorder.bmp": caption_strip(8, top_h, border=False),
    }
    for k in ("DialogTopDivider.bmp", "DialogTopDivider_NoBorder.bmp"):
        out[k].rect(3, 4, 4, top_h - 4, STEEL)
        out[k].rect(4, 4, 5, top_h - 4, BEVEL)
    for k, c in enumerate(BORDER):
        out["DialogLeft.bmp"].rect(k, 0, k + 1, 32, c)
        out["DialogRight.bmp"].rect(2 - k, 0, 3 - k, 32, c)
        out["DialogBottom.bmp"].rect(0, 2 - k, 32, 3 - k, c)
    # Pieces only other windows use.
    for w in (70, 80, 110, 150):
        out["ButtonBlank%d.bmp" % w] = text_button(w)
    for k, kind in (("Save", "save"), ("Preferences", "prefs"), ("Help", "help"),
                    ("Minimize", "min"), ("Maximize", "max"), ("Close", "close")):
        out["Dialog%sButton.bmp" % k] = caption_button(kind, False)
        out["Dialog%sButtonHover.bmp" % k] = caption_button(kind, True)
    for name, kind, c in (("DialogIconNews.bmp", "envelope", YELLOW),
                          ("DialogIconFile.bmp", "square", WHITE),
                          ("DialogIconGameSettings.bmp", "bars", WHITE),
                          ("DialogIconPreferences.bmp", "bars", (60, 120, 200))):
        pic = caption_strip(30, top_h)
        pic.rect(0, 0, 3, top_h, STEEL)
        pic.fill_where(lambda x, y: x < 8 and y < 8 and (x - 8) ** 2 + (y - 8) ** 2 > 64, STEEL_DARK)
        glyph(pic, kind, c, (8, 5, 25, 22))
        out[name] = pic
    out["Check1.bmp"] = check_box(True)
    out["Check2.bmp"] = check_box(False)
    out["CheckGray.bmp"] = check_box(True, face=(200, 200, 200), mark=GREY)
    out["Check-Disabled.bmp"] = check_box(False, face=(190, 190, 190))
    out["Check-RedX.bmp"] = check_box(False, mark=RED, x=True)
    for name, w in (("WhiteBox90.bmp", 90), ("WhiteBox120.bmp", 120)):
        pic = Pic(w, 22, WHITE)
        pic.frame(0, 0, w, 22, STEEL)
        out[name] = pic
    for name, left in (("TabUpperLeft.bmp", True), ("TabUpperRight.bmp", False)):
        # Opaque: the outline's edge labels have a cyan background that
        # see-through corners would show.
        pic = Pic(5, 39, PANEL)
        pic.fill_where(lambda x, y, left=left: y > 5 or (x - (5 if left else 0)) ** 2 + (y - 5) ** 2 <= 25,
                       (100, 100, 100))
        pic.fill_where(lambda x, y, left=left: (y > 6 or (x - (5 if left else 0)) ** 2 + (y - 6) ** 2 <= 16)
                       and ((x > 1) if left else (x < 4)), WHITE)
        out[name] = pic
    for name, flip in (("TabCurve1.bmp", False), ("TabCurve2.bmp", True)):
        pic = Pic(12, 32)
        pic.fill_where(lambda x, y, flip=flip: ((11 - x) if flip else x) ** 2 + (y - 32) ** 2 >= 144
                       and y < 32, WHITE)
        out[name] = pic
    pic = Pic(20, 50, (230, 230, 230))
    out["Gray230-20x50.png"] = pic
    for name, left, top in (("Corner-UpperLeft.bmp", True, True), ("Corner-UpperRight.bmp", False, True),
                            ("Corner-LowerRight.bmp", False, False), ("Corner-LowerLeft.bmp", True, False)):
        pic = Pic(8, 8)
        cx, cy = (8 if left else 0), (8 if top else 0)
        pic.fill_where(lambda x, y, cx=cx, cy=cy: (x - cx) ** 2 + (y - cy) ** 2 <= 64, WHITE)
        pic.fill_where(lambda x, y, cx=cx, cy=cy: 49 <= (x - cx) ** 2 + (y - cy) ** 2 <= 64, STEEL)
        out[name] = pic
    for name, pic in out.items():
        save(pic, data, s + name)
    return len(out)


def check_box(on, face=WHITE, mark=(20, 60, 140), x=False):
    pic = Pic(13, 13, face)
    pic.frame(0, 0, 13, 13, STEEL)
    pic.rect(1, 1, 12, 2, (200, 206, 216))
    if on or x:
        glyph(pic, "x" if x else "check", mark, (1, 1, 12, 12))
    return pic


# ------------------------------------------------------------ widgets, boxes, splash

def make_widgets(data):
    i = names.IMG + "/"
    out = {}
    track = Pic(116, 18)
    track.rect(4, 7, 112, 11, (90, 100, 118))
    track.rect(4, 7, 112, 8, STEEL_DARK)
    track.rect(4, 10, 112, 11, BEVEL)
    for k in range(0, 101, 10):
        track.rect(9 + k, 13, 10 + k, 16 if k % 50 == 0 else 15, GREY)
    out["UI-ReplayTurn.bmp"] = track
    thumb = Pic(12, 15)
    thumb.poly([(0, 0), (12, 0), (12, 10), (6, 15), (0, 10)], STEEL)
    thumb.poly([(1, 1), (11, 1), (11, 9.5), (6, 13.6), (1, 9.5)], STEEL_LIGHT)
    thumb.rect(1, 1, 11, 2, BEVEL)
    out["UI-ReplayTurn-Thumb.bmp"] = thumb
    out["UI-ReplayTurn-Play.bmp"] = icon(16, 16, "right", GREEN)
    out["UI-ReplayTurn-Pause.bmp"] = icon(16, 16, "square", STEEL)
    for kind, name in (("up", "ScrollUp"), ("down", "ScrollDown"), ("left", "ScrollLeft"),
                       ("right", "ScrollRight")):
        pic = Pic(17, 17)
        pic.bevel(0, 0, 17, 17, STEEL_LIGHT, BEVEL, STEEL_DARK)
        glyph(pic, kind, WHITE, (2, 2, 15, 15))
        out[name + ".png"] = pic
    for vertical in (True, False):
        for n in (2, 8, 20, 80):
            w, h = (18, n) if vertical else (n, 18)
            pic = Pic(w, h)
            for k in range(18):
                t = abs(k - 8.5) / 9
                c = mix(lighter(STEEL_LIGHT, 0.25), STEEL, t)
                if k in (2, 15):
                    c = STEEL_DARK
                if vertical:
                    pic.rect(k, 0, k + 1, h, c if 2 <= k <= 15 else CLEAR)
                else:
                    pic.rect(0, k, w, k + 1, c if 2 <= k <= 15 else CLEAR)
            out[("ScrollbarTopBottom%d.png" if vertical else "ScrollbarLeftRight%d.png") % n] = pic
        for name in (("ScrollbarTopEdge.png", "ScrollbarBottomEdge.png")
                     if vertical else ("ScrollbarLeftEdge.png", "ScrollbarRightEdge.png")):
            w, h = (18, 2) if vertical else (2, 18)
            pic = Pic(w, h)
            if vertical:
                pic.rect(3, 0, 15, 2, STEEL_DARK)
            else:
                pic.rect(0, 3, 2, 15, STEEL_DARK)
            out[name] = pic
    warn = Pic(43, 43)
    glyph(warn, "triangle", YELLOW, (2, 3, 41, 40))
    warn.outline(darker(ORANGE, 0.3))
    warn.text(17, 15, "!", BLACK, 2)
    out["WarningIcon.bmp"] = warn
    ok = Pic(29, 29)
    ok.disc(14.5, 14.5, 13, GREEN)
    ok.ring(14.5, 14.5, 12, 13.5, darker(GREEN, 0.4))
    glyph(ok, "check", WHITE, (6, 6, 23, 23))
    out["IconCheck.bmp"] = ok
    watch = Pic(30, 30)
    watch.rect(12, 1, 18, 4, STEEL)
    watch.disc(15, 17, 12, STEEL)
    watch.disc(15, 17, 10, WHITE)
    for k in range(12):
        a = k * math.pi / 6
        watch.set(int(15 + 8.5 * math.cos(a)), int(17 + 8.5 * math.sin(a)), STEEL_DARK)
    watch.line(15, 17, 15, 9, RED, 1.5)
    watch.line(15, 17, 20, 17, STEEL_DARK, 1.5)
    out["Stopwatch.bmp"] = watch
    tip = Pic(100, 150, FACE)
    tip.vgrad(0, 0, 100, 150, lighter(FACE, 0.3), FACE)
    tip.disc(50, 58, 26, (250, 236, 150))
    tip.ring(50, 58, 24, 26.5, ORANGE)
    tip.rect(40, 86, 61, 102, GREY)
    for y in (90, 95, 100):
        tip.rect(40, y, 61, y + 1, STEEL_DARK)
    tip.text(44, 48, "!", ORANGE, 2)
    out["TipOfTheDay.png"] = tip
    action = Pic(32, 32)
    action.disc(16, 16, 15, GREEN)
    glyph(action, "right", WHITE, (4, 4, 30, 28))
    action.outline(darker(GREEN, 0.5))
    out["Tutorial-Action.png"] = action
    for name, pic in out.items():
        save(pic, data, i + name)
    return len(out)


def make_splash(data):
    i = names.IMG + "/"
    top = Pic(200, 80)
    top.vgrad(0, 0, 200, 80, (44, 64, 96), (22, 32, 50))
    top.rect(0, 78, 200, 80, STEEL_LIGHT)
    top.text(20, 19, "QEL", darker(STEEL_DARK, 0.5), 6)
    top.text(17, 16, "QEL", (236, 240, 248), 6)
    top.rect(124, 30, 184, 32, YELLOW)
    top.rect(124, 40, 170, 42, STEEL_LIGHT)
    top.rect(124, 50, 178, 52, STEEL_LIGHT)
    save(top, data, i + "SplashScreen-Top.bmp")
    notice = Pic(16, 16)
    notice.disc(8, 8, 7.5, STEEL)
    notice.text(5, 4, "i", WHITE)
    save(notice, data, i + names.SPLASH_NOTICE)
    skies = [((120, 160, 210), (230, 200, 150)), ((60, 80, 130), (220, 140, 90)),
             ((150, 180, 200), (210, 220, 225)), ((30, 40, 70), (90, 110, 150)),
             ((170, 200, 230), (240, 240, 230)), ((90, 120, 150), (200, 180, 140)),
             ((110, 140, 170), (180, 190, 200)), ((200, 210, 220), (245, 245, 250))]
    grounds = [(70, 110, 60), (60, 70, 50), (40, 90, 140), (50, 60, 70), (150, 130, 90),
               (80, 100, 60), (170, 160, 120), (220, 225, 230)]
    for k, name in enumerate(names.SPLASHES):
        w, h = 400, 239
        pic = Pic(w, h)
        sky, sky2 = skies[k]
        pic.vgrad(0, 0, w, 150, sky, sky2)
        ground = grounds[k]
        pic.fill_where(lambda x, y, k=k: y > 120 + 18 * math.sin(x / (40 + 9 * k) + k)
                       - 8 * math.sin(x / 17.0 + 2 * k), darker(ground, 0.25))
        pic.fill_where(lambda x, y, k=k: y > 150 + 10 * math.sin(x / (60 + 5 * k) + 2 * k), ground)
        pic.disc(60 + 37 * k, 40 + 3 * k, 14, lighter(sky2, 0.6))
        # a few distant shapes: a stripe of columns, a flag, a road
        for j in range(5):
            bx = 220 + j * 26 - 11 * k
            pic.rect(bx, 128 - 6 * ((j + k) % 3), bx + 14, 152, darker(ground, 0.5))
        pic.poly([(180, h), (220, h), (205, 150), (198, 150)], mix(ground, (200, 190, 160), 0.5))
        glyph(pic, "flag", (180, 40, 40), (40 + 20 * k, 96, 70 + 20 * k, 136))
        pic.rect(0, h - 20, w, h, mix(darker(ground, 0.35), STEEL_DARK, 0.5))
        save(pic, data, i + name)
    return 2 + len(names.SPLASHES)


# ------------------------------------------------------------ cursors and icon

CURSOR_LOOK = {
    # id: (badge glyph, colour, hot spot at the tip (arrow) or the centre (cross))
    167: (None, None, "arrow"), 152: ("clock", (220, 220, 220), "arrow"),
    160: ("flag", (60, 160, 230), "arrow"), 1008: ("right", GREEN, "arrow"),
    1009: ("up", GREEN, "arrow"), 161: ("plus", YELLOW, "arrow"),
    165: ("down", (60, 160, 230), "arrow"), 199: ("up", (60, 160, 230), "arrow"),
    192: ("x", RED, "arrow"), 175: ("star", YELLOW, "arrow"), 1010: ("target", RED, "cross"),
    150: ("disc", ORANGE, "arrow"), 1007: ("target", ORANGE, "cross"),
    198: ("square", (90, 200, 120), "arrow"),
}


def make_cursors(data):
    size = names.CURSOR_SIZE
    spots = []
    for rid in names.CURSOR_IDS:
        kind, colour, form = CURSOR_LOOK[rid]
        pic = Pic(size, size)
        if form == "arrow":
            pic.poly([(0, 0), (0, 17), (4.5, 13), (8, 20.5), (10.5, 19.5), (7.2, 12.4), (12.5, 12.4)], WHITE)
            pic.outline(BLACK)
            hot = (0, 0)
            if kind:
                b = Pic(14, 14)
                b.disc(7, 7, 6.5, STEEL_DARK)
                glyph(b, kind, colour, (2, 2, 12, 12))
                for y in range(14):
                    for x in range(14):
                        if b.get(x, y)[3]:
                            pic.set(16 + x, 16 + y, b.get(x, y))
        else:
            c = size // 2 - 1
            pic.ring(c + 0.5, c + 0.5, 8, 10, colour)
            pic.rect(c, 2, c + 1, 11, colour)
            pic.rect(c, 21, c + 1, 30, colour)
            pic.rect(2, c, 11, c + 1, colour)
            pic.rect(21, c, 30, c + 1, colour)
            pic.set(c, c, colour)
            pic.outline(BLACK)
            hot = (c, c)
        save(pic, data, names.cursor_file(rid))
        spots.append("%d %d %d" % (rid, hot[0], hot[1]))
    with open(os.path.join(data, names.HOT_SPOTS), "w", newline="\n") as f:
        f.write("\n".join(spots) + "\n")
    n = names.ICON_SIZE
    pic = Pic(n, n)
    pic.fill_where(lambda x, y: (max(abs(x - n / 2), abs(y - n / 2)) < n / 2 - 1) and
                   (abs(x - n / 2) < n / 2 - 9 or abs(y - n / 2) < n / 2 - 9 or
                    min((x - 9) ** 2, (x - n + 9) ** 2) + min((y - 9) ** 2, (y - n + 9) ** 2) < 64), STEEL)
    pic.vgrad(4, 4, n - 4, n // 2, lighter(STEEL, 0.2), STEEL)
    pic.outline(STEEL_DARK)
    pic.ring(n / 2, n / 2 - 2, 12, 18, WHITE)
    pic.line(n / 2 + 6, n / 2 + 6, n / 2 + 17, n / 2 + 15, WHITE, 6)
    pic.rect(14, n - 12, n - 14, n - 9, YELLOW)
    save(pic, data, names.ICON)
    return len(names.CURSOR_IDS) + 1


# ------------------------------------------------------------ the bundle's pictures

# Icons of the start-up list: name -> (size, glyph, colour).
ICONS = {
    "UI-Microscope.bmp": (20, "ring", STEEL), "TechTreeAsterisk.png": (12, "star", YELLOW),
    "CityFighterIcon.bmp": (20, "up", STEEL), "Infantry1.png": (20, "disc", (90, 110, 60)),
    "UI-TankIcon.bmp": (20, "square", (90, 110, 60)), "UnitGroup.bmp": (20, "bars", STEEL),
    "UnitGroup2.png": (20, "bars", STEEL_LIGHT), "ErrorSign.png": (16, "x", RED),
    "UI-radiobutton-unchecked.bmp": (13, "ring", STEEL), "UI-radiobutton-checked.bmp": (13, "disc", STEEL),
    "DownArrow.bmp": (12, "down", STEEL), "Globe.bmp": (20, "globe", (80, 150, 210)),
    "Globe_w.bmp": (20, "globe", (80, 150, 210)),
    "Microphone.bmp": (16, "mic", STEEL), "Microphone-Disabled.bmp": (16, "mic", GREY),
    "Microphone-Speaking.bmp": (16, "mic", GREEN), "MicrophoneOff.bmp": (16, "mic", RED),
    "Speaker.bmp": (16, "speaker", STEEL), "SpeakerOn.bmp": (16, "speaker", GREEN),
    "SpeakerOff.bmp": (16, "speaker", RED), "MessageReply.bmp": (16, "envelope", YELLOW),
    "Proposal.bmp": (16, "envelope", (120, 200, 120)), "UI-EditorIcon.bmp": (20, "square", ORANGE),
    "UnitsetEditor2.png": (20, "bars", ORANGE), "UI-Agreement.bmp": (20, "check", GREEN),
    "UI-Messages.bmp": (20, "envelope", YELLOW), "Calendar.png": (16, "square", RED),
    "GreenPlus.bmp": (12, "plus", GREEN), "Info2.png": (16, "disc", BLUE),
    "FlagNeutral.png": (16, "flag", (200, 200, 200)), "NuclearSymbol.png": (16, "star", YELLOW),
    "ParachuteSymbol.png": (16, "chevron", WHITE), "PlayersDoneX.bmp": (12, "x", GREY),
    "PlayersDoneXBlue.bmp": (12, "x", BLUE), "PlayersDoneXRed.bmp": (12, "x", RED),
    "RankSmall.bmp": (12, "chevron", YELLOW), "Add.bmp": (16, "plus", GREEN),
    "Close.bmp": (16, "x", RED),
    "Alert.bmp": (16, "triangle", YELLOW), "Alert2.png": (16, "triangle", ORANGE),
    "Chat.bmp": (16, "bubble", WHITE), "Clock.bmp": (16, "clock", WHITE), "Death.png": (20, "cross", RED),
    "Message.bmp": (16, "envelope", YELLOW), "Info_w.bmp": (16, "disc", BLUE),
    "Target2.bmp": (16, "target", RED), "Trade.bmp": (16, "coin", YELLOW),
    "EntrenchB-Gray.bmp": (24, "chevron", GREY), "EntrenchF-Gray.bmp": (24, "chevron", (160, 160, 160)),
    "Illegal.bmp": (16, "x", RED), "MoveTo-Icon.bmp": (16, "right", GREEN),
    "Attack-Icon.bmp": (16, "target", RED), "HealthIcon.bmp": (16, "cross", RED),
    "UI-ProductionMap.bmp": (20, "house", STEEL_LIGHT), "UI-CityList.bmp": (20, "bars", STEEL_LIGHT),
    "UI-ForeignRelations.bmp": (20, "globe", (80, 150, 210)), "UI-AirRangeMap.bmp": (20, "ring", BLUE),
    "UI-NoOrders.bmp": (20, "minus", GREY), "Map.gif.bmp": (20, "globe", GREEN),
    "UI-Yield.png": (16, "coin", YELLOW), "UI-Yield2.png": (32, "square", STEEL_LIGHT),
    "Oil-Gray.bmp": (24, "drop", (60, 60, 60)), "Food-Grain-Gray.bmp": (24, "chevron", (190, 170, 90)),
    "Food-Fish-Gray.bmp": (24, "diamond", (110, 150, 190)), "Iron-Gray.bmp": (24, "square", (140, 140, 150)),
    "Gold-Gray.bmp": (24, "coin", YELLOW), "MyVote.bmp": (16, "check", GREEN),
    "Download.bmp": (16, "down", GREEN), "Download-Disabled.bmp": (16, "down", GREY),
    "DownloadDetails.bmp": (16, "bars", STEEL), "Update.bmp": (16, "refresh", GREEN),
    "Share1.bmp": (16, "up", BLUE), "Share2.bmp": (16, "up", GREEN), "Refresh.bmp": (16, "refresh", STEEL),
    "Airfield-Gray.bmp": (24, "minus", GREY), "BuildingAirfield3.png": (32, "minus", GREY),
"UI-NextTurn_w.bmp": (20, "right", GREEN),
    "Money-Large.bmp": (30, "coin", YELLOW), "CheckpointGrayBackground.bmp": (24, "flag", GREY),
    "Upgrade-Purple.bmp": (16, "up", (150, 70, 190)),
    # The chat panel's line icons and the multiplayer setup's buttons.
    "UserChatAdd.png": (14, "plus", GREEN), "UserChatRemove.png": (14, "minus", RED),
    "ServerAdd.png": (16, "plus", BLUE), "ServerRemove.png": (16, "x", RED),
    "SpeakerIcon.bmp": (16, "speaker", STEEL), "SpeakerActive.bmp": (16, "speaker", YELLOW),
    "GameSetup.png": (16, "flag", GREEN), "GameSetupEnd.png": (16, "flag", GREY),
    "Download.png": (14, "down", BLUE), "Accept.bmp": (24, "check", GREEN), "Stop.bmp": (24, "x", RED),
    "Reset.bmp": (20, "refresh", STEEL),
}
for _k in range(1, 6):
    ICONS["PlayerRank-Small-%d.png" % _k] = (12, "star", mix(GREY, YELLOW, _k / 5))
_ORDER_GLYPHS = ["right", "ring", "target", "target", "square", "up", "chevron", "diamond", "star"]
for _o, _o2, _g in zip(names.ORDERS, names.ORDERS2, _ORDER_GLYPHS):
    ICONS["Orders-%s.png" % _o] = (24, _g, (230, 230, 230))
    ICONS["Orders-%s2.png" % _o2] = (24, _g, YELLOW)
_SQUARES = {"DarkBlue": (20, 40, 120), "Blue": BLUE, "LightBlue": (120, 180, 240), "Yellow": YELLOW,
            "Red": RED, "Orange": ORANGE, "Gray": GREY, "White": WHITE, "Green": GREEN,
            "GreenYellow": (170, 220, 60)}
_DISP = {"White": (235, 235, 235), "Yellow": YELLOW, "Orange": ORANGE, "Red": RED, "Defend": BLUE}

# Map sprites drawn from one file: name -> (w, h, glyph, colour).
SPRITES = {
    "TransportFull.bmp": (10, 10, "square", ORANGE), "WarningOilLow.png": (20, 20, "drop", ORANGE),
    "WarningOilShortage.png": (20, 20, "drop", RED), "ProductionCircle.png": (32, 36, "ring", STEEL_LIGHT),
    "Smoke1.bmp": (20, 24, "disc", (150, 150, 150)), "PDLandPoint.png": (16, 16, "diamond", GREEN),
    "CheckpointJoin.png": (48, 36, "plus", GREEN), "CheckpointLoad.png": (48, 36, "up", BLUE),
    "CheckpointUnload.png": (48, 36, "down", BLUE), "Bombard.png": (16, 16, "target", ORANGE),
    "ArtilleryShell.png": (8, 8, "disc", (60, 60, 60)), "MI-MovementNode.bmp": (8, 8, "disc", GREEN),
    "MI-MovementNode2.bmp": (8, 8, "disc", YELLOW), "MI-MovementNode3.bmp": (8, 8, "disc", ORANGE),
    "MI-MovementNodeDead.bmp": (8, 8, "x", RED), "MI-MovementNode-White.bmp": (8, 8, "disc", WHITE),
    "BuildingAirfield1.png": (48, 36, "minus", (120, 120, 120)),
    "BuildingAirfield2.png": (48, 36, "square", (120, 120, 120)),
    "WhiteDiamond.png": (84, 84, "diamond", WHITE), "WhiteCircle.png": (64, 64, "ring", WHITE),
    "YellowArrowUp.png": (12, 12, "up", YELLOW), "YellowArrowDown.png": (12, 12, "down", YELLOW),
    "YellowDiamond.png": (12, 12, "diamond", YELLOW), "MapColoring.png": (64, 64, "disc", WHITE),
    "AIAnnotation.png": (100, 100, "ring", (120, 220, 255)), "BlackCircleMask.png": (32, 32, "disc", BLACK),
    "Chat.png": (16, 16, "bubble", WHITE), "Add.png": (16, 16, "plus", GREEN),
    "Alert.png": (16, 16, "triangle", YELLOW), "Clock.png": (16, 16, "clock", WHITE),
    "Info.png": (16, 16, "disc", BLUE), "Target.bmp": (16, 16, "target", RED),
    "Trade.png": (16, 16, "coin", YELLOW), "SpeakerOn.png": (16, 16, "speaker", GREEN),
    "Nip-Yellow.png": (10, 10, "disc", YELLOW), "Nip-Orange.png": (10, 10, "disc", ORANGE),
    "Nip-Red.png": (10, 10, "disc", RED),
    "Anchor.bmp": (16, 16, "chevron", (40, 60, 120)), "Reinforcements-Small.png": (14, 18, "up", GREEN),
    "NewRoadChunkIndicator.png": (6, 6, "disc", YELLOW), "NewRoadChunkIndicator-Last.png": (6, 6, "disc", RED),
    "MultipleUnits.png": (10, 10, "plus", WHITE), "DefensePosition.png": (64, 48, "ring", (90, 110, 60)),
    "Entrench-Small-Gray.png": (22, 14, "chevron", GREY),
    "Entrench-Small-Gray-OneTurn.png": (22, 24, "chevron", (150, 150, 150)),
    "Entrench-Small-Gray-FiveTurns.png": (22, 24, "chevron", (175, 175, 175)),
    "Entrench-Small-Gray-Repair.png": (22, 30, "cross", GREY),
    "Entrench-Small-Gray-Repair-Disabled.png": (22, 30, "cross", (200, 200, 200)),
}
for _k in range(1, 6):
    SPRITES["Terrain-Mountain%d.png" % _k] = (44, 30, "mountain", mix((120, 100, 80), (150, 140, 130), _k / 5))

# Colour and mask pairs: base picture -> (w, h, glyph, colour).
PAIRS = {
    "Oil": (48, 46, "drop", (40, 40, 40)), "Food-Grain": (48, 46, "chevron", (210, 180, 80)),
    "Food-Fish": (40, 30, "diamond", (110, 160, 210)), "Iron": (48, 36, "square", (150, 150, 160)),
    "Gold": (48, 36, "coin", YELLOW), "EntrenchB": (48, 36, "chevron", (110, 100, 80)),
    "EntrenchF": (48, 36, "chevron", (140, 130, 100)), "Airfield": (48, 36, "minus", (150, 150, 150)),
    "CheckpointDead": (48, 36, "x", RED), "PDPoint": (48, 36, "ring", BLUE),
    "PDPointFull": (48, 36, "disc", BLUE), "Checkpoint": (48, 36, "flag", GREEN),
    "Target": (48, 36, "target", RED), "Target2": (48, 36, "target", ORANGE),
    "StartLocation": (64, 48, "star", WHITE), "ZoneOfControl": (64, 48, "ring", (230, 230, 230)),
    "ZoneOfControl-InCombat": (64, 48, "ring", RED),
}
for _c in names.CITIES:
    PAIRS[_c] = (48, 50, "house", mix((180, 160, 130), (220, 210, 190), int(_c[-1]) / 3))
PAIR_FILES = {  # pairs whose files do not follow "-Black"/"-Mask"
    "Money-Large": ((30, 34, "coin", YELLOW), "Money-Large.bmp", "Money-Large-Mask.bmp"),
    "ProductionUnknown": ((32, 36, "ring", GREY), "ProductionUnknown-Large.bmp", "ProductionUnknown-Large_a.bmp"),
    "NoProduction": ((32, 38, "x", RED), "NoProduction-Large.bmp", "NoProduction-Large_a.bmp"),
    "Dropoff": ((16, 16, "down", BLUE), "MI-CheckpointPDDropoff.bmp", "MI-CheckpointPDDropoff_a.bmp"),
    "Pickup": ((16, 16, "up", BLUE), "MI-CheckpointPDPickup.bmp", "MI-CheckpointPDPickup_a.bmp"),
}


def sprite_pic(w, h, kind, c):
    pic = Pic(w, h)
    glyph(pic, kind, c, (1, 1, w - 1, h - 1))
    pic.outline(darker(c, 0.6) if c != BLACK else (60, 60, 60))
    return pic


def terrain(kind, seed):
    base = {"Arctic": (225, 232, 240), "Desert": (214, 190, 130), "Grass": (96, 148, 70),
            "Forest": (52, 104, 50), "Swamp": (84, 106, 74), "Water": (46, 92, 156)}[kind]
    pic = Pic(256, 256, base)
    state = seed * 2654435761 & 0xFFFFFFFF
    for y in range(256):
        row = pic.px[y]
        for x in range(256):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            n = ((state >> 16) & 15) - 7
            w = math.sin((x + 2 * y) / 23.0 + seed) * 4 + math.sin((3 * x - y) / 41.0) * 3
            d = n + w
            row[x] = tuple(max(0, min(255, int(v + d))) for v in base) + (255,)
    return pic


def make_bundle(data):
    """The start-up list and the map list, except what the other makers already drew."""
    i = names.IMG + "/"
    count = 0
    done = set()

    def put(rel, pic):
        nonlocal count
        if rel not in done:
            done.add(rel)
            save(pic, data, rel)
            count += 1

    for name, (size, kind, c) in ICONS.items():
        rim = None if name.endswith(".bmp") and size <= 13 else darker(c, 0.55) if c != BLACK else GREY
        put(i + name, icon(size, size, kind, c, rim))
    # A chat line's "to" arrow sits in the blanks between the sender and the text.
    put(i + "ChatTo.bmp", icon(7, 9, "right", STEEL, None))
    for k in range(6):
        for name, c in (("Damage-%d.bmp" % k, mix(GREEN, RED, k / 5)), ("Upgrade-%d.bmp" % k, (150, 70, 190))):
            pic = Pic(24, 4, (30, 30, 30))
            filled = (5 - k) * 22 // 5 if name.startswith("Damage") else k * 22 // 5
            pic.rect(1, 1, 1 + filled, 3, c)
            put(i + name, pic)
    for k in range(200):
        put(i + "Number%d.bmp" % k, badge(str(k), WHITE, STEEL))
    put(i + "NumberPlus.bmp", badge("+", WHITE, STEEL))
    for k in range(11):
        put(i + "NumberRed%d.bmp" % k, badge(str(k), WHITE, (170, 30, 30)))
    for k in range(1, 20):
        put(i + "NumberOfUnits%d.bmp" % k, badge(str(k), BLACK, (230, 230, 230), 9))
    put(i + "NumberOfUnitsPlus.bmp", badge("+", BLACK, (230, 230, 230), 9))
    for c in names.CITIES:
        put(i + c + "-Gray.bmp", icon(PAIRS[c][0], PAIRS[c][1], "house", (150, 150, 150), GREY))
    for name, c in _SQUARES.items():
        pic = Pic(12, 12, c)
        pic.frame(0, 0, 12, 12, darker(c, 0.5))
        put(i + "Square%s.bmp" % name, pic)
    for d, c in _DISP.items():
        put(i + "Disposition-%s.bmp" % d, icon(12, 12, "diamond", c, darker(c, 0.5)))
        put(i + "DispositionBig-%s.bmp" % d, icon(24, 24, "diamond", c, darker(c, 0.5)))
        put(i + "DispositionBig-%s-disabled.bmp" % d, icon(24, 24, "diamond", mix(c, GREY, 0.75), GREY))
    for k, name in enumerate(["0xStars.bmp"] + names.STARS):
        pic = Pic(60, 12)
        for s in range(5):
            fill = YELLOW if k >= 2 * s + 2 else (230, 215, 130) if k == 2 * s + 1 else (200, 200, 200)
            glyph(pic, "star", fill, (s * 12, 0, s * 12 + 12, 12))
        put(i + name, pic)
    put(i + "TreeLineHorizontal.bmp", Pic(16, 2, STEEL_LIGHT))
    put(i + "TreeLineVertical.bmp", Pic(2, 16, STEEL_LIGHT))
    for name, w, h, c in (("UI-HorizontalLine-Solid-120.bmp", 120, 1, STEEL),
                          ("UI-HorizontalLine-Solid-200.bmp", 200, 1, STEEL),
                          ("UI-HorizontalLine-c220.bmp", 200, 1, (220, 220, 220)),
                          ("UI-VerticalLine-Solid.bmp", 1, 120, STEEL),
                          ("UI-VerticalLine-c220.bmp", 1, 120, (220, 220, 220))):
        put(i + name, Pic(w, h, c))
    for tint, c in (("", STEEL_LIGHT), ("-Y", YELLOW), ("-R", RED), ("-B", BLUE)):
        for cn in ("UL", "UR", "BL", "BR"):
            pic = Pic(5, 5)
            cx, cy = (5 if "L" in cn[1] else 0), (5 if cn[0] == "U" else 0)
            pic.fill_where(lambda x, y, cx=cx, cy=cy: (x - cx) ** 2 + (y - cy) ** 2 <= 25, c)
            put(i + "UI-ButtonShaded-%s%s.bmp" % (cn, tint), pic)
    for side in ("Left", "Right"):
        pic = Pic(8, 20, STEEL_LIGHT)
        pic.frame(0, 0, 8, 20, STEEL)
        put(i + "UI-TechButtonUnitsubset-%s.bmp" % side, pic)
    for part in ("Start", "Middle", "End", "Whole"):
        for state in ("", "-Highlight", "-Selected", "-Selected-Highlight"):
            face = (120, 150, 196) if "Selected" in state else STEEL_LIGHT
            if "Highlight" in state:
                face = lighter(face, 0.2)
            pic = Pic(20, 64)
            pic.bevel(0, 0, 20, 64, face, BEVEL, STEEL_DARK)
            if part in ("Middle", "End"):
                pic.rect(0, 1, 1, 63, face)
            if part in ("Start", "Middle"):
                pic.rect(19, 1, 20, 63, face)
            put(i + "UI-Tile%s%s.bmp" % (part, state), pic)
    # map sprites
    for name, (w, h, kind, c) in SPRITES.items():
        put(i + name, sprite_pic(w, h, kind, c))
    for k in range(16):
        pic = Pic(48, 36)
        pic.fill_where(lambda x, y, k=k: abs(((x - 24) / 22) ** 2 + ((y - 18) / 16) ** 2 - 1) < 0.12
                       and (math.atan2(y - 18, x - 24) + math.pi + k * math.pi / 8) % (math.pi / 2) < 1.0,
                       (255, 240, 120))
        save_pair(pic, data, "Selection-00%02d-Black.bmp" % k, "Selection-00%02d-Mask.bmp" % k)
        arrow = Pic(96, 72)
        a = k * math.pi / 8 - math.pi / 2
        tip = (48 + 30 * math.cos(a), 36 + 30 * math.sin(a))
        side = a + math.pi / 2
        arrow.poly([tip, (48 + 18 * math.cos(a) + 8 * math.cos(side), 36 + 18 * math.sin(a) + 8 * math.sin(side)),
                    (48 + 18 * math.cos(a) - 8 * math.cos(side), 36 + 18 * math.sin(a) - 8 * math.sin(side))],
                   (250, 250, 250))
        arrow.outline((40, 40, 40))
        save_pair(arrow, data, "DirectionArrow-00%02d-Black.bmp" % k, "DirectionArrow-00%02d-Mask.bmp" % k)
        count += 4
    for base, (w, h, kind, c) in PAIRS.items():
        pic = sprite_pic(w, h, kind, c)
        save_pair(pic, data, base + "-Black.bmp", base + "-Mask.bmp")
        count += 2
        if base == "Airfield":
            save_pair(pic, data, "Airfield-Black.bmp", "Airfield-Mask2.bmp")
            count += 1
    for (w, h, kind, c), colour, mask in PAIR_FILES.values():
        save_pair(sprite_pic(w, h, kind, c), data, colour, mask)
        count += 2
    flash = Pic(50, 24)
    flash.poly([(25 + 24 * math.cos(k * math.pi / 6) * (1 if k % 2 else 0.4),
                 12 + 11 * math.sin(k * math.pi / 6) * (1 if k % 2 else 0.4)) for k in range(12)], (255, 200, 60))
    flash.disc(25, 12, 5, (255, 250, 200))
    put(i + "Combat1.bmp", Pic(50, 24, (255, 210, 90)))
    for k in range(1, 6):
        mask = [[(max(0, 255 - 40 * k) if p[3] else 0,) * 3 for p in row] for row in flash.px]
        write_bmp(os.path.join(data, i + "Combat%d_a.bmp" % k), 50, 24, mask)
        count += 1
    put(i + "GreenBar-2px.bmp", Pic(2, 2, (40, 200, 60)))
    for name, c in (("TagLand.bmp", (120, 90, 50)), ("TagWater.bmp", (40, 90, 170))):
        pic = Pic(16, 10, c)
        pic.frame(0, 0, 16, 10, darker(c, 0.5))
        pic.text(5, 1, name[3], WHITE)
        put(i + name, pic)
    for name in ("NationalBorder.bmp", "NationalBorder3.bmp"):
        pic = Pic(3, 3, WHITE)
        pic.set(0, 0, KEY)
        pic.set(2, 0, KEY)
        pic.set(0, 2, KEY)
        pic.set(2, 2, KEY)
        put(i + name, pic)
    for seed, t in enumerate(("Arctic", "Desert", "Grass", "Forest", "Swamp", "Water")):
        put(i + "Terrain/%s.bmp" % t, terrain(t, seed + 1))
    return count


def screen_picture(w, h, kind, c):
    """One picture of the menu, game screen or quick-start dialog."""
    if kind == "face":
        pic = Pic(w, h)
        pic.bevel(0, 0, w, h, c, lighter(c, 0.5), darker(c, 0.4))
        return pic
    if kind == "frame":  # a button's rim: the button's own colour shows inside
        pic = Pic(w, h)
        pic.frame(0, 0, w, h, c)
        return pic
    if kind == "bar":
        pic = Pic(w, h, WHITE)
        pic.frame(0, 0, w, h, darker(c, 0.4))
        pic.vgrad(2, 2, w - 2, h - 2, lighter(c, 0.4), c)
        return pic
    if kind == "logo":
        pic = Pic(w, h)
        pic.bevel(0, 0, w, h, c, lighter(c, 0.4), darker(c, 0.4))
        pic.text((w - text_width("QEL", 2)) // 2, (h - 14) // 2, "QEL", WHITE, 2)
        return pic
    if kind.startswith("title-"):
        pic = Pic(w, h)
        pic.vgrad(0, 0, w, h, lighter(c, 0.25), darker(c, 0.35))
        pic.rect(0, h - 3, w, h, darker(c, 0.6))
        if kind == "title-left":
            glyph(pic, "flag", (200, 50, 50), (20, 20, 110, 100))
        elif kind == "title-right":
            pic.text(w - text_width("QEL", 6) - 40, (h - 42) // 2, "QEL", WHITE, 6)
        return pic
    if kind == "arrow-right":
        pic = Pic(w, h)
        pic.poly([(2, 1), (w - 2, h / 2), (2, h - 1)], c)
        pic.outline(darker(c, 0.5))
        return pic
    if kind == "lock":  # a shackle over a body
        pic = Pic(w, h)
        pic.ring(w / 2, h * 0.35, w * 0.22, w * 0.36, darker(c, 0.3))
        pic.rect(1, int(h * 0.42), w - 1, h - 1, c)
        pic.rect(w // 2 - 1, int(h * 0.6), w // 2 + 1, h - 3, darker(c, 0.6))
        pic.outline(darker(c, 0.5))
        return pic
    pic = icon(w, h, kind, c)
    return pic


def make_screens(data):
    for name, (w, h, kind, c) in names.SCREENS.items():
        save(screen_picture(w, h, kind, c), data, name)
    return len(names.SCREENS)


def make_analysis_points(data):
    """The unit analysis chart's points: a 7 x 7 dark grey frame around the colour."""
    colours = {"Black": BLACK, "Green": (0, 255, 0), "Red": (255, 0, 0)}
    for name in names.ANALYSIS_POINTS:
        pic = Pic(7, 7, (80, 80, 80))
        pic.rect(1, 1, 6, 6, colours[name.split("-")[1][len("Point"):]])
        save(pic, data, names.SKIN + "/" + name)
    return len(names.ANALYSIS_POINTS)


def make_reports_panel(data):
    """The reports panel's icons and its replay speed button's white face."""
    for name, (size, kind, c) in names.REPORTS_PANEL.items():
        save(icon(size, size, kind, c, darker(c, 0.55) if c != WHITE else GREY), data, name)
    face = Pic(30, 21, WHITE)
    face.frame(0, 0, 30, 21, (170, 170, 170))
    save(face, data, names.REPORTS_SPEED_FACE)
    return len(names.REPORTS_PANEL) + 1


def make_trade_pictures(data):
    """The trade window's -1, +1 and drag controls, its amount box and lost-object mark; white button faces."""
    for name, (w, h) in names.TRADE_PICTURES.items():
        base = name.split("/")[-1]
        if base.startswith("Button-White"):
            pic = Pic(w, h, WHITE)
            pic.frame(0, 0, w, h, (170, 170, 170))
        elif base == "TradeEmpty.bmp":
            pic = Pic(w, h, WHITE)
            pic.frame(0, 0, w, h, (150, 150, 150))
        elif base == "X2Circle.png":
            pic = Pic(w, h)
            pic.ring(w / 2, h / 2, w / 2 - 2.5, w / 2 - 0.5, (200, 0, 0))
            pic.line(4, 4, w - 4, h - 4, (200, 0, 0), 2.0)
            pic.line(w - 4, 4, 4, h - 4, (200, 0, 0), 2.0)
        else:
            pic = Pic(w, h)
            pic.bevel(1, 1, w - 1, h - 1, (235, 235, 235), WHITE, (140, 140, 140))
            c = (40, 40, 40)
            if base == "TradeUpDown.bmp":
                pic.poly([(w / 2, 3), (w - 6, 8), (6, 8)], c)
                pic.poly([(6, h - 8), (w - 6, h - 8), (w / 2, h - 3)], c)
            else:
                pic.rect(7, h // 2 - 1, w - 7, h // 2 + 1, c)
                if base == "TradePlus1.bmp":
                    pic.rect(w // 2 - 1, 5, w // 2 + 1, h - 5, c)
        save(pic, data, name)
    return len(names.TRADE_PICTURES)


def make_diplomacy_pictures(data):
    """The opinion gauge's red and grey blocks, the partner arrows and the attitude bar with its marker."""
    for name, (w, h) in names.DIPLOMACY_PICTURES.items():
        base = name.split("/")[-1]
        pic = Pic(w, h)
        if base == "AI-TradeRedBlock.bmp":
            pic.rect(0, 0, w, h, (200, 30, 30))
            pic.frame(0, 0, w, h, (120, 0, 0))
        elif base == "AI-TradeGrayBlock.bmp":
            pic.rect(0, 0, w, h, (190, 190, 190))
            pic.frame(0, 0, w, h, (120, 120, 120))
        elif base == "PreviousPage.bmp":
            pic.poly([(w - 1, 0), (w - 1, h), (0, h / 2)], (40, 40, 40))
        elif base == "NextPage.bmp":
            pic.poly([(0, 0), (0, h), (w, h / 2)], (40, 40, 40))
        elif base == "ForeignRelationsBar.bmp":
            pic.frame(0, 0, w, h, (60, 60, 60))  # the colour behind shows through the key
        else:
            pic.rect(0, 0, w, h, WHITE)
            pic.frame(0, 0, w, h, (60, 60, 60))
        save(pic, data, name)
    return len(names.DIPLOMACY_PICTURES)


def make_messenger(data):
    """The tray program's two icons and the pictures only it shows."""
    n = names.ICON_SIZE
    for rid, rel in names.MESSENGER_ICONS.items():
        pic = Pic(n, n)
        pic.disc(n / 2, n / 2, n / 2 - 2, STEEL)
        pic.outline(STEEL_DARK)
        glyph(pic, "envelope", WHITE, (14, 20, n - 14, n - 20))
        if rid == 134:
            pic.disc(n - 14, 14, 11, RED)
            pic.text(n - 16, 11, "!", WHITE)
        save(pic, data, rel)
    for name, (w, h, kind, c) in names.MESSENGER_IMAGES.items():
        save(icon(w, h, kind, c, None), data, names.IMG + "/" + name)
    return len(names.MESSENGER_ICONS) + len(names.MESSENGER_IMAGES)


def make_manual_pictures(data):
    """The game manual's navigation and caption pictures, the statistics page's marker and the colour boxes."""
    sizes = names.MANUAL_IMAGES
    for rel, (w, h) in sizes.items():
        name = rel.split("/")[-1]
        pic = Pic(w, h, WHITE if name.startswith("Browser") else CLEAR)
        if name.startswith("Browser"):
            c = STEEL_DARK if name.endswith("2.png") else (200, 200, 200)
            back = "Back" in name
            pts = [(0.2, 0.5), (0.55, 0.15), (0.55, 0.35), (0.82, 0.35), (0.82, 0.65), (0.55, 0.65), (0.55, 0.85)]
            pic.poly([((x if back else 1 - x) * w, y * h) for x, y in pts], c)
        elif name.startswith("ColorBox"):
            r, g, b = (int(v) for v in name[len("ColorBox-"):-4].split("-"))
            pic = Pic(w, h, (r, g, b))
            pic.frame(0, 0, w, h, darker((r, g, b), 0.5))
        elif name == "Delta.bmp":
            glyph(pic, "triangle", (200, 60, 60), (0, 0, w, h))
        elif name == "Blank64x48.bmp":
            pic = Pic(w, h, WHITE)
            pic.frame(8, 6, w - 8, h - 6, (200, 200, 200))
        elif name == "Page.bmp":
            pic = Pic(w, h, WHITE)
            pic.frame(0, 0, w, h, (90, 90, 90))
            for y in range(4, h - 2, 3):
                pic.rect(3, y, w - 3, y + 1, (150, 150, 150))
        elif name == "Unitset2.png":
            glyph(pic, "star", (210, 160, 40), (4, 2, w - 4, h - 2))
        else:  # the manual's book: purple cover, white pages (opaque: the caption draws it plainly)
            if name == "UL-GameRules.bmp":
                pic = Pic(w, h, (214, 222, 232))
            c = (120, 60, 160)
            pic.rect(3, 2, w - 3, h - 2, c)
            pic.rect(6, 4, w - 5, h - 5, WHITE)
            pic.rect(w // 2, 3, w // 2 + 1, h - 3, c)
        save(pic, data, rel)
    return len(sizes)


def make_research_and_resources(data):
    """The resources reports' icons, the technology tree's connectors and the 150-px skin button."""
    for name, (kind, c) in names.RESOURCE_ICONS.items():
        pic = Pic(64, 48, WHITE)
        glyph(pic, kind, c, (16, 8, 48, 40))
        save(pic, data, name)
    for name, sides in names.TECH_CONNECTORS.items():
        pic = Pic(50, 40, WHITE)
        ink, cx, cy = (90, 90, 90), 25, 20
        top, right, bottom, left = (d == "1" for d in sides)
        if top:
            pic.rect(cx - 1, 0, cx + 1, cy + 1, ink)
        if bottom:
            pic.rect(cx - 1, cy - 1, cx + 1, 40, ink)
        if left:
            pic.rect(0, cy - 1, cx + 1, cy + 1, ink)
        if right:
            pic.rect(cx - 1, cy - 1, 50, cy + 1, ink)
        save(pic, data, name)
    save(text_button(150), data, names.SKIN_BUTTON_150)
    return len(names.RESOURCE_ICONS) + len(names.TECH_CONNECTORS) + 1


def make_content_pictures(data):
    """The content browser's vote stars, spinner, news logos and list buttons."""
    n = 0
    for k in range(1, 6):
        for lit, suffix in ((False, ""), (True, "b")):
            pic = Pic(15, 15)
            glyph(pic, "star", (235, 180, 20) if lit else (200, 200, 200), (1, 1, 14, 14))
            save(pic, data, names.IMG + "/Score%d%s.bmp" % (k, suffix))
            n += 1
    for k in range(3):
        pic = Pic(16, 16, WHITE)
        pic.ring(8, 8, 4.5, 7, (120, 120, 120))
        pic.rect(8 if k == 0 else 0, 0 if k < 2 else 8, 16 if k == 0 else 8, 8 if k < 2 else 16, WHITE)
        save(pic, data, names.IMG + "/SpinnerC%d.png" % k)
        n += 1
    for name, w, h, kind, c in (("Qel.png", 32, 32, "globe", (40, 80, 160)), ("Unitset3.png", 32, 32, "bars", (60, 120, 60)),
                                ("Find.png", 14, 14, "target", (60, 60, 60)), ("UI-NeedUpdate.png", 14, 14, "refresh", (40, 120, 40)),
                                ("Prev.bmp", 8, 8, "chevron", WHITE), ("Next.bmp", 8, 8, "chevron", WHITE),
                                ("UI-Download.png", 28, 28, "drop", (40, 100, 170))):
        save(icon(w, h, kind, c, rim=None, bg=WHITE if name.endswith(".png") else CLEAR), data, names.IMG + "/" + name)
        n += 1
    pic = Pic(76, 26, (235, 235, 235))
    pic.frame(0, 0, 76, 26, (150, 150, 150))
    pic.poly([(8, 13), (16, 6), (16, 20)], (60, 60, 60))
    save(pic, data, names.IMG + "/BackButton.bmp")
    return n + 1


def make_all(data):
    """Draws every interface picture under data/; returns how many files were written."""
    for sub in (names.SKIN, names.CURSOR_DIR, "Icons", names.IMG + "/Terrain"):
        path = os.path.join(data, sub)
        if os.path.isdir(path):
            shutil.rmtree(path)
    n = (make_skin(data) + make_widgets(data) + make_splash(data) + make_cursors(data) + make_bundle(data)
         + make_screens(data) + make_analysis_points(data) + make_reports_panel(data) + make_trade_pictures(data)
         + make_diplomacy_pictures(data) + make_messenger(data)
         + make_manual_pictures(data) + make_research_and_resources(data) + make_content_pictures(data)
         + make_mail_pictures(data) + make_share_pictures(data) + make_relations_pictures(data)
         + make_host_tools_pictures(data) + make_submitted_tick_pictures(data))
    print("wrote %d interface pictures" % n)
    return n


from ui_pictures_relations import make_relations_pictures  # noqa: E402
from ui_pictures_submitted_tick import make_submitted_tick_pictures  # noqa: E402

if __name__ == "__main__":
    make_all(os.path.join(os.path.dirname(HERE), "data"))
