#!/usr/bin/env bash
# labels: e2e native
# `tarnpack info --json` and `list --json` as scripts read them: every output
# of a table of packages and archives (each create option that shows in the
# facts, every storage kind) holds to docs/*.schema.json, which lists every
# key; the facts are the ones the options asked for, derived ones included
# (a --clean-up package waits); the man page documents every key; and
# docs/package-facts.sh reads a package through jq.
# Usage: json_interface.sh REPO_ROOT   (TARNPACK overrides the binary)
set -uo pipefail
root="${1:?usage: json_interface.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
[ -x "$native" ] || { echo "json_interface: $native missing" >&2; exit 1; }
check_schema="$root/tests/e2e/json_schema_check.py"
info_schema="$root/docs/tarnpack-info.schema.json"
list_schema="$root/docs/tarnpack-list.schema.json"
work=$(mktemp -d /tmp/tarn-json-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }

mkdir -p "$work/app/docs" "$work/ja"
printf 'MZ not really a program\n' > "$work/app/app.exe"
seq 1 50000 > "$work/app/docs/data.bin"
echo readme > "$work/app/docs/read me.txt"
echo こんにちは > "$work/ja/日本.txt"
seq 1 20000 > "$work/ja/数.txt"

# NAME | create arguments | Python checks of the info object j (one per ';')
cases=(
"clean-up|--run app.exe --clean-up app/|j['run']=='app.exe'; j['cleanUp'] is True; j['wait'] is True; j['exitCode']=='app'"
"wait|--run app.exe --wait app/|j['wait'] is True; j['cleanUp'] is False"
"no-wait|--run app.exe app/|j['wait'] is False; j['extractTo'] is None; j['info'] is None"
"options|--run app.exe --params '-x %*' --extract-to 'C:\Out' --show-options --shell-open --hide-names --overwrite-all --info Hello app/|j['params']=='-x %*'; j['extractTo']=='C:\\\\Out'; j['showOptions'] and j['shellOpen'] and j['hideNames'] and j['overwriteAll']; j['info']=='Hello'; j['ask'] is None"
"ask|--run app.exe --ask 'Install it?' --ask-silent no --exit-code job app/|j['ask']=='Install it?'; j['info'] is None; j['askSilent']=='no'; j['exitCode']=='job'; j['wait'] is False"
"brand|--title 'Acme Setup' --elevation admin --version-string FileVersion=2.5 --version-string ProductName=Acme app/|j['title']=='Acme Setup'; j['elevation']=='admin'; j['executionLevel']=='requireAdministrator'; j['fileVersion']=='2.5.0.0'; j['versionStrings']['ProductName']=='Acme'; j['run'] is None"
"deflate|--method deflate --records compact --codepage 932 ja/|j['method']=='deflate'; j['records']=='compact'; j['cataloguedEntries']==2; j['codepage']==932; j['header']['dwVersionMinor']==1"
"spanned|--volume-size 100000 app/|j['storage']=='package'; j['spanned'] is True; j['volumeSize']==100000; j['volumeSetName']=='spanned.0'"
"plain|--plain app/|j['storage']=='plain'; j['containerBase'] is None; isinstance(j['volumeSetId'], int); j['wait'] is None; j['fileVersion'] is None; j['method']=='tarn'"
"volumes|--plain --volume-size 100000 app/|j['storage']=='volume-set'; j['volumeSize']==100000; j['spanned'] is False"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name args checks <<<"$c"
  out="$work/$name.exe"
  eval "set -- $args"
  (cd "$work" && "$native" create -q "$out" "$@") || { failed "$name: create $args"; continue; }
  "$native" info --json "$out" >"$work/$name.json" || { failed "$name: info exit $?"; continue; }
  python3 "$check_schema" "$info_schema" "$work/$name.json" || failed "$name: info --json breaks the schema"
  python3 - "$work/$name.json" "$checks" <<'PY' || failed "$name: facts"
import json, sys
j = json.load(open(sys.argv[1], encoding="utf-8"))
assert j["schema"] == 1
for check in sys.argv[2].split("; "):
    if not eval(check):
        print(f"  {check}: false in {json.dumps(j, ensure_ascii=False)}", file=sys.stderr)
        sys.exit(1)
PY
  "$native" list --json "$out" | python3 "$check_schema" "$list_schema" || failed "$name: list --json breaks the schema"
done

# A listing that selects nothing is still the document (with no entries).
none=$("$native" list --json "$work/plain.exe" 'nothing-*' 2>/dev/null)
python3 "$check_schema" "$list_schema" <<<"$none" || failed "empty selection: list --json breaks the schema"
# A file time past the year 9999 (file times reach 60056) holds to the
# schema too: its year takes five digits. The fixture: a plain archive whose
# first record (archive position 6765, after the 12-byte volume header) gets
# the largest signed file time as its last write time (24 bytes in), with
# the index checksums cleared, as a writer without them leaves an archive.
mkdir -p "$work/late"
echo late > "$work/late/a.txt"
"$native" create -q "$work/late.arc" --plain --records full "$work/late/" || failed "late: create"
python3 - "$work/late.arc" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
struct.pack_into("<Q", data, 12 + 6765 + 24, 0x7FFFFFFFFFFFFFFF)
open(sys.argv[1], "wb").write(data)
PY
python3 "$root/tests/e2e/index_checksums.py" "$work/late.arc"
late=$("$native" list --json "$work/late.arc")
python3 "$check_schema" "$list_schema" <<<"$late" || failed "late: list --json breaks the schema"
grep -qF '"lastWriteTime":"30828-09-14T02:48:05Z"' <<<"$late" || failed "late: the year past 9999 in: $late"
# Names outside ASCII come back as the text they were.
[ "$("$native" list --json "$work/deflate.exe" | python3 -c 'import json,sys; print(sorted(e["name"] for e in json.load(sys.stdin)["entries"]))')" = "['数.txt', '日本.txt']" ] ||
  failed "deflate: the name did not come back"

# Every key the schemas know is in the man page, and every key the output
# has is in the schema (the schema checker refuses unknown keys).
python3 - "$info_schema" "$list_schema" "$root/tools/tarnpack/tarnpack.1.in" <<'PY' || failed "man page lacks keys"
import json, sys
man = open(sys.argv[3], encoding="utf-8").read().replace("\\-", "-").replace("\\&", "")
missing = []
for path in sys.argv[1:3]:
    schema = json.load(open(path, encoding="utf-8"))
    keys = list(schema["properties"]) + list(schema["properties"].get("header", {}).get("properties", {}))
    keys += list(schema["properties"].get("entries", {}).get("items", {}).get("properties", {}))
    missing += [k for k in keys if f"B {k}" not in man and f"B \"{k}\"" not in man and f"\\fB{k}\\fR" not in man]
if missing:
    print("  not in tarnpack.1: " + ", ".join(missing), file=sys.stderr)
    sys.exit(1)
PY

# The docs' pipeline script.
if command -v jq >/dev/null; then
  facts=$(TARNPACK="$native" bash "$root/docs/package-facts.sh" "$work/brand.exe") || failed "package-facts.sh: exit $?"
  for want in storage=package wait=false elevation=admin title='Acme Setup' fileVersion=2.5.0.0 productName=Acme entries=3 bytes=$(cat "$work"/app/app.exe "$work"/app/docs/* | wc -c); do
    grep -qxF "$want" <<<"$facts" || failed "package-facts.sh: no line $want in: $facts"
  done
  TARNPACK="$native" bash "$root/docs/package-facts.sh" "$work/app/docs/read me.txt" >/dev/null 2>&1 &&
    failed "package-facts.sh: a file that is no package passed"
else
  echo "json_interface: jq missing; docs/package-facts.sh not run"
fi
exit $fail
