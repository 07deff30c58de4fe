#!/usr/bin/env bash
# The project's main job: a small application (examples/demo_app) and its
# files go into a package that `tarnpack create --from` builds from a
# description file (examples/demo-package.toml: run the application, clean
# up afterwards); the package runs under Wine silently, and the demo prints
# what the application saw (its folder and files, its parameters, the
# TARNKIT_* variables) and that the extracted files were cleaned up.
#   --gui   also runs the same package with its progress dialog (on DISPLAY,
#           or a virtual display when none is set) and saves a screenshot to
#           docs/screenshots/demo-progress.png
# Before that it shows every storage kind with `tarnpack info` (make_demo).
# Expects the native and win32 builds (scripts/demo.sh makes them);
# TARN_NATIVE_BIN / TARN_WIN32_BIN / TARN_DEMO_DIR override the folders.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
gui=0
for a in "$@"; do
  case "$a" in
    --gui) gui=1 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo-run: unknown option $a (try --help)" >&2; exit 2 ;;
  esac
done
bin="${TARN_NATIVE_BIN:-$root/build/native/bin}"
win="${TARN_WIN32_BIN:-$root/build/win32/bin}"
out="${TARN_DEMO_DIR:-$root/build/demo}"
rm -rf "$out"
mkdir -p "$out"

echo "=== 1. Storage kinds, inspected with tarnpack info"
"$bin/make_demo" "$out"
for f in demo-package.exe demo-container.rda demo-plain.arc demo-volumes.arc; do
  echo
  echo "== tarnpack info $f"
  "$bin/tarnpack" info "$out/$f"
  echo "== tarnpack info --json $f"
  "$bin/tarnpack" info --json "$out/$f"
done
echo
echo "== a file that is no archive is refused (exit status 2)"
printf 'not an archive' > "$out/not-an-archive.bin"
set +e
"$bin/tarnpack" info "$out/not-an-archive.bin"
echo "exit status $?"
set -e

source "$root/scripts/need-built.sh"
tarn_build_hint="build the win32 preset first: scripts/demo.sh does" tarn_need_built demo-run "$win/demo_app.exe" "$win/tarnsfx.exe"

echo
echo "=== 2. A package of the demo application, built with tarnpack create --from a description file"
src="$out/demo-files"
mkdir -p "$src/demo/docs" "$src/demo/data"
cp "$win/demo_app.exe" "$src/demo/demo_app.exe"
printf 'TarnKit demo\r\nThis folder was extracted by a self-extracting package.\r\n' > "$src/demo/readme.txt"
printf 'Nothing to see here.\r\n' > "$src/demo/docs/notes.txt"
# Some bulk, so that the progress dialog has something to show.
python3 - "$src/demo/data" <<'PY'
import os, random, sys
rng = random.Random(7)
words = [b"tarn", b"fell", b"beck", b"cairn", b"scree", b"ghyll", b"moss", b"ridge"]
for i in range(6):
    with open(os.path.join(sys.argv[1], "survey%d.dat" % i), "wb") as f:
        f.write(b" ".join(rng.choice(words) for _ in range(900_000)))
PY
# The package's description file lies beside the folder it packs; its
# paths are its own folder's, so the build runs from anywhere.
pkg="$out/demo-setup.exe"
cp examples/demo-package.toml "$src/package.toml"
echo "== tarnpack create --from demo-files/package.toml"
sed 's/^/  /' "$src/package.toml"
"$bin/tarnpack" create --from "$src/package.toml"
echo "== tarnpack info demo-setup.exe"
"$bin/tarnpack" info "$pkg"
echo "== tarnpack list demo-setup.exe"
"$bin/tarnpack" list "$pkg"
echo "== tarnpack test demo-setup.exe"
"$bin/tarnpack" test "$pkg"

if ! command -v wine >/dev/null 2>&1; then
  echo "demo-run: wine is not installed; the package is not run" >&2
  exit 1
fi

# The stub's progress window needs a display even when it stays hidden;
# Wine takes the display when its server starts, so it comes first. A
# DISPLAY and a WINEPREFIX given by the caller are used as they are (and
# left in place); otherwise this run makes its own and removes them at exit.
xvfb_pid=""
own_wine=""
stop_all() {
  [ -n "$own_wine" ] && { tarn_wine_stop; rm -rf "$WINEPREFIX"; }
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap stop_all EXIT
source scripts/xvfb-env.sh
[ -n "${DISPLAY:-}" ] || { echo "demo-run: no DISPLAY and Xvfb is not installed" >&2; exit 1; }
# (Its server start reports "already running" as a failure: not ours to stop on.)
set +e
if [ -n "${WINEPREFIX:-}" ]; then
  # The caller's prefix stays, and its server ends by itself.
  TARN_WINE_LINGER=60 source scripts/wine-env.sh "$WINEPREFIX"
else
  own_wine=1
  source scripts/wine-env.sh "/tmp/tarnkit-demo-wine-$$"
fi
set -e
winpath() { echo "Z:${1//\//\\}"; }
report="$out/demo_app-report.txt"

# Prints what the application reported and whether its files are gone.
show_run() {
  local status="$1"
  echo "package exit status: $status"
  if [ ! -f "$report" ]; then
    echo "the application did not report (it did not run)" >&2
    return 1
  fi
  echo "--- what the application saw"
  tr -d '\r' < "$report"
  echo "---"
  local workdir unix
  workdir=$(tr -d '\r' < "$report" | sed -n 's/^  TARNKIT_APPWORKINGDIR=//p')
  unix=$(wine winepath -u "$workdir" </dev/null 2>/dev/null || true)
  if [ -n "$unix" ] && [ ! -e "$unix" ]; then
    echo "cleaned up: the extraction folder $workdir is gone"
  elif [ -n "$unix" ] && [ -z "$(ls -A "$unix" 2>/dev/null)" ]; then
    echo "cleaned up: the extraction folder $workdir is empty"
  else
    echo "NOT cleaned up: $workdir still holds files" >&2
    return 1
  fi
}

echo
echo "=== 3. The package runs silently under Wine: demo-setup.exe -s hello \"big world\""
set +e
( cd "$out" && wine "$(winpath "$pkg")" -s hello "big world" </dev/null >/dev/null 2>&1 )
status=$?
set -e
show_run "$status"

if [ "$gui" = 1 ]; then
  echo
  echo "=== 4. The same package with its progress dialog (DISPLAY=$DISPLAY)"
  command -v xdotool >/dev/null && command -v import >/dev/null ||
    { echo "demo-run: --gui needs xdotool and imagemagick" >&2; exit 1; }
  rm -f "$report"
  shots="$root/docs/screenshots"
  mkdir -p "$shots"
  ( cd "$out" && wine "$(winpath "$pkg")" </dev/null >/dev/null 2>&1 ) &
  run_pid=$!
  title="Korvane Packager Self-Extracting Executable Version 2.0"
  shot=""
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
    if [ -n "$wid" ]; then
      # The dialog alone; the whole screen if the window has gone meanwhile.
      import -window "$wid" "$out/demo-progress.png" 2>/dev/null ||
        import -window root "$out/demo-progress.png"
      shot="$out/demo-progress.png"
      break
    fi
    sleep 0.05
  done
  set +e
  wait "$run_pid"
  status=$?
  set -e
  if [ -n "$shot" ]; then
    cp "$shot" "$shots/demo-progress.png"
    echo "screenshot of the progress dialog: docs/screenshots/demo-progress.png"
  else
    echo "the progress dialog did not appear" >&2
    exit 1
  fi
  show_run "$status"
fi
