#!/usr/bin/env bash
# Runs every libFuzzer target in a folder for a bounded time each.
set -euo pipefail
dir="$1"; seconds="${2:-20}"
[ -d "$dir" ] || { echo "no fuzz targets"; exit 0; }
shopt -s nullglob
for f in "$dir"/*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$(dirname "$dir")/../fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "-- $name (${seconds}s)"
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
done
