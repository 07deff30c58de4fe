#!/usr/bin/env bash
# labels: e2e native wine
# The packed stub (sfx/pack_stub.py): the shipped tarnsfx.exe looks to the
# system as the linked image does in memory and its payload gives back the
# linked code, data and relocations (packed_stub_check.py); the packer
# refuses what it cannot pack and leaves nothing behind. Under Wine, with no
# display: a copy whose packed code and data are written for another base
# (so that the loader must apply their relocations, as when the system moves
# the image) extracts a package whole; so does the linked image, whose
# loader starts the stub at once; a stub whose payload is damaged ends with
# 2 and extracts nothing.
# Usage: stub_packed.sh REPO_ROOT
#   TARNPACK / WIN32_BIN override the binaries.
set -uo pipefail
root="${1:?usage: stub_packed.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
stub="$win32bin/tarnsfx.exe"
linked="$win32bin/../sfx/tarnsfx-linked.exe"
packer="$root/sfx/pack_stub.py"

source "$root/scripts/need-built.sh" || exit 1
tarn_need_built stub_packed "$native" "$stub" "$win32bin/demo_app.exe"
[ -f "$linked" ] || { echo "stub_packed: no $linked (built with TARN_PACK_STUB=OFF); skipped"; exit 77; }

source "$root/scripts/scratch-env.sh" packed-e2e
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
w() { echo "Z:${1//\//\\}"; }

echo "native: the shipped stub against the linked image"
python3 "$root/tests/e2e/packed_stub_check.py" "$linked" "$stub" || failed "packed_stub_check on the shipped stub"

echo "native: refusals leave nothing behind"
printf 'MZ but no image' > "$work/not-pe.exe"
# refuse INPUT WHY ARGS...: exit 1, the reason named, no output.
refuse() {
  local input="$1" why="$2"; shift 2
  local err; err=$(python3 "$packer" "$input" "$work/out.exe" "$@" 2>&1); local rc=$?
  [ "$rc" = 1 ] || failed "$why: exit $rc"
  grep -qiF "$why" <<<"$err" || failed "$why: message was: $err"
  [ -e "$work/out.exe" ] && failed "$why: out.exe left behind"
  return 0
}
refuse "$work/not-pe.exe" "not an executable image"
refuse "$win32bin/demo_app.exe" "0 loader parameter blocks"
refuse "$stub" "packed already"
refuse "$linked" "not a multiple of 64 KiB" --payload-base 0x10001000

# The copy for the loader's relocation path: its packed code and data hold
# addresses for a base of 0x10000000, the system loads it at its header's
# (Wine always does, and starts no program it would have to move), and the
# loader must move them all.
python3 "$packer" "$linked" "$work/moved.exe" --payload-base 0x10000000 >/dev/null || failed "pack_stub --payload-base"
# A byte in the middle of the compressed code changed: the payload is the
# first section's raw data, the code's stream its first part (its length in
# the loader's parameter block).
python3 - "$root/sfx" "$stub" "$work/damaged.exe" <<'PY' || failed "damaging the payload"
import sys
sys.path.insert(0, sys.argv[1])
import pack_stub
image = pack_stub.Image(open(sys.argv[2], "rb").read())
first = min(image.sections, key=lambda s: s.rva)
image_stream = pack_stub.PARAMS.unpack_from(image.data, pack_stub.find_loader(image)[1])[5]
assert 0 < image_stream <= first.raw_size, (image_stream, first.raw_size)
image.data[first.raw_pointer + image_stream // 2] ^= 0x5A
open(sys.argv[3], "wb").write(image.data)
PY

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1; then
  echo "stub_packed: wine missing; runs under Wine skipped"
  exit $fail
fi
unset DISPLAY WAYLAND_DISPLAY
source "$root/scripts/wine-env.sh" "$work/wine"
own_wine=1

src="$work/src"
mkdir -p "$src/files/deep"
cp "$win32bin/demo_app.exe" "$src/files/app.exe"
head -c 300000 /dev/urandom > "$src/files/random.bin"
printf 'nested\r\n' > "$src/files/deep/note.txt"

# extract_with STUB NAME EXPECTED_EXIT: a package on STUB, run silently into
# a new folder.
extract_with() {
  local with="$1" name="$2" expected="$3"
  "$native" create "$work/$name.exe" --stub "$with" "$src/files" >/dev/null || { failed "create $name.exe"; return; }
  timeout 120 wine "$(w "$work/$name.exe")" -s "-to$(w "$work/$name-out")" \
    </dev/null >"$work/$name.log" 2>&1
  local rc=$?
  [ "$rc" = "$expected" ] || failed "$name.exe: exit $rc, expected $expected"
}

echo "wine: the shipped stub, the linked image and the moved copy extract whole"
extract_with "$stub" shipped 0
extract_with "$linked" linked 0
extract_with "$work/moved.exe" moved 0
for name in shipped linked moved; do
  diff -r "$src/files" "$work/$name-out/files" >/dev/null || failed "$name.exe: extracted files differ"
done

echo "wine: a damaged payload ends with 2 and extracts nothing"
extract_with "$work/damaged.exe" damaged 2
[ -e "$work/damaged-out" ] && failed "the damaged stub extracted into $work/damaged-out"

exit $fail
