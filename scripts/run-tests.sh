#!/usr/bin/env bash
# Builds and runs the tests on a machine that is set up (scripts/setup.sh;
# scripts/test.sh does both). The exit status is the tests' verdict; the last
# line gives the totals, counted from CTest's own result files.
# Usage: run-tests.sh [--native]
#   --native      the host build's tests only: no Wine, no end-to-end scripts
#                 (also TARN_TEST=native)
#   TARN_JOBS     parallel build and test jobs (default: the build's and the
#                 test presets' own)
#   DISPLAY, WINEPREFIX  used as given (and left in place); otherwise the run
#                 starts a virtual display and a private Wine prefix, and
#                 removes them at exit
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
# that is missing or unreadable counts as one failure.
add_counts() {
  local counts ok bad skip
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

# The Wine run: the win32 tests, then the end-to-end scripts.
run_wine_tests() {
  local status=0 s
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
  run_ctest win32 || status=1

  for s in tests/e2e/*.sh; do
    [ -f "$s" ] || continue
    case "$(basename "$s")" in lib_*) continue ;; esac  # sourced helpers
    echo "== e2e $(basename "$s")"
    bash "$s" "$root"
    case $? in  # 77: the script found nothing it could run here
      0) passed=$((passed + 1)) ;;
      77) skipped=$((skipped + 1)) ;;
      *) failed=$((failed + 1)); status=1 ;;
    esac
  done
  return $status
}

main() {
  local mode="${TARN_TEST:-all}" a p status=0
  for a in "$@"; do
    case "$a" in
      --native) mode=native ;;
      -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; return 0 ;;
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
    run_ctest "$p" || status=1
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
