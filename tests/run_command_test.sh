#!/usr/bin/env bash
# The run command as a new user starts it, with no network but the machine's own loopback: on a
# virtual X display, its window's query of 202.96.128.86 must show what the local service knows, and
# once the window is closed with its exit button no process of the run may remain.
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

check=$(cat <<'SCRIPT'
set -euo pipefail
status=0
"$@" || status=$?
# The network namespace is the test's own: a quellory process in it is left over from the run.
own_network=$(readlink /proc/self/ns/net)
for pid in $(pgrep quellory || true); do
    if [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" = "$own_network" ]; then
        echo "left behind after the window closed: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
        status=1
    fi
done
exit "$status"
SCRIPT
)
unset QUELLORY_SERVICE
# What a failure leaves to read: the result area, the service's log and the screen.
fail() {
    echo "$*"
    echo "the result area held:"
    cat "$work/result" 2>/dev/null || echo "(nothing was copied)"
    echo
    echo "the service's log:"
    cat "$source_dir/build/quellory-service.log" 2>/dev/null || echo "(none)"
    echo "screenshot: $screenshot"
    exit 1
}

# The build is done, but the run command checks it: two minutes allow for a busy machine.
status=0
unshare --net bash -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c "$0" bash "$@"' \
    "$check" "$source_dir/tests/support/query_through_run_command.sh" "$source_dir" "$work" "$screenshot" 120 ||
    status=$?
cat "$work/run.out" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "the run ended with status $status"

grep -q '^Quellory uses the local service at http://127\.0\.0\.1:[0-9]*, started here' "$work/run.out" ||
    fail "the run command did not say which service the window uses"
expected=$'中国\n华南\n广东省\n广州市\n电信\n202.96.128.86'
[ "$(cat "$work/result")" = "$expected" ] || fail "the result area did not hold, as expected:
$expected"
echo "the window showed from the local service:"
cat "$work/result"
echo
echo "screenshot: $screenshot"
