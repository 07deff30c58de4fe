#!/usr/bin/env bash
# Builds the codec benchmark (host, optimised) and runs it on bench/corpus,
# making the corpus first when it is missing.
# Usage: bench/run_codec.sh [BUILD_DIR] [-- extra codec_bench arguments]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$root/build/bench}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
[ -d "$root/bench/corpus" ] || bash "$root/bench/make_corpus.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target codec_bench
"$build/bin/codec_bench" "$root/bench/corpus" "$@"
