#!/usr/bin/env bash
# The project's main job as far as it exists: writes demo files of every
# storage kind (a package: MZ stub + container; a bare container; a plain
# archive; a plain volume set) and inspects each with `tarnpack info`,
# natively and, when the win32 build and Wine are there, with tarnpack.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin="$root/build/native/bin"
out="${TARN_DEMO_DIR:-$root/build/demo}"
mkdir -p "$out"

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

exe="$root/build/win32/bin/tarnpack.exe"
if [ -x "$exe" ] && command -v wine >/dev/null 2>&1; then
  echo
  echo "== tarnpack.exe info --json demo-package.exe (under Wine)"
  source scripts/wine-env.sh "/tmp/tarnkit-demo-wine-$$"
  trap 'tarn_wine_stop; rm -rf "$WINEPREFIX"' EXIT
  wine "$exe" info --json "$(wine winepath -w "$out/demo-package.exe" 2>/dev/null)" </dev/null | cat
fi
