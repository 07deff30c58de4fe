#!/usr/bin/env bash
# labels: e2e native wine
# Build pipelines, end to end: the same inputs give the same bytes (twice on
# each host, with a pause and a read of every source between, and the Linux
# tarnpack against tarnpack.exe under Wine); SOURCE_DATE_EPOCH and --mtime
# clamp the stored times; names and texts are stored in the package's code
# page (Western European 1252, Japanese 932), read back right by list, info
# and extract on both hosts and by the stub under Wine in the matching
# locale; a name the code page cannot hold is refused with nothing written.
# Usage: reproducible_names.sh REPO_ROOT
#   TARNPACK / TARNPACK_EXE / WIN32_BIN override the binaries; WINEPREFIX, if
#   exported, is used as it is (and left running), else a private one is made.
set -uo pipefail
root="${1:?usage: reproducible_names.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
exe="${TARNPACK_EXE:-$win32bin/tarnpack.exe}"
app="$win32bin/demo_app.exe"

source "$root/scripts/scratch-env.sh" repro-e2e
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
check() { "$@" || failed "$*"; }
same() { cmp -s "$1" "$2" || failed "$3: $(basename "$1") and $(basename "$2") differ"; }
w() { echo "Z:${1//\//\\}"; }
json_field() { python3 -c 'import json,sys; v=json.loads(sys.stdin.read()); print(json.dumps(v.get(sys.argv[1]), ensure_ascii=False))' "$1"; }
# Every file and folder below a folder, one per line, sorted.
tree_of() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
# The same for a source folder as extraction recreates it: the folder itself included.
tree_with_root() { (cd "$(dirname "$1")" && find "./$(basename "$1")" | LC_ALL=C sort); }
# Reads every source and moves its access time, as a build machine would.
touch_sources() { find "$src" -type f -exec cat {} + >/dev/null; find "$src" -type f -exec touch -a {} +; }

source "$root/scripts/need-built.sh" || exit 1
tarn_need_built reproducible_names "$native" "$app"
unset SOURCE_DATE_EPOCH

src="$work/src"
mkdir -p "$src/app/data" "$src/latin/Ünïcødé" "$src/ja/日本語フォルダ/設定"
cp "$app" "$src/app/demo_app.exe"
head -c 200000 /dev/urandom > "$src/app/data/random.bin"
printf 'readme\r\n' > "$src/app/readme.txt"
printf 'crème\n' > "$src/latin/Ünïcødé/Café crème.txt"
printf 'smør\n' > "$src/latin/Ünïcødé/Smørrebrød.txt"
# ソ, 表 and 能 end in the byte 0x5C in code page 932.
printf 'soft\n' > "$src/ja/日本語フォルダ/ソフト表.txt"
printf 'nou\n' > "$src/ja/日本語フォルダ/設定/能力.txt"
# A folder whose name ends in 0x5C, followed by the separator.
mkdir -p "$src/ja/表"
printf 'hyou\n' > "$src/ja/表/一覧.txt"
common=(--run 'app\demo_app.exe' --params '--from-header' --clean-up --version-string FileVersion=1.2.3.4
        --version-string "ProductName=Repro demo" --version-string "CompanyName=Société ソフト")

echo "native: two builds of the same folder give the same bytes"
check "$native" create "$work/a1.exe" "${common[@]}" "$src/app"
# A plain archive records its own file name: each build goes to a folder of its own.
mkdir -p "$work/b1" "$work/b2" "$work/wb1" "$work/wb2" "$work/nrel" "$work/wrel"
check "$native" create "$work/b1/p.arc" --plain --volume-size 65536 "$src/app"
check "$native" create "$work/c1.exe" --records compact "${common[@]}" "$src/app"
sleep 1.1
touch_sources
check "$native" create "$work/a2.exe" "${common[@]}" "$src/app"
check "$native" create "$work/b2/p.arc" --plain --volume-size 65536 "$src/app"
same "$work/a1.exe" "$work/a2.exe" "package rebuilt"
check "$native" create "$work/c2.exe" --records compact "${common[@]}" "$src/app"
same "$work/c1.exe" "$work/c2.exe" "package with compact records rebuilt"
for v in arc 1 2 3; do same "$work/b1/p.$v" "$work/b2/p.$v" "volume set rebuilt"; done
check "$native" test "$work/b2/p.arc" >/dev/null
# Without a release time the access time stored is the modification time.
python3 - "$work/a2.exe" "$native" <<'EOF' || failed "stored access times are not the modification times"
import json, subprocess, sys
entries = json.loads(subprocess.run([sys.argv[2], "list", "--json", sys.argv[1]], capture_output=True,
                                    check=True).stdout)["entries"]
sys.exit(0 if entries and all(e["lastAccessTime"] == e["lastWriteTime"] for e in entries) else 1)
EOF

echo "native: SOURCE_DATE_EPOCH and --mtime clamp every stored time"
times_of() { "$native" list --json "$1" | python3 -c 'import json,sys; print(" ".join(sorted({e[k] for e in json.load(sys.stdin)["entries"] for k in ("creationTime","lastAccessTime","lastWriteTime")})))'; }
check env SOURCE_DATE_EPOCH=1700000000 "$native" create "$work/e1.exe" "${common[@]}" "$src/app"
[ "$(times_of "$work/e1.exe")" = 2023-11-14T22:13:20Z ] || failed "SOURCE_DATE_EPOCH: $(times_of "$work/e1.exe")"
check env SOURCE_DATE_EPOCH=1700000000 "$native" create "$work/e2.exe" --mtime 2024-01-02T03:04:05Z "${common[@]}" "$src/app"
[ "$(times_of "$work/e2.exe")" = 2024-01-02T03:04:05Z ] || failed "--mtime over the variable: $(times_of "$work/e2.exe")"
err=$(SOURCE_DATE_EPOCH=yesterday "$native" create "$work/bad.exe" "$src/app" 2>&1); rc=$?
[ "$rc" = 2 ] && grep -q SOURCE_DATE_EPOCH <<<"$err" || failed "a bad SOURCE_DATE_EPOCH: exit $rc: $err"
[ -e "$work/bad.exe" ] && failed "bad.exe written"

echo "native: names in code pages 1252 and 932"
check "$native" create "$work/latin.exe" "$src/latin"
# (Texts only in the parameters: an --info message would wait for a click in the stub runs.)
check "$native" create "$work/ja.exe" --codepage 932 --params 'ようこそ' "$src/ja"
info=$("$native" info --json "$work/ja.exe")
[ "$(json_field codepage <<<"$info")" = 932 ] && [ "$(json_field codepageRecorded <<<"$info")" = true ] ||
  failed "ja.exe code page: $info"
[ "$(json_field params <<<"$info")" = '"ようこそ"' ] || failed "ja.exe parameters: $info"
[ "$("$native" info --json "$work/latin.exe" | json_field codepage)" = 1252 ] || failed "latin.exe is not 1252"
# The catalogue keeps each name as the bytes shared with the one before and
# the rest: double-byte characters ending in 0x5C are split there alike.
check "$native" create "$work/ja-compact.exe" --codepage 932 --records compact --params 'ようこそ' "$src/ja"
for p in ja ja-compact; do
  names=$("$native" list --json "$work/$p.exe" | python3 -c 'import json,sys; print("|".join(e["name"] for e in json.load(sys.stdin)["entries"]))')
  [ "$names" = 'ja\日本語フォルダ\ソフト表.txt|ja\日本語フォルダ\設定\能力.txt|ja\表\一覧.txt' ] || failed "$p.exe names: $names"
done
check "$native" extract "$work/latin.exe" "$work/x-latin"
check "$native" extract "$work/ja.exe" "$work/x-ja"
[ "$(tree_of "$work/x-latin")" = "$(tree_with_root "$src/latin")" ] || failed "native extract of latin.exe: $(tree_of "$work/x-latin")"
[ "$(tree_of "$work/x-ja")" = "$(tree_with_root "$src/ja")" ] || failed "native extract of ja.exe: $(tree_of "$work/x-ja")"

echo "native: what the code page cannot hold is refused"
refuse() {  # refuse OUT WHAT ARGS...: exit 2, a message naming WHAT, no OUT
  local out="$1" what="$2"; shift 2
  local err; err=$("$native" create "$out" "$@" 2>&1 >/dev/null); local rc=$?
  [ "$rc" = 2 ] || failed "$what: exit $rc"
  grep -qF -- "$what" <<<"$err" || failed "$what: message was: $err"
  [ -e "$out" ] && failed "$out written"
}
refuse "$work/r1.exe" "ソフト表.txt" "$src/ja"
refuse "$work/r2.exe" "'Ü' (U+00DC) has no form in code page 932" --codepage 932 "$src/latin"
refuse "$work/r3.exe" "--run 'setup\\日本.exe'" --run 'setup\日本.exe' "$src/app"
refuse "$work/r4.exe" "--codepage '437'" --codepage 437 "$src/app"
# An archive from before the record reads as 1252.
check "$native" create "$work/old.arc" --plain "$src/latin"
python3 - "$work/old.arc" <<'EOF'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[12 + 792:12 + 796] = b"\0\0\0\0"  # volume header, then the archive header's abReserved
open(path, "wb").write(data)
EOF
info=$("$native" info --json "$work/old.arc")
[ "$(json_field codepage <<<"$info")" = 1252 ] && [ "$(json_field codepageRecorded <<<"$info")" = false ] ||
  failed "old archive code page: $info"
"$native" list "$work/old.arc" | grep -qF 'Ünïcødé\Smørrebrød.txt' || failed "old archive names"

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1 || [ ! -f "$exe" ]; then
  echo "reproducible_names: wine or tarnpack.exe missing; runs under Wine skipped"
  exit $fail
fi
source "$root/scripts/xvfb-env.sh"
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "/tmp/tarn-repro-e2e-wine-$$"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# The system code page follows the locale: 1252 for en_US, 932 for ja_JP.
wine_en() { LANG=en_US.UTF-8 timeout 120 wine "$@" </dev/null; }
wine_ja() { LANG=ja_JP.UTF-8 timeout 120 wine "$@" </dev/null; }

echo "wine: tarnpack.exe rebuilds the same bytes, and the same as the Linux tarnpack"
check wine_en "$exe" create "$(w "$work/w1.exe")" "${common[@]}" "$(w "$src/app")"
check wine_en "$exe" create "$(w "$work/wb1/p.arc")" --plain --volume-size 65536 "$(w "$src/app")"
sleep 1.1
touch_sources
check wine_en "$exe" create "$(w "$work/w2.exe")" "${common[@]}" "$(w "$src/app")"
check wine_en "$exe" create "$(w "$work/wb2/p.arc")" --plain --volume-size 65536 "$(w "$src/app")"
same "$work/w1.exe" "$work/w2.exe" "tarnpack.exe package rebuilt"
for v in arc 1 2 3; do same "$work/wb1/p.$v" "$work/wb2/p.$v" "tarnpack.exe volume set rebuilt"; done
# Across hosts with a release time (POSIX keeps no creation time of its own).
export SOURCE_DATE_EPOCH=1700000000
check "$native" create "$work/n-rel.exe" "${common[@]}" "$src/app"
check wine_en "$exe" create "$(w "$work/w-rel.exe")" "${common[@]}" "$(w "$src/app")"
same "$work/n-rel.exe" "$work/w-rel.exe" "Linux and Windows packages"
check "$native" create "$work/n-cat.exe" --records compact "${common[@]}" "$src/app"
check wine_en "$exe" create "$(w "$work/w-cat.exe")" --records compact "${common[@]}" "$(w "$src/app")"
same "$work/n-cat.exe" "$work/w-cat.exe" "Linux and Windows packages with compact records"
check "$native" create "$work/nrel/p.arc" --plain --volume-size 65536 "$src/app"
check wine_en "$exe" create "$(w "$work/wrel/p.arc")" --plain --volume-size 65536 "$(w "$src/app")"
for v in arc 1 2 3; do same "$work/nrel/p.$v" "$work/wrel/p.$v" "Linux and Windows volume sets"; done
# Japanese names from a system whose code page is 1252: read with the wide calls.
check "$native" create "$work/n-ja.exe" --codepage 932 --params 'ようこそ' "$src/ja"
check wine_en "$exe" create "$(w "$work/w-ja.exe")" --codepage 932 --params 'ようこそ' "$(w "$src/ja")"
same "$work/n-ja.exe" "$work/w-ja.exe" "Linux and Windows 932 packages"
check wine_en "$exe" create "$(w "$work/w-latin.exe")" "$(w "$src/latin")"
unset SOURCE_DATE_EPOCH
err=$(wine_en "$exe" create "$(w "$work/wr.exe")" "$(w "$src/ja")" 2>&1 >/dev/null); rc=$?
[ "$rc" = 2 ] && grep -qF 'ソフト表.txt' <<<"$err" || failed "tarnpack.exe refusal: exit $rc: $err"
[ -e "$work/wr.exe" ] && failed "wr.exe written"
names=$(wine_en "$exe" list --json "$(w "$work/ja.exe")" 2>/dev/null | python3 -c 'import json,sys; print("|".join(e["name"] for e in json.load(sys.stdin)["entries"]))')
[ "$names" = 'ja\日本語フォルダ\ソフト表.txt|ja\日本語フォルダ\設定\能力.txt|ja\表\一覧.txt' ] || failed "tarnpack.exe list of ja.exe: $names"
check wine_en "$exe" extract "$(w "$work/ja.exe")" "$(w "$work/wx-ja")" >/dev/null
[ "$(tree_of "$work/wx-ja")" = "$(tree_with_root "$src/ja")" ] || failed "tarnpack.exe extract of ja.exe: $(tree_of "$work/wx-ja")"

echo "wine: the stub extracts the names right in the matching locale"
stub_run() {  # stub_run LOCALE-RUNNER PACKAGE DEST SOURCE
  local runner="$1" pkg="$2" dest="$3" expected="$4"
  "$runner" "$pkg" -s "-to$(w "$dest")" >/dev/null 2>&1
  local rc=$?
  [ "$rc" = 0 ] || failed "$(basename "$pkg"): exit $rc"
  [ "$(tree_of "$dest")" = "$(tree_with_root "$expected")" ] || failed "$(basename "$pkg") extracted: $(tree_of "$dest" | tr '\n' ' ')"
}
# No stray folders: a double-byte character ending in 0x5C is no separator.
stub_run wine_en "$work/latin.exe" "$work/s-latin" "$src/latin"
stub_run wine_en "$work/w-latin.exe" "$work/s-wlatin" "$src/latin"
stub_run wine_ja "$work/ja.exe" "$work/s-ja" "$src/ja"
stub_run wine_ja "$work/w-ja.exe" "$work/s-wja" "$src/ja"
stub_run wine_ja "$work/ja-compact.exe" "$work/s-ja-compact" "$src/ja"
# A destination whose last character ends in 0x5C (ソ) gets its separator.
stub_run wine_ja "$work/ja.exe" "$work/出力ソ" "$src/ja"
exit $fail
