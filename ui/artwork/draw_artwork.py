#!/usr/bin/env python3
"""Draws the window's artwork beside this script.

The small pictures are pixel grids, one character per pixel, written as 16-colour PNGs and,
for Windows, as the program icon (with the shapes' 48 and 256 pixel images), the logo as an icon (32 and 64 pixels: the window draws the
larger at 144 and 192 DPI) and the pointing hand as a cursor. The program's icon for desktops
is also drawn from shapes, as an SVG and as PNGs of 48 to 256 pixels. Run it again after changing a grid or a shape; the pictures are committed, so the
build does not need Python.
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


# The page of ICON_32 as shapes on the same 32-unit grid, drawn in order: the page's rim and
# paper, the folded corner, the right-aligned lines and the arrow.
ICON_SHAPES = [
    ("K", [(5, 1), (22, 1), (27, 6), (27, 31), (5, 31)]),
    ("W", [(6, 2), (21, 2), (21, 8), (26, 8), (26, 30), (6, 30)]),
    ("g", [(22, 3), (22, 7), (26, 7)]),
    ("B", [(10, 10), (24, 10), (24, 11), (10, 11)]),
    ("B", [(14, 12), (24, 12), (24, 13), (14, 13)]),
    ("B", [(8, 14), (24, 14), (24, 15), (8, 15)]),
    ("B", [(12, 16), (24, 16), (24, 17), (12, 17)]),
    ("R", [(7, 24.5), (11, 20.5), (11, 23), (22, 23), (22, 26), (11, 26), (11, 28.5)]),
]

ICON_UNITS = 32
SCALED_ICON_SIZES = [48, 64, 128, 256]
SAMPLES = 4  # per pixel and direction, for smooth edges


def icon_svg():
    """Returns the icon's shapes as an SVG document."""
    def hex_colour(pixel):
        return "#%02x%02x%02x" % COLOURS[pixel][:3]
    polygons = "".join(
        '  <polygon fill="%s" points="%s"/>\n'
        % (hex_colour(pixel), " ".join("%g,%g" % point for point in points))
        for pixel, points in ICON_SHAPES)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 %d %d">\n%s</svg>\n' % (ICON_UNITS, ICON_UNITS, polygons))


def spans(points, y):
    """Returns the [x0, x1) stretches of a polygon on the horizontal line at y (even-odd)."""
    crossings = sorted(
        x0 + (y - y0) * (x1 - x0) / (y1 - y0)
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])
        if (y0 <= y) != (y1 <= y))
    return list(zip(crossings[::2], crossings[1::2]))


def icon_rgba(size):
    """Returns the icon's shapes drawn at size pixels: rows of (r, g, b, a) pixels."""
    per_unit = size * SAMPLES / ICON_UNITS
    samples = size * SAMPLES
    sums = [[[0, 0, 0, 0] for _ in range(size)] for _ in range(size)]
    for row in range(samples):
        colours = ["."] * samples
        y = (row + 0.5) / per_unit
        for pixel, points in ICON_SHAPES:
            for x0, x1 in spans(points, y):
                first = max(0, math.ceil(x0 * per_unit - 0.5))
                end = min(samples, math.ceil(x1 * per_unit - 0.5))
                colours[first:end] = [pixel] * max(0, end - first)
        for column, pixel in enumerate(colours):
            r, g, b, a = COLOURS[pixel]
            total = sums[row // SAMPLES][column // SAMPLES]
            total[0] += r * a
            total[1] += g * a
            total[2] += b * a
            total[3] += a
    def average(total):
        r, g, b, a = total
        if a == 0:
            return (0, 0, 0, 0)
        return (round(r / a), round(g / a), round(b / a), round(a / SAMPLES ** 2))
    return [[average(total) for total in line] for line in sums]


def rgba_png(rows):
    """Returns an 8-bit RGBA PNG of rows of (r, g, b, a) pixels."""
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in rows)
    return png_file(width, height, 8, 6, b"", raw)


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
    return png_file(width, height, 4, 3, chunk(b"PLTE", palette) + chunk(b"tRNS", alpha), raw)


def png_file(width, height, bit_depth, colour_type, colour_chunks, raw):
    """Returns a PNG file: its header, the chunks that give its colours, and its filtered rows."""
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
            + colour_chunks + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def device_independent_bitmap(grid):
    """Returns a 4-bit icon image: header, palette, colours and transparency mask, rows bottom up."""
    width, height = len(grid[0]), len(grid)
    used = sorted({pixel for row in grid for pixel in row} - {"."})
    assert len(used) <= 15, "more than 16 colours"
    # Index 0 is black: the colour under a transparent pixel.
    palette = [(0, 0, 0)] + [COLOURS[pixel][:3] for pixel in used]
    index = {pixel: i + 1 for i, pixel in enumerate(used)}
    index["."] = 0
    colours = b""
    mask = b""
    mask_stride = (width + 31) // 32 * 4
    for row in reversed(grid):
        indices = [index[pixel] for pixel in row]
        colours += bytes(indices[i] << 4 | indices[i + 1] for i in range(0, width, 2)).ljust((width // 2 + 3) // 4 * 4, b"\0")
        bits = int("".join("1" if pixel == "." else "0" for pixel in row), 2)
        mask += bits.to_bytes(width // 8, "big").ljust(mask_stride, b"\0")
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 4, 0, len(colours) + len(mask), 0, 0, 16, 0)
    table = b"".join(bytes((blue, green, red, 0)) for red, green, blue in palette).ljust(16 * 4, b"\0")
    return header + table + colours + mask


def icon_file(grids, hot_spot=None, true_colour=()):
    """Returns an .ico of the grids, each 16 colours, and of the true_colour images (rows of
    (r, g, b, a) pixels, stored as PNGs, which Windows reads since Vista); or a .cur of the one
    grid with its hot spot (x, y)."""
    kind = 1 if hot_spot is None else 2
    planes, bits = (1, 4) if hot_spot is None else hot_spot
    entries = [(len(grid[0]), len(grid), 16, planes, bits, device_independent_bitmap(grid)) for grid in grids]
    entries += [(len(rows[0]), len(rows), 0, 1, 32, rgba_png(rows)) for rows in true_colour]
    offset = 6 + 16 * len(entries)
    directory = struct.pack("<HHH", 0, kind, len(entries))
    for width, height, colours, planes, bits, image in entries:
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, colours, 0, planes, bits,
                                 len(image), offset)
        offset += len(image)
    return directory + b"".join(entry[-1] for entry in entries)


def main():
    folder = pathlib.Path(__file__).resolve().parent
    for name, grid in [("tarvel-converter-32.png", ICON_32), ("tarvel-converter-16.png", ICON_16),
                       ("logo.png", logo()), ("logo@2x.png", logo(2)), ("pointing-hand.png", HAND)]:
        (folder / name).write_bytes(png(grid))
    (folder / "tarvel-converter.svg").write_text(icon_svg())
    for size in SCALED_ICON_SIZES:
        (folder / ("tarvel-converter-%d.png" % size)).write_bytes(rgba_png(icon_rgba(size)))
    # Explorer, the uninstall list and the taskbar show the icon at 48 and 256 pixels at 144 DPI.
    (folder / "tarvel-converter.ico").write_bytes(
        icon_file([ICON_32, ICON_16], true_colour=[icon_rgba(48), icon_rgba(256)]))
    (folder / "logo.ico").write_bytes(icon_file([logo(), logo(2)]))
    (folder / "pointing-hand.cur").write_bytes(icon_file([HAND], hot_spot=(12, 9)))


if __name__ == "__main__":
    main()
