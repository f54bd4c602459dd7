#!/usr/bin/env bash
# The suite on 32-bit ARM (hard float) under qemu-arm: see scripts/ci-cross.sh.
exec "$(dirname "$0")/ci-cross.sh" armhf
