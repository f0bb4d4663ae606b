#!/usr/bin/env bash
# Starts PROGRAM on a virtual X display with no network but its own loopback, waits until its main
# window "Quellory" and QUELLORY_VERSION shows, then runs COMMAND with WINDOW set to the window's id;
# the program is stopped afterwards. Exits with 77 where no network namespace can be made.
#   QUELLORY_VERSION=VERSION with_program_window.sh PROGRAM COMMAND [ARG...]
#   QUELLORY_VERSION=VERSION with_program_window.sh PROGRAM [PROGRAM_ARG...] -- COMMAND [ARG...]
set -euo pipefail
# The build's version, which the tests' CMakeLists.txt passes: the window is named after it.
: "${QUELLORY_VERSION:?the version that names the window is not set}"

# The program's own arguments, when a "--" ends them, go first into the inner script as one count.
program_arguments=()
for ((i = 2; i <= $#; i++)); do
    if [ "${!i}" = -- ]; then
        program_arguments=("${@:2:i-2}")
        set -- "$1" "${@:i+1}"
        break
    fi
done

inner=$(cat <<'SCRIPT'
set -euo pipefail
ip link set lo up
program=$1
count=$2
shift 2
"$program" "${@:1:count}" &
pid=$!
shift "$count"
trap 'kill $pid 2>/dev/null || true' EXIT
WINDOW=""
name=Quellory$QUELLORY_VERSION
# Up to a minute: a busy machine may take long to show it.
for _ in $(seq 1 600); do
    WINDOW=$(xdotool search --onlyvisible --name "^${name//./\\.}\$" 2>/dev/null | head -n 1) && [ -n "$WINDOW" ] && break
    kill -0 $pid 2>/dev/null || { echo "the program ended before showing its window"; exit 1; }
    sleep 0.1
done
[ -n "$WINDOW" ] || { echo "no window named $name appeared"; exit 1; }
export WINDOW
"$@"
SCRIPT
)
# The program runs without any network: in a namespace of its own, whose only interface is its own
# loopback, no request can reach another host whatever the program does.
if ! unshare --net true 2>/dev/null; then
    echo "SKIP: no empty network namespace can be made here (unshare --net), and the program must not reach the outside"
    exit 77
fi
program=$1
shift
# -noreset: Xvfb resets when its last client leaves, and a program still starting up (slow under the
# sanitizers) that connects just then is refused; xdotool's searches come and go before it.
exec unshare --net xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c "$inner" bash "$program" \
    "${#program_arguments[@]}" ${program_arguments[@]+"${program_arguments[@]}"} "$@"
