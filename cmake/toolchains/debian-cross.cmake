# What Debian's cross compilers share; included by the toolchain file of
# each architecture after it has set KORVANE_CROSS_TRIPLE (the GNU triple),
# CMAKE_SYSTEM_PROCESSOR and KORVANE_CROSS_QEMU (qemu's user-mode emulator).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KORVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANE_CROSS_TRIPLE}-g++)

# Headers and libraries come from the cross sysroot and from Debian's
# multiarch folders (/usr/lib/<triple>, where nettle-dev:<arch> installs),
# never from the host's own library folder: the host's android-liblog-dev is
# x86, so the library falls back to its stderr logger.
set(CMAKE_LIBRARY_ARCHITECTURE ${KORVANE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_CROSS_TRIPLE} /)
# pkg-config reads the architecture's .pc files and the architecture-free ones only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KORVANE_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start every test program through this.
# The C library comes from the cross sysroot, as its loader does: the host's
# loader cache may list a multiarch C library of another build (installed
# with libturbojpeg0 for the architecture), and a loader and C library that
# differ crash the first fork().
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_CROSS_QEMU} -L /usr/${KORVANE_CROSS_TRIPLE}
  -E LD_LIBRARY_PATH=/usr/${KORVANE_CROSS_TRIPLE}/lib)
