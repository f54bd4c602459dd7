#!/usr/bin/env bash
# Builds the library and its decoder tests with ThreadSanitizer (the tsan
# preset, build/tsan) and runs them: eight decoders on eight threads beside
# the default decoder; any data race fails. Only the decoder tests: the rest
# of the suite runs on one thread (the tool's tests start processes), and
# the other CI steps run it. `cmake --workflow --preset tsan` runs it all.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)" --target test_decoder
ctest --preset tsan -j "$(nproc)" -L decoder
