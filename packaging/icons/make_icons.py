#!/usr/bin/env python3
"""Draws the application icon of both programs: a picture card (night sky,
moon, hills) with a full red gauge under it.

16 x 16 and 32 x 32 are drawn in the 16 VGA colours (one entry kept for
transparency), the application icon of the game's era; the larger sizes
come from the same shapes in full colour, anti-aliased. Each size is drawn
once and serves both programs:

  icons/hicolor/SIZExSIZE/apps/APP_ID.png   the Linux program's hicolor sizes
  windows/nepriedit.ico                     NepriEdit.exe's icon: 32 and 16 in
                                            16 colours, the rest in true colour

Standard library only: run it after changing the drawing and commit the
output (a test checks the committed files are what it gives).

    python3 packaging/icons/make_icons.py [PACKAGING_FOLDER]
"""
import math
import struct
import sys
import zlib
from pathlib import Path

APP_ID = "io.github.nepriedit.NepriEdit"
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)
SIXTEEN_COLOUR_SIZES = (16, 32)
# In the order Windows tools list them: the layout's icon first. The small
# and large icons at 100, 125, 150 and 200 % (16 20 24 32, 32 40 48 64) and
# the 256 of the largest views, each drawn at its size: Windows resamples a
# size the file lacks from another, and the stars come out uneven.
WINDOWS_SIZES = (32, 16, 20, 24, 40, 48, 64, 256)
SAMPLES = 4  # per axis, for anti-aliasing

# VGA colours; fuchsia is never drawn and its slot carries transparency.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
TRANSPARENT = 13

OUTLINE = (0, 0, 0)
CARD = (192, 192, 192)
SKY = (0, 0, 128)
MOON = (255, 255, 0)
HILL_FAR = (0, 128, 0)
HILL_NEAR = (0, 255, 0)
STAR = (255, 255, 255)
GAUGE = (255, 0, 0)
GAUGE_TRACK = (128, 0, 0)


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_rect(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def colour_at(x, y, size):
    """The icon's colour at (x, y) in the unit square of a size-pixel icon,
    or None outside."""
    if not in_round_rect(x, y, 0.04, 0.08, 0.96, 0.92, 0.10):
        return None
    if not in_round_rect(x, y, 0.09, 0.13, 0.91, 0.87, 0.06):
        return OUTLINE
    picture = (0.16, 0.20, 0.84, 0.64)
    if in_rect(x, y, *picture):
        if (x - 0.30) ** 2 + (y - 1.02) ** 2 <= 0.48 ** 2:
            return HILL_NEAR
        if (x - 0.80) ** 2 + (y - 0.98) ** 2 <= 0.50 ** 2:
            return HILL_FAR
        if (x - 0.66) ** 2 + (y - 0.33) ** 2 <= 0.085 ** 2:
            return MOON
        for sx, sy in ((0.28, 0.29), (0.42, 0.41), (0.48, 0.26)):
            # Centred on a pixel, so that every star covers the same pixels.
            sx, sy = ((math.floor(v * size) + 0.5) / size for v in (sx, sy))
            if abs(x - sx) + abs(y - sy) <= 0.035:
                return STAR
        return SKY
    if in_rect(x, y, picture[0] - 0.035, picture[1] - 0.035, picture[2] + 0.035, picture[3] + 0.035):
        return OUTLINE
    if in_rect(x, y, 0.16, 0.71, 0.84, 0.80):
        return GAUGE if in_rect(x, y, 0.19, 0.735, 0.81, 0.775) else GAUGE_TRACK
    return CARD


def render(size, samples=SAMPLES):
    """Rows of (r, g, b, a) after supersampling."""
    rows = []
    n = samples * samples
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size, size)
                    if c is not None:
                        r += c[0]; g += c[1]; b += c[2]; hits += 1
            if hits:
                row.append((r // hits, g // hits, b // hits, 255 * hits // n))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def nearest(colour):
    return min((i for i in range(16) if i != TRANSPARENT),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], colour)))


def render_16_colours(size):
    """Palette indices; the drawing's pure colours, no anti-aliasing."""
    return [[TRANSPARENT if a < 128 else nearest((r, g, b)) for r, g, b, a in row]
            for row in render(size, samples=1)]


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_rgba(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_indexed(rows):
    size = len(rows)
    raw = b""
    for row in rows:
        raw += b"\0" + bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
    plte = b"".join(bytes(c) for c in PALETTE)
    trns = bytes(0 if i == TRANSPARENT else 255 for i in range(16))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", plte) + chunk(b"tRNS", trns)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def and_mask(transparent_rows):
    """The icon's AND mask, bottom row first: 1 where the desktop shows."""
    mask = b""
    for row in reversed(transparent_rows):
        bits = 0
        size = len(row)
        for i, transparent in enumerate(row):
            if transparent:
                bits |= 1 << (size - 1 - i)
        stride = ((size + 31) // 32) * 4
        mask += bits.to_bytes((size + 7) // 8, "big").ljust(stride, b"\0")
    return mask


def bitmap_header(size, bits, colours, image_size):
    # An icon's bitmap is twice as high: the colours, then the mask.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, image_size, 0, 0,
                       colours, 0)


def ico_bitmap_16_colours(rows):
    """A 4-bit icon image with its AND mask."""
    size = len(rows)
    stride = ((size * 4 + 31) // 32) * 4
    xor = b"".join(bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2)).ljust(stride, b"\0")
                   for row in reversed(rows))
    mask = and_mask([[index == TRANSPARENT for index in row] for row in rows])
    # The transparent slot shows black under the mask, as Windows expects.
    palette = b"".join(bytes((b, g, r, 0)) if i != TRANSPARENT else b"\0\0\0\0"
                       for i, (r, g, b) in enumerate(PALETTE))
    return bitmap_header(size, 4, 16, len(xor) + len(mask)) + palette + xor + mask


def ico_bitmap_true_colour(rows):
    """A 32-bit icon image with alpha, and the AND mask older systems use."""
    size = len(rows)
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask = and_mask([[a < 128 for _, _, _, a in row] for row in rows])
    return bitmap_header(size, 32, 0, len(xor) + len(mask)) + xor + mask


def ico(images):
    """A Windows .ico of (size, colour count, bits per pixel, image bytes)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, colours, bits, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data),
                           offset + len(body))
        body += data
    return out + body


def draw():
    """{relative path: bytes} of every file the icon is made of."""
    sixteen = {size: render_16_colours(size) for size in SIXTEEN_COLOUR_SIZES}
    full = {size: render(size) for size in HICOLOR_SIZES + WINDOWS_SIZES if size not in sixteen}
    files = {}
    for size in HICOLOR_SIZES:
        data = png_indexed(sixteen[size]) if size in sixteen else png_rgba(full[size])
        files[f"icons/hicolor/{size}x{size}/apps/{APP_ID}.png"] = data
    images = []
    for size in WINDOWS_SIZES:
        if size in sixteen:
            images.append((size, 16, 4, ico_bitmap_16_colours(sixteen[size])))
        elif size == 256:
            # Vista and later take the large size as PNG: the hicolor file.
            images.append((size, 0, 32, files[f"icons/hicolor/{size}x{size}/apps/{APP_ID}.png"]))
        else:
            images.append((size, 0, 32, ico_bitmap_true_colour(full[size])))
    files["windows/nepriedit.ico"] = ico(images)
    return files


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    for name, data in draw().items():
        (out / name).parent.mkdir(parents=True, exist_ok=True)
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
