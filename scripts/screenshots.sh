#!/usr/bin/env bash
# Regenerates docs/screenshots/ui-*.png: every dialog and message box of the
# stub in English, German and Japanese, once as the stub ships and once with
# a package title and icon (--title/--icon). Runs the packages under Wine on
# a virtual display of its own, with a prefix of its own (or WINEPREFIX).
# Usage: scripts/screenshots.sh   (after the win32 and native builds)
#   SHOTS=DIR  write elsewhere
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tarnpack="$root/build/native/bin/tarnpack"
stub="$root/build/win32/bin/tarnsfx.exe"
WIN_INSPECT="$root/build/win32/bin/win_inspect.exe"
shots="${SHOTS:-$root/docs/screenshots}"
mkdir -p "$shots"
source "$root/tests/e2e/lib_gui.sh"
gui_workspace screenshots tarn-shots "$tarnpack" "$stub" "$WIN_INSPECT"
gui_start || { echo "screenshots: no display (Xvfb, xdotool)" >&2; exit 1; }

# ---------------------------------------------------------------- packages
mkdir -p "$work/app" "$work/many" "$work/span_src" "$work/ow_src/data" "$work/clash_src/data"
echo "read me" >"$work/app/readme.txt"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 {\\b Licence} of the example package.\\par}' >"$work/eula.rtf"
echo new >"$work/ow_src/data/settings.ini"
echo new >"$work/clash_src/data/blocked.txt"
python3 - "$work/many" "$work/span_src" <<'PY'
import random, sys
r = random.Random(5)
for i in range(6000):
    open("%s/f%04d.bin" % (sys.argv[1], i), "wb").write(r.randbytes(16384))
for i in range(3):
    open("%s/s%d.bin" % (sys.argv[2], i), "wb").write(r.randbytes(300000))
PY
python3 "$root/tests/e2e/test_icon.py" "$work/acme.ico"
title='Acme Widget Setup'
# pack VARIANT NAME ARGS...: VARIANT plain or brand.
pack() {
  local variant=$1 out=$2; shift 2
  local brand=()
  [ "$variant" = brand ] && brand=(--title "$title" --icon "$work/acme.ico")
  mkdir -p "$work/$variant"
  "$tarnpack" create "$work/$variant/$out" --stub "$stub" "${brand[@]}" "$@" >/dev/null 2>&1 ||
    echo "screenshots: tarnpack create $variant/$out failed" >&2
}
for v in plain brand; do
  pack $v lic.exe --license "$work/eula.rtf" "$work/app/"
  pack $v opt.exe --show-options --run readme.txt --shell-open --clean-up "$work/app/"
  pack $v many.exe "$work/many/"
  pack $v ow.exe --extract-to "$(winpath "$work/ow")" "$work/ow_src/"
  pack $v clash.exe --extract-to "$(winpath "$work/clash")" "$work/clash_src/"
  pack $v ask.exe --ask "Install the example now?" "$work/app/"
  mkdir -p "$work/$v/span"
  pack $v span/span-setup.exe --volume-size 400000 "$work/span_src/"
  rm -f "$work/$v/span/span-setup.1"
  # Cut short inside its archive (the branded image is longer than the stub).
  head -c $(( $(stat -c %s "$work/$v/lic.exe") - 64 )) "$work/$v/lic.exe" >"$work/$v/trunc.exe"
done

# ---------------------------------------------------------------- helpers
# newest TIMEOUT: the X id of a window of ours that was not there before.
known=""
newest() {
  local limit=${1:-20} i w
  for i in $(seq $((limit * 10))); do
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
      case " $known " in *" $w "*) continue ;; esac
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
      [ "${WIDTH:-0}" -gt 60 ] && [ "${HEIGHT:-0}" -gt 40 ] || continue
      known+=" $w"
      echo "$w"
      return 0
    done
    sleep 0.1
  done
  return 1
}
settle() { sleep 0.6; }
snap() {  # WID NAME
  [ -n "$1" ] || { echo "screenshots: no window for $2" >&2; return; }
  settle
  shot "$1" "ui-$2"
}
finish() {  # NAME: waits for the run's end; a run left waiting is stopped
  local rc pid
  rc=$(wait_rc "$1" 20)
  if [ "$rc" = timeout ]; then
    echo "screenshots: $1 did not end; stopped" >&2
    eval "pid=\$pid_$1"
    pkill -P "$pid" 2>/dev/null
    wait_rc "$1" 10 >/dev/null
  fi
  known=""
}
run() {  # LANG VARIANT NAME PKG ARGS...
  local lang=$1 variant=$2 name=$3 pkg=$4; shift 4
  known=$(xdotool search --onlyvisible --name '.' 2>/dev/null | tr '\n' ' ')
  LANG=$lang run_bg "$name" "$work/$variant/$pkg" "$@"
}

temp_win=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
temp_host=$(wine winepath -u "$temp_win" </dev/null 2>/dev/null)
# A first window on a new desktop takes Wine seconds; pay it once.
run en_US.UTF-8 plain warm ask.exe -s
finish warm

for lang in en de ja; do
  case $lang in en) L=en_US.UTF-8 ;; de) L=de_DE.UTF-8 ;; ja) L=ja_JP.UTF-8 ;; esac
  for v in plain brand; do
    tag=$lang
    [ $v = brand ] && tag=$lang-title
    echo "screenshots: $tag"
    rm -rf "$temp_host"/tkx* "$work/ow" "$work/clash"

    run $L $v lic lic.exe
    w=$(newest); snap "$w" licence-$tag
    keys "$w" Escape
    w=$(newest); snap "$w" licence-declined-$tag
    keys "$w" Return; finish lic

    run $L $v opt opt.exe
    w=$(newest); snap "$w" options-$tag
    keys "$w" Escape; finish opt

    # The question comes over the progress dialog.
    run $L $v ask ask.exe
    w=$(newest); q=$(newest 10); snap "${q:-$w}" question-$tag
    # No: the first window found may be either of the two.
    for x in $q $w; do keys "$x" alt+n; done; finish ask

    run $L $v many many.exe
    w=$(newest); sleep 1.5; snap "$w" progress-$tag
    q=""
    for attempt in 1 2 3; do
      keys "$w" Escape
      q=$(newest 5) && break
    done
    snap "$q" cancel-$tag
    [ -n "$q" ] && keys "$q" Return; finish many

    mkdir -p "$work/ow/data" && echo old >"$work/ow/data/settings.ini"
    run $L $v ow ow.exe
    w=$(newest); w2=$(newest 10); snap "${w2:-$w}" overwrite-$tag
    [ -n "$w2" ] && keys "$w2" Tab Tab Tab Tab space; finish ow

    mkdir -p "$work/clash/data/blocked.txt"
    run $L $v clash clash.exe
    w=$(newest); w2=$(newest 10); snap "${w2:-$w}" output-failed-$tag
    [ -n "$w2" ] && keys "$w2" Return; finish clash

    run $L $v trunc trunc.exe
    w=$(newest); snap "$w" startup-error-$tag
    keys "$w" Return; finish trunc

    run $L $v span span/span-setup.exe
    # Return answers Yes in every language (the mnemonics differ).
    w=$(newest 30); snap "$w" media-find-$tag
    keys "$w" Return
    b=$(newest 20); snap "$b" media-browse-$tag
    [ -n "$b" ] && keys "$b" Escape; finish span
  done
done
echo "screenshots: $(ls "$shots"/ui-*.png | wc -l) in $shots"
