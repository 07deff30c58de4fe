# Sourced: gives this run a virtual display when it has none (DISPLAY kept
# when set). Sets DISPLAY and xvfb_pid; the caller kills "$xvfb_pid" at exit.
# Xvfb picks a free display number itself (-displayfd), so runs that start
# together never end up on one display.
# Usage: source scripts/xvfb-env.sh   (TARN_SCREEN=WIDTHxHEIGHT, default 1024x768)
xvfb_pid="${xvfb_pid:-}"
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  tarn_xvfb_number=$(mktemp /tmp/tarn-xvfb-XXXXXX)
  Xvfb -displayfd 3 -screen 0 "${TARN_SCREEN:-1024x768}x24" -nolisten tcp 3>"$tarn_xvfb_number" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    tarn_xvfb_n=$(tr -dc 0-9 <"$tarn_xvfb_number" 2>/dev/null)
    [ -n "$tarn_xvfb_n" ] && [ -e "/tmp/.X11-unix/X$tarn_xvfb_n" ] && { export DISPLAY=":$tarn_xvfb_n"; break; }
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$tarn_xvfb_number"
  unset tarn_xvfb_number tarn_xvfb_n
fi
