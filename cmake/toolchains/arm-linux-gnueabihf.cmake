# 32-bit little-endian ARM (hard float) with Debian's cross compiler; the
# tests run under user-mode qemu, so plain ctest works on an x86 host:
#   cmake -S . -B build/arm -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake \
#     -DKORVANE_BUILD_TOOLS=OFF -DKORVANE_BUILD_BENCH=OFF
# Needs g++-arm-linux-gnueabihf, qemu-user and nettle-dev:armhf (after dpkg
# --add-architecture armhf; not g++-multilib, which conflicts with the cross
# compiler).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(KORVANE_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${KORVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANE_CROSS_TRIPLE}-g++)

# Headers and libraries come from the cross sysroot and from Debian's
# multiarch folders (/usr/lib/arm-linux-gnueabihf, where nettle-dev:armhf
# installs), never from the host's own library folder: the host's
# android-liblog-dev is x86, so the library falls back to its stderr logger.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start every test program through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${KORVANE_CROSS_TRIPLE})
