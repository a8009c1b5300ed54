#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
pixolet_install "${PIXOLET_BUILD_PACKAGES[@]}" "${PIXOLET_TEST_PACKAGES[@]}"
pixolet_build build
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
# Every fuzz seed and recorded crash once through its target (clang, sanitizers); a crash fails the run.
cd ..
fuzz/replay.sh
