#!/usr/bin/env bash
# labels: e2e wine
# Silent package runs where no display exists, as on a build machine or in a
# container: under Wine with DISPLAY unset (in a Wine prefix that never had
# one) `pkg.exe -s` extracts, starts the application with its parameters,
# cleans up its temporary folder and exits with the job's result, exactly as
# with a display. A DLL planted beside the package under the name of a
# library the system loads for user interfaces (themes, version) is not
# loaded, even with Wine told to prefer such copies.
# Usage: package_no_display.sh REPO_ROOT
#   TARNPACK / WIN32_BIN override the binaries. Always uses a private Wine
#   prefix of its own: a prefix whose desktop already has a display would
#   hide the fault.
set -uo pipefail
root="${1:?usage: package_no_display.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
app="$win32bin/demo_app.exe"
planted="$win32bin/planted.dll"

source "$root/scripts/need-built.sh" || exit 1
tarn_need_built package_no_display "$native" "$app" "$planted"
if ! command -v wine >/dev/null 2>&1; then
  echo "package_no_display: wine missing; skipped"
  exit 0
fi

unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d /tmp/tarn-nodisplay-e2e-XXXXXX)
source "$root/scripts/wine-env.sh" "$work/wine"
trap 'tarn_wine_stop; rm -rf "$work"' EXIT
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
w() { echo "Z:${1//\//\\}"; }

src="$work/src"
mkdir -p "$src/app/data"
cp "$app" "$src/app/demo_app.exe"
printf 'readme\r\n' > "$src/app/readme.txt"
head -c 200000 /dev/urandom > "$src/app/data/random.bin"
: > "$src/app/data/empty.txt"

# run PACKAGE EXPECTED_EXIT ARGS...
run() {
  local pkg="$1" expected="$2"; shift 2
  timeout 120 wine "$(w "$pkg")" "$@" </dev/null >"$work/run.log" 2>&1
  local rc=$?
  [ "$rc" = "$expected" ] || { failed "$(basename "$pkg") $*: exit $rc, expected $expected"; cat "$work/run.log" >&2; }
}
temp_folders() { find "$WINEPREFIX/drive_c/users" -maxdepth 3 -ipath '*/temp/tkx*' 2>/dev/null; }

echo "no display: application run with clean-up"
"$native" create "$work/pkg.exe" --run 'app\demo_app.exe' --params '--from-header %*' --clean-up "$src/app" ||
  failed "create pkg.exe"
run "$work/pkg.exe" 0 -s one 'two words'
report="$work/demo_app-report.txt"
if [ -f "$report" ]; then
  r=$(tr -d '\r' < "$report")
  for expect in "  [1] --from-header" "  [2] -s" "  [3] one" "  [4] two words" "  readme.txt" "  data\\"; do
    grep -qxF -- "$expect" <<<"$r" || failed "report lacks '$expect'"
  done
  rm -f "$report"
else
  failed "the application did not run"
fi
left=$(temp_folders)
[ -z "$left" ] || failed "temporary folder left behind: $left"

echo "no display: extraction into a folder"
"$native" create "$work/files.exe" "$src/app" || failed "create files.exe"
run "$work/files.exe" 0 -s "-to$(w "$work/dest")"
diff -r "$src/app" "$work/dest/app" || failed "extracted files differ"

echo "no display: failures keep their exit codes"
# create refuses an --run that names no stored entry: -exe names one at run time.
"$native" create "$work/noapp.exe" --run 'app\demo_app.exe' --clean-up "$src/app" || failed "create noapp.exe"
run "$work/noapp.exe" 5 -exemissing.exe
head -c $(( $(stat -c %s "$work/pkg.exe") - 100000 )) "$work/pkg.exe" > "$work/cut.exe"
timeout 120 wine "$(w "$work/cut.exe")" -s </dev/null >/dev/null 2>&1
rc=$?
[ "$rc" != 0 ] && [ "$rc" != 124 ] || failed "a truncated package exited $rc"
[ -f "$report" ] && failed "a truncated package started its application"
left=$(temp_folders)
[ -z "$left" ] || failed "temporary folder left behind: $left"

echo "no display: DLLs planted beside the package stay unloaded"
mkdir -p "$work/downloads"
cp "$work/pkg.exe" "$work/downloads/pkg.exe"
planted_names=(uxtheme version comctl32 riched32 riched20 shell32 comdlg32 ole32 user32 gdi32)
overrides=""
for n in "${planted_names[@]}"; do
  cp "$planted" "$work/downloads/$n.dll"
  overrides="$overrides$n=n,b;"
done
WINEDLLOVERRIDES="$overrides${WINEDLLOVERRIDES:-}" timeout 120 wine "$(w "$work/downloads/pkg.exe")" -s \
  </dev/null >"$work/run.log" 2>&1
rc=$?
[ "$rc" = 0 ] || failed "package beside planted DLLs: exit $rc"
for n in "${planted_names[@]}"; do
  [ -e "$work/downloads/$n.dll.loaded" ] && failed "the planted $n.dll was loaded"
done
rm -f "$work/downloads/demo_app-report.txt"

exit $fail
