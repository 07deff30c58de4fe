#!/usr/bin/env bash
# labels: e2e wine gui
# What deployment scripts and branded packages rely on, under Wine on a
# virtual display: the application's exit code through silent and GUI runs,
# a start that fails is 5, silent --info/--ask packages end by themselves,
# --title and --icon in the windows and the resources (on both build hosts),
# the manifest's execution level, no temporary folder left by a run that
# stopped before extracting, and dialogs that open centred with one default
# button holding the focus. Screenshots go to build/screenshots/.
# Usage: deploy_controls.sh REPO_ROOT
#   TARNPACK, TARNPACK_EXE, TARNSFX, PROBE_APP, WIN_INSPECT override the
#   binaries; WINEPREFIX must be set and booted (scripts/test.sh does that),
#   otherwise a private prefix is made and removed again.
set -uo pipefail
root="${1:?usage: deploy_controls.sh REPO_ROOT}"
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
tarnpack_exe="${TARNPACK_EXE:-$root/build/win32/bin/tarnpack.exe}"
stub="${TARNSFX:-$root/build/win32/bin/tarnsfx.exe}"
probe="${PROBE_APP:-$root/build/win32/bin/probe_app.exe}"
WIN_INSPECT="${WIN_INSPECT:-$root/build/win32/bin/win_inspect.exe}"
shots="${SHOTS:-$root/build/screenshots}"
mkdir -p "$shots"
source "$root/tests/e2e/lib_gui.sh"

gui_workspace deploy_controls tarn-deploy "$tarnpack" "$tarnpack_exe" "$stub" "$probe" "$WIN_INSPECT"

# ---------------------------------------------------------------- packages
echo "deploy_controls: building packages"
mkdir -p "$work/src" "$work/plain"
cp "$probe" "$work/src/probe.exe"
echo "data" >"$work/src/data.txt"
echo "data" >"$work/plain/data.txt"
# A stored application that cannot start (create refuses an --run that
# names no stored entry): text under a program's name.
mkdir -p "$work/broken" && echo "not a program" >"$work/broken/missing.exe"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Licence of the test package.\\par}' >"$work/eula.rtf"
# A plain icon that cannot be mistaken for the stub's: a red square with a
# yellow cross, in three sizes.
python3 "$root/tests/e2e/test_icon.py" "$work/acme.ico"

pack() {
  local out=$1; shift
  "$tarnpack" create "$work/$out" --stub "$stub" "$@" >"$work/$out.pack.log" 2>&1 ||
    { fail "tarnpack create $out: $(tail -1 "$work/$out.pack.log")"; return 1; }
}
title='Acme Widget Setup'
brand=(--title "$title" --icon "$work/acme.ico")
pack exit_cu.exe --run probe.exe --clean-up "$work/src/probe.exe"
pack exit_wait.exe --run probe.exe --wait "$work/src/probe.exe"
pack exit_job.exe --run probe.exe --clean-up --exit-code job "$work/src/probe.exe"
pack missing.exe --run missing.exe "$work/plain/data.txt" "$work/broken/missing.exe"
pack missing_cu.exe --run missing.exe --clean-up "$work/plain/data.txt" "$work/broken/missing.exe"
pack info.exe --info 'Read this first.' "$work/plain/data.txt"
pack ask.exe --ask 'Install the widget?' "$work/plain/data.txt"
pack ask_no.exe --ask 'Install the widget?' --ask-silent no "$work/plain/data.txt"
pack brand_opt.exe "${brand[@]}" --show-options --run probe.exe --clean-up "$work/src/probe.exe"
pack brand_lic.exe "${brand[@]}" --license "$work/eula.rtf" "$work/plain/data.txt"
pack brand_fail.exe "${brand[@]}" --run missing.exe --clean-up "$work/plain/data.txt" "$work/broken/missing.exe"
pack brand_ow.exe "${brand[@]}" --extract-to "$(winpath "$work/ow")" "$work/plain/data.txt"
pack admin.exe --elevation admin "$work/plain/data.txt"
# Many files, extracted into a folder that already holds the last of them:
# its overwrite prompt holds the progress dialog up until it is answered,
# however fast the machine.
mkdir -p "$work/many"
for i in $(seq 1500); do echo "file $i" >"$work/many/f$i.txt"; done
pack brand_many.exe "${brand[@]}" --extract-to "$(winpath "$work/many_out")" "$work/many/"

# ------------------------------------------------- resources read back
echo "deploy_controls: resources read back"
info_of() { "$tarnpack" info "$work/$1" 2>&1; }
expect_info() {  # PACKAGE FIELD VALUE-REGEX
  local line
  line=$(info_of "$1" | grep -E "^$2:" | sed -E "s/^$2: +//")
  printf '%s' "$line" | grep -Eq -- "$3" || fail "$1: info says $2 '$line', expected /$3/"
}
expect_info exit_cu.exe executionLevel '^asInvoker$'
expect_info exit_cu.exe title '^none'
expect_info admin.exe executionLevel '^requireAdministrator$'
expect_info brand_opt.exe title "^\"$title\"$"
expect_info brand_opt.exe icon '^3 image\(s\) in [1-9][0-9]* group\(s\)$'
expect_info exit_wait.exe wait '^yes$'
# Clean-up makes a package wait, with or without --wait.
expect_info exit_cu.exe wait '^yes \(it cleans up'
expect_info exit_job.exe exitCode '^job$'
expect_info ask_no.exe askSilent '^no$'
# ---------------------------------------------------------------- display
if ! gui_start; then
  echo "deploy_controls: no Xvfb/xdotool: runs skipped (Wine needs a display even for silent runs)"
  exit $gui_fail
fi
# (Wine programs run only once the display is up: the first one fixes the
# desktop's display for the whole prefix.)
# The Windows build of tarnpack writes them through the system's resource
# functions; the same settings read back.
( cd "$work" && wine "$tarnpack_exe" create win_brand.exe --stub "$(winpath "$stub")" --title "$title" \
    --icon acme.ico --elevation highest --run probe.exe --wait "$(winpath "$work/src/probe.exe")" \
    </dev/null >"$work/win_brand.log" 2>&1 ) || fail "tarnpack.exe create: $(tail -1 "$work/win_brand.log")"
expect_info win_brand.exe executionLevel '^highestAvailable$'
expect_info win_brand.exe title "^\"$title\"$"
expect_info win_brand.exe icon '^3 image\(s\) in [1-9][0-9]* group\(s\)$'
expect_info win_brand.exe wait '^yes$'
# The icon images are the file's bytes, whichever host wrote them.
python3 - "$work/acme.ico" "$work/brand_opt.exe" "$work/win_brand.exe" <<'PY' || fail "icon images differ from the icon file"
import struct, sys
ico = open(sys.argv[1], 'rb').read()
count = struct.unpack_from('<H', ico, 4)[0]
wanted = [ico[o:o + n] for n, o in (struct.unpack_from('<II', ico, 6 + 16 * i + 8) for i in range(count))]
for path in sys.argv[2:]:
    image = open(path, 'rb').read()
    for data in wanted:
        if image.find(data) < 0:
            sys.exit('%s lacks an image of the icon' % path)
PY

temp_win=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
temp_host=$(wine winepath -u "$temp_win" </dev/null 2>/dev/null)
[ -d "$temp_host" ] || { fail "temporary folder $temp_win not found"; exit 1; }
export TARN_PROBE_OUT
TARN_PROBE_OUT=$(winpath "$work/probe.txt")
fresh() { rm -rf "$temp_host"/tkx* "$work/probe.txt"; }
tkx_left() { ls -d "$temp_host"/tkx* 2>/dev/null | wc -l; }
expect_rc() {
  local rc; rc=$(wait_rc "$1" "${3:-60}")
  [ "$rc" = "$2" ] || fail "$1: exit code $rc, expected $2 (it said: $(tail -c 300 "$work/$1.log" 2>/dev/null | tr '\n' ' '))"
}
# Windows of ours seen while NAME runs.
watch_windows() {
  local name=$1 seen=
  while [ ! -s "$work/$name.rc" ]; do
    seen+=$(wine "$WIN_INSPECT" list </dev/null 2>/dev/null | grep -E 'Korvane|Acme|Question|Information|Error' | head -1)
    sleep 0.1
  done
  printf '%s' "$seen"
}
# centred TITLE WHAT [CONTROL]: the window (of those titled TITLE, the one
# with CONTROL) lies in the middle of the screen, whatever its size.
centred() {
  local line screen
  line=$(inspect "$1" | awk -F'\t' -v want="${3:-}" '
    $1 == "window" { if (found) exit; geometry = $2 " " $3 " " $4 " " $5; if (want == "") found = 1 }
    $1 == want { found = 1 }
    END { if (found) print geometry }')
  [ -n "$line" ] || { fail "$2: no window '$1'"; return; }
  screen=$(screen_size)
  [ -n "$screen" ] || { fail "$2: the screen's size cannot be read"; return; }
  read -r x y w h <<<"$line"
  read -r sw sh <<<"$screen"
  local dx=$((x + w / 2 - sw / 2)) dy=$((y + h / 2 - sh / 2))
  [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
    fail "$2: window at $x,$y size ${w}x$h is not centred on the ${sw}x$sh screen"
}
# window_with TITLE CONTROL: the X window id of the window titled TITLE that
# has CONTROL (found by its place on the screen).
window_with() {
  local place wid X Y WIDTH HEIGHT SCREEN WINDOW
  place=$(inspect "$1" | awk -F'\t' -v want="$2" '$1 == "window" { g = $2 " " $3 } $1 == want { print g; exit }')
  for wid in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null)"
    [ "$X $Y" = "$place" ] && { echo "$wid"; return; }
  done
}
# one_default TITLE ID WHAT [CONTROL]: Enter presses ID, the focus is on it,
# and no other button looks like the default. With CONTROL: of the windows
# titled TITLE the one with that control, held by a modal prompt (which has
# the focus, so only the default is checked).
one_default() {
  local state
  state=$(wine "$WIN_INSPECT" keys "$1" ${4:+"$4"} </dev/null 2>/dev/null | tr -d '\r')
  [ "$(printf '%s\n' "$state" | awk '$1 == "defid" { print $2 }')" = "$2" ] || fail "$3: Enter presses another button: $state"
  [ -n "${4:-}" ] || [ "$(printf '%s\n' "$state" | awk '$1 == "focus" { print $2 }')" = "$2" ] ||
    fail "$3: the focus is elsewhere: $state"
  [ "$(printf '%s\n' "$state" | awk '$1 == "default" { print $2 }' | tr '\n' ' ')" = "$2 " ] ||
    fail "$3: default buttons: $(printf '%s\n' "$state" | awk '$1 == "default" { print $2 }' | tr '\n' ' ')"
}

# A first window on a new desktop takes Wine ~10 s; pay it here once.
fresh
run_bg warm "$work/info.exe" -s
wait_rc warm 40 >/dev/null

# ---------------------------------------------------------------- exit codes
echo "deploy_controls: exit codes"
export TARN_PROBE_EXIT=3
for c in "exit_cu:-s:3" "exit_wait:-s:3" "exit_job:-s:0" "exit_cu::3" "missing:-s:5" "missing_cu:-s:5"; do
  IFS=: read -r pkg arg want <<<"$c"
  fresh
  name="${pkg}_${arg:-gui}"
  name=${name//-/}
  if [ -n "$arg" ]; then run_bg "$name" "$work/$pkg.exe" "$arg"; else run_bg "$name" "$work/$pkg.exe"; fi
  expect_rc "$name" "$want"
  case "$pkg" in
    exit_*) [ -f "$work/probe.txt" ] || fail "$name: the application did not run" ;;
  esac
  # With clean-up nothing stays; without, the extracted files do.
  case "$pkg" in
    exit_cu | exit_job | missing_cu) [ "$(tkx_left)" = 0 ] || fail "$name: temporary folder left behind" ;;
    missing) [ "$(tkx_left)" = 1 ] || fail "$name: the extracted files should stay without clean-up" ;;
  esac
done
unset TARN_PROBE_EXIT

# ---------------------------------------------------------------- silent
echo "deploy_controls: silent --info and --ask"
for c in "info:0" "ask:0" "ask_no:6"; do
  IFS=: read -r pkg want <<<"$c"
  fresh
  run_bg "silent_$pkg" "$work/$pkg.exe" -s
  seen=$(watch_windows "silent_$pkg")
  [ -z "$seen" ] || fail "silent $pkg: a window was shown: $seen"
  expect_rc "silent_$pkg" "$want" 30
  if [ "$want" = 0 ]; then
    [ -f "$temp_host"/tkx0/data.txt ] || fail "silent $pkg: nothing extracted"
  else
    [ "$(tkx_left)" = 0 ] || fail "silent $pkg: a declined run left its temporary folder"
  fi
done

# ---------------------------------------------------------------- branded dialogs
echo "deploy_controls: title, icon, centred dialogs"
fresh
run_bg opt_cancel "$work/brand_opt.exe"
wid=$(wait_win "$title")
if [ -z "$wid" ]; then
  fail "options: no window titled '$title'"
else
  sleep 0.3
  wait_text "$title" $'^1004\t' || fail "options: '$title' is not the options dialog"
  centred "$title" "options dialog"
  one_default "$title" 1004 "options dialog"
  shot "$wid" deploy-options-title
  keys "$wid" Escape
fi
expect_rc opt_cancel 6
[ "$(tkx_left)" = 0 ] || fail "cancelled options: temporary folder left behind"

# The title replaces the caption in every language; the rest stays German.
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  fresh
  LANG=de_DE.UTF-8 run_bg opt_de "$work/brand_opt.exe"
  wid=$(wait_win "$title")
  if [ -z "$wid" ]; then
    fail "options, German: no window titled '$title'"
  else
    sleep 0.3
    expect_control "$title" 1004 1 0 '^Extrahieren und' "options, German"
    shot "$wid" deploy-options-title-de
    keys "$wid" Escape
  fi
  expect_rc opt_de 6
fi

fresh
TARN_PROBE_WAIT_MS=2500 run_bg opt_run "$work/brand_opt.exe"
wid=$(wait_win "$title")
[ -n "$wid" ] && { sleep 0.3; keys "$wid" Return; }
expect_rc opt_run 0
[ -f "$work/probe.txt" ] || fail "options Enter: the application did not run"

fresh
rm -rf "$work/many_out" && mkdir -p "$work/many_out"
last=$("$tarnpack" list --json "$work/brand_many.exe" | python3 -c 'import json,sys; print(json.load(sys.stdin)["entries"][-1]["name"])')
echo old >"$work/many_out/$last"
run_bg many "$work/brand_many.exe"
wid=$(wait_win "$title")
# The whole package is extracted first: a longer deadline.
if wait_text "$title" 'already exists' 90; then
  centred "$title" "progress dialog" 1001
  one_default "$title" 2 "progress dialog" 1001
  shot "$(window_with "$title" 1001)" deploy-progress-held-title-icon
  keys "$(xdotool search --onlyvisible --name "^$title\$" | tail -1)" Return
else
  fail "progress: no overwrite prompt over the progress dialog of the package of many files"
fi
expect_rc many 0

fresh
run_bg lic "$work/brand_lic.exe"
# The licence dialog and the box that follows it carry the package's title.
lic_title=$title
wid=$(wait_win "$lic_title")
if [ -z "$wid" ]; then
  fail "licence: no licence dialog titled '$title'"
else
  sleep 0.3
  inspect "$lic_title" | grep -q $'^1017\t' || fail "licence: '$title' is not the licence dialog"
  centred "$lic_title" "licence dialog"
  keys "$wid" Escape
  for i in $(seq 50); do
    inspect "$title" 2>/dev/null | grep -q 'You did not accept' && break
    sleep 0.1
  done
  inspect "$title" | grep -q 'You did not accept' || fail "licence declined: no box titled '$title'"
  ewid=$(xdotool search --onlyvisible --name "^$title\$" | tail -1)
  [ -n "$ewid" ] && keys "$ewid" Return
fi
expect_rc lic 6
[ "$(tkx_left)" = 0 ] || fail "declined licence: temporary folder left behind"

fresh
run_bg fail "$work/brand_fail.exe"
wid=$(wait_win "$title")
if wait_text "$title" 'Unable to launch'; then
  shot "$(xdotool search --onlyvisible --name "^$title\$" | tail -1)" deploy-result-title
  keys "$(xdotool search --onlyvisible --name "^$title\$" | tail -1)" Return
else
  fail "result box: none titled '$title'"
fi
expect_rc fail 5

fresh
rm -rf "$work/ow" && mkdir -p "$work/ow" && echo old >"$work/ow/data.txt"
run_bg ow "$work/brand_ow.exe"
if wait_text "$title" 'already exists'; then
  # The prompt is centred on its owner, the progress dialog.
  inspect "$title" | awk -F'\t' '
    $1 == "window" { n++; x[n] = $2; y[n] = $3; w[n] = $4; h[n] = $5 }
    $1 == "1001" { progress = n }
    $1 == "1009" { prompt = n }
    END {
      if (!progress || !prompt) exit 1
      dx = (x[prompt] + w[prompt] / 2) - (x[progress] + w[progress] / 2)
      dy = (y[prompt] + h[prompt] / 2) - (y[progress] + h[progress] / 2)
      exit (dx > 2 || dx < -2 || dy > 2 || dy < -2) ? 1 : 0
    }' || fail "overwrite prompt: not centred on the progress dialog: $(inspect "$title" | grep ^window | tr '\n' '|')"
  pwid=$(xdotool search --onlyvisible --name "^$title\$" | tail -1)
  one_default "$title" 1011 "overwrite prompt"
  shot "$pwid" deploy-prompt-title
  keys "$pwid" Return
else
  fail "overwrite prompt: none titled '$title'"
fi
expect_rc ow 0
[ "$(cat "$work/ow/data.txt")" = data ] || fail "overwrite prompt: Enter (Yes) did not overwrite"

[ "$gui_fail" = 0 ] && echo "deploy_controls: all passed"
exit $gui_fail
