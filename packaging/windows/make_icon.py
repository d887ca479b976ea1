#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico.

The picture: a photo card with a landscape in it and a full gauge under it,
the CG record made full. 16 x 16 and 32 x 32 in the 16 VGA colours (what the
game's era showed), 48 x 48 and 256 x 256 in true colour.

    python3 packaging/windows/make_icon.py packaging/windows/nepriedit.ico
"""
import struct
import sys
import zlib

VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def colour_at(x, y):
    """RGBA of the picture at (x, y) in the unit square, or None outside."""
    if not (0.06 <= x <= 0.94 and 0.06 <= y <= 0.94):
        return None
    if x < 0.12 or x > 0.88 or y < 0.12 or y > 0.88:
        return (0, 0, 128)  # the card's dark edge
    if 0.18 <= x <= 0.82 and 0.18 <= y <= 0.66:
        if (x - 0.66) ** 2 + (y - 0.30) ** 2 < 0.07 ** 2:
            return (255, 255, 0)  # sun
        if y > 0.50 + 0.10 * ((x - 0.40) / 0.42) ** 2 - 0.02:
            return (0, 128, 0)  # hill
        return (0, 255, 255)  # sky
    if 0.18 <= x <= 0.82 and 0.72 <= y <= 0.82:
        if x < 0.20 or x > 0.80 or y < 0.74 or y > 0.80:
            return (128, 0, 128)
        return (255, 0, 255)  # the gauge, full
    return (255, 255, 255)


def render(size, samples):
    """Rows top to bottom of RGBA tuples, averaged over samples x samples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
            n = samples * samples
            covered = acc[3] // 255
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((acc[0] // covered, acc[1] // covered, acc[2] // covered, acc[3] // n))
        rows.append(row)
    return rows


def nearest_vga(c):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], c[:3])))


def and_mask(rows, size):
    stride = ((size + 31) // 32) * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, c in enumerate(row):
            if c[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def bmp_4bit(size):
    rows = render(size, 1)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in VGA)
    stride = ((size * 4 + 31) // 32) * 4
    pixels = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for x, c in enumerate(row):
            index = nearest_vga(c) if c[3] >= 128 else 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += bytes(line)
    return header + palette + pixels + and_mask(rows, size), 16, 4


def bmp_32bit(size):
    rows = render(size, 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(struct.pack("BBBB", c[2], c[1], c[0], c[3])
                      for row in reversed(rows) for c in row)
    return header + pixels + and_mask(rows, size), 0, 32


def png_32bit(size):
    rows = render(size, 2)
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *c) for c in row) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    return png, 0, 32


def main(path):
    images = [(32, bmp_4bit(32)), (16, bmp_4bit(16)), (48, bmp_32bit(48)), (256, png_32bit(256))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, (data, colours, bits) in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits,
                           len(data), offset + len(body))
        body += data
    with open(path, "wb") as f:
        f.write(out + body)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "nepriedit.ico")
