#!/usr/bin/env bash
# Rebuilds the stub (win32 preset) and rewrites docs/stub-size.md: its size
# and the breakdown of its linker map by section, library and input. The
# breakdown is of the image as linked (tarnsfx-linked.exe when the stub is
# packed); the size of the shipped, packed tarnsfx.exe comes first.
# Usage: scripts/stub-size.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset win32 -j 6 --target tarnsfx >/dev/null
shipped=build/win32/bin/tarnsfx.exe
image=build/win32/sfx/tarnsfx-linked.exe
[ -f "$image" ] || image=$shipped
map=build/win32/sfx/tarnsfx.map
{
  sed -n '1,/^<!-- generated below/p' docs/stub-size.md
  echo
  if [ "$image" != "$shipped" ]; then
    echo "Shipped (packed) tarnsfx.exe: $(stat -c %s "$shipped") bytes. The image as linked (tarnsfx-linked.exe):"
    echo
  fi
  python3 bench/stub/map_breakdown.py "$map" "$image" --top 30
} > docs/stub-size.md.new
mv docs/stub-size.md.new docs/stub-size.md
echo "docs/stub-size.md: $(stat -c %s "$shipped") bytes shipped, $(stat -c %s "$image") as linked"
