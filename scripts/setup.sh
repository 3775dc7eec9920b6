#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need (only those missing),
# then configures and builds the optimised build with debug info in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  build-essential cmake pkg-config libvulkan-dev glslang-dev libglfw3-dev libglm-dev libinih-dev
  libtinyobjloader-dev libsdl2-mixer-dev
  # run time: a CPU Vulkan driver for machines without a GPU, and the validation layer
  mesa-vulkan-drivers vulkan-validationlayers
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool spirv-tools glslang-tools python3
  # the program tests take screenshots of the game window
  imagemagick
  # the frame benchmark measures vkcube beside the game
  vulkan-tools
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
  fi
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
