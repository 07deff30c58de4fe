#!/usr/bin/env bash
# labels: e2e native wine
# A folder of thousands of generated files goes through `tarnpack create
# --plain` and `tarnpack extract` and must come back identical: natively,
# with tarnpack.exe under Wine, and across the two. Also: the archive is the
# same whatever --jobs (the default: all cores), and one job extracts what
# many do (big.bin's blocks then decode on several threads), from plain
# archives and from packages.
# Usage: pack_roundtrip.sh REPO_ROOT   (TARNPACK / TARNPACK_EXE override the binaries)
set -uo pipefail
root="${1:?usage: pack_roundtrip.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
exe="${TARNPACK_EXE:-$root/build/win32/bin/tarnpack.exe}"
work=$(mktemp -d /tmp/tarn-e2e-XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail=0
check() { if "$@"; then :; else echo "FAIL: $*" >&2; fail=1; fi; }

source "$root/scripts/need-built.sh" || exit 1
tarn_need_built pack_roundtrip "$native"

# 3000 files in nested folders: text, random, empty, a few larger than a
# block, names with blanks and dots.
python3 - "$work/src" <<'PY'
import os, random, sys
base = sys.argv[1]
rng = random.Random(4242)
words = b"tarn lake stone moss ridge cairn fell beck ghyll scree "
for i in range(3000):
    d = os.path.join(base, "d%02d" % (i % 37), "s%d" % (i % 5))
    os.makedirs(d, exist_ok=True)
    kind = i % 7
    if kind == 0:
        data = b""
    elif kind == 1:
        data = rng.randbytes(rng.randrange(1, 40000))
    elif kind == 2:
        data = words * rng.randrange(1, 3000)
    else:
        data = bytes(rng.choice(words) for _ in range(rng.randrange(1, 3000)))
    name = ("file %d.v1.txt" % i) if i % 11 == 0 else ("f%04d.dat" % i)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)
with open(os.path.join(base, "big.bin"), "wb") as f:
    f.write(rng.randbytes(3_000_000) + b"\0" * 2_000_000)
PY
chmod a-w "$work/src/d01/s1/f0001.dat"

echo "native: create and extract"
# A first read settles the sources' access times, which the entries record.
find "$work/src" -type f -exec cat {} + > /dev/null
check "$native" create "$work/one.tarn" --plain --jobs 1 "$work/src"
check "$native" create "$work/many.tarn" --plain --jobs 8 "$work/src"
check "$native" create "$work/default.tarn" --plain "$work/src"
# Two plain archives byte for byte, apart from the volume header (its set
# identifier) and archive header bytes 788 to 1055 (the volume fields and
# the copy of the file name).
same_archive() {
  cmp <(tail -c +13 "$1" | head -c 788; tail -c +1069 "$1") <(tail -c +13 "$2" | head -c 788; tail -c +1069 "$2")
}
check same_archive "$work/one.tarn" "$work/many.tarn"
check same_archive "$work/one.tarn" "$work/default.tarn"
check "$native" extract "$work/one.tarn" "$work/out1" --jobs 1
check diff -r "$work/src" "$work/out1/src"
check "$native" extract "$work/many.tarn" "$work/outN" --jobs 8
check diff -r "$work/out1" "$work/outN"
check "$native" extract "$work/many.tarn" "$work/outD"
check diff -r "$work/out1" "$work/outD"
for d in outN outD; do
  [ "$(stat -c %Y "$work/out1/src/big.bin")" = "$(stat -c %Y "$work/$d/src/big.bin")" ] ||
    { echo "FAIL: $d: big.bin's time differs" >&2; fail=1; }
done
[ "$(stat -c %A "$work/out1/src/d01/s1/f0001.dat")" = "-r--r--r--" ] || { echo "FAIL: read-only bit lost" >&2; fail=1; }
# Modification times come back.
[ "$(stat -c %Y "$work/src/big.bin")" = "$(stat -c %Y "$work/out1/src/big.bin")" ] ||
  { echo "FAIL: times not restored" >&2; fail=1; }
# Extracting again refuses existing files, skips or overwrites on request.
"$native" extract "$work/one.tarn" "$work/out1" 2>/dev/null && { echo "FAIL: existing files overwritten" >&2; fail=1; }
check "$native" extract "$work/one.tarn" "$work/out1" --skip-existing
check "$native" extract "$work/one.tarn" "$work/out1" --overwrite --jobs 4
check diff -r "$work/src" "$work/out1/src"
# A package keeps its body in the container: many jobs read it at once and
# must extract what one does.
check "$native" create "$work/pkg.exe" "$work/src"
check "$native" extract "$work/pkg.exe" "$work/pkg1" --jobs 1
check diff -r "$work/src" "$work/pkg1/src"
for run in 1 2 3; do
  check "$native" extract "$work/pkg.exe" "$work/pkg8-$run" --jobs 8
  check diff -r "$work/pkg1" "$work/pkg8-$run"
done
# Compact records (the catalogue, version 1.1): deflate brings them, tarn
# blocks take them on request. The same files come back, and list shows the
# names, sizes, attributes and times the full records hold.
entries() { "$native" list --json "$1" | python3 -c 'import json,sys
for e in json.load(sys.stdin)["entries"]:
    e.pop("blocks"); e.pop("storedSize"); print(json.dumps(e, sort_keys=True))'; }
full_entries=$(entries "$work/one.tarn")
check "$native" create "$work/cat-deflate.tarn" --plain --method deflate "$work/src"
check "$native" create "$work/cat-deflate-1.tarn" --plain --method deflate --jobs 1 "$work/src"
check "$native" create "$work/cat-deflate-8.tarn" --plain --method deflate --jobs 8 "$work/src"
check same_archive "$work/cat-deflate.tarn" "$work/cat-deflate-8.tarn"
check same_archive "$work/cat-deflate.tarn" "$work/cat-deflate-1.tarn"
check "$native" create "$work/cat-tarn.tarn" --plain --records compact "$work/src"
check "$native" create "$work/cat.exe" --method deflate "$work/src"
for c in cat-deflate.tarn cat-tarn.tarn cat.exe; do
  [ "$("$native" info --json "$work/$c" | python3 -c 'import json,sys; print(json.load(sys.stdin)["records"])')" = compact ] ||
    { echo "FAIL: $c: records not compact" >&2; fail=1; }
  [ "$(entries "$work/$c")" = "$full_entries" ] || { echo "FAIL: $c lists other entries than one.tarn" >&2; fail=1; }
  check "$native" test "$work/$c" >/dev/null
  check "$native" extract "$work/$c" "$work/x-$c" --jobs 4
  check diff -r "$work/src" "$work/x-$c/src"
  # Times to the tick the format stores, empty files and nested folders alike.
  python3 - "$work/out1/src" "$work/x-$c/src" <<'PY' || { echo "FAIL: $c: extracted times differ from one.tarn's" >&2; fail=1; }
import os, sys
a, b = sys.argv[1:3]
bad = [os.path.join(d, f) for d, _, files in os.walk(a) for f in files
       if os.stat(os.path.join(d, f)).st_mtime_ns != os.stat(os.path.join(b, os.path.relpath(d, a), f)).st_mtime_ns]
if bad:
    sys.exit("times differ: " + ", ".join(bad[:3]))
PY
done
[ "$(stat -c %A "$work/x-cat.exe/src/d01/s1/f0001.dat")" = "-r--r--r--" ] || { echo "FAIL: cat.exe: read-only bit lost" >&2; fail=1; }
# Of 3000 small files the catalogue saves their full records (292 bytes each).
[ $(( $(stat -c %s "$work/cat-tarn.tarn") + 3000 * 250 )) -lt "$(stat -c %s "$work/one.tarn")" ] ||
  { echo "FAIL: cat-tarn.tarn is not 750 KB smaller than one.tarn" >&2; fail=1; }

# A damaged table of contents (block count against the chain, a huge
# count, an entry's size past the end) is reported as damage by list, test
# and extract: exit 1, never a short success.
mkdir -p "$work/small" && for i in $(seq 1 130); do echo "$i" > "$work/small/f$i.txt"; done
check "$native" create "$work/small.tarn" --plain "$work/small" >/dev/null
check "$native" create "$work/small.exe" "$work/small" >/dev/null
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def patch(src, dst, base, at, fmt, value):
    d = bytearray(open(src, "rb").read())
    struct.pack_into(fmt, d, base + at, value)
    open(dst, "wb").write(d)
plain = 12  # volume header
exe = open(work + "/small.exe", "rb").read()
body = struct.unpack_from("<H", exe, 0x12)[0] * 1024 + 1568  # container base + payload
patch(work + "/small.tarn", work + "/count1.tarn", plain, 2080 + 512, "<I", 1)
patch(work + "/small.tarn", work + "/count0.tarn", plain, 2080 + 512, "<I", 0)
patch(work + "/small.exe", work + "/count1.exe", body, 2080 + 512, "<I", 1)
patch(work + "/small.exe", work + "/hugecount.exe", body, 2080 + 512, "<I", 0x7FFFFFFF)
patch(work + "/small.exe", work + "/hugesize.exe", body, 2620 + 49 + 20, "<I", 0xFFFFFF00)
# A changed name in the sixth entry's record, which its checksum no longer
# matches: the list of entries breaks off there.
sixth = struct.unpack_from("<q", open(work + "/small.tarn", "rb").read(), plain + 2620 + 49 + 5 * 32 + 24)[0]
patch(work + "/small.tarn", work + "/lostlist.tarn", plain, sixth + 36, "<B", ord("g"))
PY
for bad in count1.tarn count0.tarn count1.exe hugecount.exe hugesize.exe lostlist.tarn; do
  for cmd in list test extract; do
    out=("$work/x-$bad")
    [ "$cmd" = extract ] || out=()
    timeout 20 "$native" "$cmd" "$work/$bad" "${out[@]}" >/dev/null 2>&1
    rc=$?
    [ $rc = 1 ] || { echo "FAIL: $cmd $bad: exit $rc, expected 1" >&2; fail=1; }
  done
done
lost=$("$native" extract "$work/lostlist.tarn" "$work/x-lost2" 2>&1)
grep -q "list of entries stopped after 5 entries" <<<"$lost" ||
  { echo "FAIL: extract does not say that the list of entries broke off: $lost" >&2; fail=1; }
# A dangling link is skipped with a warning that names it; the rest is stored.
mkdir -p "$work/bad" && echo x > "$work/bad/gone" && ln -s "$work/nowhere" "$work/bad/broken"
err=$("$native" create "$work/bad.tarn" --plain "$work/bad" 2>&1 >/dev/null) || { echo "FAIL: dangling link failed the create" >&2; fail=1; }
grep -qF "bad/broken: skipped: a link that leads nowhere" <<<"$err" || { echo "FAIL: no warning for the dangling link: $err" >&2; fail=1; }
"$native" list "$work/bad.tarn" 2>/dev/null | grep -qF 'bad\gone' || { echo "FAIL: the readable file was not stored" >&2; fail=1; }

if [ -z "${TARN_NO_WINE:-}" ] && [ -f "$exe" ] && command -v wine >/dev/null; then
  echo "wine: create and extract"
  w() { echo "Z:${1//\//\\}"; }
  check wine "$exe" create "$(w "$work/wine.tarn")" --plain --jobs 4 "$(w "$work/src")" </dev/null
  check wine "$exe" extract "$(w "$work/one.tarn")" "$(w "$work/outW")" --jobs 4 </dev/null
  check diff -r "$work/src" "$work/outW/src"
  check wine "$exe" extract "$(w "$work/pkg.exe")" "$(w "$work/pkgW")" --jobs 8 </dev/null
  check diff -r "$work/src" "$work/pkgW/src"
  # Without --jobs: every core, the same archive as one job on Linux.
  check wine "$exe" create "$(w "$work/wine-default.tarn")" --plain "$(w "$work/src")" </dev/null
  check same_archive "$work/one.tarn" "$work/wine-default.tarn"
  check wine "$exe" extract "$(w "$work/many.tarn")" "$(w "$work/outWD")" </dev/null
  check diff -r "$work/src" "$work/outWD/src"
  # Archives travel between hosts both ways.
  check "$native" extract "$work/wine.tarn" "$work/outX"
  check diff -r "$work/src" "$work/outX/src"
  # Compact records both ways: zlib's deflate and the catalogue of tarnpack.exe.
  check wine "$exe" extract "$(w "$work/cat.exe")" "$(w "$work/catW")" --jobs 4 </dev/null
  check diff -r "$work/src" "$work/catW/src"
  check wine "$exe" create "$(w "$work/wine-cat.tarn")" --plain --method deflate "$(w "$work/src")" </dev/null
  check "$native" extract "$work/wine-cat.tarn" "$work/catX"
  check diff -r "$work/src" "$work/catX/src"
else
  echo "pack_roundtrip: no tarnpack.exe or wine: Wine part skipped" >&2
fi
[ $fail = 0 ] && echo "pack_roundtrip: passed"
exit $fail
