#!/usr/bin/env bash
# labels: e2e wine gui
# The cancel question holds the extraction: while it is open nothing more is
# written; No lets the run finish with every file right, Yes ends it with no
# incomplete file under a final name and the temporary folder gone. A
# spanned package with a volume missing: a silent run (no display at all)
# fails with its code and leaves no tkxN; an interactive run asks for the
# volume by one clean path, and the browse dialog comes up centred on the
# progress dialog, in the volume's folder, with the volume's name filled in.
# Usage: stub_hold_media.sh REPO_ROOT (TARNPACK, TARNSFX, WIN_INSPECT override)
set -uo pipefail
root="${1:?usage: stub_hold_media.sh REPO_ROOT}"
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
stub="${TARNSFX:-$root/build/win32/bin/tarnsfx.exe}"
WIN_INSPECT="${WIN_INSPECT:-$root/build/win32/bin/win_inspect.exe}"
shots="${SHOTS:-$root/build/screenshots}"
mkdir -p "$shots"
source "$root/tests/e2e/lib_gui.sh"

gui_workspace stub_hold_media tarn-hold "$tarnpack" "$stub" "$WIN_INSPECT"

echo "stub_hold_media: building packages"
# Data that does not compress, in enough files that the extraction is still
# running when the question comes up (each file costs a few calls of Wine's
# server; ~10 s here).
mkdir -p "$work/big" "$work/span_src"
python3 - "$work/big" "$work/span_src" <<'PY'
import random, sys
r = random.Random(11)
for i in range(5000):
    with open("%s/f%04d.bin" % (sys.argv[1], i), "wb") as f:
        f.write(r.randbytes(16384))
for i in range(4):
    with open("%s/s%d.bin" % (sys.argv[2], i), "wb") as f:
        f.write(r.randbytes(300000))
PY
pack() {
  local out=$1; shift
  "$tarnpack" create "$work/$out" --stub "$stub" "$@" >"$work/$out.pack.log" 2>&1 ||
    { fail "tarnpack create $out: $(tail -1 "$work/$out.pack.log")"; return 1; }
}
pack hold.exe --extract-to "$(winpath "$work/dest")" "$work/big/"
mkdir -p "$work/span"
pack span/span-setup.exe --volume-size 400000 "$work/span_src/"
[ -f "$work/span/span-setup.1" ] || fail "spanned package: no volume span-setup.1 ($(ls "$work/span" | tr '\n' ' '))"
mkdir -p "$work/away"
mv "$work/span/span-setup.1" "$work/away/" 2>/dev/null

temp_win=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
temp_host=$(wine winepath -u "$temp_win" </dev/null 2>/dev/null)
[ -d "$temp_host" ] || { fail "temporary folder $temp_win not found"; exit 1; }
fresh() { rm -rf "$temp_host"/tkx* "$work/dest"; }
tkx_left() { ls -d "$temp_host"/tkx* 2>/dev/null | wc -l; }
expect_rc() { local rc; rc=$(wait_rc "$1" "${3:-90}"); [ "$rc" = "$2" ] || fail "$1: exit code $rc, expected $2"; }
# What the destination holds: number of files and bytes.
dest_state() { find "$work/dest" -type f -printf '%s\n' 2>/dev/null | awk '{ n++; b += $1 } END { print n + 0, b + 0 }'; }

if ! gui_start; then
  echo "stub_hold_media: no Xvfb/xdotool: GUI runs skipped"
  exit $gui_fail
fi
progress_en='Korvane Packager Self-Extracting Executable Version 2.0'

# ---------------------------------------------------------------- cancel held
# hold NAME: starts the big package, opens the cancel question and checks
# that nothing more is written for 3 s; the question's window id in $qwid.
hold() {
  local wid attempt s1 s2
  qwid=
  run_bg "$1" "$work/hold.exe"
  wid=$(wait_win "$progress_en" 30)
  [ -n "$wid" ] || { fail "$1: no progress window"; return 1; }
  # The first file in place: the extraction is under way.
  for attempt in $(seq 100); do [ -n "$(ls "$work/dest" 2>/dev/null)" ] && break; sleep 0.1; done
  for attempt in 1 2 3; do
    keys "$wid" Escape
    # The question's caption is the program's name.
    qwid=$(wait_win hold 5)
    [ -n "$qwid" ] && break
  done
  [ -n "$qwid" ] || { fail "$1: no cancel question"; return 1; }
  s1=$(dest_state)
  sleep 3
  s2=$(dest_state)
  [ "$s1" = "$s2" ] || fail "$1: files written while the question was open ($s1, then $s2)"
  [ "${s1%% *}" -lt 5000 ] || fail "$1: the extraction had ended before the question ($s1)"
  note "$1: held at $s1 (files bytes)"
}

echo "stub_hold_media: cancel held, then No"
fresh
hold hold_no
if [ -n "$qwid" ]; then
  keys "$qwid" alt+n
  expect_rc hold_no 0
  diff -r "$work/big" "$work/dest" >/dev/null || fail "cancel No: the extracted files differ from the package's"
  [ -z "$(ls -a "$work/dest" | grep '^~tk')" ] || fail "cancel No: a staging folder was left"
fi

echo "stub_hold_media: cancel held, then Yes"
fresh
hold hold_yes
if [ -n "$qwid" ]; then
  keys "$qwid" alt+y
  expect_rc hold_yes 6
  # Whatever is under a final name is complete; no temporary file is left.
  for f in "$work/dest"/*; do
    [ -f "$f" ] || continue
    cmp -s "$f" "$work/big/$(basename "$f")" || fail "cancel Yes: $(basename "$f") is not complete"
  done
  [ -z "$(ls -a "$work/dest" | grep '^~tk')" ] || fail "cancel Yes: a staging folder was left"
  [ "$(find "$work/dest" -type f | wc -l)" -lt 5000 ] || fail "cancel Yes: every file was extracted"
  [ "$(tkx_left)" = 0 ] || fail "cancel Yes: the temporary folder is left"
fi

# ---------------------------------------------------------------- media prompt
echo "stub_hold_media: the missing volume's question and the browse dialog"
fresh
run_bg span "$work/span/span-setup.exe"
mwid=$(wait_win 'Find Media' 30)
if [ -z "$mwid" ]; then
  fail "missing volume: no question (exit code $(wait_rc span 1))"
else
  wait_text 'Find Media' $'\tStatic\t[^\t]*couldn' || fail "missing volume: the question shows no text"
  text=$(inspect 'Find Media' | awk -F'\t' '$5 == "Static" && $6 ~ /couldn/ { print $6 }')
  want="The file $(winpath "$work/span/span-setup.1") couldn't be found and is required."
  printf '%s' "$text" | grep -qF "$want" || fail "missing volume: the question reads '$text'"
  printf '%s' "$text" | grep -qF '\\\\' && fail "missing volume: a doubled backslash in '$text'"
  shot "$mwid" media-find-en
  read -r mx my mw mh <<<"$(inspect 'Find Media' | awk -F'\t' '$1 == "window" { print $2, $3, $4, $5; exit }')"
  keys "$mwid" alt+y
  bwid=$(wait_win 'Find span-setup.1' 20)
  if [ -z "$bwid" ]; then
    fail "missing volume: no browse dialog titled 'Find span-setup.1'"
  else
    # The dialog's window is laid out once its buttons are there.
    wait_text 'Find span-setup.1' $'\tButton\t' || fail "missing volume: the browse dialog shows no buttons"
    browse=$(inspect 'Find span-setup.1')
    # Centred where the question was: on its owner, or on the screen when
    # the volume is missed at start-up, before any window of the run.
    read -r bx by bw bh <<<"$(printf '%s\n' "$browse" | awk -F'\t' '$1 == "window" { print $2, $3, $4, $5; exit }')"
    if [ -n "${bx:-}" ] && [ -n "${mx:-}" ]; then
      dx=$((bx + bw / 2 - mx - mw / 2)); dy=$((by + bh / 2 - my - mh / 2))
      [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
        fail "browse dialog at $bx,$by ${bw}x$bh is not centred where the question was ($mx,$my ${mw}x$mh)"
      note "browse dialog at $bx,$by ${bw}x$bh; question at $mx,$my ${mw}x$mh"
    else
      fail "browse dialog or question: no position ('${bx:-}' / '${mx:-}')"
    fi
    printf '%s\n' "$browse" | awk -F'\t' '$6 == "span-setup.1"' | grep -q . ||
      fail "browse dialog: the volume's name is not filled in"
    # The folder it opened in lists the package's other volumes.
    printf '%s\n' "$browse" | grep -q 'span' || fail "browse dialog: not in the volume's folder"
    shot "$bwid" media-browse-en
    keys "$bwid" Escape
  fi
  expect_rc span 6
  [ "$(tkx_left)" = 0 ] || fail "missing volume declined: tkxN left"
fi

# ---------------------------------------------------------------- silent, volume missing
echo "stub_hold_media: silent run without a volume"
fresh
( env -u DISPLAY wine "$work/span/span-setup.exe" -s </dev/null >/dev/null 2>&1; echo $? >"$work/span_silent.rc" ) &
expect_rc span_silent 2 120
[ "$(tkx_left)" = 0 ] || fail "silent run without a volume: tkxN left: $(ls -d "$temp_host"/tkx* | tr '\n' ' ')"

[ $gui_fail = 0 ] && echo "stub_hold_media: passed"
exit $gui_fail
