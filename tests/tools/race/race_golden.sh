#!/usr/bin/env bash
# Races a few demo tracks headless and compares each race's final state
# hash with the committed one, so any change of race results is seen.
#   race_golden.sh KT_RACE GOLDEN_FILE            compare
#   race_golden.sh KT_RACE GOLDEN_FILE --update   write the file anew
# Each line of the golden file: the kt_race arguments, a tab, the hash.
set -euo pipefail
tool=$1
golden=$2
update=${3:-}
cases=(
  "--track 0 --seed 1"
  "--track 1 --laps 2 --seed 3"
  "--track 7 --seed 5"
  "--track 45 --seed 2 --reverse"
  "--track 80 --cars 16 --seed 4"
)
out=""
for args in "${cases[@]}"; do
  # shellcheck disable=SC2086
  hash=$("$tool" $args | sed -n 's/^hash //p')
  [ -n "$hash" ] || { echo "kt_race $args printed no hash"; exit 1; }
  out+="${args}"$'\t'"${hash}"$'\n'
done
if [ "$update" = "--update" ]; then
  printf '%s' "$out" > "$golden"
  echo "wrote $golden"
  exit 0
fi
if ! diff <(printf '%s' "$out") "$golden"; then
  echo "race results differ from $golden (left: now, right: committed);"
  echo "if the change is intended, run: $0 $tool $golden --update"
  exit 1
fi
echo "race results agree with $golden"
