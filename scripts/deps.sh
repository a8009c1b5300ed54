#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Pixolet.
# Sourced by run.sh and test.sh; safe to run again (packages already present are skipped).
set -euo pipefail

# Fonts for the scripts that metafiles carry and no other font covers (the CJK one is below).
mapfile -t PIXOLET_SCRIPT_FONTS < <(grep -E '^[^#[:space:]]' "$(dirname "${BASH_SOURCE[0]}")/../packaging/script-fonts.list")
# What building and running Pixolet needs (rsvg-convert renders the icon's PNG sizes; the CJK font
# draws the Chinese, Japanese and Korean text of metafiles; the Liberation fonts keep the widths of
# the office fonts metafiles name most; Qt's own translations put its dialogs' buttons in the
# desktop's language).
PIXOLET_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev
  libwmf-dev libjpeg62-turbo-dev
  librsvg2-bin fonts-wqy-microhei fonts-liberation qt6-translations-l10n
  "${PIXOLET_SCRIPT_FONTS[@]}"
)
# What the tests need besides: the sanitizer and fuzzing build (clang and its runtime), the build
# cache, the static analysis and the format check, the end-to-end tests' display, window managers
# (the windows' tests run under each), accessibility bus and input tools; the Debian package's tools
# (cpack's dependency list) and its checks (packaging/check.sh).
PIXOLET_TEST_PACKAGES=(
  clang libclang-rt-14-dev ccache clang-tidy-14 clang-format-14
  xvfb xauth openbox xfwm4 metacity fluxbox icewm poppler-utils fonts-dejavu-core
  at-spi2-core python3-pyatspi dbus-x11 python3-xlib x11-utils xdotool
  desktop-file-utils dpkg-dev file lintian appstream
)
# The benchmark's corpus and its reference tools (bench/make-corpus.sh, bench/run.sh).
PIXOLET_BENCH_PACKAGES=(
  libjpeg-turbo-progs libvips-tools netpbm python3 libimage-exiftool-perl
)
# Opt-in, never part of the tests or CI: Wine and the mingw-w64 cross compiler for tools/gdiref, which
# draws metafiles through the Windows GDI as a reference for ours.
PIXOLET_WINE_PACKAGES=(
  wine64 gcc-mingw-w64-x86-64
)

pixolet_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  printf '%s\n' "${missing[@]}"
}

pixolet_install() {
  local missing
  mapfile -t missing < <(pixolet_missing_packages "$@" | sed '/^$/d')
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "Pixolet needs these Debian packages, and this user can't install them (not root, no sudo):" >&2
      echo "  apt-get install ${missing[*]}" >&2
      return 1
    fi
  fi
  if ! { "${sudo[@]}" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; }; then
    echo "Installing failed. Pixolet needs these Debian packages:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    return 1
  fi
}

# pixolet_build DIR [TARGET...]: the ordinary build (g++), all of it unless targets are named.
pixolet_build() {
  local dir=${1:-build}
  shift || true
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXOLET_WERROR=ON >/dev/null
  if [ "$#" -gt 0 ]; then
    cmake --build "$dir" --parallel --target "$@"
  else
    cmake --build "$dir" --parallel
  fi
}

# pixolet_build_sanitized DIR [TARGET...]: clang with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, the test programs and the fuzz targets alike. The metafile helper is
# the ordinary one named by PIXOLET_PLAIN_HELPER (it can't run instrumented under its memory limit).
pixolet_build_sanitized() {
  local dir=${1:-build-asan}
  shift || true
  local helper=()
  [ -n "${PIXOLET_PLAIN_HELPER:-}" ] && helper=(-DPIXOLET_PLAIN_HELPER="$PIXOLET_PLAIN_HELPER")
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXOLET_WERROR=ON \
    -DPIXOLET_SANITIZE=ON -DPIXOLET_FUZZ=ON "${helper[@]}" >/dev/null
  mkdir -p "$dir"
  local status=0
  if [ "$#" -gt 0 ]; then
    cmake --build "$dir" --parallel --target "$@" >"$dir/build.log" 2>&1 || status=$?
  else
    cmake --build "$dir" --parallel >"$dir/build.log" 2>&1 || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    echo "The sanitizer build failed:" >&2
    grep -E -A3 'error|FAILED' "$dir/build.log" | head -n 40 >&2
    return 1
  fi
}
