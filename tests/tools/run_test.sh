#!/usr/bin/env bash
# tools/run hands the program every argument it was given, with a display and without one
# (then as a snapshot, of the block game unless a pattern is named). Runs a copy of tools/run
# in a scratch tree whose set-up does nothing and whose program prints its arguments.
set -euo pipefail
run=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/build"
cp "$run" "$tree/tools/run"
printf '#!/bin/sh\n' >"$tree/tools/setup"
printf '#!/bin/sh\necho "$*"\n' >"$tree/build/fennimaw"
chmod +x "$tree/tools/run" "$tree/tools/setup" "$tree/build/fennimaw"

failures=0
wayland=""  # WAYLAND_DISPLAY for the checks
check() {  # DISPLAY, expected program arguments, then the arguments of tools/run
  local display=$1 expected=$2
  shift 2
  local got
  got=$(DISPLAY=$display WAYLAND_DISPLAY=$wayland "$tree/tools/run" "$@" 2>&1 | grep -v '^run: ' || true)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: DISPLAY='$display' WAYLAND_DISPLAY='$wayland' tools/run $*: the program got '$got', not '$expected'"
    failures=$((failures + 1))
  fi
}
snap="--snapshot fennimaw-snapshot.png --steps 200"
check ":9" "--seed 3 2" --seed 3 2
check ":9" "" 
check "" "$snap 4"
check "" "$snap --seed 3 4" --seed 3
check "" "$snap --seed 3 2" --seed 3 2
check "" "$snap 1 --steps 10" 1 --steps 10
check "" "$snap --size 320x200 --steps 5 4" --size 320x200 --steps 5
check "" "$snap --snapshot my.png 3" --snapshot my.png 3
check "" "$snap --window=100x80 4" --window=100x80
check "" "$snap -- 3" -- 3
check "" "$snap -- 4" --
check "" "$snap -1" -1
# A Wayland session without XWayland is a display too.
wayland=wayland-1
check "" "--seed 3 2" --seed 3 2
[ $failures -eq 0 ] && echo "run: every argument reaches the program"
exit $((failures > 0))
