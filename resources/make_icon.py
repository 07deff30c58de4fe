#!/usr/bin/env python3
"""Draws the stub's application icon and writes it as a Windows .ico file.

The picture is an open crate with a green arrow rising out of it: files
coming out of a package. Every size is drawn from the same shapes in unit
coordinates, so the small sizes stay crisp without hand-made pixel art.

The images are PNG-compressed 16-colour (4 bits per pixel) pictures with a
transparent colour, which Windows takes in icons of every size since Vista:
about a third of the bytes of bitmaps with a mask, in every package.

Usage: make_icon.py [OUTPUT]   (default: tarnsfx.ico beside this script)
"""
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48)

# Palette index -> (red, green, blue). Unused entries stay black.
TRANSPARENT = 0
OUTLINE_BOX = 1
BOX_FRONT = 2
BOX_LID = 3
BOX_TAPE = 4
OUTLINE_ARROW = 5
ARROW = 6
ARROW_LIGHT = 7
PALETTE = [
    (0, 0, 0),
    (92, 56, 22),
    (214, 160, 90),
    (238, 200, 140),
    (180, 126, 60),
    (20, 90, 30),
    (60, 170, 70),
    (140, 220, 140),
] + [(0, 0, 0)] * 8

# Regions, drawn back to front. Larger numbers cover smaller ones.
NONE, LID, FRONT, ARROW_REGION = 0, 1, 2, 3


def region_at(u, v):
    """Region of the point (u, v) in unit coordinates, y pointing down."""
    # Arrow: a shaft and a triangular head, pointing up out of the crate.
    if 0.40 <= u <= 0.60 and 0.24 <= v <= 0.66:
        return ARROW_REGION
    if 0.04 <= v <= 0.30:
        half = (v - 0.04) / 0.26 * 0.30
        if abs(u - 0.5) <= half:
            return ARROW_REGION
    # Front face of the crate.
    if 0.10 <= u <= 0.90 and 0.50 <= v <= 0.94:
        return FRONT
    # Open lid seen from above: narrower at its far edge.
    if 0.36 <= v < 0.50:
        t = (v - 0.36) / 0.14
        inset = 0.20 - 0.10 * t
        if inset <= u <= 1.0 - inset:
            return LID
    return NONE


def draw(size):
    """Returns rows (top to bottom) of palette indices for one size."""
    regions = [[region_at((x + 0.5) / size, (y + 0.5) / size) for x in range(size)]
               for y in range(size)]
    line = max(1, size // 24)

    def covered_by_lower(x, y, r):
        for dy in range(-line, line + 1):
            for dx in range(-line, line + 1):
                if abs(dx) + abs(dy) > line:
                    continue
                nx, ny = x + dx, y + dy
                if not (0 <= nx < size and 0 <= ny < size) or regions[ny][nx] < r:
                    return True
        return False

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = regions[y][x]
            u = (x + 0.5) / size
            if r == NONE:
                row.append(TRANSPARENT)
            elif covered_by_lower(x, y, r):
                row.append(OUTLINE_ARROW if r == ARROW_REGION else OUTLINE_BOX)
            elif r == ARROW_REGION:
                row.append(ARROW_LIGHT if u < 0.47 and size >= 32 else ARROW)
            elif r == FRONT:
                row.append(BOX_TAPE if abs(u - 0.5) <= 0.16 else BOX_FRONT)
            else:
                row.append(BOX_LID)
        rows.append(row)
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(size):
    """The icon image: a palette PNG whose colour 0 is transparent."""
    raw = b""
    for row in draw(size):
        packed = bytearray()
        for x in range(0, size, 2):
            packed.append((row[x] << 4) | (row[x + 1] if x + 1 < size else 0))
        raw += b"\0" + bytes(packed)  # filter type 0 for every row
    used = max(max(row) for row in draw(size)) + 1
    palette = b"".join(struct.pack("BBB", *PALETTE[i]) for i in range(used))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0)) +
            chunk(b"PLTE", palette) + chunk(b"tRNS", b"\0") +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_file():
    images = [png(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "tarnsfx.ico")
    with open(target, "wb") as f:
        f.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main())
