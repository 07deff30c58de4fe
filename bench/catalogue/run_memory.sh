#!/usr/bin/env bash
# Peak memory of `tarnpack extract` on a plain archive of COUNT compact
# entries (default 1,000,000) with --jobs 1 and --jobs 16, as
# /usr/bin/time -v reports it. 160 entries of 16 folders are extracted, so
# that 16 threads run while the run stays short; every thread opens the
# archive, which is where a per-thread copy of the entry catalogue would show.
# Usage: bench/catalogue/run_memory.sh [TARNPACK] [COUNT]
#   TARNPACK defaults to build/native/bin/tarnpack; make_many_entries is
#   taken from the same folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tarnpack=${1:-$root/build/native/bin/tarnpack}
count=${2:-1000000}
maker="$(dirname "$tarnpack")/make_many_entries"
[ -x "$maker" ] || maker="$root/build/native/bin/make_many_entries"
work=$(mktemp -d /tmp/tarn-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/many.tarn" "$count"
echo "archive: $count entries, $(stat -c %s "$work/many.tarn") bytes"
patterns=()
for d in $(seq 1 16); do patterns+=("d$d\\f${d}00?.txt"); done
for jobs in 1 16; do
  rm -rf "$work/out"
  /usr/bin/time -v "$tarnpack" extract -q --jobs "$jobs" "$work/many.tarn" "$work/out" "${patterns[@]}" \
    2> "$work/time.txt" || { cat "$work/time.txt" >&2; exit 1; }
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  echo "--jobs $jobs: peak $((peak / 1024)) MB, $(find "$work/out" -type f | wc -l) files, $wall"
done
