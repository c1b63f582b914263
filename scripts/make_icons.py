#!/usr/bin/env python3
"""Draws the three icons of assets/internal/ as Windows icon files.

Each file holds six 32-bit images, 256, 128, 64, 48, 32 and 16 pixels square; the 256-pixel
image is PNG-compressed, the others are device-independent bitmaps with an AND mask, which is
what every Windows version reads. The drawings are shapes given by signed distance functions,
anti-aliased by the distance at each pixel's centre. With --check nothing is written; the
exit status tells whether the files on disk are what this script draws.
"""
import argparse
import math
import os
import struct
import sys
import zlib

SIZES = (256, 128, 64, 48, 32, 16)
HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "..", "assets", "internal")


# Signed distances in the unit square (y grows downwards); negative inside.
def rounded_box(cx, cy, hx, hy, r):
    def d(x, y):
        qx, qy = abs(x - cx) - (hx - r), abs(y - cy) - (hy - r)
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return d


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def d(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return d


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return union(*parts)


def triangle(a, b, c):
    edges = [(a, b), (b, c), (c, a)]
    # Orient the edge normals outwards whatever the winding.
    sign = 1.0 if (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0 else -1.0

    def d(x, y):
        worst = -1e9
        for (px, py), (qx, qy) in edges:
            ex, ey = qx - px, qy - py
            n = math.hypot(ex, ey)
            worst = max(worst, sign * ((x - px) * ey - (y - py) * ex) / n)
        return worst
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def vertical(top, bottom):
    return lambda x, y: tuple(t + (b - t) * y for t, b in zip(top, bottom))


def solid(colour):
    return lambda x, y: colour


def tile(top, bottom):
    return (rounded_box(0.5, 0.5, 0.44, 0.44, 0.12), vertical(top, bottom))


WHITE = solid((255, 255, 255))

DRAWINGS = {
    # The product: a "Z" on a teal tile.
    "zendrel.ico": [
        tile((38, 166, 154), (0, 105, 120)),
        (polyline([(0.30, 0.30), (0.70, 0.30), (0.30, 0.70), (0.70, 0.70)], 0.11), WHITE),
    ],
    # The installer: an arrow down into a tray on a blue tile.
    "installer.ico": [
        tile((66, 133, 244), (21, 67, 160)),
        (union(segment(0.5, 0.22, 0.5, 0.50, 0.11),
               triangle((0.31, 0.46), (0.69, 0.46), (0.5, 0.66))), WHITE),
        (polyline([(0.25, 0.60), (0.25, 0.77), (0.75, 0.77), (0.75, 0.60)], 0.075), WHITE),
    ],
    # The uninstaller: a cross on a red tile.
    "uninstaller.ico": [
        tile((229, 83, 72), (160, 30, 30)),
        (union(segment(0.32, 0.32, 0.68, 0.68, 0.12),
               segment(0.68, 0.32, 0.32, 0.68, 0.12)), WHITE),
    ],
}


def render(layers, size):
    """Returns rows of (r, g, b, a) tuples, top row first, straight (not premultiplied) alpha."""
    rows = []
    px = 1.0 / size
    for j in range(size):
        y = (j + 0.5) * px
        row = []
        for i in range(size):
            x = (i + 0.5) * px
            r = g = b = a = 0.0  # premultiplied while compositing
            for shape, paint in layers:
                cover = min(1.0, max(0.0, 0.5 - shape(x, y) / px))
                if cover == 0.0:
                    continue
                cr, cg, cb = paint(x, y)
                r = cr * cover + r * (1 - cover)
                g = cg * cover + g * (1 - cover)
                b = cb * cover + b * (1 - cover)
                a = 255 * cover + a * (1 - cover)
            if a > 0:
                row.append((round(r * 255 / a), round(g * 255 / a), round(b * 255 / a), round(a)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(rows):
    size = len(rows)
    mask_stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         size * size * 4 + size * mask_stride, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        bits = bytearray(mask_stride)
        for i, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def icon(layers):
    images = [png(render(layers, s)) if s == 256 else dib(render(layers, s)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the files, write nothing")
    ap.add_argument("--out", default=OUT_DIR, help="folder of the icon files")
    args = ap.parse_args()
    stale = []
    for name, layers in DRAWINGS.items():
        data = icon(layers)
        path = os.path.join(args.out, name)
        if args.check:
            with open(path, "rb") as f:
                if f.read() != data:
                    stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        sys.exit("make_icons: out of date: " + ", ".join(stale))


if __name__ == "__main__":
    main()
