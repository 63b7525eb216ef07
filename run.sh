#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds (the build also
# writes the demo data to build/Data), and starts the program.
#
# The game itself does not exist yet. What runs is a headless race: eight
# computer cars on a demo circuit through settling, countdown and race,
# printing the finishing order and a hash of the final state. With a desktop
# (DISPLAY or WAYLAND_DISPLAY set) the display demo then shows its test scene
# full screen; Escape or closing the window ends it. Arguments are passed to
# the race instead (default: two laps of demo track 3); see
# `build/bin/kt_race --help` for its usage.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kt_install_packages
kt_build "$KT_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "Programs in build/bin: $(cd "$KT_ROOT/build/bin" && ls -d kt* 2>/dev/null | tr '\n' ' ')"
pkg="$KT_ROOT/build/Data/KvollTrenbok.DTA"
if [ -f "$pkg" ]; then
  # What the package holds, two folder levels deep; any folder in full with
  # build/bin/kt_pack list PACKAGE FOLDER.
  echo "Demo data package: $pkg ($(du -h "$pkg" | cut -f1))"
  "$KT_ROOT/build/bin/kt_pack" list "$pkg" 'DATA\' | while IFS= read -r line; do
    echo "  $line"
    case "$line" in
      dir*) "$KT_ROOT/build/bin/kt_pack" list "$pkg" "${line##* }" | sed 's/^/    /' ;;
    esac
  done
fi

if [ $# -eq 0 ]; then
  set -- --track 3 --laps 2
fi
echo "kt_race $*"
"$KT_ROOT/build/bin/kt_race" "$@"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "ktdisplaydemo (Escape or close the window to end)"
  exec "$KT_ROOT/build/bin/ktdisplaydemo"
fi
