#!/usr/bin/env bash
# Builds the library, the tool and the tests with ThreadSanitizer (the tsan
# preset, build/tsan) and runs the whole suite: the decoder tests run eight
# decoders on eight threads beside the default decoder; any data race fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)"
ctest --preset tsan -j "$(nproc)"
