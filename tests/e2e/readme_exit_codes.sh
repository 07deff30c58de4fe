#!/usr/bin/env bash
# labels: e2e wine
# The README's table of a package's exit codes, read row by row and held
# against real silent runs under Wine: each case below names a phrase of the
# row it belongs to; its package must exit with that row's code, and every
# row of the table must be shown by some case.
# Usage: readme_exit_codes.sh REPO_ROOT   (TARNPACK / WIN32_BIN override the binaries)
set -uo pipefail
root="${1:?usage: readme_exit_codes.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
make_malformed="$(dirname "$native")/make_malformed"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
probe="$win32bin/probe_app.exe"
source "$root/scripts/need-built.sh" || exit 1
tarn_need_built readme_exit_codes "$native" "$make_malformed" "$probe"
if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1; then
  echo "readme_exit_codes: wine missing; skipped"
  exit 77
fi
source "$root/scripts/scratch-env.sh" readme-codes
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
w() { echo "Z:${1//\//\\}"; }

# The table under "## Deploying packages": "CODE<tab>MEANING" per row.
table=$(python3 - "$root/README.md" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text.split("\n## Deploying packages", 1)[1].split("\n## ", 1)[0]
for line in section.splitlines():
    m = re.match(r"^\| *([0-9]+|any) *\| *(.*?) *\|$", line)
    if m:
        print(m.group(1) + "\t" + m.group(2))
PY
)
[ -n "$table" ] || { failed "no exit-code table under 'Deploying packages' in README.md"; exit 1; }

# The packages: sources with compressible and stored blocks, and the
# malformed corpus of malformed_packages.sh for the damaged cases.
src="$work/src"
mkdir -p "$src/files" "$src/many" "$src/probe" "$work/plain" "$work/cases"
head -c 40000 /dev/urandom > "$src/files/random.bin"
head -c 100000 /dev/zero > "$src/files/zeros.bin"
printf 'note\n' > "$src/files/note.txt"
for i in $(seq 130); do printf '%s\n' "$i" > "$src/many/f$i.txt"; done
cp "$probe" "$src/probe/probe.exe"
mkdir -p "$src/broken" && printf 'not a program\n' > "$src/broken/broken.exe"
{ "$native" create "$work/base.exe" "$src/files" &&
  "$native" create "$work/many.exe" "$src/many" &&
  "$native" create "$work/deflate.exe" --method deflate "$src/files" &&
  "$make_malformed" "$work/plain" &&
  python3 "$root/tests/e2e/malformed_mutate.py" "$work/cases" "$work/base.exe" "$work/many.exe" \
    "$work/deflate.exe" "$work/plain" &&
  "$native" create "$work/app-waits.exe" --run probe.exe --wait "$src/probe/" &&
  "$native" create "$work/app-broken.exe" --run broken.exe "$src/broken/" &&
  "$native" create "$work/declined.exe" --ask 'Install?' --ask-silent no "$src/files/"
} >/dev/null || { failed "building the packages"; exit 1; }

source "$root/scripts/xvfb-env.sh"
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "$work/wine"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"

# PHRASE | PACKAGE | what the case is
cases=(
  "extracted|base.exe|a whole package"
  "table of entries is damaged|cases/count-below-chain.exe|a table of entries that is damaged"
  "cut short|cases/cut-short.exe|a package cut short"
  "damaged data|cases/flipped-byte.exe|a flipped byte in a block"
  "cannot be created or written|cases/plain-parent-name.exe|an entry named to leave the destination"
  "inside the archive cannot be opened|cases/plain-device-name.exe|an entry named as a device"
  "cannot be started|app-broken.exe|an application that is no program"
  "question declined|declined.exe|a question a silent run answers No"
  "own exit code|app-waits.exe|an application that ends with 3, waited for"
)
export TARN_PROBE_EXIT=3
covered=""
for c in "${cases[@]}"; do
  IFS='|' read -r phrase pkg what <<<"$c"
  row=$(awk -F'\t' -v p="$phrase" 'index($2, p) { print $1 }' <<<"$table")
  if [ "$(grep -c . <<<"$row")" != 1 ]; then
    failed "'$phrase' ($what) is in $(grep -c . <<<"$row") rows of the README's table, not one"
    continue
  fi
  want=$row
  [ "$want" = any ] && want=$TARN_PROBE_EXIT
  run="$work/run/${pkg//\//_}"
  mkdir -p "$run"
  (cd "$run" && timeout 60 wine "$(w "$work/$pkg")" -s "-to$(w "$run/dest")" </dev/null >/dev/null 2>&1)
  rc=$?
  [ "$rc" = "$want" ] || failed "$what: the package exits $rc, the README's row says $row ('$phrase')"
  covered+="$row "
done
while IFS=$'\t' read -r code meaning; do
  [[ " $covered" == *" $code "* ]] || failed "row $code of the README's table is shown by no case: $meaning"
done <<<"$table"
exit $fail
