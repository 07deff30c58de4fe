#!/usr/bin/env python3
"""Writes an icon that cannot be mistaken for the stub's: a red square with a
yellow cross and a black edge, in 16, 32 and 48 pixels (32-bit images).

test_icon.py OUT.ico
"""
import struct
import sys


def image(n):
    rows = []
    for y in range(n):
        row = bytearray()
        for x in range(n):
            edge = min(x, y, n - 1 - x, n - 1 - y) < n // 8
            cross = abs(x - y) <= n // 10 or abs(x + y - n + 1) <= n // 10
            row += bytes((0, 0, 0, 255) if edge else (0, 220, 255, 255) if cross else (30, 30, 220, 255))
        rows.append(bytes(row))
    head = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    return head + b''.join(rows[::-1]) + bytes(((n + 31) // 32) * 4 * n)


def main():
    sizes = (16, 32, 48)
    images = [image(n) for n in sizes]
    out, at = struct.pack('<HHH', 0, 1, len(sizes)), 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), at)
        at += len(data)
    open(sys.argv[1], 'wb').write(out + b''.join(images))


if __name__ == '__main__':
    main()
