#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test, in
# the normal build and in the AddressSanitizer + UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --workflow --preset default
cmake --workflow --preset asan
