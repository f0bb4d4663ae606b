#!/usr/bin/env bash
# Starts the real program on a virtual X display with a recording script as
# the desktop's browser, clicks "软件更新" and checks the URL the browser got.
#   QUELLORY_VERSION=VERSION update_browser_test.sh PROGRAM
set -euo pipefail
: "${QUELLORY_VERSION:?the version that the page is asked about is not set}"
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/browser" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened"
SCRIPT
chmod +x "$work/browser"

# No desktop environment: xdg-open hands the URL to \$BROWSER.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
export BROWSER="$work/browser"
# Nor any registered handler of this machine: xdg-open asks those before \$BROWSER.
mkdir -p "$work/config" "$work/data" "$work/config-dirs" "$work/data-dirs"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_DIRS="$work/config-dirs" XDG_DATA_DIRS="$work/data-dirs"

click=$(cat <<'SCRIPT'
set -euo pipefail
# The update button sits at 213,255 and is 75 x 25.
xdotool mousemove --window "$WINDOW" 250 267 click 1
for _ in $(seq 1 100); do
    [ -s "$1/opened" ] && break
    sleep 0.1
done
SCRIPT
)
status=0
"$(dirname "$0")/with_program_window.sh" "$program" bash -c "$click" bash "$work" || status=$?
[ "$status" -eq 0 ] || exit "$status"

expected="http://www.quellory.com/?v=norvatel$QUELLORY_VERSION"
opened=$(cat "$work/opened" 2>/dev/null || true)
if [ "$opened" != "$expected" ]; then
    echo "the browser was given '$opened', expected '$expected'"
    exit 1
fi
echo "the browser was given $opened"
