#!/usr/bin/env bash
# All cores without --jobs: tarnpack against tar and zstd on the same files,
# measured in the same run, in interleaved rounds (A B A B ...), the ratio
# taken round by round and its median printed (the machine may be shared):
#  1. create (default method, no --jobs) vs `tar -cf - | zstd -3 -T0`;
#  2. extract (no --jobs) vs `zstd -d | tar -x`;
#  3. one large file (compressible and random parts) extracting on 1 job
#     vs 8 (the speed-up): its blocks decode on several threads; and 8
#     jobs against a plain copy of the file (the floor of writing it);
#  4. system calls of the create walk per file (strace -c -f, when strace is
#     there), beside tar's.
# Figures only; nothing here passes or fails.
# Usage: bench/cores/run_cores.sh [REPO_ROOT]
#   TARNPACK (default build/native/bin/tarnpack), CORPUS=DIR (default: the
#   shared corpus, built once), SHARED (the shared folder, default
#   REPO_ROOT/../shared), ROUNDS (7), BIG_MIB (1536), SKIP_BIG=1.
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
rounds="${ROUNDS:-7}"
big_mib="${BIG_MIB:-1536}"
source "$root/scripts/need-built.sh" || exit 1
tarn_build_hint="build the native preset first" tarn_need_built run_cores "$tarnpack"
for t in tar zstd python3; do
  command -v "$t" >/dev/null || { echo "run_cores: $t missing" >&2; exit 1; }
done

corpus="${CORPUS:-/tmp/tarn-bench-corpus}"
if [ ! -d "$corpus" ]; then
  shared="${SHARED:-$root/../shared}"
  # The listed files where this machine has them all, else its own choice
  # by the same rules.
  python3 "$shared/corpus/build_corpus.py" --from-manifest "$shared/corpus/corpus-manifest.tsv" \
    --out "$corpus" >/dev/null 2>&1 ||
    { rm -rf "$corpus"; python3 "$shared/corpus/build_corpus.py" --out "$corpus" >/dev/null; } ||
    { echo "run_cores: corpus build failed" >&2; exit 1; }
fi
work=$(mktemp -d /tmp/tarn-bench-cores-XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
parent=$(dirname "$(cd "$corpus" && pwd)")
name=$(basename "$(cd "$corpus" && pwd)")
tar -cf - -C "$parent" "$name" >/dev/null  # warm the page cache

# wall CMD...: seconds the command took (its output dropped).
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/err.txt" || echo "run_cores: failed: $* ($(head -c 200 "$work/err.txt"))" >&2
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare LABEL PREPARE_A 'A' PREPARE_B 'B': ROUNDS pairs, each command
# after its PREPARE (shell, untimed); prints the medians and the median
# ratio A/B.
compare() {
  local label="$1" prepare_a="$2" a="$3" prepare_b="$4" b="$5" ta tb
  : >"$work/a" ; : >"$work/b" ; : >"$work/r"
  for ((i = 0; i < rounds; ++i)); do
    eval "$prepare_a"; ta=$(wall sh -c "$a")
    eval "$prepare_b"; tb=$(wall sh -c "$b")
    echo "$ta" >>"$work/a"; echo "$tb" >>"$work/b"; echo "$ta / $tb" | bc -l >>"$work/r"
  done
  printf '%-46s %8.3f s %8.3f s   ratio %.2f (min %.2f, max %.2f)\n' "$label" "$(median <"$work/a")" \
    "$(median <"$work/b")" "$(median <"$work/r")" "$(sort -g "$work/r" | head -1)" "$(sort -g "$work/r" | tail -1)"
}

files=$(find "$corpus" -type f | wc -l)
printf 'corpus %s: %d files, %d bytes; %d cores, %d rounds\n' "$corpus" "$files" "$(du -sb "$corpus" | cut -f1)" \
  "$(nproc)" "$rounds"
printf '%-46s %10s %10s   %s\n' "" tarnpack peer "tarnpack / peer (median of rounds)"

compare "create (no --jobs) vs tar | zstd -3 -T0" "rm -f '$work/c.tarn'" \
  "'$tarnpack' create -q '$work/c.tarn' --plain '$corpus'" "rm -f '$work/c.tar.zst'" \
  "tar -cf - -C '$parent' '$name' | zstd -q -3 -T0 -o '$work/c.tar.zst'"
printf '%-46s %10d %10d bytes\n' "  sizes" "$(stat -c %s "$work/c.tarn")" "$(stat -c %s "$work/c.tar.zst")"
compare "extract (no --jobs) vs zstd -d | tar -x" "rm -rf '$work/x1'" \
  "'$tarnpack' extract -q '$work/c.tarn' '$work/x1'" "rm -rf '$work/x2'; mkdir '$work/x2'" \
  "zstd -q -d -c '$work/c.tar.zst' | tar -xf - -C '$work/x2'"
rm -rf "$work/x1" "$work/x2"

if command -v strace >/dev/null; then
  # stat-family calls (and opens) per file of the whole create, and tar's.
  calls() {
    strace -c -f -o "$work/strace.txt" "$@" >/dev/null 2>&1
    awk '$NF ~ /stat/ { s += $4 } $NF ~ /^open/ { o += $4 } END { printf "%.1f stat, %.1f open", s / '"$files"', o / '"$files"' }' \
      "$work/strace.txt"
  }
  rm -f "$work/s.tarn"
  printf '%-46s %s\n' "create: calls per file" "$(calls "$tarnpack" create -q "$work/s.tarn" --plain "$corpus")"
  printf '%-46s %s\n' "tar -cf: calls per file" "$(calls tar -cf "$work/s.tar" -C "$parent" "$name")"
  rm -f "$work/s.tarn" "$work/s.tar"
else
  echo "create: calls per file: strace missing (scripts/setup.sh installs it)"
fi
rm -f "$work/c.tarn" "$work/c.tar.zst"

if [ -z "${SKIP_BIG:-}" ]; then
  # Compressible text and random bytes in turn, 1 MiB each.
  python3 - "$work/big/big.bin" "$big_mib" <<'PY'
import os, random, sys
path, mib = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.dirname(path), exist_ok=True)
rng = random.Random(7)
words = [b"lake", b"stone", b"ridge", b"cairn", b"moss", b"fell", b"0x%04x" % 17, b"\n"]
text = b" ".join(rng.choice(words) for _ in range(1 << 19))[: 1 << 20]
with open(path, "wb") as f:
    for i in range(mib):
        f.write(os.urandom(1 << 20) if i % 3 == 2 else text)
PY
  "$tarnpack" create -q "$work/big.tarn" --plain "$work/big/big.bin"
  printf '%-46s %10s %10s   %s\n' "" "1 job" "8 jobs" "1 / 8: the speed-up"
  compare "one ${big_mib} MiB file: extract --jobs 1 vs 8" "rm -rf '$work/bx'" \
    "'$tarnpack' extract -q '$work/big.tarn' '$work/bx' --jobs 1" "rm -rf '$work/bx'" \
    "'$tarnpack' extract -q '$work/big.tarn' '$work/bx' --jobs 8"
  # Writing the file at all: the floor no number of jobs goes below.
  printf '%-46s %10s %10s   %s\n' "" "8 jobs" "cp" "8 jobs / copying the file"
  compare "  the same vs cp of the file" "rm -rf '$work/bx'" \
    "'$tarnpack' extract -q '$work/big.tarn' '$work/bx' --jobs 8" "rm -f '$work/copy.bin'" \
    "cp '$work/big/big.bin' '$work/copy.bin'"
fi
