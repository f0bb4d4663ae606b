#!/usr/bin/env bash
# Starts the real program on a virtual X display, checks its main window's size
# and takes a screenshot of the screen.
#   smoke_test.sh PROGRAM SCREENSHOT.png
set -euo pipefail
here=$(dirname "$0")

check=$(cat <<'SCRIPT'
set -euo pipefail
sleep 0.5
import -window root "$1"
geometry=$(xdotool getwindowgeometry "$WINDOW")
echo "$geometry"
grep -q 'Geometry: 406x303' <<<"$geometry" || { echo "the window is not 406x303"; exit 1; }
echo "screenshot: $1"
SCRIPT
)
"$here/with_program_window.sh" "$1" bash -c "$check" bash "$2"
