#!/usr/bin/env bash
# Builds Pixolet, makes the benchmark's corpus when it isn't there yet, runs the benchmark and
# writes its table into docs/PERFORMANCE.md.
#
#   bench/run.sh [--runs N] [--corpus DIR] [--only NAME,...] [--pinned CPUS]
#
# --only runs some of the scenarios (see build/bin/pixolet-bench --list) and prints their figures
# without touching docs/PERFORMANCE.md. --pinned names the cores of the two-core rows (0,1).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

runs=5
corpus=
only=
pinned=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --pinned) pinned=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--corpus DIR] [--only NAME,...] [--pinned CPUS]" >&2; exit 2 ;;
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
bench/make-corpus.sh "${corpus_args[@]}" --bench build/bin/pixolet-bench

args=(--runs "$runs" "${corpus_args[@]}")
if [ -n "$pinned" ]; then
  args+=(--pinned "$pinned")
  command+=" --pinned $pinned"
fi
args+=(--command "$command")
if [ -n "$only" ]; then
  args+=(--only "$only")
else
  args+=(--output docs/PERFORMANCE.md)
fi
exec build/bin/pixolet-bench "${args[@]}"
