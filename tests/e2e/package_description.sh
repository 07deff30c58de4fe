#!/usr/bin/env bash
# labels: e2e native wine
# tarnpack create --from: a package description file gives the same package
# as the command line it stands for, from any working folder (its paths are
# its own folder's); the command line overrides it; a table of bad files,
# each refused with its line and nothing written; the demo's description
# file; and, under Wine, tarnpack.exe reading the same file.
# Usage: package_description.sh REPO_ROOT   (TARNPACK / WIN32_BIN override the binaries)
set -uo pipefail
root=$(cd "${1:?usage: package_description.sh REPO_ROOT}" && pwd)
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
source "$root/scripts/need-built.sh" || exit 1
tarn_need_built package_description "$native"

source "$root/scripts/scratch-env.sh" toml-e2e
cd "$work" || exit 1
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }

# proj/ holds the description and its files; builds run from elsewhere.
# proj/dist/ is not there: create makes the output's folder.
mkdir -p proj/app/sub proj/app/logs proj/tools elsewhere
printf 'app\n' > proj/app/setup.exe
printf 'sub\n' > proj/app/sub/note.txt
printf 'log\n' > proj/app/logs/run.log
printf 'tool\n' > proj/tools/tool.exe
printf 'old\n' > proj/tools/tool.bak
printf 'licence\n' > proj/eula.rtf
cat > proj/package.toml <<'EOF'
# Every kind of key: paths, a renamed source with its own exclude, texts,
# switches, a number, a repeatable option and the version strings.
output = "dist/setup.exe"
sources = [
  "app/",
  { path = "tools", name = "bin/tools", exclude = "*.bak" },
]
run = 'setup.exe'
params = "--from-file %*"
extract-to = 'C:\Demo'
clean-up = true
overwrite-all = true
show-options = false
info = "Installs the demo."
license = "eula.rtf"
exclude = ["*.log"]
jobs = 2

[version-string]  # Ünïcødé in comments and strings is taken as written
ProductName = "Demo"
FileVersion = "1.2"
LegalCopyright = "© Démo"
EOF

# Header, version strings and entry names of a package (no times).
facts() { "$native" info "$1" | grep -v '^file:\|^containerBase:'; "$native" list "$1" | awk 'NR > 1 && NF > 2 { print $NF }'; }

echo "a description file is the command line it stands for"
(cd elsewhere && "$native" create -q --from ../proj/package.toml) || failed "create --from ../proj/package.toml"
[ -f proj/dist/setup.exe ] || failed "output not written relative to the description (proj/dist/setup.exe)"
[ -f proj/dist/setup.exe ] || failed "the output's folder was not made"
(cd proj && "$native" create -q dist/by-hand.exe app/ --run setup.exe --params '--from-file %*' \
  --extract-to 'C:\Demo' --clean-up --overwrite-all --info 'Installs the demo.' --license eula.rtf \
  --exclude '*.log' --jobs 2 --version-string ProductName=Demo --version-string FileVersion=1.2 --version-string 'LegalCopyright=© Démo') ||
  failed "the same package by hand"
# The renamed source has no command-line form: the hand-built one lacks it
# (and the block count of its entry).
diff <(facts proj/dist/setup.exe | grep -v '^bin\\tools\|^methods:') <(facts proj/dist/by-hand.exe | grep -v '^methods:') >/dev/null ||
  failed "file and command line differ: $(diff <(facts proj/dist/setup.exe) <(facts proj/dist/by-hand.exe))"
names=$(facts proj/dist/setup.exe | tr '\n' ' ')
for want in 'setup.exe ' 'sub\note.txt ' 'bin\tools\tool.exe ' 'korvane_eula.rtf '; do
  grep -qF -- "$want" <<<"$names" || failed "entry ${want% } missing: $names"
done
for unwanted in 'run.log' 'tool.bak'; do
  grep -qF -- "$unwanted" <<<"$names" && failed "$unwanted should be excluded: $names"
done

echo "the command line overrides the file"
(cd elsewhere && "$native" create -q --from ../proj/package.toml --params=--cli --exclude '*.txt' \
  --version-string FileVersion=2.5 over.exe ../proj/eula.rtf) || failed "create with overrides"
[ -f elsewhere/over.exe ] || failed "command-line OUT not taken (relative to the working folder)"
over=$(facts elsewhere/over.exe)
grep -qF 'szAppParameters: "--cli"' <<<"$over" || failed "--params not overridden"
grep -qF 'fileVersion:     2.5.0.0' <<<"$over" || failed "--version-string FileVersion not overridden"
grep -qF 'ProductName:      Demo' <<<"$over" || failed "the file's other version strings lost"
grep -c 'FileVersion:' <<<"$over" | grep -qx 1 || failed "FileVersion stored twice"
grep -qx 'sub\\note.txt' <<<"$over" && failed "the command line's --exclude not added to the file's"
grep -qx 'run.log' <<<"$over" && failed "the file's --exclude dropped"
grep -qx 'eula.rtf' <<<"$over" || failed "the command line's PATH not added"
grep -qx 'setup.exe' <<<"$over" || failed "the file's sources dropped"

echo "bad description files: refused with their line, nothing written"
# name | line the message must give | fragment | file
cases=(
  "unknown-key|3|unknown key 'colour'|run = 'setup.exe'\n\ncolour = 'red'"
  "unknown-source-key|2|unknown key 'nmae' in a source|sources = [\n  { path = 'app', nmae = 'x' },\n]"
  "switch-as-text|1|'clean-up' is a switch|clean-up = 'yes'"
  "array-for-one-value|2|'run' takes one value|\nrun = ['a.exe', 'b.exe']"
  "float-value|1|not a floating-point number|jobs = 2.5"
  "pattern-not-text|1|exclude pattern is a string|sources = [ { path = 'app', exclude = [1] } ]"
  "output-not-text|2|'output' takes|run = 'setup.exe'\noutput = 7"
  "bad-syntax|2|Error while parsing string|run = 'a.exe'\nparams = \"unterminated"
  "duplicate-key|2|cannot redefine|run = 'a.exe'\nrun = 'b.exe'"
  "missing-source|3|nothere: no such file or folder|sources = [\n  'app',\n  'nothere',\n]"
  "source-without-path|1|needs 'path'|sources = [ { name = 'x' } ]"
  "nested-from|1|cannot name another|from = 'other.toml'"
  "stray-non-ascii|1|could not determine value type|run = é"
  "broken-before-non-ascii|1|expected digit|jobs = 1\"ґ"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name line fragment body <<<"$c"
  rm -f proj/out.exe
  first="output = 'out.exe'"
  [[ "$body" == *output* ]] && first="# no output"
  printf "$first\n$body\n" > proj/bad.toml
  if [[ "$body" != *sources* ]]; then printf "sources = ['app']\n" >> proj/bad.toml; fi
  out=$(cd proj && "$native" create --from bad.toml 2>&1); rc=$?
  [ "$rc" = 2 ] || failed "$name: exit $rc, expected 2: $out"
  grep -qF -- "bad.toml:$((line + 1))" <<<"$out" || failed "$name: no line $((line + 1)) in: $out"
  grep -qF -- "$fragment" <<<"$out" || failed "$name: lacks '$fragment': $out"
  [ -e proj/out.exe ] && failed "$name: out.exe written"
done
# Every fault of a file in one run.
printf "output = 'out.exe'\nsources = ['app']\nrun = 1.5\ncolour = 'red'\n" > proj/bad.toml
out=$(cd proj && "$native" create --from bad.toml 2>&1)
grep -qF 'bad.toml:3:' <<<"$out" && grep -qF 'bad.toml:4:' <<<"$out" || failed "not every fault reported: $out"
out=$("$native" create --from proj/none.toml 2>&1); [ $? = 2 ] && grep -qF 'none.toml: no such file' <<<"$out" ||
  failed "a missing description file: $out"

echo "seven faults of one file in one run, each at its line, in the file's order"
printf 'a\n' > proj/app/acme.exe
mkdir -p proj/more && printf 'b\n' > proj/more/setup.exe
cat > proj/seven.toml <<'EOF'
output = "dist/seven.exe"
icon = "nothere.ico"
sources = [
  "app/",
  "more/",
]
jobs = 0
run = "acmee.exe"
colour = "red"
elevation = "root"

[version-string]
FileVersion = "1.x"
EOF
out=$(cd proj && "$native" create --from seven.toml 2>&1); rc=$?
[ "$rc" = 2 ] || failed "seven faults: exit $rc: $out"
want=(
  "seven.toml:2: --icon nothere.ico: no such file"
  "seven.toml:5: more/setup.exe: entry name setup.exe is already taken by app/setup.exe"
  "seven.toml:7: --jobs needs a number from 1 to 256, not '0'"
  "seven.toml:8: --run acmee.exe names no stored entry; did you mean acme.exe?"
  "seven.toml:9: unknown key 'colour'"
  "seven.toml:10: --elevation takes invoker, highest or admin, not 'root'"
  "seven.toml:13: --version-string FileVersion=1.x: FileVersion takes one to four numbers"
)
got=$(grep -o 'seven\.toml:[0-9]*:.*' <<<"$out")
[ "$(wc -l <<<"$got")" = ${#want[@]} ] || failed "seven faults: not seven lines: $out"
for i in "${!want[@]}"; do
  line=$(sed -n "$((i + 1))p" <<<"$got")
  [[ "$line" == "${want[$i]}"* ]] || failed "seven faults: line $((i + 1)) is '$line', expected '${want[$i]}'"
done
grep -v '^tarnpack create: ' <<<"$out" && failed "seven faults: a line without the prefix: $out"
grep -qF 'Try ' <<<"$out" && failed "seven faults: the file's faults point at --help: $out"
[ -e proj/dist/seven.exe ] && failed "seven faults: the package was written"
rm -f proj/app/acme.exe; rm -rf proj/more
# A fault of the command line comes after the file's, and keeps its pointer to --help.
out=$(cd proj && "$native" create --from bad.toml --jobs x 2>&1)
[ "$(sed -n '$p' <<<"$out")" = "Try 'tarnpack create --help'." ] && grep -qF "tarnpack create: --jobs needs a number" <<<"$out" ||
  failed "a command-line fault beside the file's: $out"

echo "limits and a byte-order mark"
printf '\xEF\xBB\xBFoutput = "bom.exe"\nsources = ["app/"]\n' > proj/bom.toml
(cd proj && "$native" create -q --from bom.toml) && [ -f proj/bom.exe ] || failed "a file with a UTF-8 byte-order mark"
python3 - proj <<'PY'
import sys
folder = sys.argv[1]
open(folder + "/deep-key.toml", "w").write("sources = ['app']\n" + "a" + ".a" * 200000 + " = 1\n")
open(folder + "/deep-header.toml", "w").write("sources = ['app']\n\n[" + ".".join(["t"] * 20000) + "]\n")
open(folder + "/deep-array.toml", "w").write("sources = ['app']\nexclude = " + "[" * 200000 + "\n")
open(folder + "/large.toml", "w").write("# padding\n" * 200000)
PY
# name | line | fragment
limits=(
  "deep-key|2|a key of more than 32 dotted parts"
  "deep-header|3|a key of more than 32 dotted parts"
  "deep-array|2|nest more than 32 deep"
  "large||is 2000000 bytes, more than the 1048576"
)
for c in "${limits[@]}"; do
  IFS='|' read -r name line fragment <<<"$c"
  out=$(cd proj && "$native" create --from "$name.toml" out.exe 2>&1); rc=$?
  [ "$rc" = 2 ] || failed "$name: exit $rc, expected 2: ${out:0:300}"
  grep -qF -- "$name.toml${line:+:$line}: " <<<"$out" || failed "$name: no place $name.toml:$line in: ${out:0:300}"
  grep -qF -- "$fragment" <<<"$out" || failed "$name: lacks '$fragment': ${out:0:300}"
done
[ -e proj/out.exe ] && failed "a file past a limit wrote out.exe"
mkfifo proj/fifo.toml
out=$(timeout 20 "$native" create --from proj/fifo.toml 2>&1); rc=$?
[ "$rc" = 2 ] && grep -qF 'fifo.toml: is not a regular file' <<<"$out" || failed "--from a FIFO: exit $rc: $out"
rm -f proj/fifo.toml

echo "the demo's description file"
demo="$work/demo"
mkdir -p "$demo/demo/docs"
cp "$root/examples/demo-package.toml" "$demo/package.toml"
printf 'app\n' > "$demo/demo/demo_app.exe"
printf 'readme\n' > "$demo/demo/readme.txt"
printf 'notes\n' > "$demo/demo/docs/notes.txt"
"$native" create -q --from "$demo/package.toml" || failed "the demo's description"
[ -f "$work/demo-setup.exe" ] || failed "the demo package is not beside its files' folder"
"$native" info "$work/demo-setup.exe" 2>/dev/null | grep -qF 'szAppName:       "demo\demo_app.exe"' ||
  failed "the demo package does not run demo\\demo_app.exe"

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1 || [ ! -f "$win32bin/tarnpack.exe" ]; then
  echo "package_description: wine or tarnpack.exe missing; the Windows tarnpack skipped"
  [ "$fail" = 0 ] && echo "package_description: all passed"
  exit $fail
fi
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-toml-e2e-wine-$$"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"
echo "wine: tarnpack.exe reads the same file"
mv proj/dist/setup.exe native-setup.exe && rm -rf proj/dist  # tarnpack.exe makes the folder too
(cd elsewhere && timeout 120 wine "$win32bin/tarnpack.exe" create -q --from '..\proj\package.toml' </dev/null >/dev/null 2>&1) ||
  failed "tarnpack.exe create --from"
[ -f proj/dist/setup.exe ] || failed "tarnpack.exe: output not written relative to the description"
diff <(facts proj/dist/setup.exe) <(facts native-setup.exe) >/dev/null ||
  failed "tarnpack.exe built another package: $(diff <(facts proj/dist/setup.exe) <(facts native-setup.exe))"
out=$(cd proj && printf "output = 'out.exe'\nsources = ['app']\ncolour = 1\n" > bad.toml &&
  timeout 120 wine "$win32bin/tarnpack.exe" create --from bad.toml 2>&1 </dev/null); rc=$?
[ "$rc" = 2 ] && grep -qF 'bad.toml:3: unknown key' <<<"$out" || failed "tarnpack.exe bad file: exit $rc: $out"
# Its stack is smaller: a key of 20,000 parts ran it out.
out=$(cd proj && timeout 120 wine "$win32bin/tarnpack.exe" create --from deep-header.toml out.exe 2>&1 </dev/null); rc=$?
[ "$rc" = 2 ] && grep -qF 'deep-header.toml:3: a key of more than 32' <<<"$out" || failed "tarnpack.exe deep key: exit $rc: $out"

[ "$fail" = 0 ] && echo "package_description: all passed"
exit $fail
