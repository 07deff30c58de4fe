#!/usr/bin/env bash
# A folder of the destination swapped for a link to someone else's folder by
# another (Linux) process while a package or tarnpack.exe runs under Wine:
#  - between two files (a large file is being written when the swap is made;
#    later files of that folder and a new subfolder of it follow): nothing is
#    written through the link, the run fails (3 for the package, 1 for
#    tarnpack.exe);
#  - while the package's application runs, before clean-up: a folder the run
#    created, or the run's temporary folder itself: nothing is deleted
#    through the link, and the run exits 3 (clean-up could not proceed).
# (The same swaps by the host's own tarnpack are covered, with a pause
# point, by the packager's tests.)
# Usage: folder_swap.sh REPO_ROOT   (TARNPACK / WIN32_BIN / TARNPACK_EXE /
#   TARN_STUB override the binaries)
set -uo pipefail
root="${1:?usage: folder_swap.sh REPO_ROOT}"
native="${TARNPACK:-$root/build/native/bin/tarnpack}"
win32bin="${WIN32_BIN:-$root/build/win32/bin}"
exe="${TARNPACK_EXE:-$win32bin/tarnpack.exe}"
stub_args=()
[ -n "${TARN_STUB:-}" ] && stub_args=(--stub "$TARN_STUB")
source "$root/scripts/need-built.sh" || exit 1
tarn_need_built folder_swap "$native" "$exe" "$win32bin/wait_for_file.exe"
command -v wine >/dev/null || { echo "folder_swap: no wine; skipped"; exit 77; }

source "$root/scripts/scratch-env.sh" swap
if [ -z "${WINEPREFIX:-}" ]; then
  own_wine=1
  source "$root/scripts/wine-env.sh" "$work/wine"
fi
unset DISPLAY
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
w() { echo "Z:${1//\//\\}"; }

# The victim: someone else's folder, with files of the entries' names.
victim() {
  rm -rf "$work/victim"
  mkdir -p "$work/victim"
  printf 'theirs a\n' > "$work/victim/a.txt"
  printf 'theirs z\n' > "$work/victim/z.txt"
}
victim_intact() {  # WHO
  [ "$(cd "$work/victim" && find . | sort | tr '\n' ' ')" = ". ./a.txt ./z.txt " ] ||
    failed "$1: the folder behind the link changed: $(cd "$work/victim" && find . | tr '\n' ' ')"
  [ "$(cat "$work/victim/a.txt" "$work/victim/z.txt" 2>/dev/null)" = "$(printf 'theirs a\ntheirs z')" ] ||
    failed "$1: files behind the link were changed or deleted"
}
# swap FOLDER: renamed away, a link to the victim in its place.
swap() { mv "$1" "$1.away" && ln -s "$work/victim" "$1"; }

src="$work/src"
mkdir -p "$src/one/d" "$src/two/big" "$src/three/d/g"
printf 'ours a\n' > "$src/one/d/a.txt"
printf 'ours x\n' > "$src/three/d/g/x.txt"
printf 'ours z\n' > "$src/three/d/z.txt"

# Between two files: two sources hold folder d, a third a large file in
# between, so the entries come as d\a.txt, big\big.bin, d\g\x.txt, d\z.txt.
# The swap of d is made once the big file's temporary file has grown past
# 1 MiB, and counts only if that file is still being written afterwards; a
# machine that finishes it first gets a bigger one.
between_files() {  # WHO TEMP-GLOB EXPECTED-EXIT COMMAND...
  local who=$1 glob=$2 expect=$3 size tries rc f mid
  shift 3
  for size in 64 160 400; do
    head -c $((size * 1048576)) /dev/urandom > "$src/two/big/big.bin"
    "$native" create "$work/big.exe" "${stub_args[@]}" "$src/one/d" "$src/two/big" "$src/three/d" >/dev/null || { failed "$who: create"; return; }
    rm -rf "$work/dest"
    mkdir -p "$work/dest"
    victim
    "$@" </dev/null >"$work/$who.log" 2>&1 &
    local runner=$! found=""
    while kill -0 $runner 2>/dev/null && [ -z "$found" ]; do
      for f in $glob; do
        [ -e "$f" ] && [ "$(stat -c %s "$f" 2>/dev/null || echo 0)" -gt 1048576 ] && { found=$f; break; }
      done
    done
    mid=""
    if [ -n "$found" ]; then
      swap "$work/dest/d"
      [ -e "$found" ] && mid=1
    fi
    wait $runner
    rc=$?
    if [ -z "$mid" ]; then
      echo "  $who: the $size MiB file was done before the swap; again with a bigger one"
      continue
    fi
    echo "  $who: swapped while a $size MiB file was written; exit $rc"
    [ "$rc" = "$expect" ] || failed "$who: exit $rc, expected $expect: $(tail -3 "$work/$who.log")"
    victim_intact "$who"
    return
  done
  failed "$who: never caught the run while the large file was written"
}

echo "package: a folder swapped between two files"
pkg_cmd() { wine "$work/big.exe" -s "-to$(w "$work/dest")"; }
between_files package "$work/dest/~tk*/~tk*.tmp" 3 pkg_cmd
echo "tarnpack.exe: a folder swapped between two files"
# One job, so that the later files of d come after the large one (on more
# they may be written before the swap).
exe_cmd() { wine "$exe" extract --jobs 1 "$(w "$work/big.exe")" "$(w "$work/dest")"; }
between_files tarnpack.exe "$work/dest/big/~tk*.tmp" 1 exe_cmd

# While the application runs: it waits for the script, which swaps first.
cp "$win32bin/wait_for_file.exe" "$src/three/d/wait.exe"
"$native" create "$work/app.exe" "${stub_args[@]}" --run 'd\wait.exe' \
  --params "$(w "$work/started") $(w "$work/go")" --clean-up "$src/one/d" "$src/three/d" >/dev/null || failed "create app.exe"
while_app_runs() {  # WHO FOLDER-TO-SWAP-GLOB ARGS...
  local who=$1 glob=$2 rc f target=""
  shift 2
  rm -f "$work/started" "$work/go"
  victim
  wine "$work/app.exe" -s "$@" </dev/null >"$work/$who.log" 2>&1 &
  local runner=$!
  while kill -0 $runner 2>/dev/null && [ ! -e "$work/started" ]; do :; done
  for f in $glob; do [ -d "$f" ] && target=$f; done
  if [ -z "$target" ]; then
    failed "$who: the application did not start, or no folder to swap"
  else
    swap "$target"
  fi
  touch "$work/go"
  wait $runner
  rc=$?
  echo "  $who: exit $rc"
  [ "$rc" = 3 ] || failed "$who: exit $rc, expected 3 (clean-up could not proceed)"
  victim_intact "$who"
  [ -n "$target" ] && { rm -f "$target"; mv "$target.away" "$target"; }
}
echo "package: a folder it made swapped while the application runs"
rm -rf "$work/dest"
while_app_runs clean-up-destination "$work/dest/d" "-to$(w "$work/dest")"
echo "package: its temporary folder swapped while the application runs"
temp_win=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
temp_host=$(wine winepath -u "$temp_win" </dev/null 2>/dev/null)
rm -rf "$temp_host"/tkx*
while_app_runs clean-up-temporary "$temp_host/tkx*"
rm -rf "$temp_host"/tkx*

[ $fail = 0 ] && echo "folder_swap: all passed"
exit $fail
