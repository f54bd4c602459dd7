#!/usr/bin/env bash
# Installs, once and before anything runs, every Debian package that the CI
# steps need: .ci/run then runs the steps side by side, and apt-get cannot
# run twice at once. Each step's script installs the same packages itself
# when it runs alone.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
  valgrind                                   # ci-valgrind.sh
  clang-14 libclang-rt-14-dev                # ci-clang.sh, ci-fuzz.sh
  qemu-user                                  # ci-arm.sh, ci-arm64.sh
  g++-arm-linux-gnueabihf nettle-dev:armhf libfec-dev:armhf libturbojpeg0-dev:armhf libpng-dev:armhf
  libfaad-dev:armhf
  g++-aarch64-linux-gnu nettle-dev:arm64 libfec-dev:arm64
)
scripts/deps.sh --browser "${packages[@]}"   # --browser: ci-browser.sh
