#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads from there: the
# program, the desktop entry and the AppStream metainfo as their validators see them, and the icon
# at every drawn size in its hicolor folder.
#   installed_tree_test.sh CMAKE BUILD_DIR ICON_SOURCE_DIR
set -euo pipefail
cmake=$1
build=$2
icon_sources=$3
id=com.quellory.Quellory

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -x "$prefix/bin/quellory" ] || fail "bin/quellory is not an installed program"
[ -f "$desktop" ] || fail "no desktop entry at share/applications/$id.desktop"
[ -f "$metainfo" ] || fail "no metainfo at share/metainfo/$id.metainfo.xml"

# Hints and warnings count as failures too.
if [ -f "$desktop" ]; then
    report=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
fi
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
# The metainfo's launchable must be the installed desktop entry.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

# The menu entry starts the installed program and shows the installed icon.
entry() { sed -n "s/^$1=//p" "$desktop"; }
program=$(entry Exec)
[ -x "$prefix/bin/${program%% *}" ] || fail "Exec=$program is not in bin/"
[ "$(entry Icon)" = "$id" ] || fail "Icon=$(entry Icon), not $id"

sizes=0
for source in "$icon_sources"/quellory-*.png; do
    size=${source##*quellory-}
    size=${size%.png}
    installed=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    sizes=$((sizes + 1))
    if ! cmp -s "$source" "$installed"; then
        fail "the ${size} px icon is not at share/icons/hicolor/${size}x${size}/apps/$id.png"
    elif [ "$(identify -format '%wx%h' "$installed")" != "${size}x${size}" ]; then
        fail "share/icons/hicolor/${size}x${size}/apps/$id.png is $(identify -format '%wx%h' "$installed")"
    fi
done
[ "$sizes" -gt 0 ] || fail "no icons in $icon_sources"

[ "$failures" -eq 0 ] && echo "installed tree in order: program, desktop entry, metainfo, $sizes icon sizes"
exit "$failures"
