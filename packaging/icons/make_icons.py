#!/usr/bin/env python3
"""Draws the application icon: a picture card (night sky, moon, hills) with
a full red gauge under it.

The 32x32 icon uses the 16-colour VGA palette (one entry kept for
transparency) so that it stays the same picture as the Windows icon; the
larger hicolor sizes are drawn from the same shapes in full colour.
Standard library only: run it after changing the drawing and commit the
output.
"""
import struct
import sys
import zlib
from pathlib import Path

APP_ID = "io.github.nepriedit.NepriEdit"
SIZES = (16, 24, 32, 48, 64, 128, 256)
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


def colour_at(x, y):
    """The icon's colour at (x, y) in the unit square, or None outside."""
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
            if abs(x - sx) + abs(y - sy) <= 0.035:
                return STAR
        return SKY
    if in_rect(x, y, picture[0] - 0.035, picture[1] - 0.035, picture[2] + 0.035, picture[3] + 0.035):
        return OUTLINE
    if in_rect(x, y, 0.16, 0.71, 0.84, 0.80):
        return GAUGE if in_rect(x, y, 0.19, 0.735, 0.81, 0.775) else GAUGE_TRACK
    return CARD


def render(size):
    """Rows of (r, g, b, a) after supersampling."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                  (py + (sy + 0.5) / SAMPLES) / size)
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
    old = SAMPLES
    globals()["SAMPLES"] = 1
    try:
        rows = render(size)
    finally:
        globals()["SAMPLES"] = old
    return [[TRANSPARENT if a < 128 else nearest((r, g, b)) for r, g, b, a in row] for row in rows]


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


def ico_16_colours(rows):
    """A Windows icon with one 32x32 4-bit image and its AND mask."""
    size = len(rows)
    xor = b"".join(bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
                   for row in reversed(rows))
    mask = b""
    for row in reversed(rows):
        bits = 0
        for i, index in enumerate(row):
            if index == TRANSPARENT:
                bits |= 1 << (size - 1 - i)
        mask += bits.to_bytes(size // 8, "big") + b"\0" * ((-(size // 8)) % 4)
    # The transparent slot shows black under the mask, as Windows expects.
    palette = b"".join(bytes((b, g, r, 0)) if i != TRANSPARENT else b"\0\0\0\0"
                       for i, (r, g, b) in enumerate(PALETTE))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + xor + mask
    return (struct.pack("<HHH", 0, 1, 1)
            + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 22) + image)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    for size in SIZES:
        folder = out / "hicolor" / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        data = png_indexed(render_16_colours(size)) if size == 32 else png_rgba(render(size))
        (folder / f"{APP_ID}.png").write_bytes(data)
    (out / "nepriedit.ico").write_bytes(ico_16_colours(render_16_colours(32)))


if __name__ == "__main__":
    main()
