#!/usr/bin/env bash
# Builds the whole suite (library, tool, tests, benchmarks) with clang 14,
# the compiler family of the Android NDK, warnings as errors, and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang-14
jobs=${KORVANE_JOBS:-$(nproc)}
build=build/clang
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
