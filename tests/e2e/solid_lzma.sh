#!/usr/bin/env bash
# labels: e2e native wine
# Packages and archives of solid LZMA groups end to end: `tarnpack create
# --method lzma` in every group shape (one group, a file larger than its
# group, a group per file, many tiny files), an executable among the files
# (its groups coded after the x86 branch filter, the others not), plain
# archives in volumes whose groups cross volume files, the same bytes for
# any --jobs, a description file naming the method, and `info` showing the
# groups and their methods and the packed table of contents (text and
# JSON). The table of contents is one record at the archive's end (version
# 1.3): a damaged one keeps the archive from opening with nothing listed,
# and spanned packages whose record crosses a volume boundary or lies in
# the last volume extract.
# Damage: a changed byte in a group's stream makes `test` name the entry and
# `extract` leave no file of it. Under Wine: tarnpack.exe lists, tests and
# extracts what tarnpack made (one decoder, one verdict), refuses to create
# the method, and the stub extracts the package silently (also spanned and
# with a licence) and with its progress window, and a large group damaged in
# its middle or with a file that cannot be written ends the run as before.
# Usage: solid_lzma.sh REPO_ROOT   (TARNPACK / TARNPACK_EXE / WIN32_BIN override the binaries)
set -uo pipefail
root="${1:?usage: solid_lzma.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
exe="${TARNPACK_EXE:-$win32bin/tarnpack.exe}"
source "$root/scripts/scratch-env.sh" solid-e2e
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
check() { "$@" || failed "$*"; }
w() { echo "Z:${1//\//\\}"; }
source "$root/scripts/need-built.sh" || exit 1
tarn_need_built solid_lzma "$native"

# Text that compresses, noise that does not, empty files, 400 tiny files and
# one file larger than the small groups below.
python3 - "$work/src" <<'PY'
import os, random, sys
base = sys.argv[1]
rng = random.Random(77)
os.makedirs(os.path.join(base, "tiny"))
for i in range(400):
    with open(os.path.join(base, "tiny", "t%03d.txt" % i), "wb") as f:
        f.write(b"line %d\n" % i * (i % 5))
words = b"tarn lake stone moss ridge cairn fell beck "
with open(os.path.join(base, "text.txt"), "wb") as f:
    f.write(bytes(rng.choice(words) for _ in range(200000)))
with open(os.path.join(base, "noise.bin"), "wb") as f:
    f.write(rng.randbytes(150000))
with open(os.path.join(base, "large.bin"), "wb") as f:
    f.write(words * 20000 + rng.randbytes(50000))
open(os.path.join(base, "empty"), "wb").close()
PY
# An x86 executable from the build: the stub, or the start of tarnpack.
mkdir -p "$work/src/bin"
if [ -f "$win32bin/tarnsfx.exe" ]; then cp "$win32bin/tarnsfx.exe" "$work/src/bin/"
else head -c 300000 "$native" > "$work/src/bin/tarnpack-start"; fi
find "$work/src" -type f -exec cat {} + >/dev/null

echo "native: every shape of group round trips"
for size in default 0 100000 1000000; do
  opt=(); [ $size = default ] || opt=(--solid-size $size)
  check "$native" create -q "$work/s-$size.tarn" --plain --method lzma "${opt[@]}" "$work/src"
  check "$native" test -q "$work/s-$size.tarn"
  check "$native" extract -q "$work/s-$size.tarn" "$work/out-$size"
  check diff -r "$work/src" "$work/out-$size/src"
done
groups() { "$native" info --json "$1" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["solidGroups"]))'; }
[ "$(groups "$work/s-default.tarn")" = 1 ] || failed "the default group size does not hold 1 MB of files in one group"
nonempty=$(find "$work/src" -type f -size +0 | wc -l)
[ "$(groups "$work/s-0.tarn")" = "$nonempty" ] || failed "--solid-size 0 does not give a group per file"

echo "native: the same archive for any --jobs; one entry alone"
# (One name in two folders: a plain archive records its own name.)
mkdir -p "$work/j1" "$work/j8"
check "$native" create -q "$work/j1/j.tarn" --plain --method lzma --solid-size 100000 --jobs 1 "$work/src"
check "$native" create -q "$work/j8/j.tarn" --plain --method lzma --solid-size 100000 --jobs 8 "$work/src"
cmp -s "$work/j1/j.tarn" "$work/j8/j.tarn" || failed "--jobs 1 and --jobs 8 give different archives"
check "$native" extract -q "$work/j8/j.tarn" "$work/one" 'src/tiny/t399.txt'
check cmp "$work/src/tiny/t399.txt" "$work/one/src/tiny/t399.txt"
[ -e "$work/one/src/text.txt" ] && failed "extracting one entry wrote others"

echo "native: info shows the groups and their methods, and the JSON fits its schema"
info=$("$native" info "$work/s-100000.tarn")
grep -q '^methods: *lzma' <<<"$info" || failed "info does not name the method: $info"
grep -q '^solid groups: .*, 1 with the x86 filter;' <<<"$info" || failed "info shows no groups or filters: $info"
grep -q '^  group in slot .*: lzma+x86, 1 entries' <<<"$info" || failed "info shows no filtered group: $info"
grep -q '^  group in slot .*: lzma, ' <<<"$info" || failed "info shows no unfiltered group: $info"
methods() { "$native" info --json "$1" | python3 -c 'import json,sys; print(" ".join(sorted(set(g["method"] for g in json.load(sys.stdin)["solidGroups"]))))'; }
[ "$(methods "$work/s-100000.tarn")" = "lzma lzma+x86" ] || failed "groups of 100000 bytes: not the executable's alone filtered"
[ "$(methods "$work/s-default.tarn")" = "lzma+x86" ] || failed "one group with an executable among its files is not filtered"
"$native" info --json "$work/s-100000.tarn" | python3 "$root/tests/e2e/json_schema_check.py" \
  "$root/docs/tarnpack-info.schema.json" || failed "info --json does not fit the schema"

echo "native: the table of contents is packed at the archive's end"
grep -q '^dwVersionMinor: *3$' <<<"$info" || failed "an lzma archive is not of version 1.3: $info"
grep -q '^packed index: *[0-9]* descriptor block(s) and the catalogue in [0-9]* bytes$' <<<"$info" \
  || failed "info shows no packed index: $info"
"$native" info --json "$work/s-100000.tarn" | python3 -c '
import json, sys
p = json.load(sys.stdin)["packedIndex"]
assert p["blocks"] >= 4 and 32 < p["packedBytes"] < 2000, p' || failed "info --json gives no sound packedIndex"
# The packed index's archive position and length, where the sub-header
# says: in a plain archive position p is file offset 12 + p; in a spanned
# package's volume set (NAME.0, NAME.1, ...) position p is set position
# p - 2080, and every volume file has its 12-byte header.
record_at() {
  python3 - "$1" "${2:-plain}" <<'PY'
import os, struct, sys
path, shape = sys.argv[1], sys.argv[2]
if shape == "plain":
    data, start = open(path, "rb").read()[12:], 0
else:
    stem, data, n = path[:-2], b"", 0
    while os.path.exists("%s.%d" % (stem, n)):
        data += open("%s.%d" % (stem, n), "rb").read()[12:]
        n += 1
    start = 2080
at = struct.unpack_from("<q", data, 2080 - start + 516)[0]
size = 36 + struct.unpack_from("<I", data, at - start + 12)[0]
print(at, size)
PY
}
read -r at size < <(record_at "$work/s-100000.tarn")
[ $((12 + at + size)) = "$(stat -c %s "$work/s-100000.tarn")" ] || failed "the packed index does not end the archive"
cp "$work/s-100000.tarn" "$work/index-damaged.tarn"
printf '\xA5' | dd of="$work/index-damaged.tarn" bs=1 seek=$((12 + at + 40)) conv=notrunc status=none
out=$("$native" list "$work/index-damaged.tarn" 2>"$work/index-damaged.err"); rc=$?
[ $rc = 1 ] || failed "list of a damaged packed index exits $rc"
[ -z "$out" ] || failed "list of a damaged packed index listed: $out"
grep -q "packed index's checksum does not match" "$work/index-damaged.err" \
  || failed "list does not say the packed index is damaged: $(cat "$work/index-damaged.err")"

echo "native: volumes that a group crosses"
check "$native" create -q "$work/vol.tarn" --plain --method lzma --volume-size 40000 "$work/src"
[ -f "$work/vol.3" ] || failed "no fourth volume"
check "$native" extract -q "$work/vol.tarn" "$work/out-vol"
check diff -r "$work/src" "$work/out-vol/src"

echo "native: a description file names the method"
mkdir -p "$work/proj"
printf "output = 'desc.tarn'\nplain = true\nmethod = 'lzma'\nsolid-size = 0\nsources = ['%s']\n" "$work/src" > "$work/proj/p.toml"
(cd "$work/proj" && "$native" create -q --from p.toml) || failed "create --from with method lzma"
[ "$(groups "$work/proj/desc.tarn")" = "$nonempty" ] || failed "the description's solid-size was not taken"

echo "native: refusals"
for args in "--method deflate --solid-size 5" "--method lzma --records full" "--method lzma --solid-size lots"; do
  # shellcheck disable=SC2086
  "$native" create -q "$work/bad.tarn" --plain $args "$work/src" 2>/dev/null && failed "create accepted $args"
  [ -e "$work/bad.tarn" ] && failed "create $args left a file"
done

echo "native: a damaged group names its entry and leaves no file of it"
cp "$work/s-default.tarn" "$work/damaged.tarn"
python3 - "$work/damaged.tarn" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.find(b"TSLG")  # the group's header; its stream starts past the checksums
data[at + (len(data) - at) // 4] ^= 0xFF  # inside the stream: the group is most of the archive
open(path, "wb").write(data)
PY
out=$("$native" test "$work/damaged.tarn" 2>&1); rc=$?
[ $rc = 1 ] || failed "test of a damaged group exits $rc: $out"
grep -q 'damaged: src\\.*solid group' <<<"$out" || failed "test does not name the damaged entry: $out"
"$native" extract -q "$work/damaged.tarn" "$work/out-damaged" 2>"$work/damaged.err"
rc=$?; [ $rc = 1 ] || failed "extract of a damaged group exits $rc"
# Whatever was refused is not there, and what is there is whole.
while IFS= read -r f; do
  rel=${f#"$work/out-damaged/"}
  cmp -s "$f" "$work/$rel" || failed "extract wrote a damaged $rel"
done < <(find "$work/out-damaged" -type f)
grep -q 'solid group is damaged' "$work/damaged.err" || failed "extract does not say the group is damaged"

echo "native: one damaged group among several is reported the same on 1 thread and on 8"
cp "$work/s-100000.tarn" "$work/damaged-one.tarn"
python3 - "$work/damaged-one.tarn" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
heads = [i for i in range(len(data)) if data.startswith(b"TSLG", i)]
at = heads[len(heads) // 2]  # a group in the middle; its stream runs up to the next one
data[at + (heads[len(heads) // 2 + 1] - at) // 2] ^= 0xFF
open(path, "wb").write(data)
PY
one=$("$native" test -v --jobs 1 "$work/damaged-one.tarn" 2>&1); rc1=$?
eight=$("$native" test -v --jobs 8 "$work/damaged-one.tarn" 2>&1); rc8=$?
[ $rc1 = 1 ] && [ $rc8 = 1 ] || failed "test of one damaged group exits $rc1 (1 job) and $rc8 (8 jobs)"
[ "$one" = "$eight" ] || failed "test reports differently on 8 jobs: $(diff <(echo "$one") <(echo "$eight"))"
grep -q '^damaged: .*solid group' <<<"$one" || failed "test does not name the damaged group's entries: $one"
sound_before=$(sed -n '1,/^damaged: /p' <<<"$one" | grep -c '^sound: ')
sound_after=$(sed -n '/^damaged: /,$p' <<<"$one" | grep -c '^sound: ')
[ "$sound_before" -gt 0 ] && [ "$sound_after" -gt 0 ] \
  || failed "no sound entries reported around the damaged group: $one"
grep -q ' tested, .* sound, [1-9][0-9]* damaged$' <<<"$one" || failed "test's summary counts no damage: $one"

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1 || [ ! -f "$exe" ]; then
  echo "solid_lzma: wine or tarnpack.exe missing; runs under Wine skipped"
  [ $fail = 0 ] && echo "solid_lzma: passed"
  exit $fail
fi
# The window run needs a display; Wine takes it when its server starts.
source "$root/scripts/xvfb-env.sh"
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-solid-e2e-wine-$$"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"

echo "wine: tarnpack.exe reads what tarnpack made and refuses to create it"
check wine "$exe" test -q "$(w "$work/s-100000.tarn")" </dev/null
check wine "$exe" extract -q "$(w "$work/vol.tarn")" "$(w "$work/outW")" </dev/null
check diff -r "$work/src" "$work/outW/src"
wine "$exe" test "$(w "$work/damaged.tarn")" </dev/null >/dev/null 2>&1
[ $? = 1 ] || failed "tarnpack.exe does not find the damaged group"
wine "$exe" create "$(w "$work/w.tarn")" --plain --method lzma "$(w "$work/src")" </dev/null >/dev/null 2>&1 &&
  failed "tarnpack.exe created an lzma archive"

echo "wine: the stub extracts silently, one file and spanned"
check "$native" create -q "$work/pkg.exe" --method lzma --solid-size 300000 "$work/src"
timeout 300 wine "$(w "$work/pkg.exe")" -s "-to$(w "$work/outS")" </dev/null >/dev/null 2>&1
rc=$?; [ $rc = 0 ] || failed "the silent run of the lzma package ended with $rc"
check diff -r "$work/src" "$work/outS/src"
check "$native" create -q "$work/span.exe" --method lzma --volume-size 100000 "$work/src"
timeout 300 wine "$(w "$work/span.exe")" -s "-to$(w "$work/outSpan")" </dev/null >/dev/null 2>&1
rc=$?; [ $rc = 0 ] || failed "the silent run of the spanned lzma package ended with $rc"
check diff -r "$work/src" "$work/outSpan/src"
echo "wine: spanned packages whose packed index crosses into the last volume or lies in it"
# The body from archive position 2080 on is the volume set's: its volume 0
# (span.0) starts with the sub-header. The record's place does not depend on
# the volume size, so one probe tells where it is.
read -r at size < <(record_at "$work/span.0" spanned)
for kind in crossing last; do
  if [ $kind = crossing ]; then vs=$((at - 2080 + size / 2)); else vs=$((at - 2080 - 100)); fi
  mkdir -p "$work/$kind"
  check "$native" create -q "$work/$kind/p.exe" --method lzma --volume-size $vs "$work/src"
  [ -f "$work/$kind/p.1" ] && [ ! -f "$work/$kind/p.2" ] || failed "$kind: not two volumes"
  check "$native" test -q "$work/$kind/p.exe"
  timeout 300 wine "$(w "$work/$kind/p.exe")" -s "-to$(w "$work/out-$kind")" </dev/null >/dev/null 2>&1
  rc=$?; [ $rc = 0 ] || failed "the silent run of the $kind package ended with $rc"
  check diff -r "$work/src" "$work/out-$kind/src"
done
echo "wine: a package with a licence, silent, and one that shows its progress window"
printf '{\\rtf1 The licence.}' > "$work/licence.rtf"
check "$native" create -q "$work/lic.exe" --method lzma --license "$work/licence.rtf" "$work/src"
[ "$(methods "$work/lic.exe")" = "lzma+x86" ] || failed "the package's group with an executable is not filtered"
check "$native" test -q "$work/lic.exe"
timeout 300 wine "$(w "$work/lic.exe")" -s "-to$(w "$work/outL")" </dev/null >/dev/null 2>&1
rc=$?; [ $rc = 0 ] || failed "the silent run of the lzma package with a licence ended with $rc"
check diff -r "$work/src" "$work/outL/src"
# A package that carries its destination starts its window without asking.
check "$native" create -q "$work/window.exe" --method lzma --extract-to "$(w "$work/outWin")" "$work/src"
timeout 300 wine "$(w "$work/window.exe")" </dev/null >/dev/null 2>&1
rc=$?; [ $rc = 0 ] || failed "the window run of the lzma package ended with $rc"
check diff -r "$work/src" "$work/outWin/src"
cp "$work/pkg.exe" "$work/pkg-damaged.exe"
python3 - "$work/pkg-damaged.exe" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.rfind(b"TSLG")  # the last group's header (the stub's code holds the tag too)
data[at + 36 + 4 + 20] ^= 0xFF  # early in its stream, past its one checksum
open(path, "wb").write(data)
PY
timeout 300 wine "$(w "$work/pkg-damaged.exe")" -s "-to$(w "$work/outSD")" </dev/null >/dev/null 2>&1
rc=$?; [ $rc = 2 ] || failed "the stub's silent run of a damaged group ended with $rc, not 2"

echo "wine: a group of many chunks, damaged in its middle or with a file that cannot be written"
# The stub decodes ahead of its writes: the damage is met before the files
# in front of it are written, and a write that fails stops the decoding.
python3 - "$work/many" <<'PY'
import os, random, sys
rng = random.Random(5)
os.makedirs(sys.argv[1])
words = b"tarn lake stone moss ridge cairn fell beck "
for i in range(40):
    with open(os.path.join(sys.argv[1], "f%02d.bin" % i), "wb") as f:
        f.write(bytes(rng.choice(words) for _ in range(100000)) + rng.randbytes(100000))
PY
check "$native" create -q "$work/many.exe" --method lzma "$work/many"
cp "$work/many.exe" "$work/many-damaged.exe"
python3 - "$work/many-damaged.exe" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.rfind(b"TSLG")
data[at + (len(data) - at) // 2] ^= 0xFF  # halfway through the group's stream
open(path, "wb").write(data)
PY
# Every file there is whole; the damaged one and those after it are not there.
only_whole() {
  local n=0 f
  for f in "$1"/many/*; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    cmp -s "$f" "$work/many/${f##*/}" || failed "the stub wrote a damaged ${f##*/}"
  done
  echo $n
}
timeout 300 wine "$(w "$work/many-damaged.exe")" -s "-to$(w "$work/outMD")" </dev/null >/dev/null 2>&1
rc=$?; [ $rc = 2 ] || failed "the silent run of a group damaged in its middle ended with $rc, not 2"
n=$(only_whole "$work/outMD"); [ "$n" -gt 0 ] && [ "$n" -lt 40 ] || failed "the damaged run left $n whole files"
[ -e "$work/outMD/many/f39.bin" ] && failed "a file after the damage was written"
mkdir -p "$work/outMB/many/f20.bin"  # a folder where a file goes
timeout 300 wine "$(w "$work/many.exe")" -s "-to$(w "$work/outMB")" </dev/null >/dev/null 2>&1
rc=$?; [ $rc = 3 ] || failed "the silent run that cannot write f20.bin ended with $rc, not 3"
n=$(only_whole "$work/outMB"); [ "$n" = 20 ] || failed "the run that cannot write f20.bin left $n files, not the 20 before it"
[ $fail = 0 ] && echo "solid_lzma: passed"
exit $fail
