#!/usr/bin/env bash
# Big packages: prints wall time, CPU time and peak memory (RSS) of
#  1. one large file through `create --plain` with --jobs 1 and --jobs N:
#     a mostly-zero file and a random one (more jobs must not be slower);
#  2. many files (mixed text and random) through create, list, test,
#     extract and a silent package run under Wine (no display needed), at a
#     quarter of the size and at full size: times should grow about 4x,
#     peak memory should stay flat.
# Data lives under /tmp and is deleted at the end.
# Usage: bench/big/run_big.sh [REPO_ROOT]
#   TARNPACK (default build/native/bin/tarnpack), BEFORE (a second tarnpack
#   to compare with in the same run), JOBS (default: all cores),
#   ZERO_GIB (3), RANDOM_GIB (2.5), MANY_MIB (1024), MANY_FILES (20000),
#   SKIP_WINE=1, SKIP_ONE=1, SKIP_MANY=1.
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
before="${BEFORE:-}"
jobs="${JOBS:-$(nproc)}"
zero_gib="${ZERO_GIB:-3}"
random_gib="${RANDOM_GIB:-2.5}"
many_mib="${MANY_MIB:-1024}"
many_files="${MANY_FILES:-20000}"
source "$root/scripts/need-built.sh" || exit 1
tarn_build_hint="build the native preset first" tarn_need_built run_big "$tarnpack"

work=$(mktemp -d /tmp/tarn-big-bench-XXXXXX)
own_wine=""
cleanup() {
  [ -n "$own_wine" ] && { tarn_wine_stop; rm -rf "$WINEPREFIX"; }
  rm -rf "$work"
}
trap cleanup EXIT

# measure LABEL CMD...: one line of figures; the command's output is dropped.
measure() {
  local label="$1"; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" </dev/null >/dev/null 2>"$work/err.txt"
  local rc=$?
  read -r wall user sys rss < <(tail -1 "$work/time.txt")
  printf '%-44s %8.2f s wall %8.2f s cpu %8.1f MiB peak RSS%s\n' "$label" "$wall" \
    "$(echo "$user + $sys" | bc)" "$(echo "scale=1; $rss / 1024" | bc)" \
    "$([ "$rc" = 0 ] || echo "  (exit $rc: $(head -c 200 "$work/err.txt" | tr '\n' ' '))")"
  echo "$wall" > "$work/last_wall"
}

bytes_of_gib() { echo "$1 * 1073741824 / 1" | bc; }

if [ -z "${SKIP_ONE:-}" ]; then
  echo "== one large file, create --plain (jobs 1 vs $jobs)"
  # Mostly zero: 1 MiB of random data every 256 MiB.
  zero="$work/zero.bin"
  truncate -s "$(bytes_of_gib "$zero_gib")" "$zero"
  for ((off = 0; off < $(bytes_of_gib "$zero_gib") / 1048576; off += 256)); do
    head -c 1048576 /dev/urandom | dd of="$zero" bs=1M seek="$off" conv=notrunc status=none
  done
  cat "$zero" > /dev/null
  rnd="$work/random.bin"
  head -c "$(bytes_of_gib "$random_gib")" /dev/urandom > "$rnd"
  for src in "$zero" "$rnd"; do
    for tool in ${before:+"$before"} "$tarnpack"; do
      name=$([ "$tool" = "$before" ] && echo before || echo this)
      for j in 1 "$jobs"; do
        measure "$(basename "$src") $name --jobs $j" "$tool" create "$work/one.tarn" --plain --jobs "$j" "$src"
        rm -f "$work/one.tarn"
      done
    done
  done
  echo "== a package past the 2 GiB offset limit"
  measure "package of $(basename "$rnd") (refused)" "$tarnpack" create "$work/over.exe" "$rnd"
  echo "   message: $(tr '\n' ' ' < "$work/err.txt" | sed 's/.*tarnpack create/tarnpack create/' | head -c 300)"
  [ -e "$work/over.exe" ] && echo "   (left an output behind)"
  rm -f "$zero" "$rnd" "$work/over.exe"
fi

# make_tree DIR MIB FILES: files of mixed text and random data, 100 folders.
make_tree() {
  python3 - "$1" "$2" "$3" <<'EOF'
import os, random, sys
root, mib, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
each = mib * 1048576 // count
words = b"alpha beta gamma delta install package folder value return static ".split()
text = b" ".join(rng.choice(words) for _ in range(200000))
for i in range(count):
    d = os.path.join(root, "d%03d" % (i % 100))
    os.makedirs(d, exist_ok=True)
    n = max(1, int(each * rng.uniform(0.2, 1.8)))
    with open(os.path.join(d, "f%05d.%s" % (i, "bin" if i % 2 else "txt")), "wb") as f:
        if i % 2:
            f.write(os.urandom(n))
        else:
            while n > 0:
                part = text[: min(n, len(text))]
                f.write(part)
                n -= len(part)
EOF
}

w() { echo "Z:${1//\//\\}"; }

if [ -z "${SKIP_MANY:-}" ]; then
  wine_ok=""
  if [ -z "${SKIP_WINE:-}" ] && command -v wine >/dev/null 2>&1; then
    if [ -z "${WINEPREFIX:-}" ]; then
      unset DISPLAY
      source "$root/scripts/wine-env.sh" "$work/wine"
      own_wine=1
    fi
    wine_ok=1
  fi
  for scale in 4 1; do
    mib=$((many_mib / scale)); files=$((many_files / scale))
    echo "== $files files, $mib MiB (mixed text and random)"
    tree="$work/tree"
    rm -rf "$tree"; mkdir -p "$tree"
    make_tree "$tree" "$mib" "$files"
    cat "$tree"/*/* > /dev/null
    pkg="$work/many.exe"
    measure "create (package, --jobs $jobs)" "$tarnpack" create "$pkg" --jobs "$jobs" "$tree"
    echo "   package: $(stat -c %s "$pkg") bytes"
    measure "list" "$tarnpack" list "$pkg"
    measure "test" "$tarnpack" test "$pkg"
    measure "extract" "$tarnpack" extract "$pkg" "$work/out"
    rm -rf "$work/out"
    if [ -n "$wine_ok" ]; then
      measure "silent Wine run, -s -to<folder>" timeout 1800 wine "$(w "$pkg")" -s "-to$(w "$work/wout")"
      n=$(find "$work/wout" -type f | wc -l)
      echo "   extracted $n files"
      rm -rf "$work/wout"
    fi
    rm -rf "$tree" "$pkg"
  done
fi
