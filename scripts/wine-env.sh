# Sourced: sets up one private Wine prefix for this run and boots it outside
# of CTest (first start inside CTest with a persistent server can hang).
# Usage: source scripts/wine-env.sh [PREFIX]
export WINEPREFIX="${1:-${TARN_WINEPREFIX:-/tmp/tarnkit-wine-$$}}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine wineboot -i </dev/null >/dev/null 2>&1 || true
  # Without a window manager every window close would otherwise cost 2 s.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 || true
fi
wineserver -p </dev/null >/dev/null 2>&1 || true  # already running is fine
tarn_wine_stop() { WINEPREFIX="$WINEPREFIX" wineserver -k </dev/null >/dev/null 2>&1 || true; }
