#!/usr/bin/env bash
# Sets up a fresh machine, builds every preset and runs all tests.
# The exit status is the tests' verdict.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh || exit 1
# The stub (win32) is built first: the host tarnpack carries its bytes.
bash scripts/build.sh win32 native native-asan || { echo "test: build failed" >&2; exit 1; }

status=0
passed=0
failed=0
# Runs ctest for a preset and adds its counts to the totals.
run_ctest() {
  local log rc
  log=$(mktemp)
  ctest --preset "$1" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    total=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    failed=$((failed + 1))
  fi
  rm -f "$log"
  return "$rc"
}
for p in native native-asan; do
  echo "== test $p"
  run_ctest "$p" || status=1
done

echo "== test win32 (under Wine)"
# A virtual display for the whole Wine run: without one, every program that
# links user32 waits seconds at start-up, and the dialog tests cannot run.
xvfb_pid=
if command -v Xvfb >/dev/null; then
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  sleep 1
fi
source scripts/wine-env.sh "/tmp/tarnkit-test-wine-$$"
trap 'tarn_wine_stop; rm -rf "$WINEPREFIX"; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT
run_ctest win32 || status=1

for s in tests/e2e/*.sh; do
  [ -f "$s" ] || continue
  case "$(basename "$s")" in lib_*) continue ;; esac  # sourced helpers
  echo "== e2e $(basename "$s")"
  if bash "$s" "$root"; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
done
echo "tests: $passed passed, $failed failed"
exit $status
