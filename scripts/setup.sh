#!/usr/bin/env bash
# Installs what TarnKit needs on a Debian machine, by what one wants to do.
# Safe to run again: it installs only what is missing.
# Usage: setup.sh [--check] [NEED...]
#   build   compilers, the cross compiler and the libraries every preset
#           builds with (GoogleTest too: the presets build the tests)
#   test    build, plus Wine, a virtual display, the GUI tools, the locales
#           and the tools the tests drive (scripts/test.sh asks for this)
#   demo    build, plus Wine and a virtual display (scripts/demo.sh)
#   bench   build, plus Google Benchmark, lz4 and the archivers and the
#           installer builder the figures are measured against
#   fuzz    build, plus clang's libFuzzer runtime
#   all     every one of them (the default)
#   --check installs nothing: lists what is missing, exit status 1 if anything
#           is (scripts/test.sh and scripts/demo.sh run the set-up only then)
set -euo pipefail

BUILD_PKGS=(cmake ninja-build g++ g++-mingw-w64-i686 mingw-w64-tools python3
            libcli11-dev libtomlplusplus-dev libdeflate-dev libz-mingw-w64-dev
            libgtest-dev libgmock-dev googletest liblzma-dev lzma-dev)
WINE_PKGS=(wine wine32:i386 xvfb)
TEST_PKGS=("${WINE_PKGS[@]}" xdotool imagemagick fonts-wqy-microhei locales jq osslsigncode man-db)
DEMO_PKGS=("${WINE_PKGS[@]}" xdotool imagemagick)
BENCH_PKGS=(libbenchmark-dev zlib1g-dev liblz4-dev zip unzip p7zip-full time nsis "${WINE_PKGS[@]}")
FUZZ_PKGS=(clang libclang-rt-14-dev)
# Locales for the user-interface language tests.
LOCALES=(de_DE en_US es_ES fr_FR pt_BR ja_JP zh_CN)

check_only=0
needs=()
for a in "$@"; do
  case "$a" in
    --check) check_only=1 ;;
    build | test | demo | bench | fuzz | all) needs+=("$a") ;;
    *) echo "setup: unknown argument $a (--check, build, test, demo, bench, fuzz, all)" >&2; exit 2 ;;
  esac
done
[ ${#needs[@]} -gt 0 ] || needs=(all)

PKGS=("${BUILD_PKGS[@]}")
want_locales=0
for n in "${needs[@]}"; do
  case "$n" in
    test) PKGS+=("${TEST_PKGS[@]}"); want_locales=1 ;;
    demo) PKGS+=("${DEMO_PKGS[@]}") ;;
    bench) PKGS+=("${BENCH_PKGS[@]}") ;;
    fuzz) PKGS+=("${FUZZ_PKGS[@]}") ;;
    all) PKGS+=("${TEST_PKGS[@]}" "${DEMO_PKGS[@]}" "${BENCH_PKGS[@]}" "${FUZZ_PKGS[@]}"); want_locales=1 ;;
  esac
done
# Each package once, in the order named.
mapfile -t PKGS < <(printf '%s\n' "${PKGS[@]}" | awk '!seen[$0]++')

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
have_locale() { locale -a 2>/dev/null | grep -qi "^$1\.utf-\?8$"; }
missing_locales() {
  need_locales=()
  [ $want_locales -eq 1 ] || return 0
  for l in "${LOCALES[@]}"; do have_locale "$l" || need_locales+=("$l"); done
}

need_pkgs=()
for p in "${PKGS[@]}"; do have_pkg "$p" || need_pkgs+=("$p"); done
missing_locales

if [ $check_only -eq 1 ]; then
  [ ${#need_pkgs[@]} -eq 0 ] || echo "setup: missing packages: ${need_pkgs[*]}"
  [ ${#need_locales[@]} -eq 0 ] || echo "setup: missing locales: ${need_locales[*]}"
  [ ${#need_pkgs[@]} -eq 0 ] && [ ${#need_locales[@]} -eq 0 ]
  exit
fi

if [ ${#need_pkgs[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${need_pkgs[*]}); run as root to install them" >&2
    exit 1
  fi
  if printf '%s\n' "${need_pkgs[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
  # The locales package may have arrived just now.
  missing_locales
fi

# Without root the language tests skip what is missing.
if [ ${#need_locales[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ] && [ -f /etc/locale.gen ]; then
  for l in "${need_locales[@]}"; do
    sed -i "s/^# *\(${l}\.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${l}.UTF-8 UTF-8" /etc/locale.gen || echo "${l}.UTF-8 UTF-8" >> /etc/locale.gen
  done
  locale-gen >/dev/null
fi
exit 0
