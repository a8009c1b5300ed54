# Sourced by replay.sh and campaign.sh: builds the fuzz targets in the sanitizer build.
. scripts/deps.sh
FUZZ_TARGETS=()
for source in fuzz/fuzz_*.cpp; do
  name=${source##*/fuzz_}
  FUZZ_TARGETS+=("${name%.cpp}")
done
FUZZ_BUILD=${FUZZ_BUILD:-build-asan}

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
  local targets=() t
  for t in "${FUZZ_TARGETS[@]}"; do targets+=("fuzz_$t"); done
  pixolet_build_sanitized "$FUZZ_BUILD" "${targets[@]}"
}
