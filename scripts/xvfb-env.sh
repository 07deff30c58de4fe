# Sourced: gives this run a virtual display when it has none (DISPLAY kept
# when set). Sets DISPLAY and xvfb_pid; the caller kills "$xvfb_pid" at exit.
# Usage: source scripts/xvfb-env.sh
xvfb_pid="${xvfb_pid:-}"
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 71 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${TARN_SCREEN:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi
