#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian machine; quiet when all is there.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev ccache lld zlib1g-dev liblzf-dev \
    libfreetype-dev fonts-dejavu-core libjpeg62-turbo-dev libpng-dev libsdl2-dev libccd-dev libbullet-dev libglm-dev \
    librecast-dev libnanoflann-dev libstb-dev libenet-dev jq xvfb x11-apps xdotool strace; do
  have_pkg "$pkg" || need+=("$pkg")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ((${#need[@]})); then
  echo "setup: installing ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
# The game-controller tests attach SDL's virtual joystick, which SDL has from 2.0.14.
sdl=$(dpkg-query -W -f='${Version}' libsdl2-2.0-0 2>/dev/null || true)
if [ -n "$sdl" ] && ! dpkg --compare-versions "$sdl" ge 2.0.14; then
  echo "setup: SDL $sdl has no virtual joystick; upgrading it"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --only-upgrade libsdl2-2.0-0 libsdl2-dev
fi
