#!/usr/bin/env bash
# Runs every libFuzzer target in a folder for a bounded time each; a target
# that finds a crash fails the run and its report is shown.
#
# The targets run side by side, as many at a time as there are cores
# (KT_JOBS) and as the memory allows at 1 GB a target (the most one took in
# its 20 s was about 550 MB; each still fails past 2 GB); every target still
# gets its full time. The reports are printed in the targets' order.
set -euo pipefail
dir="$1"; seconds="${2:-20}"
[ -d "$dir" ] || { echo "no fuzz targets"; exit 0; }
corpora="$(cd "$dir/../.." && pwd)/fuzz-corpus"
rss_mb=2048
share_mb=1024
jobs="${KT_JOBS:-$(nproc)}"
mem_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo 2>/dev/null || echo 0)
if [ "$mem_mb" -gt 0 ] && [ $((mem_mb / share_mb)) -lt "$jobs" ]; then jobs=$((mem_mb / share_mb)); fi
[ "$jobs" -ge 1 ] || jobs=1

shopt -s nullglob
targets=()
for f in "$dir"/*; do
  [ -x "$f" ] && [ -f "$f" ] && targets+=("$f")
done
echo "-- ${#targets[@]} targets, ${seconds}s each, $jobs at a time"

# One target: its log and its result ("ok" or "failed") beside its corpus.
run_one() {
  local f="$1" name
  name=$(basename "$f")
  mkdir -p "$corpora/$name" "$corpora/$name-crashes"
  if "$f" -max_total_time="$seconds" -rss_limit_mb="$rss_mb" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$corpora/$name-crashes/" "$corpora/$name" >"$corpora/$name.log" 2>&1; then
    echo ok >"$corpora/$name.result"
  else
    echo failed >"$corpora/$name.result"
  fi
}

mkdir -p "$corpora"
running=0
for f in "${targets[@]}"; do
  rm -f "$corpora/$(basename "$f").result"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$f" &
  running=$((running + 1))
done
wait || true

status=0
for f in "${targets[@]}"; do
  name=$(basename "$f")
  log="$corpora/$name.log"
  echo "-- $name (${seconds}s)"
  if [ "$(cat "$corpora/$name.result" 2>/dev/null)" = ok ]; then
    grep -E '^stat::number_of_executed_units' "$log" || true
  else
    echo "FAILED: $name (inputs that fail are in $corpora/$name-crashes/)"
    tail -n 40 "$log" 2>/dev/null || true
    status=1
  fi
  rm -f "$corpora/$name.result"
done
exit $status
