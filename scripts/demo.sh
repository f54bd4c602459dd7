#!/usr/bin/env bash
# Installs what is missing, builds, and decodes the bundled demo stream:
# labels on standard output, slides into slides/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target korvane_cli
build/default/tools/korvane decode examples/demo.mp2 -o slides "$@"
