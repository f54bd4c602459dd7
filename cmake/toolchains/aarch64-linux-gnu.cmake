# 64-bit little-endian ARM (AArch64, the ABI of arm64-v8a) with Debian's cross
# compiler; the tests run under user-mode qemu, so plain ctest works on an
# x86 host:
#   cmake -S . -B build/arm64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#     -DKORVANE_BUILD_TOOLS=OFF -DKORVANE_BUILD_BENCH=OFF
# Needs g++-aarch64-linux-gnu, qemu-user and nettle-dev:arm64 (after dpkg
# --add-architecture arm64). scripts/ci-arm64.sh installs them.
set(KORVANE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KORVANE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
