# Sourced by replay.sh and campaign.sh: builds the fuzz targets with clang and the sanitizers.
FUZZ_TARGETS=(picture_header bmp wmf emf)
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}

# libwmf, and fontconfig under Qt's font lookups, leak a little per file; in the helper that ends with the
# process, so leak reports there are noise.
fuzz_options() {
  case "$1" in
    wmf|emf) echo "-detect_leaks=0 -rss_limit_mb=4096 -timeout=${FUZZ_TIMEOUT:-20}" ;;
    *) echo "-rss_limit_mb=4096 -timeout=${FUZZ_TIMEOUT:-20}" ;;
  esac
}

fuzz_asan_options() {
  case "$1" in
    wmf|emf) echo "detect_leaks=0" ;;
    *) echo "detect_leaks=1" ;;
  esac
}

fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DPIXOLET_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  local targets=() t
  for t in "${FUZZ_TARGETS[@]}"; do targets+=("fuzz_$t"); done
  mkdir -p "$FUZZ_BUILD"
  if ! cmake --build "$FUZZ_BUILD" --target "${targets[@]}" >"$FUZZ_BUILD/build.log" 2>&1; then
    echo "fuzz: the targets did not build:" >&2
    grep -E -A3 'error|FAILED' "$FUZZ_BUILD/build.log" | head -n 40 >&2
    return 1
  fi
}
