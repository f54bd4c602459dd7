# 32-bit little-endian ARM (hard float) with Debian's cross compiler; the
# tests run under user-mode qemu, so plain ctest works on an x86 host:
#   cmake -S . -B build/arm -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake \
#     -DKORVANE_BUILD_BENCH=OFF
# Needs g++-arm-linux-gnueabihf and qemu-user (not g++-multilib, which
# conflicts with the cross compiler); the tool needs the armhf packages of
# its libraries beside the host's (Debian multiarch: libturbojpeg0-dev:armhf;
# CLI11 and nlohmann-json are headers only), else configure with
# -DKORVANE_BUILD_TOOLS=OFF.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(KORVANE_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${KORVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANE_CROSS_TRIPLE}-g++)

# Headers and libraries come from the cross sysroot, and from the host's
# multiarch folders for armhf (/usr/lib/arm-linux-gnueabihf, headers and
# CMake packages that belong to no architecture); the host's
# android-liblog-dev is x86 only, so the library falls back to its stderr
# logger.
set(CMAKE_LIBRARY_ARCHITECTURE ${KORVANE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_CROSS_TRIPLE} /)
# pkg-config reads the armhf .pc files and the architecture-free ones only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KORVANE_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start every test program through this.
# The C library comes from the cross sysroot, as its loader does: the host's
# loader cache may list a multiarch armhf C library of another build (with
# libturbojpeg0:armhf), and a loader and C library that differ crash the
# first fork().
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${KORVANE_CROSS_TRIPLE}
  -E LD_LIBRARY_PATH=/usr/${KORVANE_CROSS_TRIPLE}/lib)
