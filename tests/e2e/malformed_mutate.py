#!/usr/bin/env python3
"""Writes the malformed packages of malformed_packages.sh, one fault each.

malformed_mutate.py OUT_DIR BASE.exe MANY.exe DEFLATE.exe PLAIN_DIR
  BASE.exe     a package of a few files (random data: stored blocks)
  MANY.exe     a package of 130 files (two descriptor blocks)
  DEFLATE.exe  BASE's files with deflate blocks
  PLAIN_DIR    make_malformed's plain archives, each wrapped into BASE's
               stub and container in place of BASE's archive
Prints one file name per package written.
"""
import os
import struct
import sys

SUB_HEADER = 2080
BLOCK_COUNT = SUB_HEADER + 512
FIRST_BLOCK = 2620
NEXT_BLOCK = 40           # in a descriptor block header
SLOT_DATA_SIZE = 49 + 20  # first slot's dwDataSize, from the block's start
BLOCK_MAGICS = (0xA1B2AAAA, 0xA1B2C32C)
DEFLATE_TAG = b"TDFL"
TARN_TAG = struct.pack("<I", 0xDC361721)
VOLUME_HEADER = 12


def payload(image):
    """Offset of the archive in a package and of its directory entry."""
    base = struct.unpack_from("<H", image, 0x12)[0] * 1024
    entry = base + 20 + 12
    return base + struct.unpack_from("<I", image, entry + 40)[0], entry


def blocks(image, start):
    """(offset, compressed, stored size) of every data block after start."""
    found, at = [], start
    while True:
        hits = [i for i in (image.find(struct.pack("<I", m), at) for m in BLOCK_MAGICS) if i >= 0]
        if not hits:
            return found
        i = min(hits)
        magic, compressed, size = struct.unpack_from("<III", image, i)
        if i + 16 + size <= len(image):
            found.append((i, compressed, size))
        at = i + 4


def main():
    out, base_path, many_path, deflate_path, plain_dir = sys.argv[1:6]
    base = bytearray(open(base_path, "rb").read())
    many = bytearray(open(many_path, "rb").read())
    deflate = bytearray(open(deflate_path, "rb").read())
    cases = {}

    p, _ = payload(base)
    stored = [b for b in blocks(base, p) if b[1] != 1 and b[2] > 200]
    flipped = bytearray(base)
    flipped[stored[0][0] + 16 + 100] ^= 0x01
    cases["flipped-byte"] = flipped

    cases["cut-short"] = base[: p + (len(base) - p) // 2]

    p, _ = payload(many)
    chain_longer = bytearray(many)
    struct.pack_into("<I", chain_longer, p + BLOCK_COUNT, 1)
    cases["count-below-chain"] = chain_longer
    chain_shorter = bytearray(many)
    struct.pack_into("<I", chain_shorter, p + BLOCK_COUNT, 3)
    cases["count-above-chain"] = chain_shorter
    overlap = bytearray(many)
    struct.pack_into("<q", overlap, p + FIRST_BLOCK + NEXT_BLOCK, FIRST_BLOCK + 8)
    cases["overlapping-blocks"] = overlap

    huge = bytearray(base)
    p, _ = payload(huge)
    struct.pack_into("<I", huge, p + FIRST_BLOCK + SLOT_DATA_SIZE, 0xFFFFFF00)
    cases["huge-data-size"] = huge

    p, _ = payload(deflate)
    retagged = bytearray(deflate)
    tagged = [b for b in blocks(deflate, p) if b[1] == 1 and deflate[b[0] + 16 : b[0] + 20] == DEFLATE_TAG]
    retagged[tagged[0][0] + 16 : tagged[0][0] + 20] = TARN_TAG
    cases["deflate-under-tarn-tag"] = retagged

    # make_malformed's archives as the package's archive.
    p, entry = payload(base)
    for name in sorted(os.listdir(plain_dir)):
        if not name.endswith(".tarn") or name == "sound.tarn":
            continue
        archive = open(os.path.join(plain_dir, name), "rb").read()[VOLUME_HEADER:]
        wrapped = bytearray(base[:p]) + archive
        struct.pack_into("<I", wrapped, entry + 28, len(archive))
        cases["plain-" + name[: -len(".tarn")]] = wrapped

    for name, image in cases.items():
        with open(os.path.join(out, name + ".exe"), "wb") as f:
            f.write(image)
        print(name + ".exe")


if __name__ == "__main__":
    main()
