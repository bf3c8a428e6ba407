#!/usr/bin/env bash
# Processor share of the tutorial waiting at its main menu in a real terminal (tmux), over
# ten seconds: the menu's key reader polls without pause, so this shows what one idle poll
# costs. Usage: bench/idle_cpu.sh [BUILD_DIR] (default build). Needs tmux.
set -euo pipefail
build=${1:-build}
bin="$(cd "$build/bin" && pwd)"
session=idle-cpu-$$
tmux new-session -d -s "$session" -x 90 -y 30 \
  "$bin/tabulane --lessons $bin/lessons --tutorial"
trap 'tmux kill-session -t "$session" 2>/dev/null || true' EXIT
sleep 2
pid=$(tmux list-panes -t "$session" -F '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep 10
after=$(ticks)
echo "idle at the main menu: $((after - before)) ticks of 1/$hz s in 10 s" \
     "= $(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / 10 }')% of one core"
