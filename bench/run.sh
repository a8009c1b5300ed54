#!/usr/bin/env bash
# Builds Pixolet, makes the benchmark's corpus when it isn't there yet, runs the benchmark and
# writes its table into docs/PERFORMANCE.md.
#
#   bench/run.sh [--runs N] [--corpus DIR] [--only NAME,...]
#
# --only runs some of the scenarios (see build/bin/pixolet-bench --list) and prints their figures
# without touching docs/PERFORMANCE.md.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

runs=5
corpus=
only=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--corpus DIR] [--only NAME,...]" >&2; exit 2 ;;
  esac
done

pixolet_install "${PIXOLET_BUILD_PACKAGES[@]}" "${PIXOLET_BENCH_PACKAGES[@]}"
pixolet_build build

command="bench/run.sh --runs $runs"
corpus_args=()
if [ -n "$corpus" ]; then
  corpus_args=(--corpus "$corpus")
  command+=" --corpus $corpus"
fi
bench/make-corpus.sh "${corpus_args[@]}"

args=(--runs "$runs" --command "$command" "${corpus_args[@]}")
if [ -n "$only" ]; then
  args+=(--only "$only")
else
  args+=(--output docs/PERFORMANCE.md)
fi
exec build/bin/pixolet-bench "${args[@]}"
