#!/usr/bin/env bash
# Lets a Wine prefix show Japanese, Chinese and Korean text on a system of
# any language, as Windows does: its dialog fonts link to CJK fonts. Wine's
# own links (FontLink\SystemLink: Tahoma, MS Shell Dlg, Microsoft Sans
# Serif, ... to MS UI Gothic, SimSun, ...) are rewritten to Wine's defaults
# whenever a program starts under another code page than the last one, so
# setting the link values themselves lasts only until the next LANG change.
# Instead the faces those links name are made to exist: each is replaced by
# WenQuanYi Micro Hei (fonts-wqy-microhei), which Wine keeps as set.
# Usage: WINEPREFIX=P bash scripts/wine-font-links.sh   (the prefix booted;
# per user: a prefix of another user runs it as that user)
set -uo pipefail
cjk_font='WenQuanYi Micro Hei'
linked_faces=('MS UI Gothic' 'MS Gothic' 'MS PGothic' 'MS Mincho' 'SimSun' 'PMingLiU' 'MingLiU' 'Gulim'
  'Yu Gothic UI' 'Microsoft YaHei UI' 'Microsoft JhengHei UI' 'Malgun Gothic')
fc-list 2>/dev/null | grep -qF "$cjk_font" || { echo "wine-font-links: $cjk_font is not installed" >&2; exit 1; }
reg_file=$(mktemp /tmp/tarn-font-links-XXXXXX.reg)
trap 'rm -f "$reg_file"' EXIT
{
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for face in "${linked_faces[@]}"; do printf '"%s"="%s"\r\n' "$face" "$cjk_font"; done
} >"$reg_file"
chmod 644 "$reg_file"
wine reg import "$(wine winepath -w "$reg_file" 2>/dev/null)" </dev/null >/dev/null 2>&1 ||
  { echo "wine-font-links: importing the font replacements into $WINEPREFIX failed" >&2; exit 1; }
