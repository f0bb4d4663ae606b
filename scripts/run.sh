#!/usr/bin/env bash
# Installs what is missing, builds the program and the maker's service, starts the service on a free
# port of 127.0.0.1 with its data, and then the program with that service; when the window closes,
# however it closes, the service stops. With QUELLORY_SERVICE set, no service is started and the
# program uses that one. Options are passed on to the program.
#   run.sh [PROGRAM_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh run
program=build/app/quellory

if [ -n "${QUELLORY_SERVICE:-}" ]; then
    echo "Quellory uses the service at $QUELLORY_SERVICE (from QUELLORY_SERVICE)"
    exec "$program" "$@"
fi

work=$(mktemp -d)
service_pid=
stop_service() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_service EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

log=build/quellory-service.log
build/service/quellory-service --listen 127.0.0.1:0 --data build/service/ip2region.db \
    --country-data build/service/geo-whois-asn-country-ipv4.mmdb >"$work/out" 2>"$log" &
service_pid=$!

# The service says where it listens once its data is loaded.
address=
for _ in $(seq 1 300); do
    address=$(sed -n 's/^listening on //p' "$work/out")
    [ -n "$address" ] && break
    kill -0 "$service_pid" 2>/dev/null || { cat "$log" >&2; echo "the service did not start (log: $log)" >&2; exit 1; }
    sleep 0.1
done
[ -n "$address" ] || { echo "the service did not say where it listens (log: $log)" >&2; exit 1; }

healthy() {
    local status
    exec 3<>"/dev/tcp/${address%:*}/${address##*:}" || return 1
    printf 'GET /healthz HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$address" >&3
    read -r -t 5 status <&3 || true
    exec 3<&-
    [[ $status == "HTTP/1.1 200"* ]]
}
for _ in $(seq 1 100); do
    healthy 2>/dev/null && break
    sleep 0.1
done
healthy 2>/dev/null || { echo "the service at $address does not answer /healthz (log: $log)" >&2; exit 1; }

echo "Quellory uses the local service at http://$address, started here; it stops when the window closes (log: $log)"
status=0
"$program" --service "http://$address" "$@" || status=$?
exit "$status"
