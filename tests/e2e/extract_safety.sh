#!/usr/bin/env bash
# labels: e2e native wine
# Extraction writes nothing outside its folder through what already stands in
# it, and never leaves a short file under a final name: a folder link inside
# the destination refuses the entry, a hard link or a file link at a target is
# replaced (the file it shares or points to is untouched), a FIFO is refused
# without being opened, and a killed extraction leaves no short file that a
# rerun with --skip-existing would keep. Natively, with tarnpack.exe under
# Wine, and a silent package run under Wine.
# Usage: extract_safety.sh REPO_ROOT   (TARNPACK / TARNPACK_EXE override the binaries)
set -uo pipefail
root="${1:?usage: extract_safety.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
exe="${TARNPACK_EXE:-$root/build/win32/bin/tarnpack.exe}"
source "$root/scripts/scratch-env.sh" safety
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
w() { echo "Z:${1//\//\\}"; }
[ -x "$native" ] || { echo "extract_safety: $native missing" >&2; exit 1; }

mkdir -p "$work/src/link/deeper"
printf 'packaged victim\n' > "$work/src/link/victim.txt"
printf 'packaged deeper\n' > "$work/src/link/deeper/v.txt"
printf 'packaged plain\n' > "$work/src/plain.txt"
printf 'packaged other\n' > "$work/src/other.txt"
"$native" create "$work/a.tarn" --plain "$work/src" >/dev/null || { echo "FAIL: create" >&2; exit 1; }

# plant DEST: a folder link src/link -> outside, a hard link and a file link
# at two targets, each sharing or pointing to a file outside.
plant() {
  local dest="$1"
  rm -rf "$dest" "$dest.outside"
  mkdir -p "$dest/src" "$dest.outside"
  printf 'outside plain\n' > "$dest.outside/plain.txt"
  printf 'outside other\n' > "$dest.outside/other.txt"
  ln -s "$dest.outside" "$dest/src/link"
  ln "$dest.outside/plain.txt" "$dest/src/plain.txt"
  ln -s "$dest.outside/other.txt" "$dest/src/other.txt"
}
# verify DEST WHO: nothing outside changed, the targets replaced.
verify() {
  local dest="$1" who="$2"
  [ "$(ls "$dest.outside")" = "$(printf 'other.txt\nplain.txt')" ] || failed "$who: written through the folder link: $(ls -R "$dest.outside")"
  [ "$(cat "$dest.outside/plain.txt")" = "outside plain" ] || failed "$who: wrote through a hard link"
  [ "$(cat "$dest.outside/other.txt")" = "outside other" ] || failed "$who: wrote through a file link"
  [ "$(cat "$dest/src/plain.txt" 2>/dev/null)" = "packaged plain" ] || failed "$who: hard-linked target not replaced"
  [ "$(cat "$dest/src/other.txt" 2>/dev/null)" = "packaged other" ] || failed "$who: linked target not replaced"
  ls -a "$dest/src" | grep -q '^~tk' && failed "$who: temporary file left in $dest/src"
  return 0
}

echo "native: links in the destination"
plant "$work/n"
err=$("$native" extract "$work/a.tarn" "$work/n" --overwrite 2>&1 >/dev/null); rc=$?
[ "$rc" = 1 ] || failed "native: a refused entry gave exit $rc"
grep -q 'link.victim.txt: refused: .*link' <<<"$err" || failed "native: no reason given: $err"
verify "$work/n" native

echo "native: a FIFO at a target is refused, not opened"
mkdir -p "$work/f/src"
mkfifo "$work/f/src/plain.txt"
err=$(timeout 20 "$native" extract "$work/a.tarn" "$work/f" --overwrite 2>&1 >/dev/null); rc=$?
[ "$rc" = 124 ] && failed "native: extraction onto a FIFO hung"
grep -q 'plain.txt: refused: a FIFO' <<<"$err" || failed "native: FIFO message: $err"
[ -p "$work/f/src/plain.txt" ] || failed "native: the FIFO was replaced"

echo "native: a killed extraction leaves no short file"
mkdir -p "$work/big"
head -c 80000000 /dev/urandom > "$work/big/big.bin"
"$native" create "$work/big.tarn" --plain "$work/big" >/dev/null || failed "create big.tarn"
for delay in 0.05 0.15 0.3; do
  rm -rf "$work/k"
  "$native" extract "$work/big.tarn" "$work/k" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ -e "$work/k/big/big.bin" ]; then
    cmp -s "$work/big/big.bin" "$work/k/big/big.bin" || failed "killed after ${delay}s: a short big.bin under its final name"
  fi
  "$native" extract "$work/big.tarn" "$work/k" --skip-existing >/dev/null 2>&1 || failed "rerun after a kill"
  cmp -s "$work/big/big.bin" "$work/k/big/big.bin" || failed "rerun with --skip-existing after a kill at ${delay}s kept a wrong file"
done
rm -rf "$work/big" "$work/big.tarn" "$work/k"

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1 || [ ! -f "$exe" ]; then
  echo "extract_safety: wine or tarnpack.exe missing; runs under Wine skipped"
  exit $fail
fi
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-safety-wine-$$"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"

echo "wine: tarnpack.exe and links in the destination"
plant "$work/x"
err=$(wine "$exe" extract "$(w "$work/a.tarn")" "$(w "$work/x")" --overwrite 2>&1 </dev/null >/dev/null); rc=$?
[ "$rc" = 1 ] || failed "tarnpack.exe: a refused entry gave exit $rc"
grep -q 'refused: .*link' <<<"$err" || failed "tarnpack.exe: no reason given: $err"
verify "$work/x" tarnpack.exe

source "$root/scripts/xvfb-env.sh"
echo "wine: a silent package run and links in the destination"
"$native" create "$work/pkg.exe" "$work/src" >/dev/null || failed "create pkg.exe"
# Hard and file links are replaced; the folder link ends the job with 3.
plant "$work/p"
timeout 120 wine "$(w "$work/pkg.exe")" -s "-to$(w "$work/p")" </dev/null >/dev/null 2>&1; rc=$?
[ "$rc" = 3 ] || failed "stub: a folder link in the path gave exit $rc, expected 3"
[ "$(ls "$work/p.outside")" = "$(printf 'other.txt\nplain.txt')" ] || failed "stub: written through the folder link"
[ "$(cat "$work/p.outside/plain.txt")" = "outside plain" ] || failed "stub: wrote through a hard link"
[ "$(cat "$work/p.outside/other.txt")" = "outside other" ] || failed "stub: wrote through a file link"
exit $fail
