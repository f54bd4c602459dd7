#!/usr/bin/env bash
# Cross-builds the library and its tests for 64-bit ARM (AArch64, the ABI of
# nearly every Android phone) and runs the whole suite under qemu-aarch64
# through plain ctest: the interface's 64-bit layout assertions then hold on
# a second architecture. Tools and benchmarks stay off, as in the 32-bit
# run: their libraries are not installed for ARM. The tests' SHA-256 comes
# from nettle, installed for arm64 through Debian multiarch.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq
fi
scripts/deps.sh g++-aarch64-linux-gnu qemu-user nettle-dev:arm64
jobs=${KORVANE_JOBS:-$(nproc)}
build=build/arm64
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TOOLS=OFF -DKORVANE_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
# Without the tool its tests are not configured; everything else runs.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
