#!/usr/bin/env bash
# Makes the .deb of a build (cpack) and checks it as Debian and the software centres would:
# lintian --pedantic, appstreamcli validate --pedantic on its metainfo, desktop-file-validate on its
# menu entry. Any error, warning, info or pedantic hint fails (an override in
# packaging/lintian-overrides is the one way to accept one; packaging/README.md says why each is).
#   packaging/check.sh [BUILD_DIR]      (build by default; the package goes to BUILD_DIR/packages)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
packages=$build/packages
rm -rf "$packages"
(cd "$build" && cpack -G DEB -B "$packages" >"$build/cpack.log" 2>&1) || {
  cat "$build/cpack.log" >&2
  exit 1
}
deb=$(ls "$packages"/*.deb)
echo "package: $deb"

status=0
# lintian warns that it runs as root; its findings are the lines tagged E:, W:, I:, P: (or X:).
lint=$(lintian --pedantic --info --display-experimental "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$lint" ]; then
  echo "lintian --pedantic:" >&2
  echo "$lint" >&2
  status=1
else
  echo "lintian --pedantic: nothing to report"
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for metainfo in "$root"/usr/share/metainfo/*.xml; do
  # --no-net: the screenshot's address is where the project's site would publish it.
  report=$(appstreamcli validate --pedantic --explain --no-net "$metainfo" 2>&1) || status=1
  if grep -qE '^[EWIP]: ' <<<"$report"; then
    status=1
  fi
  echo "appstreamcli validate --pedantic $(basename "$metainfo"): $report"
done
for entry in "$root"/usr/share/applications/*.desktop; do
  if report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ]; then
    echo "desktop-file-validate $(basename "$entry"): nothing to report"
  else
    echo "desktop-file-validate $(basename "$entry"): $report" >&2
    status=1
  fi
done
exit "$status"
