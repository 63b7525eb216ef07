#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds (the build also
# writes the demo data to build/Data), and starts the program.
#
# The game itself does not exist yet. What runs is the headless physics
# driver: one demo car driven on a demo track from a control script, printing
# speed, gear, revs and position each second and a hash of the final state.
# Arguments are passed to it (default: the Italy short circuit and
# tools/drive/demo.drive); see `build/bin/kt_drive` for its usage.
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
  set -- --track 3:0 "$KT_ROOT/tools/drive/demo.drive"
fi
echo "kt_drive $*"
exec "$KT_ROOT/build/bin/kt_drive" "$@"
