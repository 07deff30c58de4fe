#!/usr/bin/env bash
# Builds bench/corpus/ from real files on this machine: C/C++ headers,
# shared libraries, executables and some already-compressed files, about
# 50-100 MB in all. The folder is git-ignored; rerun to rebuild it.
# Usage: bench/make_corpus.sh [TARGET_MB]   (default 80)
set -euo pipefail
cd "$(dirname "$0")"
target_mb=${1:-80}
out=corpus
rm -rf "$out"
mkdir -p "$out"/headers "$out"/libraries "$out"/binaries "$out"/compressed

# Copies files from a list (stdin) into a folder until it holds $2 MB.
fill() {
  local dest=$1 limit=$(( $2 * 1024 * 1024 )) total=0 n=0 size
  while IFS= read -r f; do
    [ -f "$f" ] && [ -r "$f" ] || continue
    size=$(stat -Lc %s "$f")
    [ "$size" -gt 0 ] || continue
    [ $((total + size)) -le "$limit" ] || continue
    n=$((n + 1))
    cp -L "$f" "$dest/$(printf '%05d' $n)_$(basename "$f")"
    total=$((total + size))
  done
  echo "$dest: $n files, $((total / 1024 / 1024)) MB"
}

share=$(( target_mb / 4 ))
find /usr/include -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.tcc' \) 2>/dev/null | sort | fill "$out/headers" "$share"
find /usr/lib /usr/lib64 -type f -name '*.so*' 2>/dev/null | sort | fill "$out/libraries" "$share"
find /usr/bin /usr/sbin -type f 2>/dev/null | sort | fill "$out/binaries" "$share"
find /usr/share /usr/lib -type f \( -name '*.gz' -o -name '*.png' -o -name '*.jar' -o -name '*.xz' -o -name '*.bz2' -o -name '*.zip' \) \
  2>/dev/null | sort | fill "$out/compressed" "$share"
du -sh "$out"
