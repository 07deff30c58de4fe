#!/usr/bin/env python3
"""Single-byte mutation sweep over small packages, through tarnpack.

mutation_sweep.py [TARNPACK] [--jobs N]   (run by mutation_sweep.sh)

Builds two packages of the same few files (compact records and full
records), then changes one byte at a time over the archive header's fields,
the sub-header, every descriptor block header and used slot, every full
record, the entry catalogue and every block frame (its header and the first
and last bytes of its data). Each mutant goes through `tarnpack extract` and
`tarnpack test`; the outcomes are counted:

  refused      extract exits non-zero
  same         extract exits 0 with every file, byte for byte, and no other
  WRONG        extract exits 0 with other names or other bytes
  disagree     test and extract differ on whether the package is sound

Prints the counts per package and exits 1 when any mutant is WRONG or
test and extract disagree on one.
"""
import concurrent.futures
import filecmp
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from malformed_mutate import payload  # noqa: E402

SUB_HEADER = 2080
FIRST_BLOCK = 2620
BLOCK_HEADER = 49
SLOT = 32
RECORD = 292
FRAME = 16
CATALOGUE_TYPE = 3
FULL_TYPE = 1


def frames(image, start, end):
    """(offset, stored size) of the frames from start to end."""
    found = []
    while start + FRAME <= end:
        size = struct.unpack_from("<I", image, start + 8)[0]
        found.append((start, size))
        start += FRAME + size
    return found


def positions(image):
    """The byte positions the sweep changes, with what each belongs to."""
    p, _ = payload(image)
    where = {}

    def add(start, length, what):
        for i in range(start, min(start + length, len(image))):
            where.setdefault(i, what)

    add(p, 20, "header")
    add(p + 792, 4, "header")
    add(p + SUB_HEADER + 512, FIRST_BLOCK - SUB_HEADER - 512, "sub-header")
    block = p + FIRST_BLOCK
    while True:
        add(block + 40, 9, "block header")
        used = image[block + 48]
        for s in range(used):
            slot = block + BLOCK_HEADER + s * SLOT
            add(slot + 16, 16, "slot")
            kind, size, at = struct.unpack_from("<IIq", image, slot + 16)
            data = p + at
            if kind == CATALOGUE_TYPE:
                add(data, size, "catalogue")
                continue
            first = data
            if kind == FULL_TYPE:
                add(data, RECORD, "record")
                first = data + RECORD
            for offset, stored in frames(image, first, data + size):
                add(offset, FRAME, "frame")
                add(offset + FRAME, min(stored, 8), "frame")
                add(offset + FRAME + max(stored - 8, 0), min(stored, 8), "frame")
        nxt = struct.unpack_from("<q", image, block + 40)[0]
        if nxt == 0:
            return where
        block = p + nxt


def same_tree(out, src):
    listed = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
    wanted = sorted(os.path.relpath(os.path.join(d, f), src) for d, _, fs in os.walk(src) for f in fs)
    if listed != wanted:
        return False
    return all(filecmp.cmp(os.path.join(out, f), os.path.join(src, f), shallow=False) for f in listed)


def run_one(tarnpack, work, src, image, position, flip, index):
    mutant = bytearray(image)
    mutant[position] ^= flip
    path = os.path.join(work, "m%d.exe" % index)
    out = os.path.join(work, "o%d" % index)
    with open(path, "wb") as f:
        f.write(mutant)
    try:
        extract = subprocess.run([tarnpack, "extract", "-q", path, out], capture_output=True, timeout=30).returncode
        test = subprocess.run([tarnpack, "test", "-q", path], capture_output=True, timeout=30).returncode
    except subprocess.TimeoutExpired:
        extract = test = "hang"
    if extract == 0:
        outcome = "same" if same_tree(out, src) else "WRONG"
    else:
        outcome = "refused"
    disagree = (extract == 0) != (test == 0)
    os.remove(path)
    shutil.rmtree(out, ignore_errors=True)
    return outcome, disagree, extract


def main():
    args = sys.argv[1:]
    jobs = 6
    if "--jobs" in args:
        i = args.index("--jobs")
        jobs = int(args[i + 1])
        del args[i : i + 2]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    tarnpack = args[0] if args else os.path.join(root, "build", "native", "bin", "tarnpack")
    work = tempfile.mkdtemp(prefix="tarn-sweep-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(os.path.join(src, "sub"))
        rng = random.Random(7)
        with open(os.path.join(src, "a.txt"), "wb") as f:
            f.write(b"".join(b"line %d of the text file\n" % i for i in range(200)))
        with open(os.path.join(src, "sub", "b.bin"), "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(20000)))
        with open(os.path.join(src, "sub", "c.txt"), "wb") as f:
            f.write(b"c\n")
        wrong = 0
        disagreements = 0
        for records in ("compact", "full"):
            package = os.path.join(work, records + ".exe")
            subprocess.run([tarnpack, "create", "-q", "--records", records, package, src + "/"], check=True)
            image = open(package, "rb").read()
            where = positions(image)
            tasks = []
            for position in sorted(where):
                flips = (0x01, 0x80) if where[position] in ("slot", "block header", "sub-header") else (0x01,)
                for flip in flips:
                    tasks.append((position, flip, where[position]))
            counts = {}
            with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
                futures = {
                    pool.submit(run_one, tarnpack, work, src, image, position, flip, i): (position, flip, what)
                    for i, (position, flip, what) in enumerate(tasks)
                }
                for future in concurrent.futures.as_completed(futures):
                    position, flip, what = futures[future]
                    outcome, disagree, code = future.result()
                    key = (what, outcome)
                    counts[key] = counts.get(key, 0) + 1
                    if disagree:
                        disagreements += 1
                        counts[(what, "disagree")] = counts.get((what, "disagree"), 0) + 1
                        print("disagree: %s package, %s byte at %d ^ 0x%02X" % (records, what, position, flip))
                    if outcome == "WRONG":
                        wrong += 1
                        print("WRONG: %s package, %s byte at %d ^ 0x%02X" % (records, what, position, flip))
            print("%s records: %d mutants" % (records, len(tasks)))
            for what in sorted({k[0] for k in counts}):
                row = ", ".join("%s %d" % (o, counts.get((what, o), 0)) for o in ("refused", "same", "WRONG", "disagree"))
                print("  %-13s %s" % (what, row))
            total = {o: sum(v for k, v in counts.items() if k[1] == o) for o in ("refused", "same", "WRONG", "disagree")}
            print("  %-13s %s" % ("all", ", ".join("%s %d" % kv for kv in total.items())))
        return 1 if wrong or disagreements else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
