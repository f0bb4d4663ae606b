#!/usr/bin/env bash
# The run command as a new user starts it, with no network but the machine's own loopback: on a
# virtual X display, queries 202.96.128.86 with the keyboard, reads the result area through the
# clipboard, closes the window with its exit button, and checks that the service stopped with it.
# Exits with 77 where no network namespace can be made.
#   run_command_test.sh SOURCE_DIR SCREENSHOT.png
set -euo pipefail
source_dir=$(cd "$1" && pwd)
screenshot=$2
if ! unshare --net true 2>/dev/null; then
    echo "SKIP: no network namespace can be made here (unshare --net), and the program must not reach the outside"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

drive=$(cat <<'SCRIPT'
set -euo pipefail
source_dir=$1
work=$2
screenshot=$3
"$source_dir/scripts/run.sh" >"$work/run.out" 2>&1 &
run_pid=$!
window=
# The build is done, but the run command checks it: allow it some time on a busy machine.
for _ in $(seq 1 1200); do
    window=$(xdotool search --onlyvisible --name '^Quellory1\.02\.20160125$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$run_pid" 2>/dev/null || { echo "the run command ended before a window showed:"; cat "$work/run.out"; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window showed:"; cat "$work/run.out"; exit 1; }

xdotool windowfocus --sync "$window"
# Exit button, update button, page tabs, then the address field.
xdotool key --delay 50 Tab Tab Tab
xdotool type --delay 50 202.96.128.86
xdotool key --delay 50 Tab space
# Into the result area, which the query filled: select all and copy.
xdotool key --delay 50 Tab ctrl+a ctrl+c
result=
for _ in $(seq 1 100); do
    result=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ -n "$result" ] && break
    sleep 0.1
done
printf '%s' "$result" >"$work/result"
import -window root "$screenshot"
# The clear button, the local address button, then the exit button.
xdotool key --delay 50 Tab Tab Tab space
for _ in $(seq 1 300); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
status=0
kill -0 "$run_pid" 2>/dev/null && { echo "the run command went on after its window closed"; status=1; }
wait "$run_pid" || { echo "the run command ended with status $?:"; cat "$work/run.out"; status=1; }
# The network namespace is the test's own: a quellory process in it is left over from the run.
own_network=$(readlink /proc/self/ns/net)
for pid in $(pgrep quellory || true); do
    if [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" = "$own_network" ]; then
        echo "left behind after the window closed: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
        status=1
    fi
done
cat "$work/run.out"
exit "$status"
SCRIPT
)
unset QUELLORY_SERVICE
unshare --net bash -c \
    'ip link set lo up && exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$0" bash "$@"' \
    "$drive" "$source_dir" "$work" "$screenshot"

grep -q '^Quellory uses the local service at http://127\.0\.0\.1:[0-9]*, started here' "$work/run.out" || {
    echo "the run command did not say which service the window uses"
    exit 1
}
expected=$'中国\n华南\n广东省\n广州市\n电信\n202.96.128.86\n'
if [ "$(cat "$work/result")" != "${expected%$'\n'}" ]; then
    echo "the result area held:"
    cat "$work/result"
    echo "expected:"
    printf '%s' "$expected"
    exit 1
fi
echo "the window showed from the local service:"
cat "$work/result"
echo
echo "screenshot: $screenshot"
