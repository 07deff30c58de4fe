#!/usr/bin/env bash
# Whole-command benchmark: tarnpack create/extract beside zip -6 / unzip,
# tar with gzip -6, 7z -mx1, and tar without compression (the cost of
# creating the files: the floor for any extractor). Prints wall time, output
# size and peak memory (from /usr/bin/time -v) per command, then a memory
# check with one large file. Figures only; nothing here passes or fails.
# Usage: bench/pack/run_pack.sh [CORPUS_DIR]   (TARNPACK overrides the binary)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
corpus="${1:-$root/bench/corpus}"
jobs=$(nproc)
source "$root/scripts/need-built.sh" || exit 1
tarn_build_hint="build tarnpack first" tarn_need_built run_pack "$tarnpack"
if [ ! -d "$corpus" ]; then
  if [ -x "$root/bench/make_corpus.sh" ]; then
    "$root/bench/make_corpus.sh" >/dev/null
  else
    # A corpus of our own: text, repeated records and noise.
    corpus="$here/corpus"
    python3 - "$corpus" <<'PY'
import os, random, sys
rng = random.Random(1); base = sys.argv[1]
for i in range(2000):
    d = os.path.join(base, "d%02d" % (i % 20)); os.makedirs(d, exist_ok=True)
    data = (b"record %d value %d\n" % (i, rng.randrange(1000))) * rng.randrange(1, 4000) if i % 3 else rng.randbytes(rng.randrange(1, 60000))
    open(os.path.join(d, "f%04d" % i), "wb").write(data)
PY
  fi
fi
for t in zip unzip 7z tar gzip /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "run_pack: $t missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tarn-bench-pack-XXXXXX)
trap 'rm -rf "$work"' EXIT
src_parent=$(dirname "$(cd "$corpus" && pwd)")
src_name=$(basename "$(cd "$corpus" && pwd)")
# Warm the page cache so every tool reads from memory.
tar -cf - -C "$src_parent" "$src_name" > /dev/null

# measure LABEL OUTPUT CMD...: runs CMD in $work, sets secs/kb.
measure() {
  local log="$work/time.log"
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$work/err.log" || { echo "run_pack: failed: $*" >&2; cat "$work/err.log" >&2; }
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$log")
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
}
calc() { awk "BEGIN { print $* }"; }
size_of() { du -cb "$@" 2>/dev/null | tail -1 | cut -f1; }

input=$(du -sb "$corpus" | cut -f1)
files=$(find "$corpus" -type f | wc -l)
printf 'corpus: %s (%d files, %.1f MB), %d cores\n\n' "$corpus" "$files" "$(calc "$input/1048576")" "$jobs"
printf '%-26s %9s %9s %8s %9s %9s %8s\n' tool create_s size_MB ratio% c_peakMB extract_s x_peakMB
row() {  # name create_s size create_kb extract_s extract_kb
  printf '%-26s %9.2f %9.1f %8.1f %9.1f %9.2f %8.1f\n' "$1" "$2" "$(calc "$3/1048576")" \
    "$(calc "100*$3/$input")" "$(calc "$4/1024")" "$5" "$(calc "$6/1024")"
}

cd "$work"
# tarnpack, one job and all cores.
for j in 1 "$jobs"; do
  measure "$tarnpack" create "$work/t$j.tarn" --plain --jobs "$j" "$corpus"; cs=$secs; ck=$kb
  sz=$(size_of "$work/t$j.tarn")
  rm -rf "$work/x"; measure "$tarnpack" extract "$work/t$j.tarn" "$work/x" --jobs "$j"; xs=$secs; xk=$kb
  row "tarnpack --jobs $j" "$cs" "$sz" "$ck" "$xs" "$xk"
  eval "tp_c_$j=$cs tp_x_$j=$xs"
done
diff -rq "$corpus" "$work/x/$src_name" >/dev/null || echo "run_pack: WARNING: tarnpack round trip differs" >&2

rm -rf "$work/x"; cd "$src_parent"; measure zip -6 -r -q "$work/z.zip" "$src_name"; cd "$work"
cs=$secs; ck=$kb; sz=$(size_of "$work/z.zip")
mkdir -p "$work/x"; measure unzip -q "$work/z.zip" -d "$work/x"; row "zip -6 / unzip" "$cs" "$sz" "$ck" "$secs" "$kb"
zip_c=$cs; unzip_x=$secs

rm -rf "$work/x"; measure tar -C "$src_parent" -I "gzip -6" -cf "$work/g.tgz" "$src_name"; cs=$secs; ck=$kb
sz=$(size_of "$work/g.tgz"); mkdir -p "$work/x"; measure tar -C "$work/x" -xzf "$work/g.tgz"
row "tar + gzip -6" "$cs" "$sz" "$ck" "$secs" "$kb"

rm -rf "$work/x"; measure 7z a -mx1 -bd -bso0 "$work/s.7z" "$corpus"; cs=$secs; ck=$kb
sz=$(size_of "$work/s.7z"); mkdir -p "$work/x"; measure 7z x -bd -bso0 -o"$work/x" "$work/s.7z"
row "7z -mx1 (all cores)" "$cs" "$sz" "$ck" "$secs" "$kb"

rm -rf "$work/x"; measure tar -C "$src_parent" -cf "$work/u.tar" "$src_name"; cs=$secs; ck=$kb
sz=$(size_of "$work/u.tar"); mkdir -p "$work/x"; measure tar -C "$work/x" -xf "$work/u.tar"
row "tar, no compression" "$cs" "$sz" "$ck" "$secs" "$kb"; floor=$secs
rm -rf "$work/x" "$work"/*.tar "$work"/*.tgz "$work"/*.7z "$work"/*.zip

echo
eval "tpx1=\$tp_x_1 tpxn=\$tp_x_$jobs tpcn=\$tp_c_$jobs"
printf 'goal: extract, all cores, within 2x of tar -x floor: %.2f s vs %.2f s -> %.2fx\n' "$tpxn" "$floor" "$(calc "$tpxn/($floor+0.0001)")"
printf 'goal: extract, one job, no slower than unzip:        %.2f s vs %.2f s\n' "$tpx1" "$unzip_x"
printf 'goal: create, all cores, 5x faster than zip -6:      %.2f s vs %.2f s -> %.1fx\n' "$tpcn" "$zip_c" "$(calc "$zip_c/($tpcn+0.0001)")"

# Peak memory must not follow the length of a file: one 256 MB file.
echo
mkdir -p "$work/big"
python3 -c "
import random,sys
r=random.Random(2); f=open(sys.argv[1],'wb')
chunk=(b'a rather ordinary line of text %d\n'*1000)
for i in range(256*1024*1024//len(chunk)+1): f.write(chunk if i%4 else r.randbytes(len(chunk)))
" "$work/big/large.bin"
for j in 1 "$jobs"; do
  measure "$tarnpack" create "$work/big.tarn" --plain --jobs "$j" "$work/big"; ck=$kb; cs=$secs
  rm -rf "$work/x"; measure "$tarnpack" extract "$work/big.tarn" "$work/x" --jobs "$j"
  printf 'one %d MB file, --jobs %-3d create %.2f s peak %.1f MB; extract %.2f s peak %.1f MB\n' \
    $(( $(stat -c %s "$work/big/large.bin") / 1048576 )) "$j" "$cs" "$(calc "$ck/1024")" "$secs" "$(calc "$kb/1024")"
done
