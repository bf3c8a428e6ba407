#!/usr/bin/env bash
# What Tabulane costs while nobody types, in a real terminal (tmux): the processor share
# and the wake-ups a second (context switches) over ten seconds, at the tutorial's main
# menu prompt and during a long pause of a lesson. A wait polls the keyboard or the clock,
# so this shows what each idle poll costs.
# Usage: bench/idle.sh [BUILD_DIR] (default build). Needs tmux. Prints one line per case:
#   idle <case> cpu_percent=<p> wakeups_per_second=<w>
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
seconds=10
work=$(mktemp -d)
session=idle-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT

# The course, with lesson A1 replaced by one long pause after its first page.
cp -r "$bin/lessons" "$work/lessons"
cat >"$work/pause.lesson" <<'LESSON'
rows 8
step A long pause
  page
  | Pausing.
  expect pause 255
  page
  | Done.
LESSON
"$bin/lsnc" "$work/pause.lesson" -o "$work/lessons/TUTOR_A1.LSN"

measure() {  # case name: samples the running tabulane for $seconds
  # schedstat: nanoseconds on a processor; status: context switches (each wake-up is one).
  local pid ns0 ns1 switches0 switches1
  pid=$(pgrep -n -f "^$bin/tabulane --lessons $work/lessons")
  ns0=$(awk '{print $1}' "/proc/$pid/schedstat")
  switches0=$(awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$pid/status")
  sleep "$seconds"
  ns1=$(awk '{print $1}' "/proc/$pid/schedstat")
  switches1=$(awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$pid/status")
  awk -v t=$((ns1 - ns0)) -v s="$seconds" -v w=$((switches1 - switches0)) -v name="$1" \
    'BEGIN { printf "idle %s cpu_percent=%.3f wakeups_per_second=%.1f\n",
             name, 100 * t / 1e9 / s, w / s }'
}

tmux new-session -d -s "$session" -x 90 -y 30 \
  "TERM=tmux-256color $bin/tabulane --lessons $work/lessons --data $work --tutorial"
sleep 2
measure main-menu-prompt
tmux send-keys -t "$session" A
sleep 1
tmux send-keys -t "$session" 1
sleep 2
measure pause
