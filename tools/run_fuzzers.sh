#!/usr/bin/env bash
# Runs every libFuzzer target in a folder for a bounded time each; a target
# that finds a crash fails the run and its report is shown.
set -euo pipefail
dir="$1"; seconds="${2:-20}"
[ -d "$dir" ] || { echo "no fuzz targets"; exit 0; }
corpora="$(cd "$dir/../.." && pwd)/fuzz-corpus"
status=0
shopt -s nullglob
for f in "$dir"/*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  mkdir -p "$corpora/$name" "$corpora/$name-crashes"
  log="$corpora/$name.log"
  echo "-- $name (${seconds}s)"
  if "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$corpora/$name-crashes/" "$corpora/$name" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" || true
  else
    echo "FAILED: $name (inputs that fail are in $corpora/$name-crashes/)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
