#!/usr/bin/env bash
# How much the stub reads of its own package under Wine: the read calls on
# the package file and their bytes, counted from Wine's file trace, for a
# silent run, a run through the licence dialog and a run with the progress
# window but no licence, with full records and with compact ones. Prints one
# line a run; a figure, never a verdict.
# Usage: bench/wine/stub_reads.sh [FILES]   (default 200 small files and a licence)
#   TARNPACK, TARNSFX, WIN_INSPECT   the builder, the stub and the window reader
#                                    (default: this tree's build/)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
files=${1:-200}
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
stub="${TARNSFX:-$root/build/win32/bin/tarnsfx.exe}"
WIN_INSPECT="${WIN_INSPECT:-$root/build/win32/bin/win_inspect.exe}"
source "$root/tests/e2e/lib_gui.sh"
gui_workspace stub_reads tarn-reads "$tarnpack" "$stub" "$WIN_INSPECT"

mkdir -p "$work/src/app"
for i in $(seq "$files"); do printf 'file %d\n%0*d\n' "$i" $((i % 97 * 40)) 0 >"$work/src/app/f$i.txt"; done
printf '{\\rtf1\\ansi Licence for the measured package.\\par}' >"$work/eula.rtf"
for records in full compact; do
  "$tarnpack" create "$work/pkg_$records.exe" --stub "$stub" --records "$records" --license "$work/eula.rtf" \
    --extract-to "$(winpath "$work/out_$records")" "$work/src/app" >/dev/null &&
    "$tarnpack" create "$work/nolicence_$records.exe" --stub "$stub" --records "$records" \
      --extract-to "$(winpath "$work/out_$records")" "$work/src/app" >/dev/null ||
    { echo "stub_reads: tarnpack create ($records records) failed" >&2; exit 1; }
done
gui_start || { echo "stub_reads: no Xvfb/xdotool"; exit 1; }
# A first window on a new desktop takes Wine a while; pay it before the counts.
run_bg warm "$work/pkg_full.exe" -s
wait_rc warm 60 >/dev/null

# reads TRACE PACKAGE: "CALLS BYTES" of ReadFile on handles the trace shows
# opened for PACKAGE (a file name, compared without regard to case).
reads() {
  awk -v pkg="$2" '
    /trace:file:NtCreateFile / { split($1, t, ":"); n = $0; sub(/.* name=L"/, "", n); sub(/".*/, "", n); last[t[1]] = n; next }
    /trace:file:CreateFileW returning / { split($1, t, ":"); name[$NF] = last[t[1]]; next }
    /trace:file:ReadFile / {
      if (!($2 in name)) next
      n = tolower(name[$2]); p = tolower(pkg)
      if (substr(n, length(n) - length(p) + 1) == p) { calls++; bytes += $4 }
    }
    END { printf "%d %d\n", calls, bytes }' "$1"
}

licence_en='End User License Agreement'
printf '%-8s %-8s %8s %12s\n' records run reads bytes
for records in full compact; do
  pkg="pkg_$records.exe"
  rm -rf "$work/out_$records"
  WINEDEBUG=trace+file run_bg "silent_$records" "$work/$pkg" -s
  [ "$(wait_rc "silent_$records" 120)" = 0 ] || echo "stub_reads: silent run ($records) did not succeed" >&2
  read -r calls bytes < <(reads "$work/silent_$records.log" "$pkg")
  printf '%-8s %-8s %8d %12d\n' "$records" silent "$calls" "$bytes"

  rm -rf "$work/out_$records"
  WINEDEBUG=trace+file run_bg "licence_$records" "$work/$pkg"
  wid=$(wait_win "$licence_en" 120)
  if [ -z "$wid" ]; then
    echo "stub_reads: no licence dialog ($records)" >&2
    continue
  fi
  wait_text "$licence_en" 'Licence' 60 >/dev/null
  keys "$wid" space
  keys "$wid" Return
  [ "$(wait_rc "licence_$records" 120)" = 0 ] || echo "stub_reads: licence run ($records) did not succeed" >&2
  read -r calls bytes < <(reads "$work/licence_$records.log" "$pkg")
  printf '%-8s %-8s %8d %12d\n' "$records" licence "$calls" "$bytes"

  # The progress window alone: it closes by itself when the job is done.
  rm -rf "$work/out_$records"
  WINEDEBUG=trace+file run_bg "window_$records" "$work/nolicence_$records.exe"
  [ "$(wait_rc "window_$records" 120)" = 0 ] || echo "stub_reads: window run ($records) did not succeed" >&2
  read -r calls bytes < <(reads "$work/window_$records.log" "nolicence_$records.exe")
  printf '%-8s %-8s %8d %12d\n' "$records" window "$calls" "$bytes"
done
