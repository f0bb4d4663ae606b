#!/usr/bin/env bash
# On the X display that DISPLAY names: starts SOURCE_DIR's run command, waits up to WAIT seconds for
# its window, queries 202.96.128.86 with the keyboard, copies the result area through the clipboard
# into WORK/result, takes a screenshot, and closes the window with its exit button. Writes the run
# command's output to WORK/run.out and the seconds from the start to the window and to the result
# to WORK/milliseconds. Fails when the run command goes on after its window closed, or fails itself.
#   QUELLORY_VERSION=VERSION query_through_run_command.sh SOURCE_DIR WORK SCREENSHOT.png WAIT
set -euo pipefail
# The window is named after the version of what the run command builds.
: "${QUELLORY_VERSION:?the version that names the window is not set}"
name=Quellory$QUELLORY_VERSION
trap 'echo "query_through_run_command.sh: line $LINENO failed: $BASH_COMMAND"' ERR
source_dir=$1
work=$2
screenshot=$3
wait_seconds=$4
started=$(date +%s%N)
elapsed_ms() { echo $((($(date +%s%N) - started) / 1000000)); }

"$source_dir/scripts/run.sh" >"$work/run.out" 2>&1 &
run_pid=$!
window=
deadline=$((SECONDS + wait_seconds))
while [ "$SECONDS" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --name "^${name//./\\.}\$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$run_pid" 2>/dev/null || { echo "the run command ended before a window showed:"; cat "$work/run.out"; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window showed:"; cat "$work/run.out"; exit 1; }
to_window=$(elapsed_ms)

"$(dirname "$0")/query_window.sh" "$window" 202.96.128.86 "$work/result"
echo "window $to_window result $(elapsed_ms)" >"$work/milliseconds"
# The screenshot is for a person to look at; the result above is what is checked.
import -window root "$screenshot" || echo "no screenshot could be taken"

# The clear button, the local address button, then the exit button.
xdotool key --delay 50 Tab Tab Tab space
for _ in $(seq 1 600); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$run_pid" 2>/dev/null; then
    echo "the run command went on after its window closed"
    exit 1
fi
wait "$run_pid" || { echo "the run command ended with status $?:"; cat "$work/run.out"; exit 1; }
