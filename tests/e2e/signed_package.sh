#!/usr/bin/env bash
# labels: e2e native wine
# A package signed as docs/signing.md says (osslsigncode, a throw-away
# certificate) keeps its signature valid and is still a package: tarnpack
# lists, tests and extracts it and info reads its facts, and under Wine it
# runs silently, extracts every file and starts its application.
# Usage: signed_package.sh REPO_ROOT   (TARNPACK / WIN32_BIN override the binaries)
set -uo pipefail
root="${1:?usage: signed_package.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
probe="$win32bin/probe_app.exe"
source "$root/scripts/need-built.sh" || exit 1
tarn_need_built signed_package "$native" "$probe"
for t in osslsigncode openssl; do
  command -v "$t" >/dev/null || { echo "signed_package: $t missing (scripts/setup.sh test installs it): skipped"; exit 77; }
done
source "$root/scripts/scratch-env.sh" signed-e2e
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
w() { echo "Z:${1//\//\\}"; }

mkdir -p "$work/src/app/docs"
cp "$probe" "$work/src/app/probe.exe"
seq 1 30000 > "$work/src/app/docs/numbers.txt"
echo "read me" > "$work/src/app/docs/readme.txt"
cd "$work" || exit 1
"$native" create -q pkg.exe --run probe.exe --clean-up --version-string ProductName=Signed src/app/ ||
  { failed "create"; exit 1; }
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=TarnKit test signer" \
  -keyout key.pem -out cert.pem >/dev/null 2>&1 || { failed "openssl: no test certificate"; exit 1; }
osslsigncode sign -certs cert.pem -key key.pem -n "Signed package" -h sha256 \
  -in pkg.exe -out signed.exe >/dev/null || { failed "osslsigncode sign"; exit 1; }
osslsigncode verify -CAfile cert.pem signed.exe >verify.log 2>&1 || failed "the signature does not verify: $(tail -3 verify.log)"
[ "$(stat -c %s signed.exe)" -gt "$(stat -c %s pkg.exe)" ] || failed "signing added nothing"

echo "native: list, test, extract, info"
[ "$("$native" list signed.exe)" = "$("$native" list pkg.exe)" ] || failed "the signed package lists other entries"
"$native" test signed.exe >/dev/null || failed "test of the signed package: exit $?"
"$native" extract -q signed.exe -o out >/dev/null || failed "extract of the signed package: exit $?"
diff -r src/app out >/dev/null || failed "the signed package extracted other files"
"$native" info --json signed.exe | python3 -c '
import json, sys
j = json.load(sys.stdin)
assert j["storage"] == "package" and j["run"] == "probe.exe" and j["wait"] is True, j
assert j["versionStrings"]["ProductName"] == "Signed", j' || failed "info of the signed package"

if [ -n "${TARN_NO_WINE:-}" ] || ! command -v wine >/dev/null 2>&1; then
  echo "signed_package: wine missing; the run under Wine skipped"
  exit $fail
fi
source "$root/scripts/xvfb-env.sh"
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-env.sh" "$work/wine"
  own_wine=1
fi
export WINEDEBUG="${WINEDEBUG:--all}"

echo "wine: a silent run of the signed package"
export TARN_PROBE_OUT TARN_PROBE_EXIT=0
TARN_PROBE_OUT=$(w "$work/probe.txt")
mkdir -p run
(cd run && timeout 60 wine "$(w "$work/signed.exe")" -s "-to$(w "$work/run/dest")" </dev/null >/dev/null 2>&1)
rc=$?
[ "$rc" = 0 ] || failed "the signed package exits $rc under Wine"
[ -s probe.txt ] || failed "the signed package did not start its application"
exit $fail
