#!/usr/bin/env bash
# A fuzzing campaign: fuzz/campaign.sh TARGET SECONDS [WORKERS]
# New inputs go to fuzz/out/TARGET/corpus, crashes to fuzz/out/TARGET/ (crash-*, timeout-*, oom-*).
set -euo pipefail
cd "$(dirname "$0")/.."
. fuzz/common.sh
target=${1:?target: picture_header, bmp, jpeg, gif, ico, wmf or emf}
seconds=${2:?seconds}
workers=${3:-2}
fuzz_build
export QT_QPA_PLATFORM=offscreen
out=fuzz/out/$target
mkdir -p "$out/corpus"
# shellcheck disable=SC2046
ASAN_OPTIONS=$(fuzz_asan_options "$target") exec "$FUZZ_BUILD/bin/fuzz_$target" $(fuzz_options "$target") -max_len=65536 -max_total_time="$seconds" \
  -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix="$out/" "$out/corpus" "fuzz/corpus/$target"
