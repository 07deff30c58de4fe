#!/usr/bin/env bash
# Runs one end-to-end script as CTest starts it, so that scripts can run side
# by side: a script labelled `wine` gets a Wine prefix of its own (a copy of
# TARN_E2E_WINE_TEMPLATE, a booted prefix, when given; else a fresh one) and a
# virtual display of its own, both removed at the end. Labels come from the
# script's "# labels:" line (tests/e2e/CMakeLists.txt reads it).
# Usage: lib_isolated_run.sh "LABEL..." SCRIPT REPO_ROOT
#   TARN_NO_WINE=1   the scripts run their Wine-free parts only (run-tests.sh
#                    --native); nothing of Wine is set up
#   TARN_SCREEN      WIDTHxHEIGHT of the display (default 1024x768)
# The exit status is the script's (77: it found nothing it could run here).
set -uo pipefail
labels=" $1 "
script=$2
root=$3
name=$(basename "$script" .sh)
own_prefix=""
own_display=""

stop_isolation() {
  if [ -n "$own_prefix" ]; then
    WINEPREFIX="$own_prefix" wineserver -k </dev/null >/dev/null 2>&1
    rm -rf "$own_prefix"
  fi
  if [ -n "$own_display" ]; then
    kill "$own_display" 2>/dev/null
    wait "$own_display" 2>/dev/null
  fi
  return 0
}
trap stop_isolation EXIT

if [ -n "${TARN_NO_WINE:-}" ]; then
  unset WINEPREFIX
elif [[ "$labels" == *" wine "* ]] && command -v wine >/dev/null 2>&1; then
  own_prefix=$(mktemp -d "/tmp/tarn-e2e-$name-wine-XXXXXX")
  if command -v Xvfb >/dev/null 2>&1; then
    unset DISPLAY xvfb_pid
    source "$root/scripts/xvfb-env.sh"
    own_display=$xvfb_pid
    [ -n "${DISPLAY:-}" ] || { echo "$name: no virtual display could be started" >&2; exit 1; }
  fi
  template=${TARN_E2E_WINE_TEMPLATE:-}
  if [ -n "$template" ] && [ -f "$template/system.reg" ]; then
    cp -a "$template/." "$own_prefix/"
  fi
  # Boots the prefix when it is not a copy, and starts its server.
  source "$root/scripts/wine-env.sh" "$own_prefix"
  # The prefix's services start with its first program and outlive it: here,
  # not inside a script's $(...), which would wait for them to end.
  wine cmd /c exit </dev/null >/dev/null 2>&1
fi
# The scripts read the stub's English texts: the host's own language must not
# choose them (a run that wants another language sets LANG for that run).
LANG=en_US.UTF-8 LC_ALL= bash "$script" "$root"
