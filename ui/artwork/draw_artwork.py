#!/usr/bin/env python3
"""Draws the window's artwork as 16-colour PNGs beside this script.

The pictures are pixel grids, one character per pixel. Run it again after changing a grid;
the PNGs are committed, so the build does not need Python.
"""

import math
import pathlib
import struct
import zlib

COLOURS = {
    ".": (0, 0, 0, 0),  # transparent
    "K": (0, 0, 0, 255),
    "W": (255, 255, 255, 255),
    "g": (192, 192, 192, 255),
    "B": (0, 0, 128, 255),
    "R": (192, 0, 0, 255),
    "Y": (255, 255, 0, 255),
}

# A page of right-aligned lines with its corner folded, and an arrow pointing right to left.
ICON_32 = [
    "." * 32,
    "." * 5 + "K" * 17 + "." * 10,
    "." * 5 + "K" + "W" * 15 + "KK" + "." * 9,
    "." * 5 + "K" + "W" * 15 + "KgK" + "." * 8,
    "." * 5 + "K" + "W" * 15 + "KggK" + "." * 7,
    "." * 5 + "K" + "W" * 15 + "KgggK" + "." * 6,
    "." * 5 + "K" + "W" * 15 + "KggggK" + "." * 5,
    "." * 5 + "K" + "W" * 15 + "K" * 6 + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 4 + "B" * 14 + "WW" + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 8 + "B" * 10 + "WW" + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "WW" + "B" * 16 + "WW" + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 6 + "B" * 12 + "WW" + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 5 + "R" + "W" * 14 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 4 + "RR" + "W" * 14 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 3 + "R" * 14 + "WWW" + "K" + "." * 5,
    "." * 5 + "K" + "WW" + "R" * 15 + "WWW" + "K" + "." * 5,
    "." * 5 + "K" + "W" * 3 + "R" * 14 + "WWW" + "K" + "." * 5,
    "." * 5 + "K" + "W" * 4 + "RR" + "W" * 14 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 5 + "R" + "W" * 14 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" + "W" * 20 + "K" + "." * 5,
    "." * 5 + "K" * 22 + "." * 5,
    "." * 32,
]

# The same page, smaller.
ICON_16 = [
    ".." + "K" * 9 + "." * 5,
    ".." + "K" + "W" * 7 + "KK" + "." * 4,
    ".." + "K" + "W" * 7 + "KgK" + "." * 3,
    ".." + "K" + "W" * 7 + "KggK" + "..",
    ".." + "K" + "W" * 7 + "K" * 4 + "..",
    ".." + "K" + "W" * 10 + "K" + "..",
    ".." + "K" + "W" * 3 + "B" * 6 + "W" + "K" + "..",
    ".." + "K" + "W" * 10 + "K" + "..",
    ".." + "K" + "W" + "B" * 8 + "W" + "K" + "..",
    ".." + "K" + "W" * 10 + "K" + "..",
    ".." + "K" + "W" * 3 + "R" + "W" * 6 + "K" + "..",
    ".." + "K" + "WW" + "R" * 7 + "W" + "K" + "..",
    ".." + "K" + "W" + "R" * 8 + "W" + "K" + "..",
    ".." + "K" + "WW" + "R" * 7 + "W" + "K" + "..",
    ".." + "K" + "W" * 3 + "R" + "W" * 6 + "K" + "..",
    ".." + "K" * 12 + "..",
]

# A capital T over an arrow pointing right to left, on a yellow disc.
LOGO_OVERLAY = {
    6: (8, "B" * 16),
    7: (8, "B" * 16),
    8: (8, "B" * 16),
    **{row: (14, "BBBB") for row in range(9, 20)},
    21: (11, "R"),
    22: (10, "RR"),
    23: (9, "R" * 14),
    24: (8, "R" * 15),
    25: (9, "R" * 14),
    26: (10, "RR"),
    27: (11, "R"),
}

# A pointing hand whose fingertip is the hot spot (12, 9).
HAND = [
    *["." * 32] * 9,
    "." * 11 + "KKK" + "." * 18,
    *["." * 10 + "KWWWK" + "." * 17] * 4,
    "." * 10 + "KWWWKKKK" + "." * 14,
    "." * 10 + "KWWWKWWWKKKK" + "." * 10,
    "." * 10 + "KWWWKWWWKWWWKKK" + "." * 7,
    "." * 6 + "KKK." + "KWWWKWWWKWWWKWWK" + "." * 6,
    "." * 5 + "KWWWKK" + "WWWKWWWKWWWKWWK" + "." * 6,
    "." * 5 + "K" + "W" * 19 + "K" + "." * 6,
    "." * 6 + "K" + "W" * 18 + "K" + "." * 6,
    "." * 6 + "K" + "W" * 18 + "K" + "." * 6,
    "." * 7 + "K" + "W" * 17 + "K" + "." * 6,
    "." * 7 + "K" + "W" * 17 + "K" + "." * 6,
    "." * 8 + "K" + "W" * 15 + "K" + "." * 7,
    "." * 8 + "K" + "W" * 15 + "K" + "." * 7,
    "." * 9 + "K" + "W" * 13 + "K" + "." * 8,
    "." * 9 + "K" * 15 + "." * 8,
    "." * 9 + "K" + "g" * 13 + "K" + "." * 8,
    "." * 9 + "K" + "g" * 13 + "K" + "." * 8,
    "." * 9 + "K" * 15 + "." * 8,
    "." * 32,
]


def logo(scale=1):
    """Returns the logo grid, 32 * scale pixels square: a navy-rimmed disc with the overlay drawn
    on it, each of its pixels scale pixels square. The disc is drawn at the finer size."""
    size = 32 * scale
    centre = (size - 1) / 2
    rows = []
    for y in range(size):
        row = ""
        for x in range(size):
            distance = math.hypot(x - centre, y - centre) / scale
            row += "." if distance > 15.5 else "B" if distance > 14.3 else "Y"
        start, pixels = LOGO_OVERLAY.get(y // scale, (0, ""))
        pixels = "".join(pixel * scale for pixel in pixels)
        start *= scale
        rows.append(row[:start] + pixels + row[start + len(pixels):])
    return rows


def chunk(kind, data):
    """Returns one PNG chunk: length, kind, data and CRC."""
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(grid):
    """Returns a 4-bit palette PNG of a grid whose rows are of equal length."""
    width, height = len(grid[0]), len(grid)
    assert all(len(row) == width for row in grid), "rows differ in length"
    used = sorted({pixel for row in grid for pixel in row})
    assert len(used) <= 16, "more than 16 colours"
    index = {pixel: i for i, pixel in enumerate(used)}
    raw = b""
    for row in grid:
        indices = [index[pixel] for pixel in row] + [0]
        raw += b"\0" + bytes(indices[i] << 4 | indices[i + 1] for i in range(0, width, 2))
    palette = b"".join(bytes(COLOURS[pixel][:3]) for pixel in used)
    alpha = bytes(COLOURS[pixel][3] for pixel in used)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", palette) + chunk(b"tRNS", alpha)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = pathlib.Path(__file__).resolve().parent
    for name, grid in [("tarvel-converter-32.png", ICON_32), ("tarvel-converter-16.png", ICON_16),
                       ("logo.png", logo()), ("logo@2x.png", logo(2)), ("pointing-hand.png", HAND)]:
        (folder / name).write_bytes(png(grid))


if __name__ == "__main__":
    main()
