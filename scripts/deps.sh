#!/usr/bin/env bash
# Installs the Debian packages the build, the tool and the tests need, when
# any is missing (needs root or sudo). Extra package names may follow.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev android-liblog-dev
          libcli11-dev nlohmann-json3-dev libturbojpeg0-dev libpng-dev libbenchmark-dev
          nettle-dev clang-format libfec-dev libfaad-dev)
# Optional, large: the browser the report tests open their pages in (and a
# font with CJK glyphs and a PNG palette reducer for its screenshots), only
# for scripts/ci-browser.sh (`deps.sh --browser`); without it those tests skip.
if [ "${1:-}" = "--browser" ]; then
  shift
  packages+=(chromium fonts-wqy-microhei pngquant)  # a font for CJK labels; palette PNGs
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # A package of another architecture (libturbojpeg0-dev:armhf for the ARM
  # build) needs that architecture added first (Debian multiarch).
  for p in "${missing[@]}"; do
    case "$p" in
      *:*) arch=${p##*:}
           dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch" ;;
    esac
  done
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
