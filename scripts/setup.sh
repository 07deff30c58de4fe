#!/usr/bin/env bash
# Installs what building and testing TarnKit needs on a Debian machine.
# Safe to run again: it installs only what is missing.
#   --check   installs nothing: lists what is missing, exit status 1 if anything
#             is (scripts/test.sh and scripts/demo.sh run the set-up only then)
set -euo pipefail

check_only=0
case "${1:-}" in
  --check) check_only=1 ;;
  "") ;;
  *) echo "setup: unknown option $1 (only --check)" >&2; exit 2 ;;
esac

PKGS=(cmake ninja-build g++ clang libgtest-dev libgmock-dev googletest libbenchmark-dev
      zlib1g-dev liblz4-dev g++-mingw-w64-i686 mingw-w64-tools wine wine32:i386
      xvfb xdotool imagemagick fonts-wqy-microhei locales python3
      libclang-rt-14-dev zip unzip p7zip-full time
      libcli11-dev libtomlplusplus-dev libdeflate-dev libz-mingw-w64-dev nsis)
# Locales for the user-interface language tests.
LOCALES=(de_DE en_US es_ES fr_FR pt_BR ja_JP zh_CN)

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
have_locale() { locale -a 2>/dev/null | grep -qi "^$1\.utf-\?8$"; }

need_pkgs=()
for p in "${PKGS[@]}"; do have_pkg "$p" || need_pkgs+=("$p"); done
need_locales=()
for l in "${LOCALES[@]}"; do have_locale "$l" || need_locales+=("$l"); done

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
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
  # The locales package may have arrived just now.
  need_locales=()
  for l in "${LOCALES[@]}"; do have_locale "$l" || need_locales+=("$l"); done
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
