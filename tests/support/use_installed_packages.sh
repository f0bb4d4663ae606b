#!/usr/bin/env bash
# Run by with_program_window.sh, whose WINDOW is the installed program's window: starts the installed
# local service as systemd starts it from its socket unit (the socket unit's address, the service
# unit's command line and environment), then uses the installed program as a user would, with no option
# and no variable: --lookup, --my-address and the window's query. What each gave goes into WORK: its
# output, status and milliseconds, the service's memory and log, and a screenshot.
#   use_installed_packages.sh WORK
set -euo pipefail
trap 'echo "use_installed_packages.sh: line $LINENO failed: $BASH_COMMAND"' ERR
work=$1
units=/usr/lib/systemd/system
address=$(sed -n 's/^ListenStream=//p' "$units/quellory-local.socket")
command_line=$(sed -n 's/^ExecStart=//p' "$units/quellory-local.service")
# Each variable as systemd puts it in: "${NAME}" as one word, "$NAME" split at blanks.
while IFS= read -r setting; do
    command_line=${command_line//"\${${setting%%=*}}"/${setting#*=}}
    command_line=${command_line//"\$${setting%%=*}"/${setting#*=}}
done < <(sed -n 's/^Environment=//p' "$units/quellory-local.service")
[[ $command_line != *'$'* ]] || { echo "a variable of the unit's command line is not set: $command_line"; exit 1; }
read -ra words <<<"$command_line"
echo "$address ${words[*]}" >"$work/activation"

systemd-socket-activate -l "$address" "${words[@]}" 2>"$work/service.log" &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
# The socket listens; until a connection comes, no service runs.
for _ in $(seq 1 100); do
    grep -q '^Listening on ' "$work/service.log" && break
    sleep 0.1
done
pgrep -x quellory-service >"$work/before-connection" || true

milliseconds() { echo $((($(date +%s%N) - $1) / 1000000)); }
started=$(date +%s%N)
status=0
quellory --lookup 202.96.128.86 >"$work/lookup.out" 2>"$work/lookup.err" || status=$?
echo "$status $(milliseconds "$started")" >"$work/lookup.status"
status=0
quellory --my-address >"$work/my-address.out" 2>"$work/my-address.err" || status=$?
echo "$status" >"$work/my-address.status"
grep '^VmRSS:' "/proc/$service/status" >"$work/memory" || echo "the service had ended" >"$work/memory"

"$(dirname "$0")/query_window.sh" "$WINDOW" 202.96.128.86 "$work/result"
# For a person to look at; the result above is what is checked.
import -window root "$work/window.png" || echo "no screenshot could be taken"

kill -TERM "$service"
status=0
wait "$service" || status=$?
echo "$status" >"$work/service.status"
