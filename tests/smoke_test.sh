#!/usr/bin/env bash
# Starts the real program on a virtual X display, waits for its main window
# and takes a screenshot of the screen.
#   smoke_test.sh PROGRAM SCREENSHOT.png
set -euo pipefail
program=$1
screenshot=$2

inner=$(cat <<'SCRIPT'
set -euo pipefail
"$0" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name '^Quellory1\.02\.20160125$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || { echo "the program ended before showing its window"; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window named Quellory1.02.20160125 appeared"; exit 1; }
sleep 0.5
import -window root "$1"
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry"
grep -q 'Geometry: 406x303' <<<"$geometry" || { echo "the window is not 406x303"; exit 1; }
echo "screenshot: $1"
SCRIPT
)
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$inner" "$program" "$screenshot"
