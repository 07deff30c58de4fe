#!/usr/bin/env bash
# labels: e2e native wine
# Packages end to end: `tarnpack create` builds a package from a folder with
# a small application (natively with the stub it carries, and with
# tarnpack.exe under Wine from the same inputs); both carry the same version
# resource as the system's version functions read it, list and test clean
# with either tarnpack, and run silently under Wine: files extracted, the
# application started with its parameters and package variables, the files
# cleaned up afterwards, and an exit code that tells what happened.
# Refusals (bad stubs, version strings that do not fit) leave no file behind.
# Usage: package_silent.sh REPO_ROOT
#   TARNPACK / TARNPACK_EXE / WIN32_BIN override the binaries; WINEPREFIX, if
#   exported, is used as it is (and left running), else a private one is made.
set -uo pipefail
root="${1:?usage: package_silent.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
exe="${TARNPACK_EXE:-$win32bin/tarnpack.exe}"
app="$win32bin/demo_app.exe"
verreport="$win32bin/version_report.exe"
stub="$win32bin/tarnsfx.exe"

source "$root/scripts/scratch-env.sh" pkg-e2e
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
check() { "$@" || failed "$*"; }
# The file must not exist (refusals and failures leave nothing behind).
absent() { for f in "$@"; do [ -e "$f" ] && failed "$f was left behind"; done; return 0; }
w() { echo "Z:${1//\//\\}"; }

source "$root/scripts/need-built.sh" || exit 1
tarn_need_built package_silent "$native" "$app" "$stub"

# Inputs: the application in app\, data beside it, a nested folder.
src="$work/src"
mkdir -p "$src/app/data/deep"
cp "$app" "$src/app/demo_app.exe"
printf 'readme of the demo\r\n' > "$src/app/readme.txt"
head -c 300000 /dev/urandom > "$src/app/data/random.bin"
printf 'nested\n' > "$src/app/data/deep/note.txt"
: > "$src/app/data/empty.txt"

versions=(--version-string FileVersion=2.5.0.17 --version-string ProductVersion=2.5.0.0
          --version-string "ProductName=TarnKit demo" --version-string "CompanyName=Korvane"
          --version-string "FileDescription=Demo package" --version-string "LegalCopyright=(c) the TarnKit team")
common=(--run 'app\demo_app.exe' --params '--from-header %*' --clean-up "${versions[@]}")

# Pulls "key": value of a JSON object printed on one line (strings or numbers).
json_field() { python3 -c 'import json,sys; v=json.loads(sys.stdin.read()); print(json.dumps(v.get(sys.argv[1])))' "$1"; }

echo "native: create, info, list, test"
# A first read settles the sources' access times, which the entries record.
find "$src" -type f -exec cat {} + >/dev/null
check "$native" create "$work/pkg.exe" "${common[@]}" "$src/app"
info=$("$native" info --json "$work/pkg.exe")
[ "$(json_field storage <<<"$info")" = '"package"' ] || failed "pkg.exe is no package: $info"
facts=$(python3 -c 'import json,sys; j=json.load(sys.stdin); print(j["run"], j["params"], j["cleanUp"], j["wait"], j["header"]["dwFlags"])' <<<"$info")
[ "$facts" = 'app\demo_app.exe --from-header %* True True 146' ] || failed "pkg.exe run settings: $facts"
[ "$(json_field fileVersion <<<"$info")" = '"2.5.0.17"' ] || failed "pkg.exe file version: $info"
expect_strings='{"FileVersion": "2.5.0.17", "ProductVersion": "2.5.0.0", "ProductName": "TarnKit demo", "CompanyName": "Korvane", "FileDescription": "Demo package", "LegalCopyright": "(c) the TarnKit team"}'
[ "$(json_field versionStrings <<<"$info")" = "$expect_strings" ] || failed "pkg.exe version strings: $info"
"$native" info "$work/pkg.exe" | grep -q '^  CompanyName: *Korvane$' || failed "info text lacks the version strings"
listing=$("$native" list "$work/pkg.exe") || failed "list pkg.exe"
for e in 'app\demo_app.exe' 'app\readme.txt' 'app\data\random.bin' 'app\data\deep\note.txt' 'app\data\empty.txt'; do
  grep -qF "  $e" <<<"$listing" || failed "list lacks $e"
done
check "$native" test "$work/pkg.exe"
# The built-in stub is the win32 build's tarnsfx.exe: naming it gives the same package.
check "$native" create "$work/pkg-stub.exe" --stub "$stub" "${common[@]}" "$src/app"
check cmp -s "$work/pkg.exe" "$work/pkg-stub.exe"

echo "native: best level and deflate method"
check "$native" create "$work/pkg-best.exe" --level best "${common[@]}" "$src/app"
check "$native" create "$work/pkg-deflate.exe" --method deflate "${common[@]}" "$src/app"
for p in pkg-best pkg-deflate; do check "$native" test "$work/$p.exe"; done
[ "$("$native" info --json "$work/pkg-best.exe" | json_field methods)" = '["tarn", "stored"]' ] ||
  failed "pkg-best.exe methods: $("$native" info "$work/pkg-best.exe" | grep methods)"
[ "$("$native" info --json "$work/pkg-deflate.exe" | json_field methods)" = '["deflate", "stored"]' ] ||
  failed "pkg-deflate.exe methods: $("$native" info "$work/pkg-deflate.exe" | grep methods)"

echo "native: spanned package"
check "$native" create "$work/span.exe" --volume-size 65536 "${common[@]}" "$src/app"
for v in span.0 span.1 span.2 span.3 span.4; do [ -f "$work/$v" ] || failed "no volume $v"; done
[ -e "$work/span.1.0" ] && failed "volume named after the wrong base"
info=$("$native" info --json "$work/span.exe")
[ "$(json_field spanned <<<"$info")" = true ] && [ "$(json_field volumeSetName <<<"$info")" = '"span.0"' ] ||
  failed "span.exe header: $info"
check "$native" test "$work/span.exe"

echo "native: refusals leave nothing behind"
printf 'MZ but no image' > "$work/not-pe.exe"
refuse() {  # refuse OUT WHY ARGS...: must exit 2 and leave no OUT
  local out="$1" why="$2"; shift 2
  local err; err=$("$native" create "$out" "$@" "$src/app" 2>&1 >/dev/null); local rc=$?
  [ "$rc" = 2 ] || failed "$why: exit $rc"
  grep -qiF "$why" <<<"$err" || failed "$why: message was: $err"
  absent "$out"
}
refuse "$work/r1.exe" "not a 32-bit Windows image" --stub "$work/not-pe.exe"
refuse "$work/r2.exe" "no version resource" --stub "$app"
refuse "$work/r3.exe" "cannot read the stub" --stub "$work/no-such-stub.exe"
refuse "$work/r4.exe" "NAME=VALUE" --version-string NoEquals
refuse "$work/r5.exe" "too long" --version-string "Comments=$(printf '%0300d' 0)"
refuse "$work/r6.exe" "name too long" --version-string "$(printf 'N%.0s' {1..64})=x"
many=(); for i in $(seq 33); do many+=(--version-string "Key$i=v"); done
refuse "$work/r7.exe" "at most 32" "${many[@]}"
refuse "$work/r8.exe" "needs a package" --plain --version-string A=b
# 32 strings are fine.
check "$native" create "$work/many.exe" "${many[@]:0:64}" "$src/app"
[ "$("$native" info --json "$work/many.exe" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["versionStrings"]))')" = 32 ] ||
  failed "32 version strings did not all arrive"
# A volume that cannot be created half-way: package and volumes begun are removed.
mkdir -p "$work/broken.2"
"$native" create "$work/broken.exe" --volume-size 65536 "${common[@]}" "$src/app" 2>/dev/null &&
  failed "a package whose volume cannot be written was reported as built"
absent "$work/broken.exe" "$work/broken.0" "$work/broken.1"
# An unrelated file named like a volume is not ours to delete.
printf 'keep' > "$work/keep.0"
"$native" create "$work/keep.exe" --stub "$work/not-pe.exe" "$src/app" 2>/dev/null
[ -f "$work/keep.0" ] || failed "a failed build deleted a file it did not write"

# One byte changed inside a stored block: every block carries a checksum of
# its file bytes, so test and extract refuse the package.
python3 - "$work/pkg.exe" "$work/bad.exe" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
magic = struct.pack("<I", 0xA1B2C32C)
at = data.find(magic)
while at >= 0:
    compressed, stored = struct.unpack_from("<II", data, at + 4)
    if compressed == 0 and stored > 1000:
        data[at + 16 + 700] ^= 0x40
        break
    at = data.find(magic, at + 1)
assert at >= 0, "no stored block found"
open(sys.argv[2], "wb").write(data)
PY
"$native" test "$work/bad.exe" >/dev/null 2>&1 && failed "test calls a damaged block sound"
"$native" extract "$work/bad.exe" "$work/bad-out" >/dev/null 2>&1 && failed "extract reports a damaged block as extracted"

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1 || [ ! -f "$exe" ]; then
  echo "package_silent: wine or tarnpack.exe missing; runs under Wine skipped"
  exit $fail
fi
# The GUI checks need a display; Wine takes it when its server starts, so it
# comes first.
source "$root/scripts/xvfb-env.sh"

if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-pkg-e2e-wine-$$"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"

echo "wine: tarnpack.exe builds the same package from the same inputs"
wcommon=(--run 'app\demo_app.exe' --params '--from-header %*' --clean-up "${versions[@]}")
check wine "$exe" create "$(w "$work/pkgw.exe")" "${wcommon[@]}" "$(w "$src/app")" </dev/null
check wine "$exe" test "$(w "$work/pkg.exe")" </dev/null >/dev/null
wine "$exe" list "$(w "$work/pkg.exe")" </dev/null 2>/dev/null | grep -qF 'app\data\deep\note.txt' ||
  failed "tarnpack.exe list of the Linux-built package"
check "$native" test "$work/pkgw.exe"
check "$native" list "$work/pkgw.exe" >/dev/null
# Deflate blocks both ways: zlib's writer in tarnpack.exe, its inflater in
# tarnpack.exe and the stub.
check wine "$exe" create "$(w "$work/pkgw-deflate.exe")" --method deflate "${wcommon[@]}" "$(w "$src/app")" </dev/null
check "$native" test "$work/pkgw-deflate.exe"
check wine "$exe" test "$(w "$work/pkg-deflate.exe")" </dev/null >/dev/null
infow=$(wine "$exe" info --json "$(w "$work/pkgw.exe")" </dev/null 2>/dev/null)
[ "$(json_field versionStrings <<<"$infow")" = "$expect_strings" ] || failed "pkgw.exe version strings: $infow"
[ "$(json_field fileVersion <<<"$infow")" = '"2.5.0.17"' ] || failed "pkgw.exe file version: $infow"
# The system's own version functions see the same on both.
names=(FileVersion ProductVersion ProductName CompanyName FileDescription LegalCopyright Comments)
if [ -f "$verreport" ]; then
  vl=$(wine "$verreport" "$(w "$work/pkg.exe")" "${names[@]}" </dev/null 2>/dev/null | tr -d '\r')
  vw=$(wine "$verreport" "$(w "$work/pkgw.exe")" "${names[@]}" </dev/null 2>/dev/null | tr -d '\r')
  expected_report="fileVersion=2.5.0.17
productVersion=2.5.0.0
fileFlags=0x00000000
translation=040904b0
FileVersion=2.5.0.17
ProductVersion=2.5.0.0
ProductName=TarnKit demo
CompanyName=Korvane
FileDescription=Demo package
LegalCopyright=(c) the TarnKit team
Comments=<absent>"
  [ "$vl" = "$expected_report" ] || failed "version functions on the Linux-built package: $vl"
  [ "$vw" = "$expected_report" ] || failed "version functions on the tarnpack.exe-built package: $vw"
else
  failed "$verreport missing"
fi

# run_silent PACKAGE EXPECTED_EXIT ARGS...: runs it with -s, checks the exit code.
run_silent() {
  local pkg="$1" expected="$2"; shift 2
  timeout 120 wine "$(w "$pkg")" "$@" </dev/null >/dev/null 2>&1
  local rc=$?
  [ "$rc" = "$expected" ] || failed "$(basename "$pkg") $*: exit $rc, expected $expected"
}

# check_report PACKAGE: what the application saw, and that its files are gone.
check_report() {
  local pkg="$1" report; report="$(dirname "$pkg")/demo_app-report.txt"
  if [ ! -f "$report" ]; then failed "$(basename "$pkg"): the application did not run"; return; fi
  local r; r=$(tr -d '\r' < "$report")
  local pkgwin; pkgwin=$(w "$pkg")
  local expect
  for expect in "  [1] --from-header" "  [2] -s" "  [3] one" "  [4] two words" \
                "  TARNKIT_DEPTH=1" "  RUN_FROM_TARNKIT=Yes" "  TARNKIT_VERSION=2.5.0.17" \
                "  TARNKIT_PATH=$pkgwin" "  TARNKIT_DIRECTORY=${pkgwin%\\*}" \
                "  TARNKIT_PARAMETERS=-s one \"two words\"" "  TARNKIT_APPPARAMETERS=--from-header -s one \"two words\"" \
                "  readme.txt" "  data\\" "  demo_app.exe"; do
    grep -qxF -- "$expect" <<<"$r" || failed "$(basename "$pkg"): report lacks '$expect'"
  done
  local workdir; workdir=$(sed -n 's/^  TARNKIT_APPWORKINGDIR=//p' <<<"$r")
  local folder; folder=$(sed -n 's/^folder: *//p' <<<"$r")
  [ "$folder" = "${workdir}app" ] || failed "$(basename "$pkg"): application ran in $folder, not in ${workdir}app"
  local unix; unix=$(wine winepath -u "$workdir" 2>/dev/null </dev/null)
  if [ -z "$unix" ]; then failed "cannot map $workdir"
  elif [ -e "$unix/app/demo_app.exe" ] || [ -e "$unix/app" ]; then failed "$(basename "$pkg"): files not cleaned up in $unix"
  fi
  rm -f "$report"
}

if [ -z "${DISPLAY:-}" ]; then
  echo "package_silent: no Xvfb and no DISPLAY; silent runs skipped"
  exit $fail
fi
echo "wine: silent runs (DISPLAY=$DISPLAY)"
for p in pkg.exe pkgw.exe span.exe pkg-best.exe pkg-deflate.exe pkgw-deflate.exe; do
  run_silent "$work/$p" 0 -s one 'two words'
  check_report "$work/$p"
done

# No application, extracted into a folder given on the command line: the
# files arrive whole and stay.
check "$native" create "$work/files.exe" "${versions[@]}" "$src/app"
run_silent "$work/files.exe" 0 "-to$(w "$work/dest")"
check diff -r "$src/app" "$work/dest/app"
# Deflate brings compact records: every name and size comes from the
# catalogue, the licence entry's too.
printf '{\\rtf1\\ansi Licence of the demo.\\par}' > "$work/eula.rtf"
check "$native" create "$work/files-deflate.exe" --method deflate --license "$work/eula.rtf" "${versions[@]}" "$src/app"
[ "$("$native" info --json "$work/files-deflate.exe" | json_field records)" = '"compact"' ] ||
  failed "files-deflate.exe: records not compact"
run_silent "$work/files-deflate.exe" 0 "-to$(w "$work/dest-deflate")"
check diff -r "$src/app" "$work/dest-deflate/app"
check cmp "$work/eula.rtf" "$work/dest-deflate/korvane_eula.rtf"
[ "$(find "$work/dest-deflate" -type f | wc -l)" = 6 ] || failed "dest-deflate: $(find "$work/dest-deflate" -type f)"

# With clean-up an application that cannot be started ends the job with 5
# (create refuses an --run that names no stored entry; -exe names one at run time).
check "$native" create "$work/noapp.exe" --run 'app\demo_app.exe' --clean-up "$src/app"
run_silent "$work/noapp.exe" 5 -exemissing.exe
# A package whose archive is cut short does not report success.
head -c $(( $(stat -c %s "$work/pkg.exe") - 200000 )) "$work/pkg.exe" > "$work/cut.exe"
timeout 120 wine "$(w "$work/cut.exe")" -s </dev/null >/dev/null 2>&1
rc=$?
[ "$rc" != 0 ] || failed "a truncated package exited 0"
[ -f "$work/demo_app-report.txt" ] && failed "a truncated package started its application"
# The stub refuses the damaged block as well, and starts nothing.
wine "$exe" test "$(w "$work/bad.exe")" </dev/null >/dev/null 2>&1 && failed "tarnpack.exe test calls a damaged block sound"
timeout 120 wine "$(w "$work/bad.exe")" -s </dev/null >/dev/null 2>&1
rc=$?
[ "$rc" != 0 ] || failed "a package with a damaged block exited 0"
[ -f "$work/demo_app-report.txt" ] && failed "a package with a damaged block started its application"

exit $fail
