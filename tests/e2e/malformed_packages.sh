#!/usr/bin/env bash
# labels: e2e native wine
# Malformed packages through every reader: each package of the corpus
# (malformed_mutate.py: one fault each, in a package as `tarnpack create`
# makes it) goes through `tarnpack list`, `test` and `extract` and a silent
# run of the package itself under Wine (-s -toFOLDER, under a timeout so a
# hang fails). Each is refused with its exit code, nothing is written beside
# the destination (a sentinel folder there stays as it was) or anywhere else,
# and every file left in a destination is a whole file of the sources.
# Usage: malformed_packages.sh REPO_ROOT
#   TARNPACK / WIN32_BIN override the binaries; WINEPREFIX, if exported, is
#   used as it is (and left running), else a private one is made.
set -uo pipefail
root="${1:?usage: malformed_packages.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
make_malformed="$(dirname "$native")/make_malformed"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"

source "$root/scripts/scratch-env.sh" malformed-e2e
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
w() { echo "Z:${1//\//\\}"; }

source "$root/scripts/need-built.sh" || exit 1
tarn_need_built malformed_packages "$native" "$make_malformed" "$win32bin/tarnsfx.exe"

# Sources: stored blocks (random), compressed blocks (zeros), a small file;
# and 130 files, which take two descriptor blocks.
src="$work/src"
mkdir -p "$src/files" "$src/many"
head -c 40000 /dev/urandom > "$src/files/random.bin"
head -c 100000 /dev/zero > "$src/files/zeros.bin"
printf 'note\n' > "$src/files/note.txt"
for i in $(seq 130); do printf '%s\n' "$i" > "$src/many/f$i.txt"; done
mkdir -p "$work/plain" "$work/cases"
"$native" create "$work/base.exe" "$src/files" >/dev/null &&
  "$native" create "$work/many.exe" "$src/many" >/dev/null &&
  "$native" create "$work/deflate.exe" --method deflate "$src/files" >/dev/null &&
  "$make_malformed" "$work/plain" &&
  python3 "$root/tests/e2e/malformed_mutate.py" "$work/cases" "$work/base.exe" "$work/many.exe" \
    "$work/deflate.exe" "$work/plain" >/dev/null || { echo "malformed_packages: building the corpus failed" >&2; exit 1; }

# A spanned package whose spanned flag is cleared, or whose volume 0 records
# another size: damage, told as such (not a failed read).
# Each keeps its own folder, as the header names its volumes span.0, span.1...
spanned() {  # NAME PYTHON-EDIT: a copy of the spanned package with one edit
  mkdir -p "$work/cases/$1"
  cp "$work/span".* "$work/cases/$1/"
  (cd "$work/cases/$1" && python3 -c "import struct; $2")
}
package() { if [ -d "$work/cases/$1" ]; then echo "$work/cases/$1/span.exe"; else echo "$work/cases/$1.exe"; fi; }
"$native" create "$work/span.exe" --volume-size 30000 "$src/files" >/dev/null || failed "creating the spanned package"
# The archive header sits at the container's base + 1568; dwFlags at +4.
header='b=bytearray(open("span.exe","rb").read()); h=struct.unpack_from("<H",b,0x12)[0]*1024+1568'
volume0='v=bytearray(open("span.0","rb").read())'
spanned span-flag-cleared "$header; b[h+4]&=0xFE; open('span.exe','wb').write(b)"
spanned volume0-size-smaller "$volume0; struct.pack_into('<I',v,8,20000); open('span.0','wb').write(v)"
spanned volume0-size-larger "$volume0; struct.pack_into('<I',v,8,40000); open('span.0','wb').write(v)"
spanned volume0-size-unlimited "$volume0; struct.pack_into('<I',v,8,0); open('span.0','wb').write(v)"

# NAME LIST TEST EXTRACT STUB: the exit codes each reader gives. list reads
# only the table of entries, so faults in block data or names pass it; the
# stub: 1 archive cannot be opened, 2 cannot be read, 3 output refused, 4
# an entry cannot be opened.
cases=(
  "flipped-byte            0 1 1 2"
  "cut-short               1 1 1 2"
  "count-below-chain       1 1 1 1"
  "count-above-chain       1 1 1 1"
  "overlapping-blocks      1 1 1 1"
  "huge-data-size          1 1 1 1"
  "deflate-under-tarn-tag  0 1 1 2"
  "plain-decodes-65535     0 1 2 2"
  "plain-stored-40000      0 1 2 2"
  "plain-parent-name       0 1 2 3"
  "plain-inner-parent-name 0 1 2 3"
  "plain-absolute-name     0 1 2 3"
  "plain-drive-name        0 1 2 3"
  "plain-device-name       0 1 2 4"
  "plain-stream-name       0 1 2 4"
  "plain-size-zero         0 1 2 2"
  "plain-size-at-block-edge 0 1 2 2"
  "plain-compact-slot-deleted 1 1 1 1"
  "plain-compact-catalogue-outside 1 1 1 1"
  "plain-compact-old-magic 0 1 2 2"
  "span-flag-cleared       1 1 1 1"
  "volume0-size-smaller    1 1 1 1"
  "volume0-size-larger     1 1 1 1"
  "volume0-size-unlimited  1 1 1 1"
)
[ "$(ls "$work/cases" | grep -c -v '\.[0-9]*$')" = "${#cases[@]}" ] || failed "the corpus and the table differ: $(ls "$work/cases")"

# check_destination CASE RUN: RUN/dest holds only whole files of the
# sources, the sentinel beside it is untouched and nothing else appeared in
# RUN.
check_destination() {
  local name="$1" run="$2" f rel
  while IFS= read -r f; do
    rel="${f#"$run/dest/"}"
    cmp -s "$f" "$src/$rel" || failed "$name: $rel in the destination is no whole file of the sources"
  done < <(find "$run/dest" -type f 2>/dev/null)
  [ "$(cat "$run/sentinel/keep.txt" 2>/dev/null)" = keep ] || failed "$name: the sentinel beside the destination changed"
  [ "$(ls -A "$run/sentinel")" = keep.txt ] || failed "$name: files appeared in the sentinel folder"
  local beside; beside=$(ls -A "$run" | grep -vx -e dest -e sentinel)
  [ -z "$beside" ] || failed "$name: written beside the destination: $beside"
}
# fresh DIR: a fresh destination and sentinel for one reader's run.
fresh() { rm -rf "$1"; mkdir -p "$1/sentinel"; echo keep > "$1/sentinel/keep.txt"; }

echo "native: list, test, extract"
for row in "${cases[@]}"; do
  read -r name want_list want_test want_extract _ <<<"$row"
  pkg=$(package "$name")
  timeout 20 "$native" list "$pkg" >/dev/null 2>&1; rc=$?
  [ "$rc" = "$want_list" ] || failed "$name: list exit $rc, expected $want_list"
  out=$(timeout 20 "$native" test "$pkg" 2>&1); rc=$?
  [ "$rc" = "$want_test" ] || failed "$name: test exit $rc, expected $want_test: $out"
  fresh "$work/run/$name"
  timeout 20 "$native" extract "$pkg" "$work/run/$name/dest" >/dev/null 2>&1; rc=$?
  [ "$rc" = "$want_extract" ] || failed "$name: extract exit $rc, expected $want_extract"
  check_destination "$name" "$work/run/$name"
done
escaped=$(find "$work" -name '*evil*' -not -path '*/dest/*' 2>/dev/null)
[ -z "$escaped" ] || failed "extract wrote outside the destination: $escaped"

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1; then
  echo "malformed_packages: wine missing; silent runs skipped"
  exit $fail
fi
# The stub needs a display for its hidden progress window even when silent.
source "$root/scripts/xvfb-env.sh"
if [ -z "${DISPLAY:-}" ]; then
  echo "malformed_packages: no Xvfb and no DISPLAY; silent runs skipped"
  exit $fail
fi
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-malformed-e2e-wine-$$"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"

echo "wine: silent runs"
for row in "${cases[@]}"; do
  read -r name _ _ _ want_stub <<<"$row"
  fresh "$work/stub/$name"
  (cd "$work/stub/$name" && timeout 30 wine "$(w "$(package "$name")")" -s "-to$(w "$work/stub/$name/dest")" \
     </dev/null >/dev/null 2>&1)
  rc=$?
  [ "$rc" = 124 ] && failed "$name: the silent run hung"
  [ "$rc" = "$want_stub" ] || failed "$name: silent run exit $rc, expected $want_stub"
  check_destination "$name (stub)" "$work/stub/$name"
done

# Names such as C:evil.txt or \evil.txt would land in the prefix's drive.
escaped=$(find "$work/stub" "$WINEPREFIX/drive_c" -name '*evil*' -not -path '*/dest/*' 2>/dev/null)
[ -z "$escaped" ] || failed "written outside the destination: $escaped"
exit $fail
