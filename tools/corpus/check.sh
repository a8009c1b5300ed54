#!/usr/bin/env bash
# Renders the good and questionable files of one format of the shared corpus through the program's
# loader and compares each with the reference renderings: tools/corpus/check.sh FORMAT [OUT]
# FORMAT: WMF, EMF, BMP, ICO, GIF or JPEG. Needs a build in build/ (or BUILD=...).
# WINE=DIR takes a third reference: DIR/NAME.png, Wine's drawings by tools/gdiref/corpus.sh.
# Writes OUT/report.tsv, OUT/sheet-N.png (contact sheets) and OUT/png/ (the renderings); see README.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
format=${1:?format: WMF, EMF, BMP, ICO, GIF or JPEG}
build=${BUILD:-$root/build}
corpus=${CORPUS:-$root/../shared/corpus}
[ -d "$corpus" ] || corpus=/work/shared/corpus
out=${2:-$build/corpus/$format}
tool=$build/bin/pixolet-corpus
helper=$build/bin/pixolet-metafile
# Below this distance a rendering counts as drawn as the reference draws it (see README.md).
limit=${LIMIT:-12}
wine=${WINE:-}
[ -z "$wine" ] || [ -d "$wine" ] || { echo "WINE=$wine is not a folder" >&2; exit 1; }
[ -x "$tool" ] || { echo "build pixolet-corpus first (cmake --build build)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
rm -rf "$out"
mkdir -p "$out/png"
report=$out/report.tsv
printf 'path\tclass\toutcome\tms\thelper\tthumb\tview\talt\tverdict\twine\twine_verdict\n' >"$report"
sheet=$out/sheet.list
: >"$sheet"
lower=$(echo "$format" | tr 'A-Z' 'a-z')

while IFS=$'\t' read -r path fmt class reference lo; do
  [ "$fmt" = "$format" ] || continue
  case "$class" in good|questionable) ;; *) [ -n "${ALL:-}" ] || continue ;; esac
  name=$(echo "${path#files/}" | tr '/' '_')
  prefix=$out/png/$name
  result=$("$tool" render "$corpus/$path" "$prefix" 2>/dev/null || echo "refused the tool failed")
  outcome=${result%% *}
  ms=-
  [ "$outcome" = ok ] && ms=${result#ok }
  # The helper run directly, without the program's limits: a crash is a signal, not a refusal.
  helperrc=-
  if [ "$format" = WMF ] || [ "$format" = EMF ]; then
    set +e
    (timeout 60 "$helper" "$lower" 256 256 <"$corpus/$path" >/dev/null 2>&1) 2>/dev/null
    rc=$?
    set -e
    case $rc in 0) helperrc=ok ;; 1) helperrc=refused ;; 124) helperrc=timeout ;; *) helperrc=crash$((rc > 128 ? rc - 128 : rc)) ;; esac
  fi
  thumb=- view=- dlo=-
  if [ "$outcome" = ok ] && [ -n "$reference" ]; then
    thumb=$("$tool" compare 64 "$prefix.thumb.png" "$corpus/$reference" 2>/dev/null)
    view=$("$tool" compare 128 "$prefix.view.png" "$corpus/$reference" 2>/dev/null)
  fi
  # The second opinion: LibreOffice's trimmed rendering of a metafile; for a raster picture, the
  # reference with its alpha channel ignored (readers differ on whether some files have one).
  if [ "$outcome" = ok ] && [ -n "$lo" ]; then
    dlo=$("$tool" compare-trimmed 128 "$prefix.view.png" "$corpus/$lo" 2>/dev/null)
    # The thumbnail too is near when it is near either reference: Inkscape misdraws some files
    # (symbol fonts, EMF+) that LibreOffice draws right.
    tlo=$("$tool" compare-trimmed 64 "$prefix.thumb.png" "$corpus/$lo" 2>/dev/null)
    thumb=$(printf '%s\n' "$thumb" "$tlo" | grep -v '^-$' | sort -g | head -n1)
    [ -n "$thumb" ] || thumb=-
  elif [ "$outcome" = ok ] && [ -n "$reference" ] && [ "$helperrc" = - ]; then
    dlo=$("$tool" compare-opaque 128 "$prefix.view.png" "$corpus/$reference" 2>/dev/null)
    opaque=$("$tool" compare-opaque 64 "$prefix.thumb.png" "$corpus/$reference" 2>/dev/null)
    thumb=$(printf '%s\n' "$thumb" "$opaque" | sort -g | head -n1)
  fi
  # Right when a rendering is near a reference at both sizes; far ones are judged by eye on the sheet.
  verdict=refused
  if [ "$outcome" = ok ]; then
    verdict=far
    best=$(printf '%s\n' "$view" "$dlo" | grep -v '^-$' | sort -g | head -n1 || true)
    if [ -z "$best" ]; then
      verdict=noref
    elif awk -v b="$best" -v t="$thumb" -v l="$limit" 'BEGIN { exit !(b < l && (t == "-" || t < 2 * l)) }'; then
      verdict=near
    fi
  fi
  # The third reference, on its own: our viewer size against Wine's drawing, with a verdict of its own.
  dwine=- wverdict=-
  wpng=
  if [ -n "$wine" ] && [ -f "$wine/$name.png" ]; then
    wpng=$wine/$name.png
    wverdict=noref
    if [ "$outcome" = ok ]; then
      dwine=$("$tool" compare 128 "$prefix.view.png" "$wpng" 2>/dev/null || echo -)
      wverdict=far
      awk -v d="$dwine" -v l="$limit" 'BEGIN { exit !(d != "-" && d < l) }' && wverdict=near
    fi
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$path" "$class" "$outcome" "$ms" "$helperrc" "$thumb" "$view" "$dlo" "$verdict" "$dwine" "$wverdict" >>"$report"
  label="$verdict  ${path#files/}  ($class; view $view, alt $dlo, thumb $thumb${wine:+, wine $dwine})"
  printf '%s\t%s\t%s\t%s\t%s%s\n' "$label" "${reference:+$corpus/$reference}" "${lo:+$corpus/$lo}" "$prefix.view.png" "$prefix.thumb.png" "${wine:+$'\t'$wpng}" >>"$sheet"
done < <(tail -n +2 "$corpus/manifest.tsv")

# Sheets of 12 files: reference, LibreOffice's reference, our viewer size, our thumbnail (and Wine's).
split -l 12 -d "$sheet" "$out/sheet-part-"
for part in "$out"/sheet-part-*; do
  "$tool" sheet "$part" "$out/sheet-${part##*-}.png" 2>/dev/null
  rm -f "$part"
done
awk -F'\t' 'NR > 1 { n[$9]++; total++ } END { printf "%s:", FORMAT; for (v in n) printf " %s %d", v, n[v]; printf " of %d\n", total }' FORMAT="$format" "$report"
if [ -n "$wine" ]; then
  awk -F'\t' 'NR > 1 && $11 != "-" { n[$11]++; total++ } END { printf "%s against Wine:", FORMAT; for (v in n) printf " %s %d", v, n[v]; printf " of %d\n", total }' FORMAT="$format" "$report"
fi
# The verdicts by source: the corpus folder, and for files/testsuites the repository SOURCES.tsv names.
sources=$corpus/files/testsuites/SOURCES.tsv
awk -F'\t' -v FORMAT="$format" '
  FNR == NR { if (FNR > 1) repo["files/testsuites/" $1] = $2; next }
  FNR > 1 {
    split($1, part, "/"); source = part[2]
    if ($1 in repo) source = source " " repo[$1]
    n[source, $9]++; total[source]++; verdicts[$9] = 1
    if ($11 != "" && $11 != "-") { w[source, $11]++; wtotal[source]++; wverdicts[$11] = 1 }
  }
  END {
    for (s in total) {
      line = sprintf("%s %s:", FORMAT, s)
      for (v in verdicts) if ((s, v) in n) line = line sprintf(" %s %d", v, n[s, v])
      print line sprintf(" of %d", total[s])
    }
    for (s in wtotal) {
      line = sprintf("%s %s against Wine:", FORMAT, s)
      for (v in wverdicts) if ((s, v) in w) line = line sprintf(" %s %d", v, w[s, v])
      print line sprintf(" of %d", wtotal[s])
    }
  }' <([ -f "$sources" ] && cat "$sources" || printf 'file\trepository\n') "$report" | sort >"$out/sources.txt"
cat "$out/sources.txt"
awk -F'\t' 'NR > 1 && $5 ~ /crash|timeout/ { print "helper " $5 ": " $1 }' "$report"
echo "report: $report"
