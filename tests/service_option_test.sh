#!/usr/bin/env bash
# Starts the real program with --service naming a recording server of the test's own, on a virtual X
# display in a network namespace of its own; types an address, presses "查询" and then "本机IP" with
# the keyboard, and checks the request heads that reached the server. Then checks that a bad --service
# ends the program with status 2 and one line on standard error.
#   service_option_test.sh PROGRAM RECORDING_SERVER
set -euo pipefail
program=$1
server=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

drive=$(cat <<'SCRIPT'
set -euo pipefail
work=$1
server=$2
# The namespace is the test's own, so the port named in --service is free.
"$server" 8080 "$work" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
await() {
    # A minute: far more than a busy machine takes, short of CTest's time-out.
    for _ in $(seq 1 1200); do
        [ -e "$1" ] && return 0
        sleep 0.05
    done
    echo "waited in vain for $1"
    exit 1
}
await "$work/port"
xdotool windowfocus --sync "$WINDOW"
# The exit button has the focus at start: Tab passes the update button and the page tabs to the field.
xdotool key --delay 50 Tab Tab Tab
xdotool type --delay 50 202.96.128.86
xdotool key Tab space
await "$work/head-1"
# From the query button on: the result area, the clear button, then the local address button.
xdotool key --delay 50 Tab Tab Tab space
await "$work/head-2"
SCRIPT
)
status=0
"$(dirname "$0")/with_program_window.sh" "$program" --service HTTP://LocalHost:8080/geo/ -- \
    bash -c "$drive" bash "$work" "$server" || status=$?
[ "$status" -eq 0 ] || exit "$status"

fields='Host: localhost:8080\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\nAccept-Encoding: identity\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0)\r\n\r\n'
check_head() {
    local expected
    expected=$(printf "$2$fields" | od -c)
    if [ "$(od -c <"$1")" != "$expected" ]; then
        echo "$(basename "$1") differs; expected:"
        printf "$2$fields"
        echo "got:"
        cat "$1"
        exit 1
    fi
}
check_head "$work/head-1" 'GET /geo/service/getIpInfo.php?ip=202.96.128.86 HTTP/1.1\r\n'
# The echo request carries the time of the click; only its form is fixed.
sed -E 's|^GET /geo/ip\.asp\?t=[0-9]{14} HTTP/1\.1\r$|GET /geo/ip.asp?t=STAMP HTTP/1.1\r|' "$work/head-2" >"$work/echo-head"
check_head "$work/echo-head" 'GET /geo/ip.asp?t=STAMP HTTP/1.1\r\n'
[ ! -e "$work/head-3" ] || { echo "more than the two requests reached the server"; exit 1; }
echo "both requests reached the service named by --service, with its host in their Host line"

# As in a desktop session, whose runtime folder Qt would otherwise warn about.
mkdir -m 700 "$work/runtime"
status=0
XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen "$program" --service ftp://localhost:8080 >"$work/out" 2>"$work/err" || status=$?
expected='quellory: --service: the service address "ftp://localhost:8080" has a scheme other than http and https'
if [ "$status" -ne 2 ] || [ "$(cat "$work/err")" != "$expected" ] || [ -s "$work/out" ]; then
    echo "a bad --service gave status $status, standard error:"
    cat "$work/err"
    echo "standard output:"
    cat "$work/out"
    exit 1
fi
echo "a bad --service ends with status 2 and: $expected"
