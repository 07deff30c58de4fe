#!/usr/bin/env bash
# Packages and tarnpack.exe as a normal user runs them: a Linux user made for
# this run (its own home and Wine prefix) runs, under Wine, a silent default
# run with clean-up, a run into a new folder (-to), a spanned package and
# tarnpack.exe extract, and (with a display) picks the folder in the options
# dialog. Each checks the files, the exit code, and that nothing it made has
# mode 000 or belongs to root; the access lists of the run's temporary
# folder and of a destination folder are read back (as Wine reports them)
# with their mode bits.
# Needs root to make the user; skips (77) otherwise.
# Usage: unprivileged_user.sh REPO_ROOT
#   TARNPACK / WIN32_BIN / TARNPACK_EXE override the binaries, TARN_STUB the
#   stub the packages are built with (to compare with another build)
set -uo pipefail
root="${1:?usage: unprivileged_user.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
[ "$(id -u)" = 0 ] || { echo "unprivileged_user: not root, cannot make a user; skipped"; exit 77; }
command -v useradd >/dev/null && command -v runuser >/dev/null || { echo "unprivileged_user: no useradd/runuser; skipped"; exit 77; }
exe="${TARNPACK_EXE:-$win32bin/tarnpack.exe}"
stub_args=()
[ -n "${TARN_STUB:-}" ] && stub_args=(--stub "$TARN_STUB")
source "$root/scripts/need-built.sh" || exit 1
tarn_need_built unprivileged_user "$native" "$exe" "$win32bin/wait_for_file.exe" "$win32bin/win_inspect.exe"

source "$root/scripts/scratch-env.sh" unpriv
user="tarnu$$"
home="$work/home"
pfx="$home/pfx"
user_made=""
unpriv_cleanup() {
  if [ -n "$user_made" ]; then
    runuser -u "$user" -- env -i HOME="$home" WINEPREFIX="$pfx" PATH=/usr/bin:/bin wineserver -k >/dev/null 2>&1
    userdel "$user" >/dev/null 2>&1
  fi
  tarn_scratch_cleanup
}
trap unpriv_cleanup EXIT
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
# Each Wine run's output, shown when the script fails.
show_logs() { local f; for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $f"; tail -5 "$f"; }; done; }
w() { echo "Z:${1//\//\\}"; }

chmod 755 "$work"
mkdir -p "$home" "$work/pkgs"
useradd -M -d "$home" -s /bin/sh "$user" || { echo "unprivileged_user: useradd failed" >&2; exit 1; }
user_made=1
chown "$user" "$home"
# as_user CMD...: a clean environment of the user's own (no root's HOME,
# no root's prefix); DISPLAY only when the caller passes one.
as_user() {
  runuser -u "$user" -- env -i HOME="$home" WINEPREFIX="$pfx" WINEDEBUG=${UDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" \
    PATH=/usr/bin:/bin LANG="${LANG:-C.UTF-8}" ${UDISPLAY:+DISPLAY=$UDISPLAY} "$@"
}
as_user wineboot -i </dev/null >/dev/null 2>&1
as_user bash "$root/scripts/wine-font-links.sh" </dev/null
as_user wineserver -p </dev/null >/dev/null 2>&1
profile="$pfx/drive_c/users/$user"
[ -d "$profile" ] || { echo "unprivileged_user: the user's prefix was not set up" >&2; exit 1; }
temp_win=$(as_user wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
temp=$(as_user wine winepath -u "$temp_win" </dev/null 2>/dev/null)
[ -d "$temp" ] || { echo "unprivileged_user: the user's temporary folder $temp_win ($temp) is missing" >&2; exit 1; }

# Inputs: an application that waits for the script, files in folders.
src="$work/src"
mkdir -p "$src/app/data/deep"
cp "$win32bin/wait_for_file.exe" "$src/app/wait.exe"
printf 'readme\r\n' > "$src/app/readme.txt"
head -c 100000 /dev/urandom > "$src/app/data/random.bin"
printf 'nested\n' > "$src/app/data/deep/note.txt"
pkgs="$work/pkgs"
"$native" create "$pkgs/run.exe" "${stub_args[@]}" --run 'app\wait.exe' --params "$(w "$home/started") $(w "$home/go")" \
  --clean-up "$src/app" >/dev/null || failed "create run.exe"
"$native" create "$pkgs/files.exe" "${stub_args[@]}" "$src/app" >/dev/null || failed "create files.exe"
"$native" create "$pkgs/span.exe" "${stub_args[@]}" --volume-size 40000 "$src/app" >/dev/null || failed "create span.exe"
"$native" create "$pkgs/plain.tarn" --plain "$src/app" >/dev/null || failed "create plain.tarn"
"$native" create "$pkgs/options.exe" "${stub_args[@]}" --show-options "$src/app" >/dev/null || failed "create options.exe"
cp "$exe" "$pkgs/tarnpack.exe"
cp "$win32bin/win_inspect.exe" "$pkgs/"
chmod -R a+rX "$pkgs" "$src"

# same_files DIR WHO: DIR holds the sources' files, byte for byte.
same_files() {
  local f
  for f in readme.txt wait.exe data/random.bin data/deep/note.txt; do
    cmp -s "$src/app/$f" "$1/app/$f" || failed "$2: app/$f missing or different in $1"
  done
}
# sound_modes DIR WHO: nothing in DIR is mode 000 or owned by root; folders
# are the user's to enter and change.
sound_modes() {
  local bad
  bad=$(find "$1" \( -perm 000 -o -user root \) -printf '%M %u %p\n' 2>&1)
  [ -z "$bad" ] || failed "$2: mode 000 or root-owned: $bad"
  bad=$(find "$1" -type d ! -perm -u=rwx -printf '%M %p\n')
  [ -z "$bad" ] || failed "$2: folders the user cannot use: $bad"
}
rules() { as_user wine "$pkgs/win_inspect.exe" rules "$1" 2>/dev/null | tr -d '\r'; }
# no_open_grant RULES WHO: no allow entry gives Everyone, users or
# authenticated users more than reading.
no_open_grant() {
  if grep -qE '\(A;[^;]*;(FA|GA|[^;]*W[^;]*|0x1f01ff|0x1301bf);;;(WD|BU|AU)\)' <<<"$1"; then
    failed "$2: an allow entry opens it to others: $1"
  fi
}

echo "silent default run with clean-up (temporary folder)"
as_user wine "$pkgs/run.exe" -s </dev/null >"$work/silent.log" 2>&1 &
runner=$!
for _ in $(seq 600); do [ -e "$home/started" ] && break; kill -0 $runner 2>/dev/null || break; sleep 0.05; done
if [ -e "$home/started" ]; then
  tkx=$(ls -d "$temp"/tkx* 2>/dev/null | head -1)
  if [ -z "$tkx" ]; then failed "silent: no tkxN folder in $temp while the application runs"; else
    echo "  $(basename "$tkx"): mode $(stat -c %a "$tkx") owner $(stat -c %U "$tkx"); app/data: mode $(stat -c %a "$tkx/app/data")"
    # The user's alone (Wine gives Administrators, which its token holds,
    # the group bits): nothing for others.
    case "$(stat -c %a "$tkx")" in 7[0-7]0) ;; *) failed "silent: $(basename "$tkx") has mode $(stat -c %a "$tkx")" ;; esac
    r=$(rules "$temp_win\\$(basename "$tkx")")
    echo "  rules: $r"
    [ -n "$r" ] || failed "silent: cannot read the temporary folder's access list"
    grep -q 'WD)' <<<"$r" && failed "silent: the temporary folder grants Everyone something: $r"
    same_files "$tkx" silent
    sound_modes "$tkx" silent
  fi
else
  failed "silent: the application never started"
fi
touch "$home/go"
wait $runner
rc=$?
[ "$rc" = 0 ] || failed "silent: exit $rc"
left=$(ls -d "$temp"/tkx* 2>/dev/null)
[ -z "$left" ] || failed "silent: left behind: $left"
rm -f "$home/started" "$home/go"

echo "-to a new folder"
as_user wine "$pkgs/files.exe" -s "-toC:\\users\\$user\\App\\New" </dev/null >"$work/to.log" 2>&1
rc=$?
[ "$rc" = 0 ] || failed "-to: exit $rc"
same_files "$profile/App/New" -to
sound_modes "$profile/App" -to
r=$(rules "C:\\users\\$user\\App\\New\\app\\data")
echo "  App/New/app/data: mode $(stat -c %a "$profile/App/New/app/data" 2>/dev/null); rules: $r"
[ -n "$r" ] || failed "-to: cannot read the destination folder's access list"
no_open_grant "$r" -to

echo "spanned package"
as_user wine "$pkgs/span.exe" -s "-toC:\\users\\$user\\Span" </dev/null >/dev/null 2>&1
rc=$?
[ "$rc" = 0 ] || failed "spanned: exit $rc"
same_files "$profile/Span" spanned
sound_modes "$profile/Span" spanned

echo "tarnpack.exe extract"
as_user wine "$pkgs/tarnpack.exe" extract "$(w "$pkgs/plain.tarn")" "C:\\users\\$user\\Out\\Deeper" </dev/null >/dev/null 2>&1
rc=$?
[ "$rc" = 0 ] || failed "tarnpack.exe extract: exit $rc"
same_files "$profile/Out/Deeper" tarnpack.exe
sound_modes "$profile/Out" tarnpack.exe
r=$(rules "C:\\users\\$user\\Out\\Deeper")
echo "  Out/Deeper: mode $(stat -c %a "$profile/Out/Deeper" 2>/dev/null); rules: $r"
no_open_grant "$r" tarnpack.exe

# The options dialog's folder field: typed in, then Extract. Needs a display
# the user may use.
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  echo "options dialog: the chosen folder"
  export UDISPLAY="$DISPLAY"
  # The desktop of the silent runs has no display: start it afresh.
  as_user wineserver -k </dev/null >/dev/null 2>&1
  as_user wineserver -w </dev/null >/dev/null 2>&1
  # In English whatever the run's language: the keys below are its mnemonics.
  LANG=en_US.UTF-8 as_user wine "$pkgs/options.exe" </dev/null >"$work/options.log" 2>&1 &
  runner=$!
  # A first window on a new desktop takes Wine a while.
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'Self-Extracting Executable Options' 2>/dev/null | head -1)
  if [ -z "$wid" ]; then
    failed "options: no options dialog came up"
    kill $runner 2>/dev/null
  else
    # "Specific folder", its field, the folder typed in, then Extract Only.
    # (Key pacing as the GUI scripts' helper does: Wine drops keys sent
    # faster than its focus change.)
    xdotool windowfocus --sync "$wid" 2>/dev/null; sleep 0.1
    xdotool key --delay 80 alt+s Tab ctrl+a
    xdotool type --delay 20 "C:\\users\\$user\\Picked"
    xdotool key --delay 80 alt+e
    for _ in $(seq 600); do kill -0 $runner 2>/dev/null || break; sleep 0.05; done
    kill -0 $runner 2>/dev/null && { failed "options: the run did not end"; kill $runner; }
    wait $runner
    rc=$?
    [ "$rc" = 0 ] || failed "options: exit $rc"
    same_files "$profile/Picked" options
    sound_modes "$profile/Picked" options
  fi
  unset UDISPLAY
else
  echo "options dialog: no display, not run"
fi

[ $fail = 0 ] && echo "unprivileged_user: all passed"
[ $fail = 0 ] || show_logs >&2
exit $fail
