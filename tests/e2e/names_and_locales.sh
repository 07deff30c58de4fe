#!/usr/bin/env bash
# Names and texts of every code page on every system language: packages
# built with --codepage 1252, 932 (with characters whose second byte is
# 0x5C, the backslash, before a separator) and 65001 are extracted under
# LANG en_US, de_DE and ja_JP, and every extracted name and byte is compared
# with the sources; their titles and --info texts are read back from the
# windows (and kept as screenshots in build/screenshots, names-CP-LANG.png).
# The application gets its parameters and the package variables in every
# character. A
# stored name its code page cannot read refuses the entry. A package
# extracted into a folder deep enough that its files' paths pass 300
# characters runs its application from there and is cleaned up. As root, a
# normal user made for the run extracts the 932 package under en_US and the
# 65001 package under ja_JP too.
# Usage: names_and_locales.sh REPO_ROOT
set -uo pipefail
root="${1:?usage: names_and_locales.sh REPO_ROOT}"
tarnpack="${TARNPACK:-$root/build/native/bin/tarnpack}"
tarnpack_exe="${TARNPACK_EXE:-$root/build/win32/bin/tarnpack.exe}"
stub="${TARNSFX:-$root/build/win32/bin/tarnsfx.exe}"
report_app="${WIDE_REPORT:-$root/build/win32/bin/wide_report.exe}"
WIN_INSPECT="${WIN_INSPECT:-$root/build/win32/bin/win_inspect.exe}"
shots="${SHOTS:-$root/build/screenshots}"
mkdir -p "$shots"
source "$root/tests/e2e/lib_gui.sh"

gui_workspace names_and_locales tarn-names "$tarnpack" "$tarnpack_exe" "$stub" "$report_app" "$WIN_INSPECT"
# The display first: Wine's desktop keeps the one it started with.
gui_start || echo "names_and_locales: no display: window checks skipped"
locales=(en_US.UTF-8 de_DE.UTF-8 ja_JP.UTF-8)
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || { echo "names_and_locales: locale $l not generated: skipped"; exit 77; }
done

# ---------------------------------------------------------------- inputs
# One tree per code page: names only that code page (or UTF-8) can hold.
# 表 (95 5C), ソ (83 5C) and 能 (94 5C) end in the backslash's byte in 932.
declare -A names titles infos
names[1252]='Größe/Übersicht.txt|café €.txt|Œuvre/naïve ½.bin'
names[932]='表/ソフト.txt|データ/日本語の説明.txt|能力.txt|表/予定/表.bin'
names[65001]='Ελληνικά/привет.txt|中文/表格.txt|mixed Größe 表 ½.bin'
titles[1252]='Größe – Übersicht'
titles[932]='日本語のタイトル 表示'
titles[65001]='Ελληνικά 中文 Größe'
infos[1252]='Willkommen: Größe, Übersicht, café €.'
infos[932]='情報：表示.txt と ソフト を展開します。'
infos[65001]='Информация: Ελληνικά, 中文, Größe.'
make_tree() {
  local dir=$1 list=$2 n=0 name
  IFS='|' read -ra files <<<"$list"
  for name in "${files[@]}"; do
    mkdir -p "$dir/$(dirname "$name")"
    head -c $((1000 + 997 * n)) /dev/urandom >"$dir/$name"
    n=$((n + 1))
  done
}

echo "names_and_locales: building packages"
for cp in 1252 932 65001; do
  make_tree "$work/src$cp" "${names[$cp]}"
  (cd "$work/src$cp" && "$tarnpack" create -q --codepage "$cp" --title "${titles[$cp]}" --info "${infos[$cp]}" \
     "$work/pkg$cp.exe" ./*) || fail "create --codepage $cp"
done
# A name the chosen code page has no form for: refused, naming the choice
# that holds every name.
mkdir -p "$work/greek" && echo x >"$work/greek/Ελληνικά.txt"
advice=$("$tarnpack" create --codepage 1252 "$work/no.exe" "$work/greek" 2>&1)
printf '%s' "$advice" | grep -q -- '--codepage 65001' || fail "create's refusal gives no advice: $advice"
[ -e "$work/no.exe" ] && fail "a refused create left no.exe"

# ---------------------------------------------------------------- silent runs
echo "names_and_locales: packages x system languages"
for cp in 1252 932 65001; do
  for l in "${locales[@]}"; do
    out="$work/out_${cp}_${l%%.*}"
    rc=0
    LANG=$l wine "$work/pkg$cp.exe" -s "-to$(winpath "$out")" </dev/null >/dev/null 2>&1 || rc=$?
    [ "$rc" = 0 ] || fail "pkg$cp under $l: exit code $rc"
    # Every name and every byte, and nothing more.
    diff -r "$work/src$cp" "$out" >/dev/null || fail "pkg$cp under $l: $(diff -rq "$work/src$cp" "$out" 2>&1 | head -3)"
  done
done
echo "names_and_locales: tarnpack.exe extract under ja_JP"
LANG=ja_JP.UTF-8 wine "$tarnpack_exe" extract -q "$work/pkg1252.exe" "$(winpath "$work/exe1252")" </dev/null >/dev/null 2>&1 ||
  fail "tarnpack.exe extract of the 1252 package"
diff -r "$work/src1252" "$work/exe1252" >/dev/null || fail "tarnpack.exe extract under ja_JP: names or bytes differ"

# ---------------------------------------------------------------- windows
echo "names_and_locales: titles and texts in the windows"
if [ -n "${DISPLAY:-}" ]; then
  # Every package on every system language; one screenshot each
  # (names-CP-LANG.png; SHOTS=docs/screenshots refreshes the documented ones).
  for cp in 1252 932 65001; do
    for l in "${locales[@]}"; do
      lang=${l%%_*}
      name="gui${cp}_$lang"
      # -to would make the run silent: the destination is the package's own.
      (cd "$work/src$cp" && "$tarnpack" create -q --codepage "$cp" --title "${titles[$cp]}" --info "${infos[$cp]}" \
         --extract-to "$(winpath "$work/$name")" "$work/$name.exe" ./*) || fail "create $name.exe"
      LANG=$l run_bg "$name" "$work/$name.exe"
      wid=$(wait_win "${titles[$cp]}" 40)
      [ -n "$wid" ] || fail "pkg$cp under $l: no window titled '${titles[$cp]}' ($(wine "$WIN_INSPECT" list </dev/null 2>/dev/null | tr '\r\n' '  '))"
      # The information box carries the package's title too: it is the
      # smaller of the two windows so titled, once its text is there.
      for i in $(seq 100); do
        inspect "${titles[$cp]}" 2>/dev/null | grep -qF "${infos[$cp]}" && break
        sleep 0.2
      done
      pattern="^$(printf '%s' "${titles[$cp]}" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$"
      box=$(smallest_win "$pattern")
      if ! inspect "${titles[$cp]}" 2>/dev/null | grep -qF "${infos[$cp]}" || [ -z "$box" ]; then
        fail "pkg$cp under $l: the information box did not show"
      else
        import -window root "$shots/names-$cp-$lang.png" 2>/dev/null
        keys "$box" Return
      fi
      rc=$(wait_rc "$name" 40)
      [ "$rc" = 0 ] || fail "pkg$cp under $l (windows): exit code $rc"
      diff -r "$work/src$cp" "$work/$name" >/dev/null || fail "pkg$cp under $l (windows): names or bytes differ"
    done
  done
fi

# ---------------------------------------------------------------- as a normal user
# A user made for this run (its own home and prefix): needs root, else skipped.
names_user=""
names_user_cleanup() {
  [ -n "$names_user" ] || return 0
  runuser -u "$names_user" -- env -i HOME="$work/home" WINEPREFIX="$work/home/pfx" PATH=/usr/bin:/bin \
    wineserver -k </dev/null >/dev/null 2>&1
  userdel "$names_user" >/dev/null 2>&1
  names_user=""
}
trap 'names_user_cleanup; gui_workspace_cleanup' EXIT
as_user() {
  runuser -u "$names_user" -- env -i HOME="$work/home" WINEPREFIX="$work/home/pfx" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" PATH=/usr/bin:/bin LANG="${user_lang:-C.UTF-8}" "$@"
}
if [ "$(id -u)" = 0 ] && command -v useradd >/dev/null && command -v runuser >/dev/null; then
  echo "names_and_locales: as a normal user"
  mkdir -p "$work/home"
  chmod 755 "$work"
  if useradd -M -d "$work/home" -s /bin/sh "tarnn$$"; then
    names_user="tarnn$$"
    chown "$names_user" "$work/home"
    as_user wineboot -i </dev/null >/dev/null 2>&1
    as_user wineserver -p </dev/null >/dev/null 2>&1
    for run in 932:en_US.UTF-8 65001:ja_JP.UTF-8; do
      cp=${run%%:*} user_lang=${run#*:}
      out="$work/home/out_${cp}_${user_lang%%.*}"
      rc=0
      as_user wine "$work/pkg$cp.exe" -s "-to$(winpath "$out")" </dev/null >/dev/null 2>&1 || rc=$?
      [ "$rc" = 0 ] || fail "pkg$cp under $user_lang as a normal user: exit code $rc"
      diff -r "$work/src$cp" "$out" >/dev/null ||
        fail "pkg$cp under $user_lang as a normal user: $(diff -rq "$work/src$cp" "$out" 2>&1 | head -3)"
      [ -z "$(find "$out" \( -perm 000 -o -user root \) 2>/dev/null)" ] ||
        fail "pkg$cp under $user_lang as a normal user: left with mode 000 or owned by root: $(find "$out" \( -perm 000 -o -user root \) | head -3)"
    done
    user_lang=""
    names_user_cleanup
  else
    fail "useradd failed"
  fi
else
  echo "names_and_locales: not root: the runs as a normal user skipped"
fi

# ---------------------------------------------------------------- application
echo "names_and_locales: the application's command line and package variables"
mkdir -p "$work/app"
cp "$report_app" "$work/app/wide_report.exe"
echo data >"$work/app/Größe 表.txt"
params='--über 表示 «Ελληνικά»'
"$tarnpack" create -q --codepage 65001 --run 'wide_report.exe' --params "$params" --clean-up \
  "$work/パッケージ Größe.exe" "$work/app/wide_report.exe" "$work/app/Größe 表.txt" || fail "create the application package"
dest="$work/Ziel 表示 Größe"
export TARN_WIDE_REPORT
TARN_WIDE_REPORT=$(winpath "$work/report.txt")
rc=0
LANG=de_DE.UTF-8 wine "$work/パッケージ Größe.exe" -s "-to$(winpath "$dest")" </dev/null >/dev/null 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "application package: exit code $rc"
report=$(tr -d '\r' <"$work/report.txt" 2>/dev/null)
# The package's own parameters come after the stored ones.
for want in "command line: \"$(winpath "$dest")\\wide_report.exe\" $params -s" \
            "TARNKIT_APPPARAMETERS=$params -s" "TARNKIT_PATH=$(winpath "$work/パッケージ Größe.exe")" \
            "TARNKIT_APPPATH=$(winpath "$dest")\\wide_report.exe"; do
  printf '%s\n' "$report" | grep -qxF -- "$want" || fail "application report lacks '$want': $report"
done
[ -z "$(find "$dest" -type f 2>/dev/null)" ] || fail "application package: files left after clean-up"

# ---------------------------------------------------------------- unreadable name
echo "names_and_locales: a stored name its code page cannot read"
mkdir -p "$work/bad" && echo ok >"$work/bad/ok.txt" && echo x >"$work/bad/zzQQ.txt"
"$tarnpack" create -q --codepage 932 "$work/bad.exe" "$work/bad/ok.txt" "$work/bad/zzQQ.txt" || fail "create bad.exe"
# 81 20: a lead byte of 932 followed by no trail byte.
python3 - "$work/bad.exe" <<'PY' || fail "bad.exe: the name to damage was not found"
import sys
data = open(sys.argv[1], 'rb').read()
if data.count(b'zzQQ.txt') < 1: sys.exit(1)
open(sys.argv[1], 'wb').write(data.replace(b'zzQQ.txt', b'\x81 QQ.txt'))
PY
python3 "$root/tests/e2e/index_checksums.py" "$work/bad.exe" || fail "bad.exe: index checksums not cleared"
rc=0
wine "$work/bad.exe" -s "-to$(winpath "$work/bad_out")" </dev/null >/dev/null 2>&1 || rc=$?
[ "$rc" = 3 ] || fail "an unreadable name: exit code $rc, expected 3 (output file cannot be created)"
[ -n "$(find "$work/bad_out" -name '*QQ*' 2>/dev/null)" ] && fail "an unreadable name was extracted under a guessed name"
msg=$(wine "$tarnpack_exe" extract "$work/bad.exe" "$(winpath "$work/bad_exe")" </dev/null 2>&1 >/dev/null | tr -d '\r')
printf '%s' "$msg" | grep -q 'refused: the stored name is no text of code page 932' || fail "tarnpack.exe extract: $msg"
[ -f "$work/bad_exe/ok.txt" ] || fail "tarnpack.exe extract: the readable entry was not extracted"

# ---------------------------------------------------------------- deep paths
echo "names_and_locales: a destination past MAX_PATH"
mkdir -p "$work/deepsrc/data/表示"
cp "$report_app" "$work/deepsrc/wide_report.exe"
head -c 5000 /dev/urandom >"$work/deepsrc/data/表示/$(printf 'f%.0s' $(seq 60)).bin"
(cd "$work/deepsrc" && "$tarnpack" create -q --codepage 65001 --run wide_report.exe --clean-up "$work/deep.exe" ./*) ||
  fail "create deep.exe"
# As Windows sees it the destination has 240 characters: its data's paths
# pass 300; the application's stays below MAX_PATH (Wine 8's process
# creation overruns a buffer on a longer one, whatever form it is given in).
deep="$work/deep"
while [ ${#deep} -lt 208 ]; do deep="$deep/$(printf 'd%.0s' $(seq 30))"; done
deep="$deep/$(printf 'e%.0s' $(seq $((237 - ${#deep}))))"
rm -f "$work/report.txt"
rc=0
LANG=ja_JP.UTF-8 wine "$work/deep.exe" -s "-to$(winpath "$deep")" </dev/null >/dev/null 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "deep.exe: exit code $rc"
[ -s "$work/report.txt" ] || fail "deep.exe: the application did not run"
[ -z "$(find "$work/deep" -type f 2>/dev/null)" ] || fail "deep.exe: files left after clean-up"
echo "names_and_locales: extracting without clean-up keeps names past 300 characters"
"$tarnpack" create -q --codepage 932 "$work/deep932.exe" "$work/src932/表" || fail "create deep932.exe"
rc=0
deeper="$deep/$(printf 'e%.0s' $(seq 30))/$(printf 'e%.0s' $(seq 30))"
LANG=en_US.UTF-8 wine "$work/deep932.exe" -s "-to$(winpath "$deeper")" </dev/null >/dev/null 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "deep932.exe: exit code $rc"
longest=$(find "$deeper" -type f | awk '{ print length($0) }' | sort -n | tail -1)
[ "${longest:-0}" -gt 300 ] || fail "deep932.exe: no extracted path passes 300 characters ($longest)"
diff -r "$work/src932/表" "$deeper/表" >/dev/null || fail "deep932.exe: names or bytes differ"

[ "$gui_fail" = 0 ] && echo "names_and_locales: all passed"
exit "$gui_fail"
