#!/usr/bin/env bash
# Builds and runs the tests on a machine that is set up (scripts/setup.sh;
# scripts/test.sh does both). The exit status is the tests' verdict; the last
# line gives the totals, counted from CTest's own result files.
# Usage: run-tests.sh [--native]
#   --native      the host build's tests only: no Wine, no end-to-end scripts
#                 (also TARN_TEST=native)
#   TARN_JOBS     parallel build and test jobs (default: the build's and the
#                 test presets' own)
#   DISPLAY, WINEPREFIX  used as given; otherwise the run starts a virtual
#                 display and a private Wine prefix, and removes them at exit
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode="${TARN_TEST:-all}"
for a in "$@"; do
  case "$a" in
    --native) mode=native ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-tests: unknown option $a (try --help)" >&2; exit 2 ;;
  esac
done
case "$mode" in
  all|native) ;;
  *) echo "run-tests: TARN_TEST=$mode is neither 'all' nor 'native'" >&2; exit 2 ;;
esac

# The stub (win32) is built first: the host tarnpack carries its bytes.
if [ "$mode" = native ]; then
  build=(bash scripts/build.sh win32:tarnsfx native)
  presets=(native)
else
  build=(bash scripts/build.sh win32 native native-asan)
  presets=(native native-asan)
fi
"${build[@]}" || { echo "run-tests: build failed" >&2; echo "tests: 0 passed, 1 failed"; exit 1; }

results=$(mktemp -d /tmp/tarn-test-results-XXXXXX)
status=0
passed=0
failed=0
skipped=0
xvfb_pid=""
own_wine=""
stop_all() {
  [ -n "$own_wine" ] && { tarn_wine_stop; rm -rf "$WINEPREFIX"; }
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$results"
}
trap stop_all EXIT

# Adds one result file's counts (CTest's JUnit XML) to the totals; a file
# that is missing or unreadable counts as one failure.
add_counts() {
  local counts
  counts=$(python3 - "$1" 2>/dev/null <<'PY'
import sys
import xml.etree.ElementTree as ET
ok = bad = skip = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("failure") is not None or case.find("error") is not None:
        bad += 1
    elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
        skip += 1
    else:
        ok += 1
print(ok, bad, skip)
PY
  ) || counts="0 1 0"
  local ok bad skip
  read -r ok bad skip <<<"$counts"
  passed=$((passed + ok))
  failed=$((failed + bad))
  skipped=$((skipped + skip))
}

# Runs ctest for a preset and adds its counts to the totals.
run_ctest() {
  local junit="$results/$1.xml" rc
  ctest --preset "$1" ${TARN_JOBS:+-j "$TARN_JOBS"} --output-junit "$junit"
  rc=$?
  add_counts "$junit"
  return $rc
}

for p in "${presets[@]}"; do
  echo "== test $p"
  run_ctest "$p" || status=1
done

if [ "$mode" = all ]; then
  echo "== test win32 (under Wine)"
  # A display for the whole Wine run: without one, every program that links
  # user32 waits seconds at start-up, and the dialog tests cannot run. One
  # given by the caller is used as it is.
  source scripts/xvfb-env.sh
  [ -z "$xvfb_pid" ] || sleep 1
  if [ -n "${WINEPREFIX:-}" ]; then
    source scripts/wine-env.sh "$WINEPREFIX"
  else
    own_wine=1
    source scripts/wine-env.sh "/tmp/tarnkit-test-wine-$$"
  fi
  run_ctest win32 || status=1

  for s in tests/e2e/*.sh; do
    [ -f "$s" ] || continue
    case "$(basename "$s")" in lib_*) continue ;; esac  # sourced helpers
    echo "== e2e $(basename "$s")"
    if bash "$s" "$root"; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
  done
fi

summary="tests: $passed passed, $failed failed"
[ $skipped -eq 0 ] || summary="$summary, $skipped skipped"
echo "$summary"
exit $status
