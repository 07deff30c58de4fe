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
source scripts/wine-env.sh "/tmp/tarnkit-test-wine-$$"
trap 'tarn_wine_stop; rm -rf "$WINEPREFIX"' EXIT
ctest --preset win32 || status=1

for s in tests/e2e/*.sh; do
  [ -f "$s" ] || continue
  echo "== e2e $(basename "$s")"
  bash "$s" "$root" || status=1
done
exit $status
