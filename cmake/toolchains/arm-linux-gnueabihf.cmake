# 32-bit little-endian ARM (hard float) with Debian's cross compiler; the
# tests run under user-mode qemu, so plain ctest works on an x86 host:
#   cmake -S . -B build/arm -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake \
#     -DKORVANE_BUILD_TOOLS=OFF -DKORVANE_BUILD_BENCH=OFF
# Needs g++-arm-linux-gnueabihf, qemu-user and nettle-dev:armhf (after dpkg
# --add-architecture armhf; not g++-multilib, which conflicts with the cross
# compiler). scripts/ci-arm.sh installs them.
set(KORVANE_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KORVANE_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
