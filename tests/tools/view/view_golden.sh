#!/usr/bin/env bash
# Draws a few demo tracks with kt_view (headless, in the default 16-bit
# mode) and compares each frame with its committed golden frame within a
# tolerance, so that any change of the picture is seen. Run it from the
# folder of the demo data.
#   view_golden.sh KT_VIEW KT_FRAMEDIFF GOLDEN_DIR            compare
#   view_golden.sh KT_VIEW KT_FRAMEDIFF GOLDEN_DIR --update   write the golden frames anew
# Each case: the golden frame's name and the kt_view arguments.
set -euo pipefail
view=$1
framediff=$2
golden=$3
update=${4:-}
cases=(
  "england_stage_day --track 4 --light Day --frames 40"
  "italy_stage_weather --track 34 --light Weather --frames 60"
  "usa_stage_special --track 49 --light Special --frames 80"
  "sweden_stage_night --track 64 --light Night --frames 60"
  "grancanaria_stage_day --track 79 --light Day --frames 120"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for c in "${cases[@]}"; do
  read -r name args <<< "$c"
  # shellcheck disable=SC2086
  SDL_VIDEODRIVER=dummy "$view" $args --width 640 --height 480 --out "$work/$name.tga" > "$work/$name.log" 2>&1 ||
    { cat "$work/$name.log"; echo "kt_view $args failed"; exit 1; }
  if [ "$update" = "--update" ]; then
    "$framediff" --write "$work/$name.tga" "$golden/$name.png"
  elif ! "$framediff" "$golden/$name.png" "$work/$name.tga"; then
    failed=1
  fi
done
if [ "$update" = "--update" ]; then
  echo "wrote the golden frames in $golden"
  exit 0
fi
if [ "$failed" != 0 ]; then
  echo "frames differ from the golden frames in $golden;"
  echo "if the change is intended, run from the data folder: $0 $view $framediff $golden --update"
  exit 1
fi
echo "frames agree with the golden frames"
