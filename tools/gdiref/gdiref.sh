#!/usr/bin/env bash
# Draws EMF and WMF files through Wine's GDI or GDI+ into PNG files, a reference for ours (README.md).
#   tools/gdiref/gdiref.sh MODE WIDTH HEIGHT IN OUT [IN OUT ...]
#   tools/gdiref/gdiref.sh MODE WIDTH HEIGHT -      pairs "IN<tab>OUT" on standard input
# MODE: gdi, convert, gdiplus or auto (see gdiref.c). Prints "ok IN OUT W H", "fail IN REASON",
# "timeout IN" or "crash IN" a file. Many files share one start of Wine; when Wine ends on a file, it
# starts again with the next one.
# Builds gdiref.exe on demand into GDIREF_BUILD (default build-gdiref/ at the top of the tree) and keeps
# its own Wine prefix there (WINEPREFIX to use another); installs Wine and mingw-w64 when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=${1:?MODE: gdi, convert, gdiplus or auto}
width=${2:?WIDTH}
height=${3:?HEIGHT}
shift 3
case $mode in gdi | convert | gdiplus | auto) ;; *) echo "gdiref: MODE is gdi, convert, gdiplus or auto" >&2; exit 2 ;; esac
build=${GDIREF_BUILD:-$root/build-gdiref}
exe=$build/gdiref.exe
export WINEPREFIX=${WINEPREFIX:-$build/prefix}
export WINEDEBUG=-all
wine=/usr/lib/wine/wine64

if [ ! -x "$wine" ] || ! command -v x86_64-w64-mingw32-gcc >/dev/null; then
  . "$root/scripts/deps.sh"
  pixolet_install "${PIXOLET_WINE_PACKAGES[@]}"
fi
mkdir -p "$build"
if [ ! -f "$exe" ] || [ "$here/gdiref.c" -nt "$exe" ]; then
  x86_64-w64-mingw32-gcc -O2 -std=c11 -Wall -Wextra -Werror "$here/gdiref.c" -o "$exe.new" -lgdiplus -lgdi32
  mv "$exe.new" "$exe"
fi

list=$(mktemp)
log=$(mktemp)
trap 'rm -f "$list" "$log"' EXIT
if [ "${1:-}" = - ]; then
  grep $'\t' >"$list" || true
else
  while [ "$#" -ge 2 ]; do
    printf '%s\t%s\n' "$1" "$2" >>"$list"
    shift 2
  done
fi

# One start of Wine draws the files in order and reports each; what it did not report is left.
while [ -s "$list" ]; do
  set +e
  "$wine" "$exe" "$mode" "$width" "$height" - <"$list" >"$log" 2>/dev/null
  rc=$?
  set -e
  tr -d '\r' <"$log" | grep -E '^(ok|fail|timeout|crash) ' >"$log.ours" || true
  mv "$log.ours" "$log"
  cat "$log"
  done=$(grep -c -E '^(ok|fail|timeout|crash) ' "$log" || true)
  [ "$rc" -eq 0 ] && [ "$done" -ge "$(wc -l <"$list")" ] && break
  skip=$((done + 1))
  if ! tail -n 1 "$log" | grep -q -E '^(timeout|crash) '; then
    # Wine ended on the next file without a word: a crash.
    line=$(sed -n "$((done + 1))p" "$list")
    [ -n "$line" ] && printf 'crash %s\n' "${line%%$'\t'*}"
    skip=$((done + 2))
  fi
  tail -n +"$skip" "$list" >"$list.rest"
  mv "$list.rest" "$list"
done
