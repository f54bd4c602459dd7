#!/usr/bin/env bash
# Cross-builds the library and its tests for one ARM architecture with
# Debian's cross compiler and runs the whole suite under user-mode qemu
# through plain ctest; the interface's layout assertions are checked by the
# compiler there. On 32-bit ARM the tool and its tests are built too (large
# files on a 32-bit target among them; the tests run the cross-built tool
# through the emulator), with the tool's libraries for armhf beside the
# host's (Debian multiarch; CLI11 and nlohmann-json are headers only). The
# tests' SHA-256 is nettle's, installed for the architecture the same way.
# Benchmarks stay off.
#   scripts/ci-cross.sh armhf   32-bit ARM, hard float (mot_object_t of 180 bytes)
#   scripts/ci-cross.sh arm64   64-bit ARM, the ABI of nearly every Android phone
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/ci-cross.sh armhf|arm64}
case "$arch" in
  armhf) triple=arm-linux-gnueabihf build=build/arm tools=ON
         extra=("libturbojpeg0-dev:armhf" "libpng-dev:armhf" "libfaad-dev:armhf") ;;
  arm64) triple=aarch64-linux-gnu build=build/arm64 tools=OFF extra=() ;;
  *) echo "ci-cross: no such architecture: $arch" >&2; exit 2 ;;
esac
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  $sudo dpkg --add-architecture "$arch"
  $sudo apt-get update -qq
fi
# Not g++-multilib: it conflicts with the cross compilers.
scripts/deps.sh "g++-$triple" qemu-user "nettle-dev:$arch" "libfec-dev:$arch" "${extra[@]}"
jobs=${KORVANE_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$triple.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TOOLS=$tools -DKORVANE_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
# Without the tool its tests are not configured; everything else runs.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
