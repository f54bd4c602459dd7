#!/usr/bin/env bash
# Installs the Debian packages the build, the tool and the tests need, when
# any is missing (needs root or sudo).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev android-liblog-dev
          libcli11-dev nlohmann-json3-dev libturbojpeg0-dev libbenchmark-dev libfec-dev libfaad-dev)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
