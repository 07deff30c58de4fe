#!/usr/bin/env bash
# Whole packages of one folder, side by side in one run: the standard
# writer, --level best, --method deflate (and deflate at best), --method
# lzma (solid groups), against NSIS installers of the same files (zlib,
# nsis_zlib.nsi, and LZMA solid, nsis_lzma_solid.nsi), a 7z archive at -mx5
# and tar + xz. Prints size, size against the input and against each NSIS
# installer, and what building cost: CPU seconds (MB/s of input per core)
# and wall-clock seconds (MB/s in all). Then, under Wine, silent runs of
# the standard, deflate and lzma packages and both NSIS installers,
# interleaved for ROUNDS rounds, each extracting the whole folder: medians
# and ratios. Figures only; nothing here passes or fails.
# Usage: bench/codec/run_packages.sh CORPUS_DIR [ROUNDS]   (TARNPACK overrides the binary)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
corpus="${1:?usage: run_packages.sh CORPUS_DIR [ROUNDS]}"
rounds="${2:-7}"
source "$root/scripts/need-built.sh" || exit 1
tarn_build_hint="build tarnpack first" tarn_need_built run_packages "$tarnpack"
command -v makensis >/dev/null || { echo "run_packages: makensis missing" >&2; exit 1; }
source "$root/scripts/scratch-env.sh" pkg-bench

input=$(find "$corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
files=$(find "$corpus" -type f | wc -l)
echo "input: $corpus, $files files, $input bytes"
find "$corpus" -type f -exec cat {} + >/dev/null  # page cache

# build NAME COMMAND...: runs it, records CPU seconds (user + system) and
# wall-clock seconds.
declare -A cpu wall
build() {
  local name="$1"; shift
  /usr/bin/time -o "$work/time-$name" -f '%U %S %e' "$@" >/dev/null 2>&1 || echo "run_packages: $name failed" >&2
  cpu[$name]=$(awk '{print $1 + $2}' "$work/time-$name")
  wall[$name]=$(awk '{print $3}' "$work/time-$name")
}
build standard "$tarnpack" create "$work/standard.exe" --jobs "$(nproc)" "$corpus"
build best "$tarnpack" create "$work/best.exe" --level best "$corpus"
build deflate "$tarnpack" create "$work/deflate.exe" --method deflate "$corpus"
build deflate-best "$tarnpack" create "$work/deflate-best.exe" --method deflate --level best "$corpus"
build lzma "$tarnpack" create "$work/lzma.exe" --method lzma "$corpus"
build nsis makensis -V1 "-DSOURCE=$corpus" "-DOUT=$work/nsis.exe" "$here/nsis_zlib.nsi"
build nsis-lzma makensis -V1 "-DSOURCE=$corpus" "-DOUT=$work/nsis-lzma.exe" "$here/nsis_lzma_solid.nsi"
peers=()
if command -v 7z >/dev/null; then
  build 7z-mx5 7z a -t7z -mx5 -bd "$work/7z-mx5.exe" "$corpus"  # named .exe only to sit beside the others
  peers+=(7z-mx5)
fi
if command -v xz >/dev/null; then
  build tar-xz sh -c 'tar -C "$(dirname "$1")" -cf - "$(basename "$1")" | xz -c > "$2"' sh "$corpus" "$work/tar-xz.exe"
  peers+=(tar-xz)
fi

nsis_size=$(stat -c %s "$work/nsis.exe")
nsis_lzma_size=$(stat -c %s "$work/nsis-lzma.exe")
printf '\n%-14s %12s %9s %9s %11s %11s %11s\n' package bytes "/input" "/NSIS" "/NSIS-lzma" "MB/s/core" "MB/s"
for n in standard best deflate deflate-best lzma nsis nsis-lzma "${peers[@]}"; do
  size=$(stat -c %s "$work/$n.exe")
  awk -v n="$n" -v s="$size" -v i="$input" -v z="$nsis_size" -v l="$nsis_lzma_size" -v c="${cpu[$n]}" \
    -v t="${wall[$n]}" 'BEGIN {printf "%-14s %12d %9.4f %9.3f %11.3f %11.2f %11.2f\n", n, s, s / i, s / z, s / l,
                            (c > 0 ? i / c / 1e6 : 0), (t > 0 ? i / t / 1e6 : 0)}'
done
echo "(lzma create on $(nproc) cores: MB/s/core is input over CPU time, MB/s over wall-clock time; one"
echo " group per --solid-size of input, so a corpus below it codes on one core)"
stub=$(stat -c %s "$root/build/win32/bin/tarnsfx.exe" 2>/dev/null || echo 0)
echo "(the packages carry the $stub-byte stub; standard and best a 292-byte record per file, the deflate"
echo " and lzma ones compact records: one catalogue of every file's record; tarnpack create --plain gives"
echo " the same blocks without the stub; 7z and tar + xz are archives, no installer)"

if ! command -v wine >/dev/null 2>&1; then
  echo "run_packages: wine missing; silent runs skipped"
  exit 0
fi
source "$root/scripts/xvfb-env.sh"
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-pkg-bench-wine-$$"
  own_wine=1
fi
w() { echo "Z:${1//\//\\}"; }

# run NAME: one silent extraction of the whole folder into a fresh folder;
# prints seconds.
run() {
  local name="$1" dest="$work/out-$1"
  rm -rf "$dest"
  local start end
  start=$(date +%s.%N)
  if [ "${name#nsis}" != "$name" ]; then
    wine "$work/$name.exe" /S "/D=$(w "$dest")" </dev/null >/dev/null 2>&1
  else
    wine "$(w "$work/$name.exe")" "-to$(w "$dest")" </dev/null >/dev/null 2>&1
  fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", b - a}'
}
declare -A times
runs=(standard deflate lzma nsis nsis-lzma)
for r in $(seq "$rounds"); do
  for n in "${runs[@]}"; do times[$n]+="$(run "$n") "; done
done
# The extracted files must be the input (a fast wrong run would mean nothing).
for n in standard deflate lzma; do
  diff -rq "$corpus" "$work/out-$n/$(basename "$corpus")" >/dev/null || echo "WARNING: $n extracted other files"
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
echo
echo "silent runs under Wine, $rounds interleaved rounds (seconds: median, all runs)"
for n in "${runs[@]}"; do
  printf '%-10s %8s   %s\n' "$n" "$(median <<<"${times[$n]}")" "${times[$n]}"
done
s=$(median <<<"${times[standard]}")
awk -v s="$s" -v d="$(median <<<"${times[deflate]}")" -v z="$(median <<<"${times[nsis]}")" \
  'BEGIN {printf "deflate / standard %.2f, NSIS / standard %.2f, deflate / NSIS %.2f\n", d / s, z / s, d / z}'
awk -v s="$s" -v l="$(median <<<"${times[lzma]}")" -v z="$(median <<<"${times[nsis-lzma]}")" \
  'BEGIN {printf "lzma / NSIS lzma solid %.2f, lzma / standard %.2f\n", l / z, l / s}'
