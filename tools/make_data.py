#!/usr/bin/env python3
"""Builds the game's Data folder (data/) from the sources in tools/.

- data/Unitsets/Official 1900-2030.Pellwick.unitset   (tools/make_unitset.py)
- data/UnitNames.txt, AirfieldNames.txt, CityNames.txt, RawEnglishUnicode.txt,
  PlayerNames.txt, FlagNames.txt:
  UTF-16LE with a byte-order mark and CR LF, from the UTF-8 files in tools/data_src/
- data/Images/Units/<ImageBase>/: _ImageDesc.unit and placeholder frames, one
  folder per ImageBase that the rules set names
- data/Images/Buildings/<name>.png: placeholder building pictures
- data/Images/Flags/<16 fixed names>.bmp: placeholder flags
- data/TipOfTheDay/Tip-1.html ... Tip-3.html and Tip-End.html: the tip pages
- data/GameManual/: the manual's pages, "style.css", the rules-summary
  template "RulesetSummary.html" and the pictures the pages and the terrain
  table show
- data/Tutorial.txt: the tutorial's two pages, UTF-16LE with a byte-order mark
- data/MapsAndScenarios/Tutorial.scen: the tutorial's scenario, written with
  the map editor's file writer by the generator built with the project
  (qel_make_tutorial; $QEL_MAKE_TUTORIAL names it, else it is looked for
  under build/; without one the file is left as it is)
- data/Quotes.txt: the main menu's sayings, UTF-16LE with a byte-order mark;
  quotes apart by blank lines, "[AlignRight]" lines (the attribution) right-aligned
- data/Sound/*.snd: the ten generated sound effects, WAV scrambled with the
  reader's two-byte key; data/Sound/Music-*.ogg: the three generated music
  loops, written by tools/make_music (compiled here when $QEL_MAKE_MUSIC does
  not name a built one; needs libvorbis-dev)

Standard library only; PNG and BMP are written by hand. Run from anywhere:
    python3 tools/make_data.py && python3 tools/check_unitset.py
"""

import glob
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SRC = os.path.join(HERE, "data_src")
DATA = os.path.join(ROOT, "data")
sys.path.insert(0, HERE)

import make_unitset  # noqa: E402
from check_unitset import FLAG_FILES, SPECIAL_FLAG_FILES, parse  # noqa: E402

FRAME = 32          # unit frame size in pixels
TRANSPARENT = (210, 210, 210)  # the key colour of unit pictures, under alpha 0


# ------------------------------------------------------------ file writers

def write_png(path, width, height, rows, alpha):
    """rows: list of rows, each a list of (r, g, b) or (r, g, b, a) tuples."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw.extend(px[:4] if alpha else px[:3])

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + \
        chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def write_bmp(path, width, height, rows):
    """24-bit bottom-up BMP; rows are given top first."""
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels),
                       2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def write_utf16(path, lines):
    text = "".join(line + "\r\n" for line in lines)
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def read_source(name):
    with open(os.path.join(SRC, name), encoding="utf-8") as f:
        return [line.rstrip("\r\n") for line in f]


# ------------------------------------------------------------ shapes

def rect(x0, y0, x1, y1):
    return ("poly", [(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def poly(*pts):
    return ("poly", list(pts))


def circle(cx, cy, r):
    return ("circle", (cx, cy, r))


def inside(prim, x, y):
    kind, geo = prim
    if kind == "circle":
        cx, cy, r = geo
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    hit = False
    n = len(geo)
    for i in range(n):
        x1, y1 = geo[i]
        x2, y2 = geo[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            hit = not hit
    return hit


def grow(prim, amount):
    kind, geo = prim
    if kind == "circle":
        return ("circle", (geo[0], geo[1], geo[2] + amount))
    cx = sum(p[0] for p in geo) / len(geo)
    cy = sum(p[1] for p in geo) / len(geo)
    out = []
    for x, y in geo:
        d = math.hypot(x - cx, y - cy) or 1.0
        out.append((x + (x - cx) / d * amount, y + (y - cy) / d * amount))
    return ("poly", out)


# Each silhouette points north (towards negative y); coordinates span -1..1.
def shape_foot(mark):
    s = [poly((0, -0.8), (0.55, 0.45), (0, 0.15), (-0.55, 0.45))]
    if mark == "engineer":
        s.append(rect(-0.5, 0.5, 0.5, 0.68))
    elif mark == "militia":
        s.append(circle(0, 0.6, 0.14))
    else:
        s.append(rect(-0.08, 0.2, 0.08, 0.7))
    return s


def shape_tracked(mark):
    s = [rect(-0.45, -0.55, 0.45, 0.65)]
    if mark == "mech":
        s += [poly((-0.45, -0.55), (0, -0.85), (0.45, -0.55)), rect(-0.2, -0.1, 0.2, 0.35)]
    elif mark == "rocket":
        s += [rect(-0.3, -0.3, 0.3, 0.45), rect(-0.22, -0.75, -0.05, -0.3), rect(0.05, -0.75, 0.22, -0.3)]
    elif mark == "sam":
        s += [rect(-0.3, -0.1, 0.3, 0.4), poly((-0.15, -0.1), (-0.45, -0.85), (-0.3, -0.9), (0, -0.1)),
              poly((0.15, -0.1), (0.45, -0.85), (0.3, -0.9), (0, -0.1))]
    else:
        s += [circle(0, 0.1, 0.3), rect(-0.06, -0.98, 0.06, 0.05)]
    return s


def shape_gun(mark):
    s = [poly((-0.15, 0.3), (0.15, 0.3), (0.35, 0.95), (-0.35, 0.95)),
         circle(-0.45, 0.2, 0.17), circle(0.45, 0.2, 0.17), rect(-0.4, 0.05, 0.4, 0.3)]
    if mark == "aa":
        s += [poly((-0.1, 0.1), (-0.45, -0.8), (-0.3, -0.85), (0.02, 0.1)),
              poly((0.1, 0.1), (0.45, -0.8), (0.3, -0.85), (-0.02, 0.1))]
    else:
        w = 0.09 if mark == "heavy" else 0.06
        s += [rect(-w, -0.95, w, 0.3)]
    return s


def shape_plane(mark):
    if mark == "bomber":
        return [rect(-0.12, -0.85, 0.12, 0.8), poly((-0.95, -0.15), (0.95, -0.15), (0.95, 0.12), (-0.95, 0.12)),
                poly((-0.4, 0.6), (0.4, 0.6), (0.4, 0.78), (-0.4, 0.78)),
                circle(-0.5, -0.2, 0.1), circle(0.5, -0.2, 0.1)]
    if mark == "strike":
        return [poly((0, -0.9), (0.75, 0.6), (0.15, 0.45), (0, 0.8), (-0.15, 0.45), (-0.75, 0.6))]
    if mark == "transport":
        return [rect(-0.18, -0.8, 0.18, 0.8), poly((-0.98, -0.1), (0.98, -0.1), (0.98, 0.15), (-0.98, 0.15)),
                poly((-0.35, 0.62), (0.35, 0.62), (0.35, 0.8), (-0.35, 0.8))]
    if mark == "jet":
        return [rect(-0.1, -0.95, 0.1, 0.8), poly((0, -0.3), (0.7, 0.35), (0.7, 0.5), (0, 0.25), (-0.7, 0.5), (-0.7, 0.35)),
                poly((0, 0.45), (0.35, 0.8), (-0.35, 0.8))]
    return [rect(-0.1, -0.85, 0.1, 0.75), poly((-0.8, -0.3), (0.8, -0.3), (0.8, -0.05), (-0.8, -0.05)),
            poly((-0.3, 0.55), (0.3, 0.55), (0.3, 0.72), (-0.3, 0.72))]


def shape_missile(mark):
    return [rect(-0.12, -0.55, 0.12, 0.7), poly((-0.12, -0.55), (0, -0.95), (0.12, -0.55)),
            poly((-0.12, 0.35), (-0.35, 0.85), (-0.12, 0.7)), poly((0.12, 0.35), (0.35, 0.85), (0.12, 0.7))]


def shape_ship(mark):
    length = {"small": 0.7, "medium": 0.85, "large": 0.97}.get(mark, 0.8)
    w = 0.22 if mark == "small" else 0.3
    s = [poly((0, -length), (w, -length + 0.4), (w, length), (-w, length), (-w, -length + 0.4))]
    if mark == "cargo":
        s += [rect(-0.16, -0.2, 0.16, 0.1), rect(-0.16, 0.2, 0.16, 0.5)]
    else:
        s += [rect(-0.12, -0.1, 0.12, 0.3), circle(0, -length + 0.45, 0.1)]
        if mark == "large":
            s += [circle(0, 0.6, 0.11)]
    return s


def shape_sub(mark):
    return [poly((0, -0.85), (0.16, -0.55), (0.16, 0.6), (0, 0.9), (-0.16, 0.6), (-0.16, -0.55)),
            rect(-0.1, -0.25, 0.1, 0.05)]


def shape_carrier(mark):
    return [poly((-0.32, -0.9), (0.28, -0.9), (0.4, -0.4), (0.32, 0.9), (-0.32, 0.9)),
            rect(0.32, -0.1, 0.44, 0.3)]


# UnitCat -> (shape, colour, the default mark)
KINDS = {
    "Militia": (shape_foot, (150, 160, 110), "militia"),
    "Infantry": (shape_foot, (70, 130, 60), ""),
    "Engineers": (shape_foot, (160, 120, 50), "engineer"),
    "Mechanised": (shape_tracked, (90, 125, 75), "mech"),
    "Armour": (shape_tracked, (105, 110, 50), ""),
    "Artillery": (shape_gun, (140, 90, 50), ""),
    "Air Defence": (shape_gun, (200, 170, 40), "aa"),
    "Fighter": (shape_plane, (120, 160, 215), ""),
    "Bomber": (shape_plane, (90, 110, 155), "bomber"),
    "Strike": (shape_plane, (150, 140, 190), "strike"),
    "Air Transport": (shape_plane, (170, 180, 190), "transport"),
    "Missile": (shape_missile, (200, 50, 40), ""),
    "Transport Ship": (shape_ship, (130, 120, 100), "cargo"),
    "Destroyer": (shape_ship, (110, 125, 140), "small"),
    "Cruiser": (shape_ship, (100, 110, 125), "medium"),
    "Battleship": (shape_ship, (85, 95, 110), "large"),
    "Submarine": (shape_sub, (50, 75, 85), ""),
    "Carrier": (shape_carrier, (120, 125, 130), ""),
}

# Per-image touches: (mark override or None, scale); unlisted images use their category.
VARIANTS = {
    "Militia": (None, 0.8), "RifleInfantry": (None, 0.9), "ModernInfantry": (None, 1.0),
    "LightTank": (None, 0.8), "BattleTank": (None, 0.9), "MainBattleTank": (None, 1.0),
    "FieldGun": (None, 0.85), "Howitzer": ("heavy", 0.95), "RocketArtillery": (None, 1.0),
    "AAGun": (None, 0.9), "SAMBattery": (None, 1.0),
    "BiplaneFighter": (None, 0.8), "MonoplaneFighter": (None, 0.9), "JetFighter": ("jet", 1.0),
    "EarlyBomber": (None, 0.85), "HeavyBomber": (None, 1.0), "JetBomber": ("jet", 1.0),
    "Destroyer": (None, 0.9), "MissileDestroyer": (None, 1.0),
    "Submarine": (None, 0.85), "AttackSubmarine": (None, 1.0),
}
FIX_SHAPES = {("Artillery", "RocketArtillery"): (shape_tracked, "rocket"),
              ("Air Defence", "SAMBattery"): (shape_tracked, "sam")}


def render(prims, colour, angle, scale, size=FRAME, sub=4):
    """Anti-aliased RGBA frame: the silhouette with a dark rim, turned clockwise by angle."""
    dark = tuple(max(0, int(c * 0.45)) for c in colour)
    # later parts (turrets, superstructures) a shade lighter so they stand out
    shades = [tuple(min(255, int(c * (1 + 0.15 * i))) for c in colour) for i in range(len(prims))]
    layers = [(grow(p, 0.09), dark) for p in prims] + list(zip(prims, shades))
    ca, sa = math.cos(angle), math.sin(angle)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            cover = 0
            for sy in range(sub):
                for sx in range(sub):
                    x = ((px + (sx + 0.5) / sub) / size * 2 - 1) / scale
                    y = ((py + (sy + 0.5) / sub) / size * 2 - 1) / scale
                    # turn the sample back so the shape turns clockwise on screen
                    ux, uy = x * ca + y * sa, -x * sa + y * ca
                    hit = None
                    for prim, col in layers:
                        if inside(prim, ux, uy):
                            hit = col
                    if hit:
                        cover += 1
                        for i in range(3):
                            acc[i] += hit[i]
            if cover == 0:
                row.append(TRANSPARENT + (0,))
            else:
                a = cover * 255 // (sub * sub)
                row.append(tuple(v // cover for v in acc) + (a,))
        rows.append(row)
    return rows


def make_unit_images(units):
    folder = os.path.join(DATA, "Images", "Units")
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    done = set()
    for u in units:
        base = u["ImageBase"]
        if base in done:
            continue
        done.add(base)
        cat = u["UnitCat"]
        shape, colour, mark = KINDS.get(cat, (shape_foot, (128, 128, 128), ""))
        over, scale = VARIANTS.get(base, (None, 1.0))
        if (cat, base) in FIX_SHAPES:
            shape, mark = FIX_SHAPES[(cat, base)]
        prims = shape(over or mark)
        single = u["IsABallisticMissile"] == "1"
        n = 1 if single else 16
        os.makedirs(os.path.join(folder, base))
        for i in range(n):
            rows = render(prims, colour, math.radians(i * 22.5), scale)
            write_png(os.path.join(folder, base, "%s-00%02d.png" % (base, i)), FRAME, FRAME, rows, True)
        desc = [
            "// Placeholder picture made by tools/make_data.py",
            "FileVersion = 1",
            "ImageBase = %s" % base,
            "NumberOfImages = %d" % n,
            "DefaultRotation = %d" % (0 if single else 10),
            "ImageCenterX = %d" % (FRAME // 2),
            "ImageCenterY = %d" % (FRAME // 2),
        ]
        with open(os.path.join(folder, base, "_ImageDesc.unit"), "w", newline="\n") as f:
            f.write("\n".join(desc) + "\n")
    return len(done)


# ------------------------------------------------------------ buildings

def make_building_images(buildings):
    folder = os.path.join(DATA, "Images", "Buildings")
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    size = 48
    for idx, (name, path) in enumerate(buildings):
        hue = (idx * 0.61803) % 1.0
        colour = hsv(hue, 0.45, 0.75)
        roof = hsv(hue, 0.6, 0.45)
        rows = []
        style = idx % 4
        for y in range(size):
            row = []
            for x in range(size):
                c = (255, 255, 255)  # white is the key colour of building pictures
                if 20 <= y < 44 and 6 <= x < 42:
                    c = colour
                    if (x - 6) % 9 in (3, 4, 5) and (y - 20) % 8 in (3, 4):
                        c = (60, 60, 70)  # windows
                if style == 0 and 8 <= y < 20 and abs(x - 24) <= (y - 8) * 1.6:
                    c = roof            # gable roof
                elif style == 1 and 8 <= y < 20 and 6 <= x < 42 and (x - 6) % 12 < (y - 8):
                    c = roof            # saw-tooth roof
                elif style == 2 and 12 <= y < 20 and 6 <= x < 42:
                    c = roof            # flat roof
                    if 30 <= x < 36:
                        c = roof
                elif style == 3 and 4 <= y < 20 and ((x - 30) ** 2 + (y - 20) ** 2) <= 100:
                    c = roof            # dome
                if style in (1, 2) and 2 <= y < 20 and 32 <= x < 36:
                    c = (90, 80, 80)    # chimney
                row.append(c)
            rows.append(row)
        file = os.path.join(DATA, *path.split("\\")[1:])
        write_png(file, size, size, rows, False)
    return len(buildings)


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return (int(r * 255), int(g * 255), int(b * 255))


# ------------------------------------------------------------ flags

FLAG_COLOURS = [
    ((0, 128, 128), (240, 150, 40), (250, 245, 225)),
    ((110, 60, 150), (230, 200, 60), (40, 40, 60)),
    ((120, 130, 40), (250, 240, 210), (160, 40, 60)),
    ((220, 120, 40), (250, 245, 230), (40, 40, 40)),
    ((60, 140, 120), (245, 230, 200), (100, 70, 40)),
    ((150, 50, 50), (80, 170, 110), (240, 220, 140)),
    ((90, 170, 80), (140, 60, 170), (250, 250, 235)),
    ((200, 120, 60), (40, 60, 110), (230, 230, 230)),
    ((60, 80, 90), (120, 210, 190), (240, 190, 70)),
    ((170, 80, 30), (110, 150, 200), (250, 240, 220)),
    ((150, 130, 200), (40, 110, 60), (230, 210, 120)),
    ((30, 50, 100), (220, 180, 60), (150, 200, 230)),
    ((150, 200, 40), (60, 60, 60), (230, 120, 100)),
    ((200, 170, 120), (70, 100, 130), (170, 40, 80)),
    ((210, 110, 140), (50, 90, 80), (245, 235, 200)),
    ((70, 70, 80), (210, 160, 40), (110, 180, 220)),
    ((40, 60, 150), (240, 210, 50), (40, 60, 150)),
    ((40, 70, 160), (245, 245, 245), (200, 50, 50)),
    ((190, 30, 40), (250, 210, 40), (190, 30, 40)),
]


def flag_pixel(pattern, a, b, c, x, y, w, h):
    u, v = x / w, y / h
    if pattern == 0:
        return [a, b, a][min(2, int(v * 3))]
    if pattern == 1:
        return a if u < 0.5 else b
    if pattern == 2:
        return a if u + v < 1 else b
    if pattern == 3:
        return a if (u < 0.5) == (v < 0.5) else b
    if pattern == 4:
        return c if min(u, v, 1 - u, 1 - v) < 0.12 else a
    if pattern == 5:
        return b if (u - 0.5) ** 2 * 2.25 + (v - 0.5) ** 2 < 0.06 else a
    if pattern == 6:
        return a if int(v * 5) % 2 == 0 else b
    if pattern == 7:
        return c if u < 0.45 * (1 - abs(v - 0.5) * 2) else (a if v < 0.5 else b)
    if pattern == 8:
        return [a, b, c][min(2, int(u * 3))]
    if pattern == 9:
        return b if abs(u - 0.5) * 1.5 + abs(v - 0.5) < 0.4 else a
    if pattern == 10:
        return a if (int(u * 4) + int(v * 3)) % 2 == 0 else b
    if pattern == 11:
        return b if abs(v - 0.5 - 0.15 * math.sin(u * 2 * math.pi)) < 0.14 else a
    if pattern == 12:
        d1 = (u - 0.3) ** 2 * 2.25 + (v - 0.5) ** 2
        d2 = (u - 0.7) ** 2 * 2.25 + (v - 0.5) ** 2
        return c if min(d1, d2) < 0.025 else a
    if pattern == 13:
        return c if abs(u - v) < 0.1 else (a if u > v else b)
    if pattern == 14:
        return b if int((u + abs(v - 0.5)) * 5) % 2 == 0 else a
    d = max(abs(u - 0.5), abs(v - 0.5))
    return [a, b, c, a][min(3, int(d * 8))]


def make_flags():
    folder = os.path.join(DATA, "Images", "Flags")
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    w, h = 20, 13  # the size the flag pickers, player rows and unit tiles leave room for
    for i, name in enumerate(FLAG_FILES):
        a, b, c = FLAG_COLOURS[i]
        rows = [[flag_pixel(i, a, b, c, x + 0.5, y + 0.5, w, h) for x in range(w)] for y in range(h)]
        for row in rows:
            for px in row:
                assert px != (255, 0, 255), "magenta is the flags' key colour"
        write_bmp(os.path.join(folder, name), w, h, rows)
    # "(Unowned)": a grey field with a white ring; "(Random)": grey and white squares.
    for name in SPECIAL_FLAG_FILES:
        rows = []
        for y in range(h):
            row = []
            for x in range(w):
                u, v = (x + 0.5) / w - 0.5, (y + 0.5) / h - 0.5
                if name == "(Unowned).bmp":
                    ring = 0.16 < (u * 1.5) ** 2 + v ** 2 < 0.2
                    row.append((245, 245, 245) if ring else (150, 150, 150))
                else:
                    row.append((245, 245, 245) if (x // 8 + y // 8) % 2 else (120, 120, 120))
            rows.append(row)
        write_bmp(os.path.join(folder, name), w, h, rows)
    return len(FLAG_FILES) + len(SPECIAL_FLAG_FILES)


# ------------------------------------------------------------ sounds

SOUND_RATE = 22050
# The ".snd" key: even byte positions XOR the first value, odd the second
# (app/BCSound.h holds the same pair).
SND_KEY = (0x6B, 0xC5)


def wav_bytes(samples):
    """16-bit mono PCM WAV of float samples in -1..1."""
    pcm = b"".join(struct.pack("<h", max(-32767, min(32767, int(v * 32767)))) for v in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, SOUND_RATE, SOUND_RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
    return b"RIFF" + struct.pack("<I", len(body)) + body


def scramble(data):
    return bytes(b ^ SND_KEY[i % 2] for i, b in enumerate(data))


def tone(hz, seconds, gain=0.5, hz_end=None, edge=0.005):
    """A sine (swept linearly to hz_end) with soft ends."""
    n = int(seconds * SOUND_RATE)
    e = max(1, int(edge * SOUND_RATE))
    out, phase = [], 0.0
    for i in range(n):
        f = hz if hz_end is None else hz + (hz_end - hz) * i / n
        phase += 2 * math.pi * f / SOUND_RATE
        env = min(1.0, i / e, (n - i) / e)
        out.append(gain * env * math.sin(phase))
    return out


def silence(seconds):
    return [0.0] * int(seconds * SOUND_RATE)


def siren(low, high, period, seconds):
    n = int(seconds * SOUND_RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / SOUND_RATE
        f = low + (high - low) * (0.5 - 0.5 * math.cos(2 * math.pi * t / period))
        phase += 2 * math.pi * f / SOUND_RATE
        env = min(1.0, i / 2000, (n - i) / 2000)
        out.append(0.45 * env * (math.sin(phase) + 0.25 * math.sin(3 * phase)) / 1.25)
    return out


def shuffle_noise(seconds):
    """Soft noise bursts, like paper sliding: a fixed generator keeps the file stable."""
    n = int(seconds * SOUND_RATE)
    state, low, out = 12345, 0.0, []
    for i in range(n):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        white = state / 0x3FFFFFFF - 1.0
        low += 0.35 * (white - low)
        t = i / n
        env = max(0.0, math.sin(math.pi * t * 3)) ** 2 * (1 - t)
        out.append(0.6 * env * (white - low))
    return out


SOUND_EFFECTS = {
    "UI-Click.snd": lambda: tone(1800, 0.012, 0.45, hz_end=900, edge=0.002),
    "Animation-AirRaidSiren1.snd": lambda: siren(300, 800, 1.6, 1.6),
    "Animation-AirRaidSiren2.snd": lambda: siren(350, 900, 1.0, 1.5),
    "Animation-AirRaidSiren3.snd": lambda: siren(250, 700, 2.0, 1.8),
    "Beep-Ascending.snd": lambda: tone(660, 0.08) + tone(880, 0.08) + tone(1100, 0.12),
    "Beep-Descending-Short.snd": lambda: tone(990, 0.06) + tone(740, 0.08),
    "Beep-two-up-1-low.snd": lambda: tone(880, 0.07) + silence(0.02) + tone(880, 0.07) + silence(0.02) + tone(587, 0.12),
    "PaperShuffle.snd": lambda: shuffle_noise(0.45),
    "Beep-Sequence1-Short.snd": lambda: tone(1046, 0.04) + tone(1318, 0.04) + tone(1568, 0.04) + tone(2093, 0.06),
    "TimerNotification.snd": lambda: tone(784, 0.18, 0.4) + tone(1046, 0.3, 0.4),
}

MUSIC = {"Music-Theme.ogg": "theme", "Music-Loading.ogg": "loading", "Music-InGame.ogg": "ingame"}


def make_sounds():
    folder = os.path.join(DATA, "Sound")
    os.makedirs(folder, exist_ok=True)
    for name, make in SOUND_EFFECTS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(scramble(wav_bytes(make())))
    return len(SOUND_EFFECTS)


def make_music():
    folder = os.path.join(DATA, "Sound")
    os.makedirs(folder, exist_ok=True)
    tool = os.environ.get("QEL_MAKE_MUSIC")
    with tempfile.TemporaryDirectory() as tmp:
        if not tool:
            tool = os.path.join(tmp, "make_music")
            subprocess.run(["c++", "-std=c++20", "-O2", os.path.join(HERE, "make_music", "make_music.cpp"),
                            "-o", tool, "-lvorbisenc", "-lvorbis", "-logg", "-lm"], check=True)
        for name, piece in MUSIC.items():
            subprocess.run([tool, os.path.join(folder, name), piece], check=True)
    return len(MUSIC)


def find_built_tool(variable, name):
    tool = os.environ.get(variable)
    if tool:
        return tool
    # The newest of the build folders' (build/<configuration>/<name>).
    found = [p for p in glob.glob(os.path.join(ROOT, "build", "*", name)) if os.access(p, os.X_OK)]
    return max(found, key=os.path.getmtime) if found else None


def make_tutorial_scenario():
    tool = find_built_tool("QEL_MAKE_TUTORIAL", "qel_make_tutorial")
    if not tool:
        print("qel_make_tutorial is not built: MapsAndScenarios/Tutorial.scen left as it is")
        return 0
    subprocess.run([tool, os.path.join(DATA, "MapsAndScenarios", "Tutorial.scen"), DATA], check=True)
    return 1


# ------------------------------------------------------------ main

# ------------------------------------------------------------ tip pages

TIPS = [
    ("Moving units",
     "<p>Select a unit with a <b>left click</b>, then <b>right click</b> on the map to send it there.</p>"
     "<p>Hold <i>Shift</i> while you right click to add a waypoint to the orders it already has.</p>"),
    ("Supply lines",
     "<p>Units far from their cities run low on <b>oil</b> and <b>ammunition</b>.</p>"
     "<table border=\"1\" cellpadding=\"3\"><tr><th>Supply</th><th>Effect</th></tr>"
     "<tr><td>Full</td><td>Normal speed and strength</td></tr>"
     "<tr><td>Low</td><td>Half speed</td></tr>"
     "<tr><td>None</td><td>Cannot move or fire</td></tr></table>"),
    ("Hot keys",
     "<p>On the map, <b>Q</b> submits your orders, <b>Z</b> jumps to the next unit that needs orders "
     "and <b>F</b> to the next city, <b>W</b> shows the turn summary, <b>A</b> the city list and "
     "<b>T</b> research. <b>S</b> puts the chosen units on sentry, <b>C</b> clears their orders.</p>"
     "<p>Every key can be changed under <b>Preferences</b>. To save, press the <b>Save</b> button "
     "at the top left of the game screen; the game also saves itself each turn as \"Autosave\".</p>"),
]

TIP_PAGE = """<html><head><title>%s</title>
<style>body { font-size: 13px; } h3 { color: #203060; margin-top: 0; }</style></head>
<body><h3>%s</h3>%s</body></html>
"""


def make_tips():
    folder = os.path.join(DATA, "TipOfTheDay")
    os.makedirs(folder, exist_ok=True)
    for n, (title, body) in enumerate(TIPS, 1):
        with open(os.path.join(folder, "Tip-%d.html" % n), "w", encoding="ascii", newline="\r\n") as f:
            f.write(TIP_PAGE % (title, "Tip %d: %s" % (n, title), body))
    end = ("<p>You have seen every tip.</p>"
           "<p>Turn off <b>Show Tip of the Day</b> below, or step back with <i>Previous</i> to read them again.</p>")
    with open(os.path.join(folder, "Tip-End.html"), "w", encoding="ascii", newline="\r\n") as f:
        f.write(TIP_PAGE % ("No more tips", "No more tips", end))
    return len(TIPS)


MANUAL_STYLE = """body { font-family: sans-serif; font-size: 13px; color: #202020; margin: 8px 12px; }
h1 { font-size: 20px; color: #203060; margin: 4px 0 8px 0; }
h2 { font-size: 16px; color: #203060; margin: 12px 0 4px 0; }
a { color: #2040a0; }
table.links td { padding: 4px 10px 4px 0; vertical-align: middle; }
p.note { color: #606060; }
"""

MANUAL_HEAD = ('<html><head><title>%s</title>\r\n'
               '<LINK REL=STYLESHEET TYPE="text/css" HREF="%%GameManualDir%%/style.css"></head>\r\n<body>\r\n')

# name -> (title, body); the pages the program opens by name.
MANUAL_PAGES = {
    "Contents.html": ("Contents", """<h1>Game Manual</h1>
<h2>Learning to play</h2>
<p><a href="page:GettingStarted.html">Quick Tour of the Game</a><br>
<a href="page:UnitDescription.html">Reading a unit's statistics</a><br>
<a href="page:PlayByEmail.html">How does play-by-email work?</a></p>
<h2>Screens and dialogs</h2>
<p><a href="page:UI-NewGameInterface.html">Setting up a new game</a><br>
<a href="page:UI-ForeignRelations.html">Foreign relations</a><br>
<a href="page:TradeAgreement.html">Trade agreements</a><br>
<a href="page:UI-GameHostManagement.html">Hosting a game</a><br>
<a href="page:UI-NewsAndUpdates.html">News and updates</a><br>
<a href="page:MapEditor-Interface.html">The map editor</a></p>
<h2>The rules of this game</h2>
<p><a href="gen:UnitList">Units</a><br>
<a href="gen:BuildingList">Buildings</a><br>
<a href="gen:TechnologyList">Technologies</a><br>
<a href="gen:UnitsetTerrainSummary">Terrain</a></p>
<h2>Installed rules sets</h2>
<p><%ExtraUnitsetsListForGameManualContents%></p>
"""),
    "GettingStarted.html": ("Quick Tour of the Game", """<h1>Quick Tour of the Game</h1>
<p>Every player gives orders to units and cities, then submits the turn. When every player has submitted,
the turn runs for everybody at once and the map shows what happened.</p>
<h2>Your first turn</h2>
<p>Select a unit with the left mouse button, then right-click where it should go. Set what each city builds
in its city dialog. Press <b>Submit Orders</b> when you are done.</p>
<p>Look up any unit in the <a href="gen:UnitList">unit list</a>. <a href="page:Contents.html">Back to the contents</a></p>
"""),
    "PlayByEmail.html": ("Play by Email", """<h1>How does play-by-email work?</h1>
<p>In a play-by-email game every player takes a turn when it suits him. The game is kept on the web server;
QelMessenger watches your games and tells you when a new turn has arrived.</p>
<p>Start a game from the new-game screen with <i>Play by Email</i>, then give each player the key shown.</p>
<p><a href="page:Contents.html">Back to the contents</a></p>
"""),
    "MapEditor-Interface.html": ("Map Editor", """<h1>The map editor</h1>
<p>The tools window holds four panels: geography, labels and colours, map objects, and the map and
scenario settings. Choose a tool, then paint on the map with the left mouse button.</p>
<p><a href="page:Contents.html">Back to the contents</a></p>
"""),
    "UI-ForeignRelations.html": ("Foreign Relations", """<h1>Foreign relations</h1>
<p>Every nation is at war, neutral, allied or a teammate with every other. Proposals for pacts and
alliances are sent as mail and take effect when the other side accepts.</p>
<p><a href="page:Contents.html">Back to the contents</a></p>
"""),
    "UI-GameHostManagement.html": ("Hosting a Game", """<h1>Hosting a game</h1>
<p>The host decides when a turn runs: when every player has submitted, when the turn timer ends, or when
the host forces the turn.</p>
<p><a href="page:Contents.html">Back to the contents</a></p>
"""),
    "UI-NewGameInterface.html": ("New Game", """<h1>Setting up a new game</h1>
<p>Choose the map, the rules set, the players and their starting resources. The game settings dialog
decides what the rules allow.</p>
<p><a href="page:Contents.html">Back to the contents</a></p>
"""),
    "UnitDescription.html": ("Unit Statistics", """<h1>Reading a unit's statistics</h1>
<p>The statistics page lists a unit's costs, view range, movement, attacks and defence. Beside a second
unit every figure shows its change. <b>Combat Value</b> rates the unit against every unit it may meet:
the coloured box runs from red (a poor trade) to green (a good one).</p>
<p><a href="gen:UnitList">All units</a> &middot; <a href="page:Contents.html">Back to the contents</a></p>
"""),
    "UI-NewsAndUpdates.html": ("News and Updates", """<h1>News and updates</h1>
<p>The news tab shows the server's news; the downloads and share tabs list maps, scenarios and rules sets
that players share.</p>
<p><a href="page:Contents.html">Back to the contents</a></p>
"""),
    "TradeAgreement.html": ("Trade Agreements", """<h1>Trade agreements</h1>
<p>A trade agreement moves money, iron, oil or food between two nations every turn until either side
ends it.</p>
<p><a href="page:Contents.html">Back to the contents</a></p>
"""),
}

# The summary the browser fills in for a rules set.
RULESET_SUMMARY = """<html><head><title>Rules Summary|Rules: %UnitsetTitle%</title>
<LINK REL=STYLESHEET TYPE="text/css" HREF="%GameManualDir%/style.css"></head>
<body>
<h1>%UnitsetTitle%</h1>
<p>%UnitsetDescription%</p>
<p class="note">File: %UnitsetFileId%</p>
<table class="links">
<tr><td><img src="%GameManualDir%/Units.png"></td><td><a href="gen:UnitList?unitset=%UnitsetFileId%">Units</a><br>%UnitSummary%</td></tr>
<tr><td><img src="%GameManualDir%/%BuildingImage%"></td><td><a href="gen:BuildingList?unitset=%UnitsetFileId%">Buildings</a><br>%BuildingSummary%</td></tr>
<tr><td><img src="%GameManualDir%/%TechnologyImage%"></td><td><a href="gen:TechnologyList?unitset=%UnitsetFileId%">Technologies</a><br>%TechSummary%</td></tr>
<tr><td><img src="%GameManualDir%/Terrain.png"></td><td><a href="gen:UnitsetTerrainSummary?unitset=%UnitsetFileId%">Terrain</a><br>%TerrainSummary%</td></tr>
</table>
<p><a href="page:Contents.html">Back to the contents</a></p>
</body></html>
"""


def manual_picture(w, h, draw):
    """Rows of a w x h picture whose pixel colour is draw(x, y)."""
    return [[draw(x, y) for x in range(w)] for y in range(h)]


def make_manual():
    """data/GameManual: the ten pages, the style sheet, the summary template and their pictures."""
    folder = os.path.join(DATA, "GameManual")
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name, (title, body) in MANUAL_PAGES.items():
        with open(os.path.join(folder, name), "w", encoding="ascii", newline="\r\n") as f:
            f.write((MANUAL_HEAD % title).replace("\r\n", "\n") + body + "</body></html>\n")
    with open(os.path.join(folder, "style.css"), "w", encoding="ascii", newline="\r\n") as f:
        f.write(MANUAL_STYLE)
    with open(os.path.join(folder, "RulesetSummary.html"), "w", encoding="ascii", newline="\r\n") as f:
        f.write(RULESET_SUMMARY)

    # Terrain swatches of the terrain table: 50 x 40, a textured field.
    swatches = {"Arctic": (235, 240, 250), "Desert": (225, 200, 130), "Plains": (150, 190, 90),
                "Forest": (50, 120, 50), "Mountain": (140, 120, 100)}
    for name, (r, g, b) in swatches.items():
        def draw(x, y, r=r, g=g, b=b):
            k = ((x * 7 + y * 13) % 11) * 3 - 15
            return (max(0, min(255, r + k)), max(0, min(255, g + k)), max(0, min(255, b + k)))
        write_bmp(os.path.join(folder, "Terrain-%s.bmp" % name), 50, 40, manual_picture(50, 40, draw))

    def road(x, y):
        if abs(y - 20) <= 4:
            return (90, 90, 90, 255) if y != 20 or x % 8 >= 4 else (240, 220, 80, 255)
        return (120, 170, 80, 255)
    write_png(os.path.join(folder, "Terrain-Road.png"), 50, 40, manual_picture(50, 40, road), True)

    def fort(x, y):
        if 6 <= x < 44 and 12 <= y < 36 and not (y < 18 and (x // 6) % 2):
            return (120, 110, 100, 255)
        return (0, 0, 0, 0)
    write_png(os.path.join(folder, "Fortification-c.png"), 50, 40, manual_picture(50, 40, fort), True)

    def icon(kind, colour):
        def draw(x, y):
            cx, cy = x - 24, y - 24
            if kind == "house":
                inside = (abs(cx) <= 16 and 0 <= cy <= 18) or (cy < 0 and abs(cx) <= 18 + cy and cy >= -18)
            elif kind == "flask":
                inside = (abs(cx) <= 4 and -20 <= cy <= -4) or (cy > -4 and abs(cx) <= 4 + (cy + 4) * 0.7 and cy <= 18)
            elif kind == "soldier":
                inside = cx * cx + (cy + 12) ** 2 <= 49 or (abs(cx) <= 10 and -4 <= cy <= 20)
            else:
                inside = cy >= 6 - abs(cx) * 0.8 and cy <= 20 and abs(cx) <= 22
            return colour + (255,) if inside else (0, 0, 0, 0)
        return manual_picture(48, 48, draw)
    grey = (170, 170, 170)
    pictures = {"Building.png": ("house", (170, 90, 50)), "Building-disabled.png": ("house", grey),
                "Technology-Microscope.png": ("flask", (60, 110, 200)),
                "Technology-Microscope-disabled.png": ("flask", grey),
                "Units.png": ("soldier", (70, 110, 60)), "Terrain.png": ("hill", (120, 150, 80))}
    for name, (kind, colour) in pictures.items():
        write_png(os.path.join(folder, name), 48, 48, icon(kind, colour), True)
    return len(MANUAL_PAGES)


TUTORIAL_PAGES = [
    ("False", "PressSubmitOrdersButton",
     "[b]Welcome to the tutorial[/b][br]This short guide walks you through your first turn.[br][br]"
     "[action]Give your units their orders, then press [b]Submit Orders[/b] to end the turn.[/action]"),
    ("False", "",
     "[b]Your first turn is done[/b][br]While the turn runs, every player's orders are carried out at once."
     "[br][br]Keep giving orders and submitting turns until one side holds every capital."),
]


def make_tutorial():
    lines = []
    for show_next, trigger, data in TUTORIAL_PAGES:
        lines += ["<Page>", "<ShowNextButton>%s</ShowNextButton>" % show_next,
                  "<NextPageTrigger>%s</NextPageTrigger>" % trigger, "<Data>%s</Data>" % data, "</Page>"]
    write_utf16(os.path.join(DATA, "Tutorial.txt"), lines)
    return len(TUTORIAL_PAGES)


def make_name_lists():
    """PlayerNames.txt and FlagNames.txt; every flag picture has a display name."""
    names = {}
    for name in ("PlayerNames.txt", "FlagNames.txt"):
        names[name] = [c for c in read_source(name) if c.strip() and not c.startswith("//")]
        write_utf16(os.path.join(DATA, name), names[name])
    named = {line.split("=", 1)[0].strip() for line in names["FlagNames.txt"]}
    assert named == set(FLAG_FILES), "FlagNames.txt names the flag pictures"
    return len(names["PlayerNames.txt"])


QUOTES = [
    ["A map is a promise the ground does not have to keep.", "[AlignRight]- field saying"],
    ["Supply lines are drawn in pencil", "and erased in ink.", "[AlignRight]- quartermaster's proverb"],
    ["The river does not care whose flag", "flies on either bank.", "[AlignRight]- old ferryman"],
    ["Win the morning, and the evening", "will argue less.", "[AlignRight]- staff college notebook"],
    ["Every fortress was once a field", "someone thought was safe.", "[AlignRight]- border tale"],
    ["Count the bridges before you count the guns.", "[AlignRight]- engineer's rule"],
]


def make_quotes():
    lines = []
    for quote in QUOTES:
        lines += quote + [""]
    write_utf16(os.path.join(DATA, "Quotes.txt"), lines)


def main():
    unitset_path = make_unitset.main(ROOT)
    with open(unitset_path, "rb") as f:
        tree = parse(f.read().decode("ascii"))
    body = tree.find("Unitset").find("Body")
    units = [{k: u.get(k) for k in ("InternalName", "ImageBase", "UnitCat", "IsABallisticMissile")}
             for u in body.find("Units").all("Unit")]
    buildings = [(b.get("InternalName"), b.get("ImagePath")) for b in body.find("Buildings").all("Building")]

    for name in ("UnitNames.txt", "AirfieldNames.txt", "RawEnglishUnicode.txt"):
        write_utf16(os.path.join(DATA, name), read_source(name))
    # The world builder takes every line of CityNames.txt as a name, comments included.
    cities = [c for c in read_source("CityNames.txt") if c.strip() and not c.startswith("//")]
    write_utf16(os.path.join(DATA, "CityNames.txt"), cities)
    make_name_lists()

    n_img = make_unit_images(units)
    n_bld = make_building_images(buildings)
    n_flags = make_flags()
    n_sounds = make_sounds()
    n_music = make_music()
    make_tips()
    make_manual()
    make_tutorial()
    make_tutorial_scenario()
    make_quotes()
    __import__("make_ui_pictures").make_all(DATA)  # skin, widgets, boxes, splash, cursors, bundle
    print("wrote name lists (%d cities), %d unit images, %d building pictures, %d flags, %d sounds, %d music loops"
          % (len(cities), n_img, n_bld, n_flags, n_sounds, n_music))


if __name__ == "__main__":
    main()
