# Sourced: sets up one private Wine prefix for this run and boots it outside
# of CTest (first start inside CTest with a persistent server can hang).
# Usage: source scripts/wine-env.sh [PREFIX]
#   TARN_WINE_LINGER=SECONDS  the server ends that long after its last client
#                             (default: it stays until tarn_wine_stop); for a
#                             prefix that belongs to the caller
export WINEPREFIX="${1:-${TARN_WINEPREFIX:-/tmp/tarnkit-wine-$$}}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
tarn_wine_persist="-p${TARN_WINE_LINGER:-}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineserver "$tarn_wine_persist" </dev/null >/dev/null 2>&1 || true
  wine wineboot -i </dev/null >/dev/null 2>&1 || true
  # Without a window manager every window close would otherwise cost 2 s.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 || true
  # CJK text in windows on an English or German system too.
  bash "$(dirname "${BASH_SOURCE[0]}")/wine-font-links.sh" || true
fi
wineserver "$tarn_wine_persist" </dev/null >/dev/null 2>&1 || true  # already running is fine
tarn_wine_stop() { WINEPREFIX="$WINEPREFIX" wineserver -k </dev/null >/dev/null 2>&1 || true; }
