#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian machine; quiet when all is there.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev ccache lld zlib1g-dev liblzf-dev \
    libfreetype-dev fonts-dejavu-core libjpeg62-turbo-dev libpng-dev libsdl2-dev libccd-dev libbullet-dev libglm-dev \
    librecast-dev libnanoflann-dev libstb-dev libenet-dev jq xvfb x11-apps strace; do
  have_pkg "$pkg" || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "setup: installing ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
