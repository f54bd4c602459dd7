#!/usr/bin/env bash
# Cross-builds the library and its tests for one ARM architecture with
# Debian's cross compiler and runs the whole suite under user-mode qemu
# through plain ctest; the interface's layout assertions are checked by the
# compiler there. Tools and benchmarks stay off: their libraries are not
# installed for ARM. The tests' SHA-256 is nettle's, installed for the
# architecture through Debian multiarch.
#   scripts/ci-cross.sh armhf   32-bit ARM, hard float (mot_object_t of 180 bytes)
#   scripts/ci-cross.sh arm64   64-bit ARM, the ABI of nearly every Android phone
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/ci-cross.sh armhf|arm64}
case "$arch" in
  armhf) triple=arm-linux-gnueabihf build=build/arm ;;
  arm64) triple=aarch64-linux-gnu build=build/arm64 ;;
  *) echo "ci-cross: no such architecture: $arch" >&2; exit 2 ;;
esac
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  $sudo dpkg --add-architecture "$arch"
  $sudo apt-get update -qq
fi
# Not g++-multilib: it conflicts with the cross compilers.
scripts/deps.sh "g++-$triple" qemu-user "nettle-dev:$arch"
jobs=${KORVANE_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$triple.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TOOLS=OFF -DKORVANE_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
# Without the tool its tests are not configured; everything else runs.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
