#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pixolet.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Pixolet needs a graphical desktop: no display is set (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi
. scripts/deps.sh
pixolet_install "${PIXOLET_BUILD_PACKAGES[@]}"
pixolet_build build pixolet pixolet-metafile
exec build/bin/pixolet "$@"
