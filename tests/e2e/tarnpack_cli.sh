#!/usr/bin/env bash
# labels: e2e native wine
# tarnpack as a user drives it: a table of command lines with the exit code,
# a fragment of the output and the files that must (or must not) be there;
# then what a table cannot show (re-creates that fail or are killed, names
# that would fake output rows), and under Wine the README's first example
# end to end.
# Usage: tarnpack_cli.sh REPO_ROOT   (TARNPACK / WIN32_BIN override the binaries)
set -uo pipefail
root=$(cd "${1:?usage: tarnpack_cli.sh REPO_ROOT}" && pwd)
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
[ -x "$native" ] || { echo "tarnpack_cli: $native missing" >&2; exit 1; }

source "$root/scripts/scratch-env.sh" cli-e2e
cd "$work" || exit 1
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }

# Sources. myapp/ is the README's folder; tree/ holds the awkward cases.
mkdir -p myapp/sub myapp/logs d1 d2 case tree/real tree/empty bad
printf 'app\n' > myapp/app.exe
printf 'readme\n' > myapp/readme.txt
printf 'sub\n' > myapp/sub/note.txt
printf 'log\n' > myapp/logs/run.log
printf 'one\n' > d1/x.txt
printf 'two\n' > d2/x.txt
printf 'A\n' > case/A.txt
printf 'a\n' > case/a.TXT
printf 'real\n' > tree/real/file.txt
ln -s real tree/followed
ln -s .. tree/real/loop
ln -s missing-target tree/dangling
printf 'myapp/readme.txt\n\nd1/x.txt\n' > list.txt

# run NAME RC FRAGMENT ARGS...: tarnpack ARGS must exit RC and print FRAGMENT
# (stdout and stderr; "" for any output).
out=""
run() {
  local name="$1" rc="$2" fragment="$3"; shift 3
  out=$("$native" "$@" 2>&1 </dev/null); local got=$?
  [ "$got" = "$rc" ] || failed "$name: exit $got, expected $rc: $out"
  [ -z "$fragment" ] || grep -qF -- "$fragment" <<<"$out" || failed "$name: output lacks '$fragment': $out"
}
present() { for f in "$@"; do [ -e "$f" ] || failed "$f missing"; done; return 0; }
absent() { for f in "$@"; do [ -e "$f" ] && failed "$f should not exist"; done; return 0; }
listed() { "$native" list "$1" 2>/dev/null | grep -qF -- "  $2"; }

echo "parser: GNU conventions"
run help-as-value     0 ""                              create p1.exe --params -h --run app.exe myapp/
present p1.exe
run help-after-dashes 2 "-h: no such file"              create p2.exe -- -h
absent p2.exe
run help-option       0 "usage: tarnpack create"        create -h
run help-late         0 "usage: tarnpack list"          list p1.exe --help
run help-extract      0 "usage: tarnpack extract"       extract --help
grep -qF "no such file" <<<"$out" && failed "extract --help went on to open an archive: $out"
run version           0 "stub: built in"                --version
run opt-equals        0 ""                              create p3.exe --run=app.exe --params=--x=1 myapp/
"$native" info p3.exe | grep -qF 'szAppParameters: "--x=1"' || failed "--params=--x=1 not stored"
run flag-with-value   2 "plain"                         create p4.tka --plain=1 myapp/
absent p4.tka
run unknown-option    2 "--nope"                        create p5.exe --nope myapp/
run dash-as-source    2 "'-' is not taken"              create p6.exe myapp/ -
absent p6.exe
run dash-as-output    2 "'-' is not taken"              create - myapp/
run quiet-verbose     2 "exclude each other"            create p7.exe -q -v myapp/
run verbose-lists     0 "sub\\note.txt"                 create p8.exe -v --run app.exe myapp/

echo "create: what is stored"
run readme-example    0 ""                              create setup.exe --run app.exe --clean-up --version-string ProductName=Demo myapp/
listed setup.exe app.exe || failed "setup.exe lacks app.exe at its top"
run run-not-stored    2 "did you mean myapp\\app.exe?"  create r1.exe --run app.exe myapp
absent r1.exe
run run-nowhere       2 "names no stored entry"         create r2.exe --run nothere.exe myapp/
run run-typo          2 "did you mean app.exe?"         create r2.exe --run apq.exe myapp/
run run-typo-folder   2 "did you mean sub\note.txt?"    create r2.exe --run 'sbu\note.txt' myapp/
run run-any-case      0 ""                              create r3.exe --run 'SUB/NOTE.TXT' myapp/
run license-missing   2 "did you mean myapp/readme.txt?" create r4.exe --license readme.txt myapp
absent r4.exe
run dup-same-twice    2 "already taken"                 create u1.tka --plain myapp myapp
run dup-two-folders   2 "d2/x.txt: entry name x.txt is already taken by d1/x.txt" create u2.tka --plain d1/ d2/
run dup-case          2 "Windows ignores case"          create u3.tka --plain case
absent u1.tka u2.tka u3.tka
run at-file           0 ""                              create l1.tka --plain @list.txt
listed l1.tka readme.txt && listed l1.tka x.txt || failed "@list.txt sources missing"
run at-file-missing   2 "@nolist.txt: no such file"     create l2.tka --plain @nolist.txt
run exclude           0 ""                              create e1.tka --plain --exclude '*.log' --exclude=sub myapp/
listed e1.tka readme.txt || failed "--exclude dropped too much"
listed e1.tka run.log && failed "--exclude '*.log' kept run.log"
listed e1.tka 'sub\note.txt' && failed "--exclude sub kept sub\\note.txt"
run empty-folder      0 "empty folder not stored: tree\\empty" create t1.tka --plain --exclude loop tree
run link-dangling     0 "tree/dangling: skipped: a link that leads nowhere" create t2.tka --plain --exclude loop tree
listed t2.tka 'tree\followed\file.txt' || failed "folder link not followed"
run link-loop         2 "a loop"                        create t3.tka --plain tree
absent t3.tka
run no-follow         0 "skipped: a link (--no-follow)" create t4.tka --plain --no-follow tree
listed t4.tka 'tree\followed' && failed "--no-follow followed a link"
mkfifo tree/real/pipe
run special-file      0 "not a regular file"            create t5.tka --plain --exclude loop tree
# An option that names an input file takes a regular file only: opening a
# pipe would wait for a writer for ever.
for option in --stub --icon --license --from @; do
  words=("$option" tree/real/pipe); [ "$option" = @ ] && words=(@tree/real/pipe)
  out=$(timeout 20 "$native" create t6.exe "${words[@]}" myapp/ 2>&1 </dev/null); rc=$?
  [ "$rc" = 2 ] && grep -qF "tree/real/pipe: is not a regular file" <<<"$out" ||
    failed "$option FIFO: exit $rc (124: it waited): $out"
done
absent t6.exe
rm tree/real/pipe
# An output inside a source is not packed into itself; once it exists it is
# a file of the source that the package would replace: refused, nothing
# written, unless it is excluded. So is a source's own file named as OUT.
run self-first        0 ""                              create myapp/self.tka --plain myapp
listed myapp/self.tka 'myapp\self.tka' && failed "the archive was packed into itself"
cp myapp/self.tka self.kept
run self-again        2 "myapp/self.tka: is the output of this create" create myapp/self.tka --plain myapp
cmp -s myapp/self.tka self.kept || failed "a refused create changed the output inside its source"
run self-excluded     0 ""                              create myapp/self.tka --plain --exclude self.tka myapp
rm -f myapp/self.tka self.kept
run out-is-source     2 "is the output of this create"  create myapp/readme.txt --plain myapp/
grep -qx readme myapp/readme.txt || failed "a source file was replaced by the package"
printf "output = 'myapp/app.exe'\nsources = ['myapp/']\n" > self.toml
run out-is-source-desc 2 "self.toml:2: myapp/app.exe: is the output" create --from self.toml
grep -qx app myapp/app.exe || failed "a source file was replaced by the package of a description"
head -c 200000 /dev/urandom > bad/noise.bin
run self-volumes      0 ""                              create bad/vol.tka --plain --volume-size 70000 bad
listed bad/vol.tka 'bad\vol.1' && failed "a volume was packed into its own set"
cp bad/vol.1 vol.1.kept
run self-volumes-2    2 "bad/vol.1: is the output of this create" create bad/vol.tka --plain --volume-size 70000 bad
cmp -s bad/vol.1 vol.1.kept || failed "a refused create changed a volume inside its source"
rm -f bad/vol.* vol.1.kept

echo "create: names Windows or the stub would not write as stored"
for name in 'CON' 'nul.txt' 'x:y' 'trail.' 'blank ' 'back\slash' 'what?' $'ctl\001x'; do
  rm -rf names; mkdir names
  printf 'x' > "names/$name"
  run "name '$name'"  2 "names/"                        create n.tka --plain names
  absent n.tka
done
# The format's field is the limit: no room is kept for a destination folder.
rm -rf names n.tka; mkdir -p "names/$(printf 'D%.0s' $(seq 194))"
printf 'x' > "names/$(printf 'D%.0s' $(seq 194))/$(printf 'L%.0s' $(seq 60))"
run name-fills-field  0 ""                              create n.tka --plain names/
rm -f n.tka; mv "names/$(printf 'D%.0s' $(seq 194))" "names/$(printf 'D%.0s' $(seq 195))"
run name-too-long     2 "is longer than 255 characters" create n.tka --plain names/
absent n.tka
rm -rf names

echo "create: messages and version strings"
run out-new-folder    0 ""                              create nodir/sub/x.exe myapp/
present nodir/sub/x.exe
run out-refused-no-folder 2 "names no stored entry"     create nodir2/sub/x.exe --run nothere.exe myapp/
absent nodir2
run out-file-in-way   2 "myapp/readme.txt is a file, not a folder" create myapp/readme.txt/x.exe myapp/
run out-is-folder     2 "is a folder"                   create myapp --plain d1
run version-short     0 ""                              create v1.exe --version-string FileVersion=1.2 myapp/
"$native" info --json v1.exe | grep -qF '"fileVersion":"1.2.0.0"' || failed "FileVersion=1.2 did not set 1.2.0.0"
"$native" info v1.exe | grep -qi 'productversion:  *1\.2\.0\.0' || failed "ProductVersion did not follow FileVersion"
run version-both      0 ""                              create v4.exe --version-string FileVersion=1.2 --version-string ProductVersion=3 myapp/
"$native" info v4.exe | grep -qi 'productversion:  *3\.0\.0\.0' || failed "a given ProductVersion was not kept"
run version-word      2 "one to four numbers"           create v2.exe --version-string FileVersion=abc myapp/
run version-five      2 "one to four numbers"           create v3.exe --version-string ProductVersion=1.2.3.4.5 myapp/
absent v2.exe v3.exe
run run-backslash     0 ""                              create r5.exe --run 'sub\note.txt' myapp/
run extract-to-room   2 "over Windows's 255"            create x.exe --extract-to "C:\\$(printf 'F%.0s' $(seq 250))" myapp/
if [ -f "$win32bin/tarnsfx.exe" ]; then
  # A signed stub: its certificate table entry is set.
  python3 - "$win32bin/tarnsfx.exe" signed.exe <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
struct.pack_into("<II", data, pe + 24 + 128, len(data), 8)
open(sys.argv[2], "wb").write(data)
PY
  run signed-stub     2 "the stub is signed"            create s.exe --stub signed.exe myapp/
  absent s.exe
fi
run info-backslashes  0 'szAppName:       "sub\note.txt"' info r5.exe

echo "create: block methods and the records' kind"
# METHOD RECORDS(- for the default) KIND MINOR: deflate brings compact records
# (version 1.1) unless told otherwise; either kind goes with either method.
mkdir -p rk/sub/deep && : > rk/empty.txt && printf 'deep\n' > rk/sub/deep/n.txt
for _ in $(seq 200); do printf 'stone moss ridge\n'; done > rk/text.txt
files=3
for spec in "tarn - full 0" "deflate - compact 1" "deflate full full 0" "tarn compact compact 1"; do
  read -r method records kind minor <<<"$spec"
  opts=(--method "$method"); [ "$records" = - ] || opts+=(--records "$records")
  for arc in rk.tka rk.exe; do
    plain=(); [ "$arc" = rk.tka ] && plain=(--plain)
    name="$method/$records $arc"
    rm -f "$arc"
    run "create $name"  0 ""                              create "$arc" "${plain[@]}" "${opts[@]}" rk/
    text=$("$native" info "$arc" 2>&1)
    want="records:         full"
    [ "$kind" = compact ] && want="records:         compact (a catalogue of $files entries)"
    grep -qxF -- "$want" <<<"$text" || failed "info $name: no line '$want': $text"
    got=$("$native" info --json "$arc" | python3 -c 'import json,sys; j=json.load(sys.stdin)
print(j["records"], j["cataloguedEntries"], j["header"]["dwVersionMajor"], j["header"]["dwVersionMinor"], sys.argv[1] in j["methods"])' "$method")
    catalogued=0; [ "$kind" = compact ] && catalogued=$files
    [ "$got" = "$kind $catalogued 1 $minor True" ] ||
      failed "info --json $name: '$got', expected '$kind $catalogued 1 $minor True' (records, catalogued, version, $method used)"
    run "test $name"    0 "$files entries tested"         test "$arc"
  done
done
run records-bad       2 "--records is full or compact, not 'tiny'" create rb.tka --plain --records tiny myapp/
absent rb.tka
run help-records      0 "--records R"                   create --help
grep -qF "compact" <<<"$out" || failed "create --help does not name compact records"

echo "list, test, extract: names, patterns, messages"
run list-pattern      0 "2 entries"                     list setup.exe '*.txt' sub
run list-folder-name  0 "sub\\note.txt"                 list setup.exe SUB
run list-nomatch      2 "no entry matches zzz"          list setup.exe zzz
run test-pattern      0 "1 entry tested"                test setup.exe app.exe
run test-verbose      0 "sound: readme.txt"             test -v setup.exe
run extract-o         0 ""                              extract -o x1 setup.exe sub
present x1/sub/note.txt; absent x1/app.exe
run extract-dir-pat   1 "no entry matches nothing"      extract setup.exe x2 app.exe nothing
present x2/app.exe
run missing-file      2 "nope.exe: no such file"        list nope.exe
run folder-as-archive 2 "myapp: is a folder"            test myapp
run not-an-archive    2 "is not a TarnKit archive or package" info myapp/readme.txt
run extract-dash      2 "'-' is not taken"              extract setup.exe -
head -c 300000 /dev/urandom > big.bin
run span              0 ""                              create span.exe --volume-size 100000 big.bin
mv span.1 span.1.away
run span-list-vol     1 "volume span.1 is missing"      list span.exe
run span-test-vol     1 "volume span.1 is missing"      test span.exe
run span-extract-vol  2 "volume span.1 is missing"      extract span.exe x3
mv span.1.away span.1
mv span.0 span.0.away
run span-open-vol     2 "volume span.0 is missing"      info span.exe
mv span.0.away span.0
# A file in a volume's place that is not that volume says why.
head -c 300000 /dev/urandom > other.bin
run span-other        0 ""                              create other.exe --volume-size 100000 other.bin
cp span.1 span.1.keep
cp other.1 span.1
run span-test-set     1 "(it belongs to a different set)" test span.exe
cp span.2 span.1
run span-test-wrong   1 "(it is not the volume wanted)" test span.exe
mv span.1.keep span.1

# A shorter set replaces a longer one: its leftover volumes go, a file that
# merely has a volume's name stays.
run shrink-long       0 ""                              create shrink.tka --plain --volume-size 100000 big.bin
present shrink.3
run shrink-short      0 ""                              create shrink.tka --plain --volume-size 100000 myapp/
absent shrink.1 shrink.2 shrink.3
printf 'not a volume' > shrink.1
run shrink-again      0 ""                              create shrink.tka --plain --volume-size 100000 myapp/
present shrink.1

echo "re-create: a failed or killed create keeps the previous output"
cp setup.exe good.exe
run recreate-fails    2 "no such file"                  create setup.exe --run app.exe myapp/ no-such-source
cmp -s setup.exe good.exe || failed "a failed re-create changed the previous package"
run recreate-run-bad  2 "names no stored entry"         create setup.exe --run nothere.exe myapp/
cmp -s setup.exe good.exe || failed "a refused re-create changed the previous package"
# Killed half-way (the archive is built under the output's folder first).
head -c 60000000 /dev/urandom > huge.bin
for kind in plain span; do
  extra=(); [ "$kind" = span ] && extra=(--volume-size 5000000)
  rm -f killed.tka killed.[0-9]*
  "$native" create --plain killed.tka "${extra[@]}" myapp/ -q || failed "$kind: first build"
  cp killed.tka killed.good
  "$native" create --plain killed.tka "${extra[@]}" huge.bin -q &
  pid=$!
  # Killed as soon as the new archive has begun (a whole build takes a fraction of a second).
  for _ in $(seq 100000); do compgen -G '.tarnpack-*.tmp/killed.tka' >/dev/null && break; done
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  compgen -G '.tarnpack-*.tmp' >/dev/null || failed "$kind: create ended before it was killed"
  cmp -s killed.tka killed.good || failed "$kind: a killed create left a changed killed.tka"
  run "killed-$kind-test" 0 "sound"                     test killed.tka
  [ "$kind" = span ] && absent killed.1
  # The next create removes the killed run's folder, not a living run's.
  mkdir ".tarnpack-$$.tmp"
  run "killed-$kind-next" 0 ""                        create --plain killed.tka "${extra[@]}" myapp/
  [ "$(compgen -G '.tarnpack-*.tmp')" = ".tarnpack-$$.tmp" ] ||
    failed "$kind: the killed run's folder stayed, or a living run's went: $(compgen -G '.tarnpack-*.tmp')"
  rmdir ".tarnpack-$$.tmp"
done
# Killed mid-commit (a volume moved in, the archive not): the next create
# puts the earlier volume back, so the earlier set is whole again.
"$native" create --plain mid.tka --volume-size 100000 big.bin -q || failed "mid.tka"
cp mid.1 mid.1.good
sh -c 'exit 0' & dead=$!; wait "$dead"
mkdir ".tarnpack-$dead.tmp"
cp mid.1 ".tarnpack-$dead.tmp/~old.mid.1"
printf 'new volume' > mid.1
printf 'new archive' > ".tarnpack-$dead.tmp/mid.tka"
run mid-commit-next   0 ""                              create --plain other.tka myapp/
cmp -s mid.1 mid.1.good || failed "a volume of a killed commit was not put back"
compgen -G '.tarnpack-*.tmp' >/dev/null && failed "the killed commit's folder stayed"
run mid-commit-test   0 "sound"                         test mid.tka
rm -f huge.bin killed.*

echo "names with control characters are shown escaped"
mkdir -p esc && printf 'x' > esc/evilQrowQ
"$native" create esc.tka --plain esc/ -q || failed "esc.tka"
python3 - esc.tka <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"evilQrowQ") == 1, "entry name not found once"
data = bytearray(data.replace(b"evilQrowQ", b"evil\nrow\x1b"))
open(sys.argv[1], "wb").write(data)
PY
# As a writer without index checksums leaves it: no checksum of the block or
# of the entry's record to refuse the changed name by.
python3 "$root/tests/e2e/index_checksums.py" esc.tka
run list-escaped      0 'evil\x0Arow\x1B'               list esc.tka
[ "$("$native" list esc.tka | wc -l)" = 3 ] || failed "a name with a newline faked a row"
"$native" list --json esc.tka | grep -qF 'evil\u000arow\u001b' || failed "JSON lost the name's escapes"
# Whether extraction refuses the name or a second run finds it existing, the
# message shows it escaped.
"$native" extract esc.tka x4 >/dev/null 2>&1
err=$("$native" extract esc.tka x4 2>&1 >/dev/null) && failed "a second extract into x4 reported success"
grep -qF 'evil\x0Arow\x1B: ' <<<"$err" || failed "extract message lacks the escaped name: $err"
[ "$(grep -c . <<<"$err")" = 2 ] || failed "a name with a newline split an extract message: $err"

echo "install: the tool, its manual page, its completion and the docs"
if cmake --install "$root/build/native" --prefix "$work/inst" >/dev/null 2>&1; then
  present inst/bin/tarnpack inst/share/man/man1/tarnpack.1 inst/share/bash-completion/completions/tarnpack
  for d in "$root"/docs/*.md "$root"/docs/*.json "$root"/docs/screenshots/progress-en.png; do
    present "inst/share/doc/tarnkit/${d#"$root/docs/"}"
  done
  [ -x inst/share/doc/tarnkit/package-facts.sh ] || failed "the installed package-facts.sh cannot be run"
  man -l inst/share/man/man1/tarnpack.1 2>/dev/null | grep -q 'EXIT STATUS' || failed "the manual page does not render"
  # Its footer is this build's: tarnpack's own version, and a date.
  version=$("$native" --version | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -1)
  grep -qE "^\.TH TARNPACK 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"TarnKit $version\"" inst/share/man/man1/tarnpack.1 ||
    failed "the manual page's title line is not this build's ($version): $(head -1 inst/share/man/man1/tarnpack.1)"
  grep -q '@[A-Z_]*@' inst/share/man/man1/tarnpack.1 && failed "the manual page keeps a placeholder"
  bash -c 'source inst/share/bash-completion/completions/tarnpack; COMP_WORDS=(tarnpack create --no); COMP_CWORD=2;
           _tarnpack; printf "%s\n" "${COMPREPLY[@]}"' | grep -qx -- '--no-follow' || failed "completion of create options"
  # complete WORD...: what the installed completion offers for the last word
  # of `tarnpack WORD...`, sorted, one line each.
  complete_words() {
    bash -c 'source inst/share/bash-completion/completions/tarnpack; COMP_WORDS=(tarnpack "$@"); COMP_CWORD=$#;
             _tarnpack; printf "%s\n" "${COMPREPLY[@]}"' _ "$@" | sort
  }
  # Every option with a fixed set of values offers exactly the values create
  # takes: the set its refusal of a bad value names ("A, B or C", "A to B").
  for o in --method --level --records --exit-code --ask-silent --elevation --codepage; do
    want=$("$native" create fixed.tka "$o" bogus myapp/ 2>&1 | python3 -c '
import re, sys
text = sys.stdin.read()
m = re.search(r"(?:is not one of|takes|is) (.*?)(?:, not .*)?$", text.strip().splitlines()[0])
values = []
for part in re.split(r", | or ", m.group(1)):
    r = re.fullmatch(r"(\d+) to (\d+)", part)
    values += [str(v) for v in range(int(r.group(1)), int(r.group(2)) + 1)] if r else [part]
print("\n".join(sorted(values)))')
    got=$(complete_words create "$o" "")
    [ -n "$want" ] && [ "$got" = "$want" ] || failed "completion of $o: '$(echo $got)', create takes '$(echo $want)'"
  done
  absent fixed.tka
  # File options complete paths, into folders: --icon offers folders and .ico files only.
  mkdir -p icons/deeper && touch icons/acme.ico icons/ACME2.ICO icons/notes.txt
  [ "$(complete_words create --icon ico)" = icons ] || failed "completion of --icon: no folder: $(complete_words create --icon ico)"
  got=$(complete_words create --icon icons/ | tr '\n' ' ')
  [ "$got" = "icons/ACME2.ICO icons/acme.ico icons/deeper " ] || failed "completion of --icon into a folder: '$got'"
  for o in --stub --license --from; do
    [ "$(complete_words create "$o" icons/ac)" = icons/acme.ico ] || failed "completion of $o: no path"
  done
  # Every option a command's --help lists is in the manual page and the completion.
  man_text=$(sed 's/\\-/-/g' inst/share/man/man1/tarnpack.1)
  completion=$(cat inst/share/bash-completion/completions/tarnpack)
  for c in create list test extract info; do
    for o in $("$native" "$c" --help | grep -oE -- '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
      grep -qE -- "(^|[^a-z-])$o([^a-z-]|\$)" <<<"$man_text" || failed "the manual page lacks $c $o"
      grep -qE -- "(^|[^a-z-])$o([^a-z-]|\$)" <<<"$completion" || failed "the completion lacks $c $o"
    done
  done
else
  failed "cmake --install build/native"
fi

# test reads names as extraction does, decoded from the archive's code page:
# in code page 932 the second byte of 表 is the byte of a backslash.
mkdir -p cp932/表
printf 'hi\n' > cp932/表/a.txt
for records in full compact; do
  run "cp932-create-$records" 0 "" create "cp932-$records.arc" --plain --codepage 932 --records "$records" cp932/
  run "cp932-test-$records" 0 "1 entry tested, 1 sound" test "cp932-$records.arc"
  run "cp932-extract-$records" 0 "" extract "cp932-$records.arc" "cp932-out-$records"
  present "cp932-out-$records/表/a.txt"
done

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1 || [ ! -f "$win32bin/demo_app.exe" ]; then
  echo "tarnpack_cli: wine or demo_app.exe missing; the README example under Wine skipped"
  exit $fail
fi
source "$root/scripts/xvfb-env.sh"
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-cli-e2e-wine-$$"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"

echo "wine: the README's first example, as written"
rm -rf myapp && mkdir -p myapp/data
cp "$win32bin/demo_app.exe" myapp/app.exe
printf 'data\r\n' > myapp/data/file.txt
rm -f setup.exe
run readme-wine       0 ""                              create setup.exe --run app.exe --clean-up --version-string ProductName=Demo myapp/
timeout 120 wine setup.exe -s </dev/null >/dev/null 2>&1; rc=$?
[ "$rc" = 0 ] || failed "setup.exe -s: exit $rc"
if [ -f demo_app-report.txt ]; then
  grep -q 'RUN_FROM_TARNKIT=Yes' demo_app-report.txt || failed "the application ran without the package variables"
else
  failed "setup.exe -s did not run app.exe"
fi
# -toFOLDER, written as one argument, extracts there.
run readme-to         0 ""                              create plain-setup.exe myapp/
timeout 120 wine plain-setup.exe "-toZ:${work//\//\\}\\to-out" </dev/null >/dev/null 2>&1; rc=$?
[ "$rc" = 0 ] || failed "plain-setup.exe -toFOLDER: exit $rc"
present to-out/app.exe to-out/data/file.txt

echo "wine: tarnpack.exe refuses an output inside its sources, makes the output's folder, clears stale staging"
out=$(timeout 120 wine "$win32bin/tarnpack.exe" create myapp/data/file.txt --plain myapp/ 2>&1 </dev/null); rc=$?
[ "$rc" = 2 ] && grep -qF 'is the output of this create' <<<"$out" || failed "tarnpack.exe: OUT inside a source: exit $rc: $out"
[ "$(cat myapp/data/file.txt)" = "$(printf 'data\r')" ] || failed "tarnpack.exe replaced a source file"
timeout 120 wine "$win32bin/tarnpack.exe" create -q wdist/sub/setup.exe myapp/ </dev/null >/dev/null 2>&1 ||
  failed "tarnpack.exe: create into a new folder"
present wdist/sub/setup.exe
mkdir -p wdist/.tarnpack-4294967294.tmp && printf 'partial' > wdist/.tarnpack-4294967294.tmp/setup.exe
timeout 120 wine "$win32bin/tarnpack.exe" create -q wdist/setup.exe myapp/ </dev/null >/dev/null 2>&1 ||
  failed "tarnpack.exe: create beside a stale staging folder"
present wdist/setup.exe
absent wdist/.tarnpack-4294967294.tmp
exit $fail
