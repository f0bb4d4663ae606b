#!/usr/bin/env bash
# Takes a PNG of the program's window for the documents: on a virtual X display with no network but
# its own loopback, the build's service answers on 127.0.0.1, the window queries 202.96.128.86 with
# the keyboard, and ImageMagick's import writes the window alone to OUTPUT.png.
#   scripts/window-screenshot.sh [BUILD_DIR] [OUTPUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
output=$(realpath -m "${2:-$root/docs/window.png}")
QUELLORY_VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
export QUELLORY_VERSION
port=28$((RANDOM % 900 + 100))

shot=$(cat <<'SCRIPT'
set -euo pipefail
build=$1 port=$2 output=$3 query=$4
"$build/service/quellory-service" --listen "127.0.0.1:$port" --data "$build/service/ip2region.db" \
    --country-data "$build/service/geo-whois-asn-country-ipv4.mmdb" 2>/dev/null &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    curl -fs "http://127.0.0.1:$port/healthz" >/dev/null && break
    sleep 0.1
done
result=$(mktemp)
"$query" "$WINDOW" 202.96.128.86 "$result"
cat "$result"
echo
rm -f "$result"
# The query leaves the result selected: the cursor to its end takes the selection off.
xdotool key --delay 50 ctrl+End
sleep 0.3
import -window "$WINDOW" "$output"
echo "screenshot: $output"
SCRIPT
)
exec "$root/tests/with_program_window.sh" "$build/app/quellory" --service "http://127.0.0.1:$port" -- \
    bash -c "$shot" bash "$build" "$port" "$output" "$root/tests/support/query_window.sh"
