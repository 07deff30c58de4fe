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
for p in native native-asan; do
  echo "== test $p"
  ctest --preset "$p" || status=1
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
ctest --preset win32 || status=1

for s in tests/e2e/*.sh; do
  [ -f "$s" ] || continue
  case "$(basename "$s")" in lib_*) continue ;; esac  # sourced helpers
  echo "== e2e $(basename "$s")"
  bash "$s" "$root" || status=1
done
exit $status
