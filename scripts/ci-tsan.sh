#!/usr/bin/env bash
# Builds the library, its decoder tests and the threaded ensemble decode
# test with ThreadSanitizer (the tsan preset, build/tsan) and runs them:
# eight decoders on eight threads beside the default decoder, and an
# ensemble decoded with a reader thread and the services on worker threads
# against one thread; any data race fails. Only these: the rest of the
# suite runs on one thread (the tool's tests start processes), and the
# other CI steps run it. `cmake --workflow --preset tsan` runs it all.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)" --target test_decoder test_ensemble_threads
ctest --preset tsan -j "$(nproc)" -L 'decoder|ensemble_threads'
