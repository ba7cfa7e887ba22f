#!/usr/bin/env python3
"""Draws the application icon set into icons/: the logo mark (a white bird in flight facing right on
the dark logo tile) as PNGs of the bundle's sizes, a Windows .ico and a macOS .icns.

Run it again only when the mark changes; the images are committed. Standard library only."""

import struct
import sys
import zlib
from pathlib import Path

TILE = (0x14, 0x18, 0x1D)
MARK = (0xFF, 0xFF, 0xFF)
CORNER = 320 / 2048  # the logo tile's corner radius, as a share of its side

# The mark in a unit square: the far wing, then the body with the near wing.
POLYGONS = [
    [(0.11, 0.30), (0.47, 0.52), (0.40, 0.62)],
    [(0.30, 0.67), (0.62, 0.44), (0.89, 0.29), (0.73, 0.56), (0.52, 0.71), (0.36, 0.74)],
]
SAMPLES = 4  # per axis and pixel, for smooth edges


def inside_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def inside_tile(x, y):
    r = CORNER
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            tile = mark = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if inside_tile(x, y):
                        tile += 1
                        if any(inside_polygon(x, y, p) for p in POLYGONS):
                            mark += 1
            n = SAMPLES * SAMPLES
            if tile == 0:
                row += bytes(4)
                continue
            share = mark / tile
            rgb = [round(t + (m - t) * share) for t, m in zip(TILE, MARK)]
            row += bytes(rgb + [round(255 * tile / n)])
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    # PNG-compressed entries; Windows reads them since Vista. The 32-pixel image comes first.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = data = b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        data += image
        offset += len(image)
    return header + entries + data


def icns(images):
    body = b"".join(kind + struct.pack(">I", 8 + len(image)) + image for kind, image in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "icons")
    out.mkdir(exist_ok=True)
    images = {size: png(render(size)) for size in (16, 24, 32, 48, 64, 128, 256, 512)}
    (out / "32x32.png").write_bytes(images[32])
    (out / "128x128.png").write_bytes(images[128])
    (out / "128x128@2x.png").write_bytes(images[256])
    (out / "icon.png").write_bytes(images[512])
    (out / "icon.ico").write_bytes(ico([(s, images[s]) for s in (32, 16, 24, 48, 64, 256)]))
    (out / "icon.icns").write_bytes(icns([(b"icp4", images[16]), (b"icp5", images[32]),
                                          (b"ic07", images[128]), (b"ic08", images[256]),
                                          (b"ic09", images[512])]))


if __name__ == "__main__":
    main()
