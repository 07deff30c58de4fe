#!/usr/bin/env bash
# The stub's compact inflater beside zlib's, as the stub runs them: built
# for 32-bit Windows with -Os and run under Wine (WINEPREFIX as for the
# tests). Usage: bench/stub/inflate_speed.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(mktemp -d /tmp/tarn-inflate-speed-XXXXXX)
trap 'rm -rf "$out"' EXIT
src=archive/compression
i686-w64-mingw32-g++-posix -std=c++20 -Os -static -I. bench/stub/inflate_speed.cpp "$src/inflate_compact.cpp" \
  "$src/inflate_zlib.cpp" "$src/deflate_zlib_writer.cpp" -lz -o "$out/inflate_speed.exe"
WINEDEBUG=-all wine "$out/inflate_speed.exe"
