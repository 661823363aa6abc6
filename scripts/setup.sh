#!/usr/bin/env bash
# Installs every build, test and run-time dependency from Debian's packages.
# Safe to run again; needs root (or sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format clang-tidy
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  juce-modules-source-data
  libcjson-dev libstb-dev zlib1g-dev
  dpf-source
  libgl-dev libgl1-mesa-dev libgl1-mesa-dri libegl-mesa0 mesa-utils
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxtst-dev libxi-dev libxcomposite-dev
  xvfb xauth x11-utils xclip zenity
  fonts-dejavu-core fonts-roboto-unhinted
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
