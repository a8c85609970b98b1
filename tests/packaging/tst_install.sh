#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs: every file in its XDG place, the
# menu entry naming the installed binary and icon, and the binary starting with no help from the environment.
# Usage: tst_install.sh BUILD_DIR APP_ID
set -euo pipefail
build="$1"
app_id="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/glimmora \
    "share/applications/$app_id.desktop" \
    "share/icons/hicolor/scalable/apps/$app_id.svg" \
    "share/metainfo/$app_id.metainfo.xml"; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
library="$(find "$prefix" -name 'libApp.so*' -print -quit)"
[ -n "$library" ] || fail "libApp.so is not installed"

desktop="$prefix/share/applications/$app_id.desktop"
grep -qx "Exec=glimmora" "$desktop" || fail "the menu entry does not start the installed binary"
grep -qx "Icon=$app_id" "$desktop" || fail "the menu entry does not name the installed icon"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$prefix/share/metainfo/$app_id.metainfo.xml" \
    || fail "the metainfo does not launch the installed menu entry"

# A relative RUNPATH, so the tree can be moved (the .deb installs it under /usr).
readelf -d "$prefix/bin/glimmora" | grep -E 'RUNPATH|RPATH' | grep -qF '$ORIGIN' \
    || fail "the binary has no RUNPATH relative to itself"
resolved="$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/glimmora" | awk '$1 ~ /^libApp\.so/ { print $3 }')"
[ "$(realpath "$resolved")" = "$(realpath "$library")" ] \
    || fail "the binary finds libApp.so at '$resolved', not the installed $library"

version="$(env -u LD_LIBRARY_PATH "$prefix/bin/glimmora" --version)" || fail "the installed binary does not start"
echo "installed: $version"
