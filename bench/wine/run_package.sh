#!/usr/bin/env bash
# A package of a real corpus against NSIS installers of the same files, run
# under Wine side by side: silent runs (-s / /S) and runs with the progress
# window shown (under Xvfb), plus tarnpack.exe extracting a plain archive of
# the same files with 1, 4 and one job per core. Runs are interleaved, one Wine program stays up
# through the whole measurement, and medians, spread and ratios are printed.
# Usage: bench/wine/run_package.sh [RUNS]   (default 7)
#   CORPUS=DIR    files to package (default: the shared corpus, built once)
#   TARNPACK / TARNPACK_EXE   the builders (default: this tree's build/)
#   STUB=tarnsfx.exe          package with this stub (e.g. an older build)
#   BASE_STUB=tarnsfx.exe     also a package with this stub, side by side in the same
#                             rounds (base-silent, base-temp-silent; e.g. before a change)
#   ONLY="name ..."           run only these variants (tarn-silent nsis-zlib nsis-none
#                             tarn-window nsis-zlib-window tarnpack-j1 tarnpack-j4 tarnpack-jN,
#                             tarn-temp-silent: -s into the run's temporary folder, and
#                             tarn-deflate-silent: a --method deflate package, only when named;
#                             tarn-lzma-silent: a --method lzma package, against nsis-lzma:
#                             NSIS with SetCompressor /SOLID lzma;
#                             base-lzma-silent: the lzma package with BASE_STUB)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-7}
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
exe="${TARNPACK_EXE:-$root/build/win32/bin/tarnpack.exe}"
work=$(mktemp -d /tmp/tarn-bench-wine-XXXXXX)
keeper_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "${own_wine:-}" ] && { tarn_wine_stop; rm -rf "$WINEPREFIX"; }
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
source "$root/scripts/need-built.sh" || exit 1
tarn_build_hint="build win32, then native" tarn_need_built run_package "$native" "$exe"
command -v makensis >/dev/null || { echo "run_package: makensis missing" >&2; exit 1; }
w() { echo "Z:${1//\//\\}"; }

corpus="${CORPUS:-/tmp/tarn-bench-corpus}"
if [ ! -d "$corpus" ]; then
  shared="${SHARED:-$root/../shared}"
  python3 "$shared/corpus/build_corpus.py" --from-manifest "$shared/corpus/corpus-manifest.tsv" \
    --out "$corpus" >/dev/null || { echo "run_package: corpus build failed" >&2; exit 1; }
fi
files=$(find "$corpus" -type f | wc -l)
folders=$(find "$corpus" -mindepth 1 -type d | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)
echo "corpus: $corpus, $files files, $folders folders, $((bytes / 1048576)) MiB"

# The installers.
"$native" create "$work/pkg.exe" ${STUB:+--stub "$STUB"} "$corpus" >/dev/null || { echo "tarnpack create failed" >&2; exit 1; }
case " ${ONLY:-} " in *" tarn-deflate-silent "*)
  "$native" create "$work/pkg-deflate.exe" --method deflate ${STUB:+--stub "$STUB"} "$corpus" >/dev/null ||
    { echo "tarnpack create --method deflate failed" >&2; exit 1; } ;;
esac
case " ${ONLY:-tarn-lzma-silent} " in *" tarn-lzma-silent "*)
  "$native" create "$work/pkg-lzma.exe" --method lzma ${STUB:+--stub "$STUB"} "$corpus" >/dev/null ||
    { echo "tarnpack create --method lzma failed" >&2; exit 1; } ;;
esac
if [ -n "${BASE_STUB:-}" ]; then
  "$native" create "$work/pkg-base.exe" --stub "$BASE_STUB" "$corpus" >/dev/null ||
    { echo "tarnpack create --stub $BASE_STUB failed" >&2; exit 1; }
  case " ${ONLY:-} " in *" base-lzma-silent "*)
    "$native" create "$work/pkg-base-lzma.exe" --method lzma --stub "$BASE_STUB" "$corpus" >/dev/null ||
      { echo "tarnpack create --method lzma --stub $BASE_STUB failed" >&2; exit 1; } ;;
  esac
fi
# The run with the progress window: -to makes a run silent, so this package
# carries the destination itself and starts without options.
dest="$work/dest"
"$native" create "$work/pkg-window.exe" ${STUB:+--stub "$STUB"} --extract-to "$(w "$dest")" "$corpus" >/dev/null ||
  { echo "tarnpack create --extract-to failed" >&2; exit 1; }
# tarnpack.exe extracts a plain archive of the same files.
"$native" create "$work/plain.tarn" --plain "$corpus" >/dev/null || { echo "tarnpack create --plain failed" >&2; exit 1; }
nsi() {  # nsi NAME COMPRESSION-LINES
  cat > "$work/$1.nsi" <<NSI
Unicode true
$2
Name "bench"
OutFile "$work/$1.exe"
RequestExecutionLevel user
InstallDir "\$TEMP\\bench"
AutoCloseWindow true
Page instfiles
Section
  ; the progress window's bar and one line of text, as the package's dialog
  ; shows them (a details list of every file costs the window runs seconds)
  SetDetailsPrint textonly
  ; the same layout as the package: the corpus folder's name, then its tree
  SetOutPath "\$INSTDIR\\$(basename "$corpus")"
  File /r "$corpus/*.*"
SectionEnd
NSI
  makensis -V1 "$work/$1.nsi" >/dev/null || { echo "makensis $1 failed" >&2; exit 1; }
}
nsi nsis-zlib "SetCompressor zlib"
nsi nsis-none "SetCompress off"
nsi nsis-lzma "SetCompressor /SOLID lzma"
for f in pkg pkg-base pkg-deflate pkg-lzma pkg-base-lzma nsis-zlib nsis-none nsis-lzma; do [ -f "$work/$f.exe" ] && printf '  %-10s %10d bytes\n' "$f.exe" "$(stat -c %s "$work/$f.exe")"; done
cp "$exe" "$work/tarnpack.exe"

# Wine: a private prefix unless one is given; a display for the window runs.
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-bench-wine-prefix-$$"
  own_wine=1
fi
export WINEDEBUG=-all
source "$root/scripts/xvfb-env.sh"
# The keeper: a Wine program that waits, so that neither the server nor the
# desktop starts afresh inside a measured run.
printf '#include <windows.h>\nint main(void){Sleep(INFINITE);return 0;}\n' > "$work/keeper.c"
i686-w64-mingw32-gcc -O2 -s -o "$work/keeper.exe" "$work/keeper.c" || exit 1
wine "$work/keeper.exe" </dev/null >/dev/null 2>&1 &
keeper_pid=$!
sleep 2

variant_cmd() {  # the command line of one variant
  case "$1" in
    tarn-silent)  echo "$(w "$work/pkg.exe") -s -to$(w "$dest")" ;;
    tarn-temp-silent) echo "$(w "$work/pkg.exe") -s" ;;
    base-silent)  echo "$(w "$work/pkg-base.exe") -s -to$(w "$dest")" ;;
    base-temp-silent) echo "$(w "$work/pkg-base.exe") -s" ;;
    tarn-deflate-silent) echo "$(w "$work/pkg-deflate.exe") -s -to$(w "$dest")" ;;
    tarn-lzma-silent) echo "$(w "$work/pkg-lzma.exe") -s -to$(w "$dest")" ;;
    base-lzma-silent) echo "$(w "$work/pkg-base-lzma.exe") -s -to$(w "$dest")" ;;
    nsis-lzma)    echo "$(w "$work/nsis-lzma.exe") /S /D=$(w "$dest")" ;;
    nsis-zlib)    echo "$(w "$work/nsis-zlib.exe") /S /D=$(w "$dest")" ;;
    nsis-none)    echo "$(w "$work/nsis-none.exe") /S /D=$(w "$dest")" ;;
    tarn-window)  echo "$(w "$work/pkg-window.exe")" ;;
    nsis-zlib-window) echo "$(w "$work/nsis-zlib.exe") /D=$(w "$dest")" ;;
    tarnpack-j1)  echo "$(w "$work/tarnpack.exe") extract $(w "$work/plain.tarn") $(w "$dest") --jobs 1" ;;
    tarnpack-j4)  echo "$(w "$work/tarnpack.exe") extract $(w "$work/plain.tarn") $(w "$dest") --jobs 4" ;;
    tarnpack-jN)  echo "$(w "$work/tarnpack.exe") extract $(w "$work/plain.tarn") $(w "$dest") --jobs $(nproc)" ;;
  esac
}
variants=${ONLY:-"tarn-silent tarn-lzma-silent nsis-zlib nsis-lzma nsis-none tarn-window nsis-zlib-window tarnpack-j1 tarnpack-j4 tarnpack-jN"}
# A run into the temporary folder leaves it there (no application to run):
# each such run starts without the earlier ones' folders.
temp_host=$(wine winepath -u "$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')" 2>/dev/null)
: > "$work/times"
# Round 0 warms the file cache and is not counted.
read -r -a order <<<"$variants"
for i in $(seq 0 "$runs"); do
  # Each round starts at the next variant: none always runs first or last.
  for k in $(seq 0 $((${#order[@]} - 1))); do
    v=${order[$(( (i + k) % ${#order[@]} ))]}
    rm -rf "$dest"
    out="$dest"
    case "$v" in *temp-silent) out="$temp_host"; [ -n "$temp_host" ] && rm -rf "$temp_host"/tkx* ;; esac
    read -r -a cmd <<<"$(variant_cmd "$v")"
    start=$(date +%s.%N)
    timeout 300 wine "${cmd[@]}" </dev/null >/dev/null 2>&1
    rc=$?
    end=$(date +%s.%N)
    got=$(find "$out" -type f 2>/dev/null | wc -l)
    [ "$rc" = 0 ] && [ "$got" -ge "$files" ] || echo "  warning: $v run $i: exit $rc, $got of $files files" >&2
    [ "$i" -gt 0 ] && echo "$i $v $(echo "$end - $start" | bc)" >> "$work/times"
  done
done

python3 - "$work/times" <<'PY'
import statistics, sys
times, rounds = {}, {}
for line in open(sys.argv[1]):
    rnd, name, t = line.split()
    times.setdefault(name, []).append(float(t))
    rounds.setdefault(int(rnd), {})[name] = float(t)
med = {k: statistics.median(v) for k, v in times.items()}
print("%-17s %8s %8s %8s   (seconds, %d runs each)" % ("run", "median", "min", "max", len(next(iter(times.values())))))
for k, v in times.items():
    print("%-17s %8.2f %8.2f %8.2f" % (k, med[k], min(v), max(v)))
def ratio(a, b):
    if a not in med or b not in med:
        return
    # The runs of one round ran back to back: their ratio sees the same
    # machine load, so its spread says more than the medians' ratio alone.
    paired = sorted(r[a] / r[b] for r in rounds.values() if a in r and b in r)
    print("  %-16s / %-17s = %.2fx   (per round: median %.2fx, %.2f-%.2fx)" %
          (a, b, med[a] / med[b], statistics.median(paired), paired[0], paired[-1]))
print("ratios of medians:")
ratio("tarn-silent", "nsis-zlib")
ratio("tarn-deflate-silent", "tarn-silent")
ratio("tarn-deflate-silent", "nsis-zlib")
ratio("tarn-lzma-silent", "nsis-lzma")
ratio("tarn-lzma-silent", "tarn-silent")
ratio("tarn-lzma-silent", "base-lzma-silent")
ratio("base-lzma-silent", "nsis-lzma")
ratio("base-lzma-silent", "tarn-silent")
ratio("tarn-silent", "nsis-none")
ratio("tarn-temp-silent", "nsis-zlib")
ratio("tarn-silent", "base-silent")
ratio("tarn-temp-silent", "base-temp-silent")
ratio("base-silent", "nsis-zlib")
ratio("base-temp-silent", "nsis-zlib")
ratio("tarn-window", "nsis-zlib-window")
ratio("tarn-window", "nsis-zlib")
ratio("tarn-window", "nsis-none")
ratio("tarnpack-j4", "tarnpack-j1")
ratio("tarnpack-jN", "tarnpack-j1")
PY
