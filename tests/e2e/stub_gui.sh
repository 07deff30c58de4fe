#!/usr/bin/env bash
# labels: e2e wine gui
# Packages built by the Linux tarnpack run under Wine on a virtual display:
# silent and autorun runs, then the licence, options, overwrite, cancel and
# result dialogs driven by keystrokes and checked through their controls, a
# German and a Japanese run. Screenshots go to build/screenshots/ (set
# SHOTS=docs/screenshots to refresh the ones the README shows).
# Usage: stub_gui.sh REPO_ROOT
#   TARNPACK, TARNSFX, PROBE_APP, WIN_INSPECT override the binaries;
#   WINEPREFIX must be set and booted (scripts/test.sh does that), otherwise
#   a private prefix is made and removed again.
set -uo pipefail
root="${1:?usage: stub_gui.sh REPO_ROOT}"
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
stub="${TARNSFX:-$root/build/win32/bin/tarnsfx.exe}"
probe="${PROBE_APP:-$root/build/win32/bin/probe_app.exe}"
WIN_INSPECT="${WIN_INSPECT:-$root/build/win32/bin/win_inspect.exe}"
shots="${SHOTS:-$root/build/screenshots}"
mkdir -p "$shots"
source "$root/tests/e2e/lib_gui.sh"

gui_workspace stub_gui tarn-gui "$tarnpack" "$stub" "$probe" "$WIN_INSPECT"

# ---------------------------------------------------------------- packages
echo "stub_gui: building packages"
mkdir -p "$work/src/app/sub" "$work/many/data" "$work/ow_src/data" "$shots"
cp "$probe" "$work/src/app/probe.exe"
echo "read me" >"$work/src/app/readme.txt"
echo "deep" >"$work/src/app/sub/deep.txt"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 {\\b Licence} for the test package.\\par Use it well.\\par}' >"$work/eula.rtf"
for i in 1 2 3 4 5; do echo "new $i" >"$work/ow_src/data/f$i.txt"; done
python3 - "$work/many/data" <<'PY'
import random, sys
r = random.Random(7)
words = [b"tarn", b"lake", b"stone", b"moss", b"ridge", b"fell"]
for i in range(3000):
    with open("%s/f%04d.txt" % (sys.argv[1], i), "wb") as f:
        f.write(b" ".join(r.choice(words) for _ in range(2000)))
PY
cp "$probe" "$work/many/probe.exe"

pack() {
  local out=$1; shift
  "$tarnpack" create "$work/$out" --stub "$stub" "$@" >"$work/$out.pack.log" 2>&1 ||
    { fail "tarnpack create $out: $(tail -1 "$work/$out.pack.log")"; return 1; }
}
run_app=(--run 'app\probe.exe' --params 'one two' --clean-up)
pack pkg_run.exe "${run_app[@]}" "$work/src/app"
pack pkg_plain.exe "$work/src/app"
pack pkg_all.exe "${run_app[@]}" --show-options --license "$work/eula.rtf" "$work/src/app"
pack pkg_lic.exe "${run_app[@]}" --license "$work/eula.rtf" "$work/src/app"
# Compact records (deflate's default): the licence reader finds its entry in the catalogue.
pack pkg_lic_deflate.exe "${run_app[@]}" --method deflate --license "$work/eula.rtf" "$work/src/app"
pack pkg_opt.exe "${run_app[@]}" --show-options "$work/src/app"
pack pkg_ow.exe --extract-to "$(winpath "$work/ow")" "$work/ow_src/data"
pack pkg_cancel.exe --run 'probe.exe' --clean-up --jobs 4 "$work/many/data" "$work/many/probe.exe"
# A package whose entry data is damaged: start-up reads only the header, so
# the job meets the damage. The archive starts at its signature after the
# package image (the image is the stub with its resources rewritten, so
# not the stub's size); its first entry (app\probe.exe) follows the header,
# the table of contents and descriptor block 0 (6,765 bytes), and its data
# the entry's 292-byte record: the bytes changed lie in its first block.
pack pkg_corrupt.exe "${run_app[@]}" "$work/src/app" &&
  python3 - "$work/pkg_corrupt.exe" \
    "$("$tarnpack" info --json "$work/pkg_corrupt.exe" | python3 -c 'import json, sys; print(json.load(sys.stdin)["containerBase"])')" <<'PY'
import sys
path, base = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
archive = data.index(bytes.fromhex("4d3c2b1a"), base)
at = archive + 6765 + 292 + 200
for i in range(at, at + 64):
    data[i] ^= 0x5A
open(path, "wb").write(data)
PY
# The stub alone: no container, so the media takes the file for a plain
# archive and would ask for the right volume. And a package cut short inside
# its container.
cp "$stub" "$work/pkg_stubonly.exe"
[ -f "$work/pkg_run.exe" ] &&
  head -c $(( ($(stat -c %s "$stub") + 1023) / 1024 * 1024 + 200 )) "$work/pkg_run.exe" >"$work/pkg_trunc.exe"

# ---------------------------------------------------------------- display
if ! gui_start; then
  echo "stub_gui: no Xvfb/xdotool: GUI runs skipped (Wine needs a display even for silent runs)"
  exit $gui_fail
fi
echo "stub_gui: display $DISPLAY"
temp_win=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
temp_host=$(wine winepath -u "$temp_win" </dev/null 2>/dev/null)
[ -d "$temp_host" ] || { fail "temporary folder $temp_win not found"; exit 1; }
export TARN_PROBE_OUT
TARN_PROBE_OUT=$(winpath "$work/probe.txt")
progress_en='Korvane Packager Self-Extracting Executable Version 2.0'
progress_de='Korvane Packager selbst extrahierende, ausführbare Datei  - Version 2.0'
options_en='Korvane Packager Self-Extracting Executable Options'
licence_en='End User License Agreement'
prompt_title='Korvane Packager'

fresh() { rm -rf "$temp_host"/tkx* "$work/probe.txt"; }
tkx_files() { find "$temp_host" -path "$temp_host/tkx*" -type f 2>/dev/null | wc -l; }
expect_rc() { local rc; rc=$(wait_rc "$1" "${3:-60}"); [ "$rc" = "$2" ] || fail "$1: exit code $rc, expected $2"; }
probe_ran() { [ -f "$work/probe.txt" ]; }
# Windows of ours seen while NAME runs (for the silent runs).
watch_windows() {
  local name=$1 seen=
  while [ ! -s "$work/$name.rc" ]; do
    seen+=$(wine "$WIN_INSPECT" list </dev/null 2>/dev/null | grep -E 'Korvane|License|Error|Media|pkg_' | head -1)
    sleep 0.1
  done
  printf '%s' "$seen"
}

# A first window on a new desktop takes Wine ~10 s; pay it here once.
fresh
run_bg warm "$work/pkg_run.exe" -s
wait_rc warm 40 >/dev/null

# ---------------------------------------------------------------- silent
echo "stub_gui: silent runs"
fresh
run_bg silent "$work/pkg_all.exe" -s "x y" last
seen=$(watch_windows silent)
[ -z "$seen" ] || fail "silent: a window was shown: $seen"
expect_rc silent 0
if probe_ran; then
  grep -qx 'arg=x y' "$work/probe.txt" && grep -qx 'arg=last' "$work/probe.txt" && grep -qx 'arg=one' "$work/probe.txt" ||
    fail "silent: the application's arguments: $(grep ^arg= "$work/probe.txt" | tr '\n' ' ')"
  grep -q '^cwd=.*\\tkx[0-9]*$' "$work/probe.txt" || fail "silent: not started in the temporary folder"
else
  fail "silent: the application was not started"
fi
[ "$(tkx_files)" = 0 ] || fail "silent: extracted files not cleaned up"
ls -d "$temp_host"/tkx* >/dev/null 2>&1 && fail "silent: temporary folder left behind"

fresh
run_bg silent_to "$work/pkg_plain.exe" "-to$(winpath "$work/to")"
expect_rc silent_to 0
[ -f "$work/to/app/sub/deep.txt" ] && [ -f "$work/to/app/probe.exe" ] || fail "silent -to: files not extracted"

for bad in corrupt stubonly trunc; do
  fresh
  run_bg "silent_$bad" "$work/pkg_$bad.exe" -s
  seen=$(watch_windows "silent_$bad")
  [ -z "$seen" ] || fail "silent $bad: a window was shown: $seen"
  rc=$(wait_rc "silent_$bad")
  case "$bad:$rc" in
    corrupt:2 | corrupt:4 | stubonly:1 | trunc:1) ;;
    *) fail "silent $bad package: exit code $rc" ;;
  esac
  probe_ran && fail "silent $bad: the application was started"
done

# ---------------------------------------------------------------- autorun
echo "stub_gui: autorun"
fresh
TARN_PROBE_WAIT_MS=1500 run_bg autorun "$work/pkg_all.exe" -autorun
wid=$(wait_win "$progress_en")
[ -n "$wid" ] || fail "autorun: no progress window"
inspect "$licence_en" >/dev/null && fail "autorun: the licence was shown"
inspect "$options_en" >/dev/null && fail "autorun: the options were shown"
expect_rc autorun 0
probe_ran || fail "autorun: the application was not started"

# ---------------------------------------------------------------- licence
echo "stub_gui: licence"
fresh
run_bg lic "$work/pkg_lic.exe"
wid=$(wait_win "$licence_en")
if [ -z "$wid" ]; then
  fail "licence: no licence dialog"
else
  sleep 0.3
  expect_control "$licence_en" 1 0 0 '^Continue$' "licence at start"
  expect_control "$licence_en" 1017 1 0 'I have read and agree' "licence at start"
  wait_text "$licence_en" 'Licence' || fail "licence: text not shown"
  shot "$wid" licence-en
  keys "$wid" space
  expect_control "$licence_en" 1 1 0 '' "licence ticked"
  expect_control "$licence_en" 1017 1 1 '' "licence ticked"
  keys "$wid" space
  expect_control "$licence_en" 1 0 0 '' "licence unticked"
  keys "$wid" Return
  inspect "$licence_en" >/dev/null || fail "licence: Return without the tick went on"
  keys "$wid" Escape
  ewid=$(wait_win 'Error')
  if [ -z "$ewid" ]; then
    fail "licence declined: no message"
  else
    msg=$(inspect 'Error')
    printf '%s' "$msg" | grep -qF 'You did not accept the terms of the EULA.\nThis operation will now stop.' ||
      fail "licence declined: message was: $(printf '%s' "$msg" | cut -f6 | tr '\n' '|')"
    shot "$ewid" eula-declined-en
    keys "$ewid" Return
  fi
  expect_rc lic 6
  probe_ran && fail "licence declined: the application was started"
  [ "$(tkx_files)" = 0 ] || fail "licence declined: files were extracted"
fi

# Accepted: the same with full records and with compact ones, where the
# licence reader finds its text through the entry catalogue.
for run in "lic2 pkg_lic.exe full records" "lic3 pkg_lic_deflate.exe compact records"; do
  read -r name pkg kind <<<"$run"
  fresh
  run_bg "$name" "$work/$pkg"
  wid=$(wait_win "$licence_en")
  if [ -n "$wid" ]; then
    sleep 0.3
    wait_text "$licence_en" 'Licence' || fail "licence ($kind): text not shown"
    keys "$wid" space
    keys "$wid" Return
    expect_rc "$name" 0
    probe_ran || fail "licence ($kind) accepted: the application was not started"
  else
    fail "licence ($kind): no dialog"
  fi
done

# ---------------------------------------------------------------- options
echo "stub_gui: options"
fresh
run_bg opt "$work/pkg_opt.exe"
wid=$(wait_win "$options_en")
if [ -z "$wid" ]; then
  fail "options: no dialog"
else
  sleep 0.3
  expect_control "$options_en" 1006 1 1 '' "options at start"
  expect_control "$options_en" 1005 0 0 'tkx[0-9]+\\$' "options at start (folder box greyed)"
  expect_control "$options_en" 1007 0 0 '' "options at start (browse greyed)"
  expect_control "$options_en" 1012 1 1 '' "options at start (clean-up checked)"
  expect_control "$options_en" 1010 1 0 'Application that will launch:  app\\probe\.exe' "options at start"
  shot "$wid" options-en
  keys "$wid" alt+s
  expect_control "$options_en" 1012 0 0 '' "options, specific folder"
  expect_control "$options_en" 1005 1 0 '' "options, specific folder"
  keys "$wid" alt+t
  expect_control "$options_en" 1012 1 1 '' "options, back to temporary"
  expect_control "$options_en" 1005 0 0 '' "options, back to temporary"
  keys "$wid" alt+x
  expect_rc opt 0
  probe_ran || fail "options, Extract & Execute: the application was not started"
  [ "$(tkx_files)" = 0 ] || fail "options, Extract & Execute: not cleaned up"
fi

fresh
run_bg opt_only "$work/pkg_opt.exe"
wid=$(wait_win "$options_en")
if [ -n "$wid" ]; then
  keys "$wid" alt+s Tab ctrl+a
  xdotool type --delay 20 "$(winpath "$work/dest")"
  keys "$wid" alt+e
  expect_rc opt_only 0
  [ -f "$work/dest/app/readme.txt" ] || fail "options, Extract Only: files not in the chosen folder"
  probe_ran && fail "options, Extract Only: the application was started"
else
  fail "options (Extract Only): no dialog"
fi

for how in alt+c Escape; do
  fresh
  run_bg opt_stop "$work/pkg_opt.exe"
  wid=$(wait_win "$options_en")
  [ -n "$wid" ] || { fail "options ($how): no dialog"; continue; }
  keys "$wid" "$how"
  expect_rc opt_stop 6
  [ "$(tkx_files)" = 0 ] || fail "options, $how: files were extracted"
  probe_ran && fail "options, $how: the application was started"
  inspect "$progress_en" >/dev/null && fail "options, $how: progress shown"
done

# ---------------------------------------------------------------- overwrite
echo "stub_gui: overwrite prompt"
ow_reset() {
  rm -rf "$work/ow"
  mkdir -p "$work/ow/data"
  for i in 1 2 3 4 5; do echo "old $i" >"$work/ow/data/f$i.txt"; done
}
ow_expect() {  # what: the contents of f1..f5 as "n" (new) or "o" (old)
  local what=$1 i got=
  for i in 1 2 3 4 5; do
    case "$(cat "$work/ow/data/f$i.txt" 2>/dev/null)" in
      "new $i") got+=n ;; "old $i") got+=o ;; *) got+=x ;;
    esac
  done
  [ "$got" = "$2" ] || fail "overwrite, $what: files are $got, expected $2"
}
# answer FILE KEY...: waits for the prompt about FILE and answers it.
answer() {
  local file=$1 text= deadline=$((SECONDS + ${GUI_DEADLINE:-30})); shift
  while :; do
    text=$(control "$prompt_title" 1009)
    printf '%s' "$text" | grep -q "$file" && break
    [ $SECONDS -lt $deadline ] || break
    sleep 0.2
  done
  printf '%s' "$text" | grep -Eq "The file .*\\\\$file already exists\.  Overwrite this file\?" ||
    { fail "overwrite: no prompt about $file (saw '$(printf '%s' "$text" | cut -f5)')"; return 1; }
  local pwid
  pwid=$(wait_win "$prompt_title")
  [ -n "${shot_prompt:-}" ] && { shot "$pwid" prompt-en; shot_prompt=; }
  keys "$pwid" "$@"
  gone "$prompt_title" 10 || sleep 0.5
}
ow_reset
shot_prompt=1
run_bg ow1 "$work/pkg_ow.exe"
answer f1.txt alt+y && answer f2.txt alt+n && answer f3.txt alt+a
expect_rc ow1 0
ow_expect "Yes, No, Yes to All" nonnn
ow_reset
run_bg ow2 "$work/pkg_ow.exe"
answer f1.txt alt+o
expect_rc ow2 0
ow_expect "No to All" ooooo
ow_reset
run_bg ow3 "$work/pkg_ow.exe"
# The Cancel button: fourth after Yes in the tab order.
answer f1.txt Tab Tab Tab Tab space
expect_rc ow3 6
ow_expect "Cancel" ooooo

# ---------------------------------------------------------------- cancel
echo "stub_gui: cancel question"
# ask_cancel WID: presses Escape until the question shows (a key can be lost
# while the window is busy); prints its window id.
ask_cancel() {
  local q="" attempt
  for attempt in 1 2 3; do
    keys "$1" Escape
    q=$(wait_win "$cancel_title")
    [ -n "$q" ] && break
  done
  echo "$q"
}
cancel_title=pkg_cancel
fresh
run_bg cancel_no "$work/pkg_cancel.exe"
wid=$(wait_win "$progress_en")
if [ -n "$wid" ]; then
  sleep 0.5
  qwid=$(ask_cancel "$wid")
  # The extraction goes on while the question is open.
  expect_control "$progress_en" 1015 1 0 '^Processing:$' "progress"
  shot "$wid" progress-en
  if [ -n "$qwid" ]; then
    wait_text "$cancel_title" 'Are you sure you want to abort the extraction\?' || fail "cancel: question text"
    shot "$qwid" cancel-en
    keys "$qwid" alt+n
  else
    fail "cancel: no question"
  fi
  expect_rc cancel_no 0 90
  probe_ran || fail "cancel answered No: the application was not started"
  [ "$(tkx_files)" = 0 ] || fail "cancel answered No: not cleaned up"
else
  fail "cancel: no progress window"
fi

fresh
run_bg cancel_yes "$work/pkg_cancel.exe"
wid=$(wait_win "$progress_en")
if [ -n "$wid" ]; then
  sleep 0.5
  qwid=$(ask_cancel "$wid")
  if [ -n "$qwid" ]; then
    keys "$qwid" alt+y
    # Files go on being written while the question is open; count once the
    # answer has been taken (the question gone) and the worker has stopped.
    gone "$cancel_title" 10 || fail "cancel answered Yes: the question stayed"
    sleep 0.3
    n1=$(tkx_files)
    sleep 1
    n2=$(tkx_files)
    [ "$n2" -le "$n1" ] || fail "cancel answered Yes: files still written ($n1 then $n2)"
    [ "$n1" -lt 3001 ] || fail "cancel answered Yes: the extraction had already ended"
  else
    fail "cancel (Yes): no question"
  fi
  expect_rc cancel_yes 6
  probe_ran && fail "cancel answered Yes: the application was started"
  [ "$(tkx_files)" = 0 ] || fail "cancel answered Yes: files not cleaned up"
else
  fail "cancel (Yes): no progress window"
fi

# ---------------------------------------------------------------- results
echo "stub_gui: result and start-up messages"
# corrupt_box NAME LANG TITLE SHOT REGEX: runs the damaged package (in LANG,
# or the caller's language when empty) until its result box, captioned
# TITLE, shows a text matching REGEX; takes the box's screenshot SHOT and
# closes it. The box's controls stay in $boxes and the exit code in $rc;
# false when no such box came.
corrupt_box() {
  local name=$1 lang=$2 title=$3 shot_name=$4 detail=$5 found= bwid deadline
  boxes= rc=
  fresh
  if [ -n "$lang" ]; then LANG=$lang run_bg "$name" "$work/pkg_corrupt.exe"; else run_bg "$name" "$work/pkg_corrupt.exe"; fi
  deadline=$((SECONDS + ${GUI_DEADLINE:-30}))
  while [ $SECONDS -lt $deadline ]; do
    boxes=$(inspect "$title")
    printf '%s' "$boxes" | grep -qE "$detail" && { found=1; break; }
    [ -s "$work/$name.rc" ] && break
    sleep 0.2
  done
  if [ -z "$found" ]; then
    rc=$(wait_rc "$name" 5)
    return 1
  fi
  # The box has the progress dialog's caption: it is the smaller window.
  bwid=$(smallest_win "^$title\$")
  shot "$bwid" "$shot_name"
  keys "$bwid" Return
  rc=$(wait_rc "$name")
}
if corrupt_box corrupt "" "$progress_en" result-corrupt-en 'This archive may be corrupt!'; then
  case "$rc" in
    2) printf '%s' "$boxes" | grep -qF 'Unable to read data from the archive!  This archive may be corrupt!' || fail "result 2: wrong text" ;;
    4) printf '%s' "$boxes" | grep -qF 'Unable to read a file within the archive!  This archive may be corrupt!' || fail "result 4: wrong text" ;;
    *) fail "corrupt package: exit code $rc" ;;
  esac
else
  fail "corrupt package: no result message (exit code $rc)"
fi

fresh
run_bg trunc "$work/pkg_trunc.exe"
ewid=$(wait_win 'Error')
if [ -n "$ewid" ]; then
  wait_text 'Error' 'Unable to open archive, this file may be corrupt!' || fail "start-up: wrong message"
  shot "$ewid" startup-error-en
  keys "$ewid" Return
else
  fail "start-up: no message for a package cut short"
fi
expect_rc trunc 1

# ---------------------------------------------------------------- languages
echo "stub_gui: German and Japanese"
fresh
LANG=de_DE.UTF-8 run_bg de "$work/pkg_cancel.exe"
wid=$(wait_win "$progress_de")
if [ -n "$wid" ]; then
  sleep 0.5
  qwid=$(ask_cancel "$wid")
  expect_control "$progress_de" 1015 1 0 '^Verarbeitung:$' "German progress"
  expect_control "$progress_de" 2 1 0 '^Abbrechen$' "German progress"
  shot "$wid" progress-de
  if [ -n "$qwid" ]; then
    wait_text "$cancel_title" 'Sind Sie sicher, dass Sie diese Extrahierung abbrechen möchten\?' ||
      fail "German cancel question: $(inspect "$cancel_title" | cut -f6 | tr '\n' '|')"
    shot "$qwid" cancel-de
    keys "$qwid" alt+n
  else
    fail "German: no cancel question"
  fi
  expect_rc de 0 90
else
  fail "German: no German progress window"
fi
LANG=de_DE.UTF-8 run_bg de_err "$work/pkg_trunc.exe"
ewid=$(wait_win 'Fehler')
if [ -n "$ewid" ]; then
  wait_text 'Fehler' 'Das Archiv kann nicht geöffnet werden' || fail "German start-up error not in German"
  keys "$ewid" Return
else
  fail "German: no start-up message"
fi
expect_rc de_err 1

fresh
LANG=ja_JP.UTF-8 run_bg ja "$work/pkg_cancel.exe"
wid=$(wait_win "$progress_en")
if [ -n "$wid" ]; then
  sleep 0.6
  expect_control "$progress_en" 1015 1 0 '^処理中:$' "Japanese progress"
  shot "$wid" progress-ja
else
  fail "Japanese: no progress window"
fi
expect_rc ja 0 90

# The library's failure in the user's words: the result box tells which
# file is damaged, in English, German and Japanese.
detail_box() {  # NAME LANG TITLE DETAIL-REGEX
  corrupt_box "corrupt_$1" "$2" "$3" "result-corrupt-${1/_/-}" "$4" ||
    fail "$1: the result box does not say which file is damaged: $(printf '%s' "$boxes" | cut -f6 | tr '\n' '|')"
}
detail_box detail_en en_US.UTF-8 "$progress_en" \
  "The file .* in the archive is damaged"
detail_box detail_de de_DE.UTF-8 'Korvane Packager selbst extrahierende, ausführbare Datei - Version 2.0' \
  'Die Datei .* im Archiv ist beschädigt'
detail_box detail_ja ja_JP.UTF-8 "$progress_en" \
  'アーカイブ内のファイル .* は破損しています'

[ $gui_fail = 0 ] && echo "stub_gui: passed"
exit $gui_fail
