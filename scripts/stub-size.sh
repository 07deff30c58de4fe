#!/usr/bin/env bash
# Rebuilds the stub (win32 preset) and rewrites docs/stub-size.md: its size
# and the breakdown of its linker map by section, library and input.
# Usage: scripts/stub-size.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset win32 -j 6 --target tarnsfx >/dev/null
image=build/win32/bin/tarnsfx.exe
map=build/win32/sfx/tarnsfx.map
{
  sed -n '1,/^<!-- generated below/p' docs/stub-size.md
  echo
  python3 bench/stub/map_breakdown.py "$map" "$image" --top 30
} > docs/stub-size.md.new
mv docs/stub-size.md.new docs/stub-size.md
echo "docs/stub-size.md: $(stat -c %s "$image") bytes"
