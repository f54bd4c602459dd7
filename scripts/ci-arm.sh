#!/usr/bin/env bash
# Cross-builds the library, the tool and the tests for 32-bit ARM (hard
# float) and runs the whole suite under qemu-arm through plain ctest. The
# interface's layout assertions (mot_object_t of 180 bytes, body at 172) are
# checked by the compiler there, and the tool's tests (large files on a
# 32-bit target among them) run the cross-built tool through the emulator.
# Benchmarks stay off.
set -euo pipefail
cd "$(dirname "$0")/.."
# Not g++-multilib: it conflicts with the cross compiler. The tool's library
# for armhf comes beside the host's (multiarch); CLI11 and nlohmann-json are
# headers only.
scripts/deps.sh g++-arm-linux-gnueabihf qemu-user libturbojpeg0-dev:armhf
build=build/arm
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_BENCH=OFF
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
