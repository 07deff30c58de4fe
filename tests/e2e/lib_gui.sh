# Sourced by the GUI end-to-end scripts: a virtual display, packages run
# under Wine in the background, windows found by title and driven by keys,
# their controls read back with win_inspect.exe, screenshots.
# Expects WINEPREFIX to be set and booted (scripts/test.sh does both) and
# leaves the wineserver to the caller.

gui_fail=0
gui_xvfb_pid=
gui_keeper_pid=

fail() { echo "FAIL: $*" >&2; gui_fail=1; }
note() { echo "  $*"; }

# Uses the caller's DISPLAY, or else starts Xvfb on a free display; then a
# Wine process that keeps the desktop alive between runs (a fresh desktop
# costs ~10 s).
gui_start() {
  command -v xdotool >/dev/null || return 1
  [ -n "${DISPLAY:-}" ] || gui_start_xvfb || return 1
  # Windows close at once without a window manager only when Wine does not
  # wait for one.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
  (sleep 100000 | wine cmd.exe >/dev/null 2>&1) &
  gui_keeper_pid=$!
  return 0
}

gui_start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  local xvfb_pid=
  source "$root/scripts/xvfb-env.sh"
  gui_xvfb_pid=$xvfb_pid
  [ -n "$gui_xvfb_pid" ] && [ -n "${DISPLAY:-}" ]
}

# screen_size: "WIDTH HEIGHT" of the display the windows open on.
screen_size() { xdotool getdisplaygeometry 2>/dev/null; }

gui_stop() {
  if [ -n "$gui_keeper_pid" ]; then
    # The pipeline's sleep and the Wine process are its children.
    pkill -P "$gui_keeper_pid" 2>/dev/null
    kill "$gui_keeper_pid" 2>/dev/null
    wait "$gui_keeper_pid" 2>/dev/null
    gui_keeper_pid=
  fi
  if [ -n "$gui_xvfb_pid" ]; then
    kill "$gui_xvfb_pid" 2>/dev/null
    wait "$gui_xvfb_pid" 2>/dev/null
    gui_xvfb_pid=
  fi
}

# A Linux path as Wine programs see it.
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }

# run_bg NAME PKG ARGS...: starts a package in the background; its exit code
# lands in $work/NAME.rc.
run_bg() {
  local name=$1; shift
  rm -f "$work/$name.rc"
  ( wine "$@" </dev/null >"$work/$name.log" 2>&1; echo $? >"$work/$name.rc" ) &
  eval "pid_$name=$!"
}

# wait_rc NAME [SECONDS]: the package's exit code (or "timeout").
wait_rc() {
  local name=$1 limit=${2:-60} i
  for i in $(seq $((limit * 10))); do
    [ -s "$work/$name.rc" ] && { cat "$work/$name.rc"; return 0; }
    sleep 0.1
  done
  echo timeout
}

# smallest_win PATTERN: X window id of the smallest visible window whose
# title matches PATTERN (a message box shares its owner's caption).
smallest_win() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | while read -r w; do
    local WIDTH= HEIGHT=
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    [ -n "$WIDTH" ] && echo "$((WIDTH * HEIGHT)) $w"
  done | sort -n | head -1 | cut -d' ' -f2
}

# wait_win TITLE [SECONDS]: X window id of the first visible window whose
# title is exactly TITLE.
wait_win() {
  local title=$1 limit=${2:-${GUI_DEADLINE:-60}}
  local pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$"
  timeout "$limit" xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null | head -1
}

# gone TITLE [SECONDS]: 0 once no visible window has that title.
gone() {
  local title=$1 limit=${2:-20} i
  for i in $(seq $((limit * 5))); do
    inspect "$title" >/dev/null || return 0
    sleep 0.2
  done
  return 1
}

# keys WID KEY...: focuses the window and types the keys.
keys() {
  local wid=$1; shift
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 0.1
  xdotool key --delay 80 "$@"
  sleep 0.3
}

# inspect TITLE: the window's controls, one line each: id enabled visible
# checked class text (tab-separated); status 1 when there is no such window.
# (The console runtime writes CR LF.)
inspect() {
  local out rc
  out=$(wine "$WIN_INSPECT" dump "$1" </dev/null 2>/dev/null)
  rc=$?
  printf '%s\n' "${out//$'\r'/}"
  return $rc
}

# control TITLE ID: the control's line without its id.
control() { inspect "$1" | awk -F'\t' -v id="$2" '$1 == id { sub(/^[^\t]*\t/, ""); print; exit }'; }

# expect_control TITLE ID ENABLED CHECKED [TEXT-REGEX] [what]
expect_control() {
  local line enabled checked text deadline=$((SECONDS + ${GUI_DEADLINE:-30}))
  # A dialog fills its controls after it shows: wait for the state asked
  # for, and fail with what was last seen once the deadline has passed.
  while :; do
    line=$(control "$1" "$2")
    enabled= checked= text=
    [ -n "$line" ] && IFS=$'\t' read -r enabled _ checked _ text <<<"$line"
    if [ -n "$line" ] && [ "$enabled" = "$3" ] && [ "$checked" = "$4" ] &&
       { [ -z "${5:-}" ] || printf '%s' "$text" | grep -Eq -- "$5"; }; then
      return 0
    fi
    [ $SECONDS -lt $deadline ] || break
    sleep 0.1
  done
  [ -n "$line" ] || { fail "$6: control $2 of '$1' not found"; return; }
  [ "$enabled" = "$3" ] || fail "$6: control $2 enabled=$enabled, expected $3"
  [ "$checked" = "$4" ] || fail "$6: control $2 checked=$checked, expected $4"
  if [ -n "${5:-}" ] && ! printf '%s' "$text" | grep -Eq -- "$5"; then fail "$6: control $2 says '$text'"; fi
}

# wait_text TITLE REGEX [SECONDS]: 0 once a window titled TITLE shows a text
# matching REGEX (extended), 1 when the deadline passes first.
wait_text() {
  local deadline=$((SECONDS + ${3:-${GUI_DEADLINE:-30}}))
  while :; do
    inspect "$1" 2>/dev/null | grep -Eq -- "$2" && return 0
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# shot WID NAME: a PNG of the window into the screenshot folder.
shot() {
  local X= Y= WIDTH= HEIGHT= SCREEN= WINDOW= geometry
  # A window that closed in between is a failure of the check, not of bash.
  geometry=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) && eval "$geometry"
  [ -n "$WIDTH" ] || { fail "screenshot $2: window $1 is gone"; return; }
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$2.png" 2>/dev/null ||
    fail "screenshot $2 not taken"
}

# gui_workspace NAME TEMPLATE TOOL...: checks that every TOOL was built
# (skips the script, exit 77, without wine), makes the work folder $work from
# TEMPLATE, a Wine prefix in it unless the caller gave one, and removes both
# (and stops the display) at exit. Runs in English, whatever the host's locale.
gui_workspace() {
  local name="$1" template="$2"
  shift 2
  source "$root/scripts/need-built.sh" || exit 1
  tarn_build_hint="build the win32 and native presets first" tarn_need_built "$name" "$@"
  command -v wine >/dev/null || { echo "$name: no wine: skipped"; exit 77; }
  # The checks wait for the stub's English captions, as under CTest: the
  # host's own language must not choose them (a run that wants another one
  # sets LANG for that run).
  export LANG=en_US.UTF-8 LC_ALL=
  work=$(mktemp -d "/tmp/$template-XXXXXX")
  gui_own_prefix=
  if [ -z "${WINEPREFIX:-}" ]; then
    gui_own_prefix=1
    # A prefix booted without a display shows no windows later on.
    [ -n "${DISPLAY:-}" ] || gui_start_xvfb || true
    source "$root/scripts/wine-env.sh" "$work/prefix"
  fi
  export WINEDEBUG=-all
  trap gui_workspace_cleanup EXIT
}

gui_workspace_cleanup() {
  gui_stop
  [ -n "$gui_own_prefix" ] && tarn_wine_stop
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
