#!/usr/bin/env bash
# Builds and runs the tests on a machine that is set up (scripts/setup.sh;
# scripts/test.sh does both). The exit status is the tests' verdict; the last
# line gives the totals, counted from CTest's own result files.
# Usage: run-tests.sh [--native]
#   --native      no Wine: the host build's unit tests and the end-to-end
#                 scripts' Wine-free parts (also TARN_TEST=native)
#   TARN_JOBS     parallel build and test jobs (default: the build's and the
#                 test presets' own)
#   TARN_SCREEN   WIDTHxHEIGHT of the virtual displays (default 1024x768)
#   DISPLAY, WINEPREFIX  used as given (and left in place) by the win32
#                 tests; otherwise the run starts a virtual display and a
#                 private Wine prefix, and removes them at exit. Each
#                 end-to-end script gets a copy of the prefix and a display
#                 of its own (tests/e2e/lib_isolated_run.sh).
# Select by label with ctest directly: ctest --preset native -L e2e -j 8
# (labels: unit, wine, gui, e2e, native; tests/e2e/CMakeLists.txt).
# The whole file is read before anything runs (main at the end), so that
# editing it during a run does not change the run.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

passed=0
failed=0
skipped=0
results=""
xvfb_pid=""
own_wine=""

stop_all() {
  [ -n "$own_wine" ] && { tarn_wine_stop; rm -rf "$WINEPREFIX"; }
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$results" ] && rm -rf "$results"
  return 0
}

# Adds one result file's counts (CTest's JUnit XML) to the totals; a file
# that is missing or unreadable counts as one failure. With a second
# argument, a folder of GoogleTest XML files named after CTest's tests (the
# Wine run's programs, each one CTest test): such a test counts as its cases,
# and once more as a failure when it failed although its cases passed.
add_counts() {
  local counts ok bad skip
  counts=$(python3 - "$1" "${2:-}" 2>/dev/null <<'PY'
import os
import sys
import xml.etree.ElementTree as ET
ok = bad = skip = 0

def verdict(case):
    if case.find("failure") is not None or case.find("error") is not None:
        return "bad"
    if case.find("skipped") is not None or case.get("status") in ("notrun", "disabled") \
            or case.get("result") == "skipped":
        return "skip"
    return "ok"

def gtest_cases(name):
    path = os.path.join(sys.argv[2], name + ".xml") if sys.argv[2] else ""
    if not path or not os.path.isfile(path):
        return None
    try:
        return [verdict(c) for c in ET.parse(path).getroot().iter("testcase")]
    except ET.ParseError:
        return None

for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    own = verdict(case)
    cases = gtest_cases(case.get("name", ""))
    if cases is None:
        cases = [own]
    elif own == "bad" and "bad" not in cases:
        cases.append("bad")
    ok += cases.count("ok")
    bad += cases.count("bad")
    skip += cases.count("skip")
print(ok, bad, skip)
PY
  ) || counts="0 1 0"
  read -r ok bad skip <<<"$counts"
  passed=$((passed + ok))
  failed=$((failed + bad))
  skipped=$((skipped + skip))
}

# Runs ctest for a preset (further arguments go to ctest) and adds its
# counts to the totals; RESULTS_NAME names its result file, GTEST_XML the
# folder of per-case results (see add_counts).
run_ctest() {
  local preset=$1 junit="$results/${RESULTS_NAME:-$1}.xml" rc
  shift
  ctest --preset "$preset" ${TARN_JOBS:+-j "$TARN_JOBS"} --output-junit "$junit" "$@"
  rc=$?
  add_counts "$junit" "${GTEST_XML:-}"
  return $rc
}

# The Wine run: the win32 tests, then the end-to-end scripts, side by side,
# each in a copy of this run's Wine prefix and on a display of its own.
run_wine_tests() {
  local status=0
  echo "== test win32 (under Wine)"
  # A display for the whole Wine run: without one, every program that links
  # user32 waits seconds at start-up, and the dialog tests cannot run.
  source scripts/xvfb-env.sh
  if [ -n "${WINEPREFIX:-}" ]; then
    # The caller's prefix stays, and its server ends by itself.
    TARN_WINE_LINGER=60 source scripts/wine-env.sh "$WINEPREFIX"
  else
    own_wine=1
    source scripts/wine-env.sh "/tmp/tarnkit-test-wine-$$"
  fi
  # Results of an earlier run must not stand in for a program that crashed.
  rm -rf "$root/build/win32/gtest-results"
  GTEST_XML="$root/build/win32/gtest-results" run_ctest win32 || status=1

  echo "== e2e (tests/e2e/*.sh)"
  TARN_E2E_WINE_TEMPLATE="$WINEPREFIX" RESULTS_NAME=e2e run_ctest native -L e2e || status=1
  return $status
}

main() {
  local mode="${TARN_TEST:-all}" a p status=0
  for a in "$@"; do
    case "$a" in
      --native) mode=native ;;
      -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; return 0 ;;
      *) echo "run-tests: unknown option $a (try --help)" >&2; return 2 ;;
    esac
  done
  local build presets
  # The stub (win32) is built first: the host tarnpack carries its bytes.
  case "$mode" in
    native) build=(win32:tarnsfx native); presets=(native) ;;
    all) build=(win32 native native-asan); presets=(native native-asan) ;;
    *) echo "run-tests: TARN_TEST=$mode is neither 'all' nor 'native'" >&2; return 2 ;;
  esac
  bash scripts/build.sh "${build[@]}" || {
    echo "run-tests: build failed" >&2
    echo "tests: 0 passed, 1 failed"
    return 1
  }

  results=$(mktemp -d /tmp/tarn-test-results-XXXXXX)
  trap stop_all EXIT
  for p in "${presets[@]}"; do
    echo "== test $p"
    if [ "$mode" = native ]; then
      # The unit tests, and the end-to-end scripts' parts that need no Wine.
      TARN_NO_WINE=1 run_ctest "$p" -L 'unit|native' || status=1
    else
      # The end-to-end scripts run after the Wine build's tests.
      run_ctest "$p" -LE e2e || status=1
    fi
  done
  if [ "$mode" = all ]; then
    run_wine_tests || status=1
  fi

  local summary="tests: $passed passed, $failed failed"
  [ $skipped -eq 0 ] || summary="$summary, $skipped skipped"
  echo "$summary"
  return $status
}

main "$@"
exit
