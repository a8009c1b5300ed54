#!/usr/bin/env bash
# The static-analysis gate: clang-tidy 14 with the checks of .clang-tidy over every source file of
# ours that a build compiles (src/, tests/, bench/, tools/, and fuzz/ when the build has the fuzz
# targets), one file per job on every core. Prints what it finds and fails on any finding.
#   scripts/tidy.sh [BUILD DIR] [FILE...]   the build folder (default build), and the files to check:
#                                           every one by default, the folder built first (the tests
#                                           include what moc makes); files named need a built folder
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
dir=${1:-build}
shift || true
tidy=clang-tidy-14
command -v "$tidy" >/dev/null || pixolet_install clang-tidy-14

if [ "$#" -eq 0 ]; then
  pixolet_build "$dir" >/dev/null
elif [ ! -f "$dir/compile_commands.json" ]; then
  echo "tidy: $dir has no compile_commands.json; build it first" >&2
  exit 1
fi

root=$PWD
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  # The files the build compiles that git tracks: no moc output, no generated file.
  mapfile -t files < <(
    python3 - "$dir/compile_commands.json" "$root" <<'EOF'
import json, os, sys
commands, root = sys.argv[1], sys.argv[2]
seen = set()
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] in ("src", "tests", "bench", "tools", "fuzz") and rel not in seen:
        seen.add(rel)
        print(rel)
EOF
  )
  mapfile -t files < <(git ls-files -- "${files[@]}")
fi
[ "${#files[@]}" -gt 0 ] || { echo "tidy: no files to check in $dir" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
start=$SECONDS
# Each file's findings go to a file of their own, so parallel jobs never interleave their lines.
status=0
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c '
  log="$2/$(printf %s "$3" | tr / _).log"
  "$0" -p "$1" --quiet "$3" >"$log" 2>&1 || echo "$3" >>"$2/failed"
' "$tidy" "$dir" "$out" {} || status=$?

if [ -f "$out/failed" ]; then
  sort "$out/failed" | while read -r file; do
    log="$out/$(printf %s "$file" | tr / _).log"
    # Only the findings and their notes; not clang-tidy's counts of what it suppressed.
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers|^[0-9]+ warnings? treated as errors?$' "$log" || true
  done
  echo "tidy: findings in $(wc -l <"$out/failed") of ${#files[@]} files ($((SECONDS - start)) s)" >&2
  exit 1
fi
[ "$status" -eq 0 ] || { echo "tidy: clang-tidy did not run" >&2; exit 1; }
echo "tidy: ${#files[@]} files clean ($((SECONDS - start)) s)"
