#!/usr/bin/env bash
# Draws every WMF and EMF of the shared corpus's manifest through Wine, in the modes gdi, gdiplus and
# auto, at the size the corpus check draws ours (1024 x 768, aspect kept):
#   tools/gdiref/corpus.sh [OUT]      OUT/MODE/NAME.png, NAME as tools/corpus/check.sh names its files
# (default OUT: build-gdiref/corpus). OUT/MODE.log has a line a file. WINE=OUT/auto for check.sh takes
# the auto drawings as a third reference.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=${CORPUS:-$root/../shared/corpus}
[ -d "$corpus" ] || corpus=/work/shared/corpus
out=${1:-${GDIREF_BUILD:-$root/build-gdiref}/corpus}
for mode in gdi gdiplus auto; do
  mkdir -p "$out/$mode"
  awk -F'\t' -v corpus="$corpus" -v dir="$out/$mode" 'NR > 1 && ($2 == "WMF" || $2 == "EMF") {
      name = $1; sub(/^files\//, "", name); gsub(/\//, "_", name)
      printf "%s/%s\t%s/%s.png\n", corpus, $1, dir, name
    }' "$corpus/manifest.tsv" | "$here/gdiref.sh" "$mode" 1024 768 - >"$out/$mode.log"
  echo "$mode: $(grep -c '^ok ' "$out/$mode.log" || true) drawn, $(grep -c -v '^ok ' "$out/$mode.log" || true) not ($out/$mode.log)"
done
