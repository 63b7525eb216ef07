#!/usr/bin/env bash
# Shared set-up of ./run.sh and ./test.sh: installs the Debian packages the
# build needs (through sudo when not root), and offers kt_build, which
# configures and builds a tree.  Sourced, not run.
set -euo pipefail

KT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
KT_JOBS="${KT_JOBS:-$(nproc)}"

KT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  zlib1g-dev libpng-dev
  libsdl2-dev libosmesa6-dev
  libsndfile1-dev libogg-dev libopenal-dev
  espeak-ng
  libfreetype-dev fonts-dejavu-core
  libcurl4-openssl-dev python3-pyftpdlib nftables iproute2
  libgtk-3-dev xvfb xauth xdotool
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)

kt_install_packages() {
  local missing=()
  local p
  for p in "${KT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# kt_build <build dir> [cmake options...] [-- targets...]: configures and
# builds the targets (all of them when none are named).
kt_build() {
  local dir="$1"; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake -S "$KT_ROOT" -B "$dir" -G Ninja "${options[@]}"
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$KT_JOBS" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$KT_JOBS"
  fi
}
