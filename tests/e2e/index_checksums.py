#!/usr/bin/env python3
"""Clears the index checksums of an archive, as a writer without them leaves it.

Tests that forge an archive by patching its records call this afterwards, so
that what they check is the reader's handling of the forged value rather than
the index checksum that would refuse it first.

index_checksums.py FILE   (a plain archive or a package; changed in place)
"""
import struct
import sys

VOLUME_HEADER = 12        # before the archive in a plain archive's first volume
FIRST_BLOCK = 2620        # the first descriptor block, from the archive's start
NEXT_BLOCK = 40           # llNextBlock in a block header
USED = 48                 # bUsed in a block header
BLOCK_HEADER = 49
SLOT = 32
CHECKSUM = 8              # tag and CRC at the start of each abReserved


def archive_start(image):
    """Where the archive starts: after a package's stub and container entry,
    or after a plain volume's header."""
    if image[:2] == b"MZ":
        base = struct.unpack_from("<H", image, 0x12)[0] * 1024
        entry = base + 20 + 12
        return base + struct.unpack_from("<I", image, entry + 40)[0]
    return VOLUME_HEADER


def clear(image):
    start = archive_start(image)
    block = FIRST_BLOCK
    while block:
        at = start + block
        image[at:at + CHECKSUM] = bytes(CHECKSUM)
        for slot in range(image[at + USED]):
            s = at + BLOCK_HEADER + slot * SLOT
            image[s:s + CHECKSUM] = bytes(CHECKSUM)
        block = struct.unpack_from("<q", image, at + NEXT_BLOCK)[0]
    return image


if __name__ == "__main__":
    data = bytearray(open(sys.argv[1], "rb").read())
    open(sys.argv[1], "wb").write(clear(data))
