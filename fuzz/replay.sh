#!/usr/bin/env bash
# Builds the fuzz targets and runs every seed and every recorded crash once through its target.
# Fails when any input crashes, hangs or trips a sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. fuzz/common.sh
fuzz_build
export QT_QPA_PLATFORM=offscreen
# A recorded hang took seconds per run before its fix and takes milliseconds now.
export FUZZ_TIMEOUT=5
status=0
for t in "${FUZZ_TARGETS[@]}"; do
  mapfile -t inputs < <(find "fuzz/corpus/$t" "fuzz/crashes/$t" -type f 2>/dev/null | sort)
  [ "${#inputs[@]}" -eq 0 ] && continue
  # shellcheck disable=SC2046
  if ASAN_OPTIONS=$(fuzz_asan_options "$t") "$FUZZ_BUILD/bin/fuzz_$t" $(fuzz_options "$t") "${inputs[@]}" >"$FUZZ_BUILD/replay-$t.log" 2>&1; then
    echo "fuzz replay $t: ${#inputs[@]} inputs passed"
  else
    echo "fuzz replay $t: FAILED, see $FUZZ_BUILD/replay-$t.log" >&2
    tail -n 30 "$FUZZ_BUILD/replay-$t.log" >&2
    status=1
  fi
done
exit $status
