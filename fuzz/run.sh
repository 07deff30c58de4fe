#!/usr/bin/env bash
# Runs every fuzz target for a bounded time each.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60 s, all)
set -uo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}; shift || true
bash fuzz/build.sh
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
status=0
for t in "${targets[@]}"; do
  corpus=fuzz/corpus-$t; mkdir -p "$corpus" fuzz/artifacts
  seeds=(); [ -d "fuzz/seeds/$t" ] && seeds=("fuzz/seeds/$t")
  echo "== fuzz $t for ${secs}s"
  if ! build/fuzz/bin/$t -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix=fuzz/artifacts/$t- "$corpus" "${seeds[@]}" 2>fuzz/artifacts/$t.log; then
    echo "fuzz $t: FAILED (see fuzz/artifacts/$t.log)"; status=1
  else
    tail -1 fuzz/artifacts/$t.log
  fi
done
exit $status
