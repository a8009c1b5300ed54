#!/usr/bin/env bash
# The format gate: every tracked .cpp and .h as .clang-format has it (clang-format 14, Debian's).
# Prints where a file is off and fails; `clang-format-14 -i FILE` puts it right.
#   scripts/format-check.sh [FILE...]   the files to check (default every tracked one)
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  . scripts/deps.sh
  pixolet_install clang-format-14
fi
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
# --Werror makes each place off the style an error; one job per core, a few files each.
if printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 8 "$format" --dry-run --Werror; then
  echo "format: ${#files[@]} files follow .clang-format"
else
  echo "format: files off the style above; clang-format-14 -i FILE puts one right" >&2
  exit 1
fi
