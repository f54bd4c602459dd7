#!/usr/bin/env bash
# Cross-builds the library and its tests for 32-bit ARM (hard float) and
# runs the whole suite under qemu-arm through plain ctest. The interface's
# layout assertions (mot_object_t of 180 bytes, body at 172) are checked by
# the compiler there. Tools and benchmarks stay off: their libraries are
# not installed for ARM.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $sudo dpkg --add-architecture armhf
  $sudo apt-get update -qq
fi
# Not g++-multilib: it conflicts with the cross compiler. The tests' SHA-256
# is nettle's, installed for armhf through Debian multiarch.
scripts/deps.sh g++-arm-linux-gnueabihf qemu-user nettle-dev:armhf
build=build/arm
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TOOLS=OFF -DKORVANE_BUILD_BENCH=OFF
cmake --build "$build"
# Without the tool its tests are not configured; everything else runs.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
