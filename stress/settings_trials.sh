#!/usr/bin/env bash
# The settings file and the process against what real machines do to them: each trial runs a
# binary the way a user's machine may (a named pipe or a device in the file's place, a hard
# link at an old temporary's name, a dotfiles link, two displays, xkill, nohup, a full disk,
# a 100 MB file) and says PASS or FAIL with what it saw. Timings are printed, not judged,
# except that a run that hangs for 10 s fails.
#   stress/settings_trials.sh [BINARY]     (default: build/fennimaw)
# Needs Xvfb, xdotool, xkill; starts its own servers and removes what it made.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$top/build/fennimaw}")
work=$(mktemp -d /tmp/fennimaw-trials-XXXXXX)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
pass() { echo "PASS  $1"; }
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }

# An Xvfb of our own; its display in $display.
start_server() {
  local fd="$work/displayfd.$RANDOM"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$fd" 2>/dev/null &
  servers+=($!)
  for _ in $(seq 100); do [ -s "$fd" ] && break; sleep 0.05; done
  display=":$(tr -d '\n' <"$fd")"
}

fresh_home() {
  home="$work/home.$RANDOM"
  mkdir -p "$home/cfg/fennimaw" "$home/run"
  chmod 700 "$home/run"
  ini="$home/cfg/fennimaw/fenmaw.ini"
}

# Runs the program on $display in the background: $pid, its stderr in $err.
run_x() {
  err="$home/err.$RANDOM"
  env HOME="$home" XDG_CONFIG_HOME="$home/cfg" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" "$@" "$bin" 4 2>"$err" &
  pid=$!
  timeout 10 env DISPLAY="$display" xdotool search --sync --onlyvisible --pid "$pid" --name '^Fennimaw$' >/dev/null 2>&1
  sleep 0.5  # start-up reads the settings after the icon shows
}

# Waits up to 10 s for $pid; its exit status in $status (124: still running, then killed).
wait_pid() {
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; wait "$pid" 2>/dev/null; status=124; return; fi
  wait "$pid"; status=$?
}

keys_present() {  # every key the shut-down writes is in $ini
  [ -f "$1" ] || return 1
  grep -q '^Pattern=' "$1" || return 1
  for i in $(seq -w 0 15); do grep -q "^CustomColor$i=" "$1" || return 1; done
}

start_server

# 1. A named pipe or a device in the settings file's place.
fresh_home; mkfifo "$ini"
out=$(cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/cfg" timeout -k 2 10 "$bin" --snapshot shot.png --steps 1 4 2>&1); s=$?
[ $s -eq 0 ] && [ "$(wc -l <<<"$out")" -eq 1 ] && pass "1a named pipe as the settings file: exit $s, said: $out" || fail "1a named pipe as the settings file: exit $s (124: hung), said: $out"
fresh_home; ln -s /dev/zero "$ini"
out=$(cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/cfg" timeout -k 2 10 "$bin" --snapshot shot.png --steps 1 4 2>&1); s=$?
[ $s -eq 0 ] && pass "1b /dev/zero as the settings file: exit $s, said: $out" || fail "1b /dev/zero as the settings file: exit $s, said: $(head -c 200 <<<"$out")"
fresh_home; mkfifo "$home/cfg/fennimaw/.fenmaw.ini.tmp"
run_x; kill -TERM "$pid"; wait_pid
[ $status -eq 0 ] && keys_present "$ini" && pass "1c named pipe at the old temporary's name: exit $status, saved" || fail "1c named pipe at the old temporary's name: exit $status (124: hung)"

# 2. A hard link at the old temporary's name.
fresh_home; echo "mine" >"$home/victim"; ln "$home/victim" "$home/cfg/fennimaw/.fenmaw.ini.tmp"
run_x; kill -TERM "$pid"; wait_pid
[ "$(cat "$home/victim")" = "mine" ] && pass "2  hard link at the old temporary's name: the other file is untouched" || fail "2  hard link at the old temporary's name: the other file now holds $(wc -l <"$home/victim") lines"

# 3. Two instances on two displays, one settings file, SIGTERM together.
first=$display; start_server; second=$display
fresh_home; rounds=40; lost=0; lines=0
for r in $(seq $rounds); do
  display=$first; run_x; a=$pid; ea=$err
  display=$second; run_x; b=$pid; eb=$err
  kill -TERM "$a" "$b"; pid=$a; wait_pid; pid=$b; wait_pid
  keys_present "$ini" || lost=$((lost + 1))
  lines=$((lines + $(cat "$ea" "$eb" | wc -l)))
done
display=$first
[ $lines -eq 0 ] || cat "$ea" "$eb" | head -3
[ $lost -eq 0 ] && [ $lines -eq 0 ] && pass "3  two displays, $rounds rounds: $lost files with keys lost, $lines error lines" || fail "3  two displays, $rounds rounds: $lost files with keys lost, $lines error lines"

# 4. A symlinked settings file (a dotfiles repository).
fresh_home; mkdir -p "$home/dots"; printf '[Fennimo]\nPattern=1\n' >"$home/dots/fenmaw.ini"; ln -s "$home/dots/fenmaw.ini" "$ini"
run_x; kill -TERM "$pid"; wait_pid
[ -L "$ini" ] && keys_present "$home/dots/fenmaw.ini" && pass "4  symlinked settings file: still a link, its target saved" || fail "4  symlinked settings file: link kept: $([ -L "$ini" ] && echo yes || echo no), target saved: $(keys_present "$home/dots/fenmaw.ini" && echo yes || echo no)"

# 5. xkill on the icon (Qt's connection).
fresh_home; run_x
sleep 0.5; icon=$(env DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" --name '^Fennimaw$' | head -1)
env DISPLAY="$display" xkill -id "$icon" >/dev/null 2>&1; wait_pid
[ $status -eq 0 ] && keys_present "$ini" && pass "5  xkill on the icon: exit $status, saved" || fail "5  xkill on the icon: exit $status, saved: $(keys_present "$ini" && echo yes || echo no)"

# 6. nohup.
fresh_home; run_x nohup; kill -HUP "$pid"; sleep 1
if kill -0 "$pid" 2>/dev/null; then pass "6  nohup: alive after SIGHUP"; else fail "6  nohup: ended on SIGHUP"; fi
kill -TERM "$pid" 2>/dev/null; wait_pid

# 7. One line per cause (a folder in the file's place: said at the start, not again when the
# save at the end fails for it), and the failed save's exit status 1; no HOME.
fresh_home; rm -rf "$ini"; mkdir "$ini"
run_x; kill -TERM "$pid"; wait_pid
n=$(wc -l <"$err")
[ "$n" -eq 1 ] && [ $status -eq 1 ] && pass "7a a failed save: exit $status, $n line: $(cat "$err")" || fail "7a a failed save: exit $status, $n lines: $(cat "$err")"
err="$work/err.nohome"
env -u HOME -u XDG_CONFIG_HOME XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" "$bin" 4 2>"$err" & pid=$!
timeout 10 env DISPLAY="$display" xdotool search --sync --onlyvisible --pid "$pid" --name '^Fennimaw$' >/dev/null 2>&1; sleep 0.5
kill -TERM "$pid"; wait_pid
grep -q HOME "$err" && [ "$(wc -l <"$err")" -eq 1 ] && pass "7b no HOME: $(cat "$err")" || fail "7b no HOME: $(wc -l <"$err") lines: $(head -1 "$err")"

# 8. A 100 MB settings file: start (a snapshot run reads it as start-up does) and exit.
fresh_home
python3 - "$ini" <<'EOF'
import sys
with open(sys.argv[1], "w") as f:
    f.write("[Fennimo]\nPattern=2\n")  # the run is of pattern 4: its save must write
    for i in range(16): f.write("CustomColor%02d=%03d %03d %03d\n" % (i, i, i, i))
    f.write("\n[Block]\nBlockLines=5\n\n[Junk]\n")
    line = "k%07d=" + "x" * 40 + "\n"
    i = 0
    while f.tell() < 100 * 1024 * 1024:
        f.write(line % i); i += 1
EOF
size=$(stat -c %s "$ini")
t0=$(date +%s.%N); (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/cfg" "$bin" --snapshot shot.png --steps 0 4 2>/dev/null); t1=$(date +%s.%N)
start=$(echo "$t1 - $t0" | bc)
run_x; t0=$(date +%s.%N); kill -TERM "$pid"; wait_pid; t1=$(date +%s.%N)
exit_s=$(echo "$t1 - $t0" | bc)
echo "INFO  8  a $size-byte settings file: start (snapshot run, 0 steps) ${start}s, exit (SIGTERM to end) ${exit_s}s, exit status $status"

# 9. --snapshot checks its file before the first Step.
t0=$(date +%s.%N); out=$(timeout -k 2 10 "$bin" --snapshot "$work" --steps 100000000 4 2>&1); s=$?; t1=$(date +%s.%N)
[ $s -ne 124 ] && [ "$(wc -l <<<"$out")" -eq 1 ] && grep -q "directory" <<<"$out" && pass "9a --snapshot DIR: $(echo "$t1 - $t0" | bc)s, said: $out" || fail "9a --snapshot DIR: exit $s (124: still running after 10 s), said: $out"
# A full device of our own where we may make one: a writer that removes what it failed to
# write must not take the machine's /dev/full with it.
full="$work/full"; mknod -m 666 "$full" c 1 7 2>/dev/null || full=/dev/full
out=$("$bin" --snapshot "$full" --steps 1 4 2>&1)
[ "$(wc -l <<<"$out")" -eq 1 ] && grep -q "No space" <<<"$out" && [ -c "$full" ] && pass "9b --snapshot $full (a full disk): said: $out" || fail "9b --snapshot $full (a full disk): said: $(tr '\n' '|' <<<"$out"), still a device: $([ -c "$full" ] && echo yes || echo no)"

echo "$failures trials failed"
[ $failures -eq 0 ]
