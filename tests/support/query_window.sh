#!/usr/bin/env bash
# In the program's window WINDOW, on the X display that DISPLAY names: queries ADDRESS with the keyboard,
# then copies the result area through the clipboard into RESULT_FILE, waiting up to a minute for it.
# Leaves the focus on the result area.
#   query_window.sh WINDOW ADDRESS RESULT_FILE
set -euo pipefail
trap 'echo "query_window.sh: line $LINENO failed: $BASH_COMMAND"' ERR
window=$1
address=$2
result_file=$3

xdotool windowfocus --sync "$window"
# Exit button, update button, page tabs, then the address field.
xdotool key --delay 50 Tab Tab Tab
xdotool type --delay 50 "$address"
xdotool key --delay 50 Tab space
# Into the result area, which the query filled: select all and copy.
xdotool key --delay 50 Tab ctrl+a ctrl+c
result=
for _ in $(seq 1 600); do
    result=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ -n "$result" ] && break
    sleep 0.1
done
printf '%s' "$result" >"$result_file"
