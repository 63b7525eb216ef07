#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and starts the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kt_install_packages
kt_build "$KT_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "Built. Programs in build/bin:"
ls "$KT_ROOT/build/bin"
