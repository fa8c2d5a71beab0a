"""The host's connection dialog's pictures: the game timer's pause button
(beside the existing Play.png), the game-server icon of the server row and
the small drop-down arrow of each row."""

import os

from make_data import write_bmp, write_png

KEY = (255, 0, 255)
CLEAR = (0, 0, 0, 0)


def _pause(width=30, height=24, colour=(60, 150, 90)):
    """Two upright bars on a clear ground, the size of Play.png."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            inside = 6 <= y < height - 6 and (9 <= x < 13 or 17 <= x < 21)
            row.append(colour + (255,) if inside else CLEAR)
        rows.append(row)
    return rows


def _server(width=16, height=18):
    """A tower case with two drive slots and a green lamp, magenta around it."""
    body, edge, slot, lamp = (150, 156, 170), (60, 66, 80), (40, 44, 54), (60, 200, 80)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            px = KEY
            if 3 <= x <= 12 and 1 <= y <= 16:
                px = edge if x in (3, 12) or y in (1, 16) else body
                if 5 <= x <= 10 and y in (4, 7):
                    px = slot
                if x in (9, 10) and y in (12, 13):
                    px = lamp
            row.append(px + (255,))
        rows.append(row)
    return rows


def _dropdown(width=12, height=12):
    """A dark down-pointing triangle on white (drawn without a key colour)."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            t = y - 4
            inside = 0 <= t < 4 and 2 + t <= x <= 9 - t
            row.append((50, 56, 70) if inside else (255, 255, 255))
        rows.append(row)
    return rows


def make_host_tools_pictures(data):
    """Writes Pause.png, Server2.png and DropdownSmall.bmp; returns the count."""
    images = os.path.join(data, "Images")
    os.makedirs(images, exist_ok=True)
    write_png(os.path.join(images, "Pause.png"), 30, 24, _pause(), True)
    write_png(os.path.join(images, "Server2.png"), 16, 18, _server(), True)
    write_bmp(os.path.join(images, "DropdownSmall.bmp"), 12, 12, _dropdown())
    return 3
