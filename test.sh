#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: the unit and end-to-end tests
# in the ordinary build and the checks of its Debian package, then the same tests built with the
# sanitizers, and every fuzz seed and recorded finding through its target.
#   ./test.sh [CTEST ARGS]        every test once (ctest arguments such as -R NAME pass through)
#   ./test.sh --ci [CTEST ARGS]   besides, the format gate (scripts/format-check.sh), clang-tidy over
#                                 our sources (scripts/tidy.sh), and the unit
#                                 tests three times in a row, and once more pinned to two cores, as on
#                                 a small machine
set -euo pipefail
cd "$(dirname "$0")"
ci=0
if [ "${1:-}" = --ci ]; then
  ci=1
  shift
fi
. scripts/deps.sh
pixolet_install "${PIXOLET_BUILD_PACKAGES[@]}" "${PIXOLET_TEST_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

step() { printf '\n== %s\n' "$*"; }

if [ "$ci" -eq 1 ]; then
  step "format"
  scripts/format-check.sh
fi

step "ordinary build"
pixolet_build build
if [ "$ci" -eq 1 ]; then
  step "static analysis"
  scripts/tidy.sh build
fi
(
  cd build
  if [ "$ci" -eq 1 ]; then
    step "unit tests, three times in a row"
    ctest -LE e2e --output-on-failure --parallel "$jobs" --repeat until-fail:3 "$@"
    step "unit tests on two cores"
    taskset -c 0,1 ctest -LE e2e --output-on-failure --parallel 2 "$@"
  else
    step "unit tests"
    ctest -LE e2e --output-on-failure --parallel "$jobs" "$@"
  fi
  step "end-to-end tests"
  ctest -L e2e --output-on-failure --parallel "$jobs" "$@"
)

step "the Debian package: lintian, appstreamcli and desktop-file-validate"
packaging/check.sh build

step "sanitizer build"
PIXOLET_PLAIN_HELPER=$PWD/build/bin/pixolet-metafile pixolet_build_sanitized build-asan
. tests/sanitizers/options.sh
(
  cd build-asan
  step "every test under the sanitizers"
  ctest --output-on-failure --parallel "$jobs" "$@"
)

if [ "$ci" -eq 1 ]; then
  step "static analysis of the fuzz targets"
  mapfile -t fuzzers < <(git ls-files 'fuzz/*.cpp')
  scripts/tidy.sh build-asan "${fuzzers[@]}"
fi

step "fuzz replay"
FUZZ_BUILD=build-asan fuzz/replay.sh
