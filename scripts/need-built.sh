# Sourced: tarn_need_built NAME FILE... ends the script with 1, naming the
# first FILE that is missing, before it starts on a half-built tree.
#   tarn_build_hint  what to build, said with it (default: both presets)
tarn_need_built() {
  local name="$1" f
  shift
  for f in "$@"; do
    [ -f "$f" ] || { echo "$name: $f missing (${tarn_build_hint:-build win32 and native first})" >&2; exit 1; }
  done
}
