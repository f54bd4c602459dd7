# 64-bit little-endian ARM (AArch64, the ABI of arm64-v8a) with Debian's cross
# compiler; the tests run under user-mode qemu, so plain ctest works on an
# x86 host:
#   cmake -S . -B build/arm64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#     -DKORVANE_BUILD_TOOLS=OFF -DKORVANE_BUILD_BENCH=OFF
# Needs g++-aarch64-linux-gnu, qemu-user and nettle-dev:arm64 (dpkg
# --add-architecture arm64 first); scripts/ci-arm64.sh installs them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KORVANE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KORVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANE_CROSS_TRIPLE}-g++)

# Headers and libraries come from the cross sysroot and from Debian's
# multiarch folders (/usr/lib/aarch64-linux-gnu, where nettle-dev:arm64
# installs), never from the host's own library folder: the host's
# android-liblog-dev is x86, so the library falls back to its stderr logger.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start every test program through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${KORVANE_CROSS_TRIPLE})
