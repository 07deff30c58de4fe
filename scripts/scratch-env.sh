# Sourced: a scratch folder ($work) for one script run, removed at exit
# together with the virtual display and Wine prefix the script started
# itself (xvfb_pid, own_wine set by it).
# Usage: source scripts/scratch-env.sh NAME   (work=/tmp/tarn-NAME-XXXXXX)
work=$(mktemp -d "/tmp/tarn-${1:?usage: source scripts/scratch-env.sh NAME}-XXXXXX")
xvfb_pid=""
own_wine=""
tarn_scratch_cleanup() {
  [ -n "$own_wine" ] && { tarn_wine_stop; rm -rf "$WINEPREFIX"; }
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null  # read-only files and folders go too
  rm -rf "$work"
}
trap tarn_scratch_cleanup EXIT
