#!/usr/bin/env bash
# Start-up cost of the packed stub under Wine: a tiny package (one small
# file) on the shipped tarnsfx.exe and the same package on the linked image
# (tarnsfx-linked.exe, whose loader starts the stub at once), each run
# silently into a new folder. Runs are interleaved in pairs (each round
# starts with the other one), one Wine program stays up through the whole
# measurement, and medians, spread and the ratio are printed.
# Usage: bench/stub/startup.sh [RUNS]   (default 41)
#   TARNPACK         the builder (default: this tree's build/native)
#   TARNSFX          the packed stub (default: this tree's build/win32)
#   TARNSFX_LINKED   the linked image it was packed from
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-41}
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
packed="${TARNSFX:-$root/build/win32/bin/tarnsfx.exe}"
linked="${TARNSFX_LINKED:-$root/build/win32/sfx/tarnsfx-linked.exe}"
source "$root/scripts/need-built.sh" || exit 1
tarn_build_hint="build win32 with TARN_PACK_STUB=ON, then native" tarn_need_built startup "$native" "$packed" "$linked"
work=$(mktemp -d /tmp/tarn-bench-startup-XXXXXX)
keeper_pid=""
own_wine=""
cleanup() {
  [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null
  [ -n "$own_wine" ] && { tarn_wine_stop; rm -rf "$WINEPREFIX"; }
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
w() { echo "Z:${1//\//\\}"; }

mkdir -p "$work/src"
printf 'a small file\r\n' > "$work/src/readme.txt"
"$native" create "$work/packed.exe" --stub "$packed" "$work/src" >/dev/null || exit 1
"$native" create "$work/linked.exe" --stub "$linked" "$work/src" >/dev/null || exit 1
echo "stubs: packed $(stat -c %s "$packed") bytes, linked $(stat -c %s "$linked") bytes"

unset DISPLAY WAYLAND_DISPLAY
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "$work/wine"
  own_wine=1
fi
export WINEDEBUG=-all
# The keeper: neither the server nor the desktop starts afresh inside a run.
printf '#include <windows.h>\nint main(void){Sleep(INFINITE);return 0;}\n' > "$work/keeper.c"
i686-w64-mingw32-gcc -O2 -s -o "$work/keeper.exe" "$work/keeper.c" || exit 1
wine "$work/keeper.exe" </dev/null >/dev/null 2>&1 &
keeper_pid=$!

: > "$work/times"
# Round 0 warms the file cache and is not counted.
for i in $(seq 0 "$runs"); do
  order=(packed linked)
  [ $((i % 2)) = 1 ] && order=(linked packed)
  for v in "${order[@]}"; do
    rm -rf "$work/dest"
    start=$(date +%s%N)
    timeout 120 wine "$(w "$work/$v.exe")" -s "-to$(w "$work/dest")" </dev/null >/dev/null 2>&1
    rc=$?
    end=$(date +%s%N)
    [ "$rc" = 0 ] && [ -f "$work/dest/src/readme.txt" ] || echo "  warning: $v run $i: exit $rc" >&2
    [ "$i" -gt 0 ] && echo "$i $v $(( (end - start) / 1000 ))" >> "$work/times"
  done
done

python3 - "$work/times" <<'PY'
import statistics, sys
times, rounds = {}, {}
for line in open(sys.argv[1]):
    rnd, name, us = line.split()
    times.setdefault(name, []).append(int(us) / 1000)
    rounds.setdefault(int(rnd), {})[name] = int(us) / 1000
print("%-8s %8s %8s %8s   (milliseconds, %d runs each)" % ("stub", "median", "min", "max", len(times["packed"])))
for k in ("packed", "linked"):
    v = times[k]
    print("%-8s %8.1f %8.1f %8.1f" % (k, statistics.median(v), min(v), max(v)))
paired = sorted(r["packed"] / r["linked"] for r in rounds.values())
diffs = sorted(r["packed"] - r["linked"] for r in rounds.values())
print("packed / linked: %.3fx of the medians; per pair: median %.3fx (%.2f-%.2fx), median difference %+.1f ms"
      % (statistics.median(times["packed"]) / statistics.median(times["linked"]), statistics.median(paired),
         paired[0], paired[-1], statistics.median(diffs)))
PY
