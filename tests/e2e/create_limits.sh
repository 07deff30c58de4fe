#!/usr/bin/env bash
# labels: e2e native
# `tarnpack create` refuses inputs the format cannot hold before it writes
# anything: a file of 4 GiB or more (sparse here, so the test costs no disk)
# is named with the reason, and no output is left behind.
# Usage: create_limits.sh REPO_ROOT   (TARNPACK overrides the binary)
set -uo pipefail
root="${1:?usage: create_limits.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
[ -x "$native" ] || { echo "create_limits: $native missing" >&2; exit 1; }
work=$(mktemp -d /tmp/tarn-limits-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }

mkdir -p "$work/src"
echo small > "$work/src/a.txt"
truncate -s 4294967296 "$work/src/huge.bin"  # 4 GiB exactly: one byte too many
for mode in package plain spanned; do
  args=()
  case $mode in plain) args=(--plain) ;; spanned) args=(--volume-size 1000000) ;; esac
  out="$work/out-$mode.exe"
  err=$("$native" create "$out" "${args[@]}" "$work/src" 2>&1 >/dev/null)
  rc=$?
  [ "$rc" = 2 ] || failed "$mode: exit $rc"
  grep -qF "huge.bin: 4.00 GiB (4294967296 bytes): files of 4 GiB or more cannot be stored" <<<"$err" ||
    failed "$mode: message was: $err"
  ls "$work"/out-"$mode"* >/dev/null 2>&1 && failed "$mode: output left behind"
done
exit $fail
