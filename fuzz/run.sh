#!/usr/bin/env bash
# Builds and runs every fuzz target for a bounded time each, all at once.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60 s, all)
set -uo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}; shift || true
bash fuzz/build.sh >/dev/null || { echo "fuzz: build failed" >&2; exit 2; }
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
mkdir -p fuzz/artifacts
pids=()
for t in "${targets[@]}"; do
  corpus=fuzz/corpus-$t; mkdir -p "$corpus"
  seeds=(); [ -d "fuzz/seeds/$t" ] && seeds=("fuzz/seeds/$t")
  echo "== fuzz $t for ${secs}s"
  build/fuzz/bin/$t -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=fuzz/artifacts/$t- "$corpus" "${seeds[@]}" >fuzz/artifacts/$t.log 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: clean, $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' fuzz/artifacts/$t.log | tail -1)"
  else
    echo "fuzz $t: FAILED (see fuzz/artifacts/$t.log)"; status=1
  fi
done
exit $status
