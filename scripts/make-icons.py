#!/usr/bin/env python3
"""Makes the program's icons from the pixel map res/TolvaneDesktop.xpm.

- TolvaneDesktop.ico: the classic Windows kind, one 32 x 32 image with a 256-colour palette (8 bits
  per pixel) and a transparency mask; the executable's icon resource.
- TolvaneDesktop.png: the same picture for Linux, with an alpha channel; built into the program.
- icons/tolvane-desktop-SIZE.png, for SIZE in 16, 24, 32, 48, 64, 128 and 256: the desktop's
  icons (hicolor theme); 192 and 512 besides, for the web page's manifest (what browsers ask of
  an installable page). Each pixel is the average of the map's pixels it covers, weighed by the
  area covered, with transparency premultiplied: whole multiples of 32 stay sharp, the other
  sizes are smoothed rather than unevenly doubled.

Everything is computed in integers and written byte for byte, so running this again gives
identical files.

Usage: scripts/make-icons.py [OUTPUT_DIR]    (default: res/)
"""

import re
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SIZE = 32
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)
WEB_SIZES = (192, 512)
PALETTE_ENTRIES = 256


def read_xpm(path):
    """Returns (rows of characters, {character: (r, g, b) or None for transparent})."""
    strings = re.findall(r'"([^"]*)"', Path(path).read_text())
    width, height, colour_count, chars_per_pixel = map(int, strings[0].split()[:4])
    if (width, height) != (SIZE, SIZE) or chars_per_pixel != 1:
        sys.exit(f"{path}: expected a {SIZE} x {SIZE} map with one character per pixel")
    colours = {}
    for line in strings[1 : 1 + colour_count]:
        key, value = line[0], line[1:].split()
        if value[0] != "c":
            sys.exit(f"{path}: colour line without a 'c' entry: {line!r}")
        colour_text = value[1]
        if colour_text.lower() == "none":
            colours[key] = None
        elif re.fullmatch(r"#[0-9A-Fa-f]{6}", colour_text):
            colours[key] = tuple(int(colour_text[i : i + 2], 16) for i in (1, 3, 5))
        else:
            sys.exit(f"{path}: colours must be #RRGGBB or None, not {colour_text!r}")
    rows = strings[1 + colour_count : 1 + colour_count + height]
    if len(rows) != height or any(len(row) != width for row in rows):
        sys.exit(f"{path}: the pixel rows do not match the size")
    for row in rows:
        for ch in row:
            if ch not in colours:
                sys.exit(f"{path}: pixel {ch!r} has no colour")
    return rows, colours


def write_ico(rows, colours, path):
    opaque = sorted({c for c in colours.values() if c is not None})
    # Index 0 is black: transparent pixels use it, so that the mask alone decides what shows.
    palette = [(0, 0, 0)] + [c for c in opaque if c != (0, 0, 0)]
    if len(palette) > PALETTE_ENTRIES:
        sys.exit("more than 256 colours")
    index = {c: i for i, c in enumerate(palette)}

    # Bottom-up rows. 32 pixels of 8 bits fill whole 4-byte words, as do the 32 mask bits.
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        pixels += bytes(index[colours[ch]] if colours[ch] is not None else 0 for ch in row)
        bits = 0
        for ch in row:
            bits = (bits << 1) | (1 if colours[ch] is None else 0)
        mask += struct.pack(">I", bits)

    colour_table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    colour_table += bytes(4 * (PALETTE_ENTRIES - len(palette)))
    # BITMAPINFOHEADER: the height counts the colour bitmap and the mask together.
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 8, 0, len(pixels) + len(mask), 0, 0,
                       PALETTE_ENTRIES, 0)
    image = info + colour_table + pixels + mask
    # ICONDIR, then one ICONDIRENTRY: a colour count of 0 means 256 or more.
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    Path(path).write_bytes(header + entry + image)


def rgba_pixels(rows, colours):
    return [[(*colours[ch], 255) if colours[ch] is not None else (0, 0, 0, 0) for ch in row]
            for row in rows]


def resample(pixels, size):
    """Area-weighted average of the 32 x 32 pixels onto size x size, premultiplied by alpha.

    On a common grid of 32 * size units per side, source pixel i spans [i * size, (i + 1) * size)
    and output pixel o spans [o * 32, (o + 1) * 32): the overlaps are whole numbers."""
    if size == SIZE:
        return pixels

    def weights(o):
        start, end = o * SIZE, (o + 1) * SIZE
        return [(i, min(end, (i + 1) * size) - max(start, i * size))
                for i in range(start // size, min(SIZE, -(-end // size)))
                if min(end, (i + 1) * size) > max(start, i * size)]

    out = []
    for oy in range(size):
        row = []
        for ox in range(size):
            total = [0, 0, 0, 0]
            for sy, wy in weights(oy):
                for sx, wx in weights(ox):
                    r, g, b, a = pixels[sy][sx]
                    w = wy * wx * a
                    total[0] += r * w
                    total[1] += g * w
                    total[2] += b * w
                    total[3] += wy * wx * a
            area = SIZE * SIZE  # the output pixel's area on the grid
            alpha_sum = total[3]
            if alpha_sum == 0:
                row.append((0, 0, 0, 0))
                continue
            colour = tuple((c + alpha_sum // 2) // alpha_sum for c in total[:3])
            row.append((*colour, (alpha_sum + area // 2) // area))
        out.append(row)
    return out


def write_png(pixels, path):
    size = len(pixels)
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        for pixel in row:
            raw += bytes(pixel) if pixel[3] else bytes(4)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                           chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "res"
    rows, colours = read_xpm(ROOT / "res" / "TolvaneDesktop.xpm")
    pixels = rgba_pixels(rows, colours)
    (out / "icons").mkdir(parents=True, exist_ok=True)
    write_ico(rows, colours, out / "TolvaneDesktop.ico")
    write_png(pixels, out / "TolvaneDesktop.png")
    for size in THEME_SIZES + WEB_SIZES:
        write_png(resample(pixels, size), out / "icons" / f"tolvane-desktop-{size}.png")
    print(f"wrote the icons into {out}")


if __name__ == "__main__":
    main()
