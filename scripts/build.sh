#!/usr/bin/env bash
# Configures and builds the given presets (default: all three).
# Usage: build.sh [PRESET[:TARGET]...]   e.g. build.sh win32:tarnsfx native
#   PRESET:TARGET   only that target of the preset (and what it needs)
#   TARN_JOBS       parallel jobs (default: every processor)
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(win32 native native-asan)
jobs="${TARN_JOBS:-$(nproc)}"
for spec in "${presets[@]}"; do
  p=${spec%%:*}
  target=()
  [ "$p" = "$spec" ] || target=(--target "${spec#*:}")
  echo "== build $spec"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs" "${target[@]}"
done
