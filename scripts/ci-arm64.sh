#!/usr/bin/env bash
# The suite on 64-bit ARM (AArch64) under qemu-aarch64: see scripts/ci-cross.sh.
exec "$(dirname "$0")/ci-cross.sh" arm64
