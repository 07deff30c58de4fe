#!/usr/bin/env bash
# Installs what building and testing TarnKit needs on a Debian machine.
# Safe to run again: it installs only what is missing.
set -euo pipefail

need_pkgs=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

PKGS=(cmake ninja-build g++ clang libgtest-dev libgmock-dev googletest libbenchmark-dev
      zlib1g-dev liblz4-dev g++-mingw-w64-i686 mingw-w64-tools wine wine32:i386
      xvfb xdotool imagemagick fonts-wqy-microhei locales python3
      libclang-rt-14-dev zip unzip p7zip-full time
      libcli11-dev libtomlplusplus-dev libdeflate-dev libz-mingw-w64-dev nsis)
for p in "${PKGS[@]}"; do have "$p" || need_pkgs+=("$p"); done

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
fi

# Locales for the user-interface language tests.
if [ "$(id -u)" -eq 0 ] && [ -f /etc/locale.gen ]; then
  changed=0
  for l in de_DE en_US es_ES fr_FR pt_BR ja_JP zh_CN; do
    if ! locale -a 2>/dev/null | grep -qi "^${l}\.utf-\?8$"; then
      sed -i "s/^# *\(${l}\.UTF-8 UTF-8\)/\1/" /etc/locale.gen
      grep -q "^${l}.UTF-8 UTF-8" /etc/locale.gen || echo "${l}.UTF-8 UTF-8" >> /etc/locale.gen
      changed=1
    fi
  done
  [ $changed -eq 1 ] && locale-gen >/dev/null
fi
exit 0
