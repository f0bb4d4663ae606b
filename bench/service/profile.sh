#!/usr/bin/env bash
# Where a request's instructions go: runs quellory-service with one thread under callgrind, counting
# only while wrk drives the location route over the load benchmark's mix of addresses for SECONDS,
# and prints the instructions per request and the functions that take the most of them, each with
# its share: self (the function's own code) and inclusive (with what it calls). Instructions, not
# seconds: the figures repeat whatever else the machine does. Time in the kernel is not counted.
#   profile.sh [PROGRAM] [DATA] [SECONDS] [ROWS]   (build/service/quellory-service, its ip2region.db, 10, 25)
set -euo pipefail
cd "$(dirname "$0")/../.."
program=${1:-build/service/quellory-service}
data=${2:-$(dirname "$program")/ip2region.db}
seconds=${3:-10}
rows=${4:-25}
for tool in valgrind callgrind_annotate wrk; do
    command -v "$tool" >/dev/null || { echo "profile.sh: $tool is missing (Debian's valgrind and wrk)" >&2; exit 1; }
done

work=$(mktemp -d)
service_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
bench/service/addresses.sh >"$work/addresses"

# The same loose limits as the load benchmark: wrk's one address is never refused.
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/callgrind.out" \
    "$program" --threads 1 --listen 127.0.0.1:0 --data "$data" --country-data none --rate-limit 1000000 --rate-burst 1000000 \
    --max-connections-per-client 4096 >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
port=
for _ in $(seq 1200); do
    port=$(sed -n 's/^listening on 127.0.0.1://p' "$work/service.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$work/service.err" >&2; exit 1; }

callgrind_control --instr=on "$service_pid" >/dev/null 2>&1
ADDRESSES=$work/addresses wrk -t1 -c16 -d"${seconds}s" --timeout 10s -s bench/service/mixed-addresses.lua \
    "http://127.0.0.1:$port" | sed -n 's/^RESULT //p' >"$work/wrk"
callgrind_control --instr=off "$service_pid" >/dev/null 2>&1
kill "$service_pid"
wait "$service_pid" || true
service_pid=

read -r rate _ _ failed <"$work/wrk"
requests=$((rate * seconds))
annotate() { callgrind_annotate --auto=no --inclusive="$1" --threshold=100 "$work/callgrind.out" 2>/dev/null; }
total=$(annotate no | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
echo "$program: $requests requests in ${seconds}s under callgrind ($failed failed), $((total / requests)) instructions a request"
for inclusive in no yes; do
    echo
    [ "$inclusive" = no ] && echo "self:" || echo "inclusive:"
    # Each row: the share, then the function without its source file and library. callgrind splits a
    # function by the files of its inlined code: their own counts add up, their inclusive ones overlap,
    # so the largest stands for the function.
    annotate "$inclusive" | awk -v total="$total" -v inclusive="$inclusive" '
        $1 ~ /^[0-9,]+$/ && !/PROGRAM TOTALS/ {
            count = $1; gsub(",", "", count); count += 0
            name = $0; sub(/^ *[0-9,]+ +(\([^)]*\) +)?/, "", name); sub(/^[^ :]*:/, "", name); sub(/ \[[^]]*\]$/, "", name)
            if (inclusive == "no") share[name] += count
            else if (count > share[name]) share[name] = count
        }
        END { for (name in share) printf "%5.1f%%  %s\n", 100 * share[name] / total, substr(name, 1, 140) }' |
        sort -rn | awk -v rows="$rows" "NR <= rows"
done
