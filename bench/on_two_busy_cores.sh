#!/usr/bin/env bash
# Runs a benchmark as on a 2-core machine shared with other workers: pinned
# to cores 0 and 1 beside LOOPS busy loops pinned to the same two cores (18
# make ten runnable threads a core with the benchmark's own two), the load
# printed before and after. The loops stop when the benchmark ends.
#   bash bench/on_two_busy_cores.sh LOOPS BENCHMARK [ARGUMENTS...]
set -euo pipefail
loops=$1
shift
pids=()
stop() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop EXIT
for _ in $(seq "$loops"); do
  taskset -c 0,1 sh -c 'while :; do :; done' &
  pids+=($!)
done
sleep 2
echo "$loops busy loops on cores 0 and 1"
uptime
QT_QPA_PLATFORM=offscreen taskset -c 0,1 "$@"
uptime
