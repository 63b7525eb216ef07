#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and starts the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kt_install_packages
kt_build "$KT_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "Built. Programs in build/bin:"
ls "$KT_ROOT/build/bin"
# The build wrote the demo data (kt_databuild); show what the package holds
# until the game itself can start.
kt_list_package() {  # <package> <folder>: the folder's entries, then each subfolder's
  local line
  "$KT_ROOT/build/bin/kt_pack" list "$1" "$2" | while IFS= read -r line; do
    echo "$line"
    case "$line" in
      dir*) kt_list_package "$1" "${line##* }" ;;
    esac
  done
}
pkg="$KT_ROOT/build/data/Data/KvollTrenbok.DTA"
if [ -f "$pkg" ] && [ -x "$KT_ROOT/build/bin/kt_pack" ]; then
  echo "Demo data package $pkg:"
  kt_list_package "$pkg" ""
fi
