#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds (the build also
# writes the demo data to build/Data), and starts the program.
#
# With a desktop (DISPLAY or WAYLAND_DISPLAY set) you drive a race: your car
# and seven computer cars, two laps of a demo circuit, in a window with
# sound (arrow keys steer, accelerate and brake, left Ctrl is the
# handbrake, S and A shift up and down, Escape leaves); afterwards its
# replay plays back in the window. Without a desktop it runs a headless
# race: eight computer cars through settling, countdown and race, printing
# the finishing order and a hash of the final state. Arguments are passed
# to kt_race instead; see `build/bin/kt_race --help` for its usage.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kt_install_packages
# The game, its tools and the demo data; the tests and benchmarks are
# built by ./test.sh.
kt_build "$KT_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- kt_programs kt_demo_data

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

if [ $# -gt 0 ]; then
  echo "kt_race $*"
  exec "$KT_ROOT/build/bin/kt_race" "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The game itself, started from its data folder (the data root).
  echo "kvolltrenbok (-setup opens the device setup, -nointro skips the logo movies)"
  cd "$KT_ROOT/build"
  exec "$KT_ROOT/build/bin/kvolltrenbok"
fi
echo "No desktop: the game's single-race event headless instead (kt_event SR.SCR, null screen, sound and menus)"
exec "$KT_ROOT/build/bin/kt_event" --fresh-settings SR.SCR
