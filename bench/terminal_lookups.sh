#!/usr/bin/env bash
# One address from the country file, a whole process, beside mmdblookup on the same file. Then
# addresses a second of a list looked up from the terminal, against the service on loopback, beside
# curl fetching the same URLs from one process as the floor: at the program's default concurrency
# and at 1. Both keep their connections between URLs; a second floor has curl close each connection
# after its answer. Then the same list offline (--data), beside the bare lookup of the same file that
# service_bench measures. Prints median [min .. max] of RUNS runs and the ratios. Not a test; needs curl.
#   terminal_lookups.sh [BUILD_DIR] [RUNS] [COUNT]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
count=${3:-10000}
jobs=4 # the program's default
command -v curl >/dev/null || { echo "curl is missing: ./scripts/install-deps.sh test installs it"; exit 1; }
work=$(mktemp -d)
service_pid=
trap '[ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null; rm -rf "$work"' EXIT

# No rate limit: the list comes from one client.
"$build/service/quellory-service" --listen 127.0.0.1:0 --data "$build/service/ip2region.db" --country-data none --rate-limit 0 \
    >"$work/service.out" 2>/dev/null &
service_pid=$!
for _ in $(seq 1 100); do
    grep -q '^listening on ' "$work/service.out" && break
    sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$work/service.out")
[ -n "$address" ] || { echo "the service did not start"; exit 1; }
base="http://$address"

# The same addresses every run, spread over the whole space.
awk -v n="$count" 'BEGIN { srand(7); for (i = 0; i < n; i++) printf "%d.%d.%d.%d\n", 1 + int(rand() * 222), int(rand() * 256), int(rand() * 256), 1 + int(rand() * 254) }' >"$work/addresses"
while read -r a; do
    printf 'url = "%s/service/getIpInfo.php?ip=%s"\noutput = "/dev/null"\n' "$base" "$a"
done <"$work/addresses" >"$work/curl.conf"

# Seconds of one command, to the millisecond.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo "scale=3; ($end - $start) / 1000000000" | bc
}
program() { "$build/app/quellory" --service "$base" --lookup - --jobs "$1" <"$work/addresses" >"$work/out" || true; }
# curl with CONCURRENCY [CURL_OPTION...]
curl_floor() {
    local concurrency=$1
    shift
    if [ "$concurrency" -eq 1 ]; then
        curl -s "$@" -K "$work/curl.conf"
    else
        curl -s --no-progress-meter --parallel --parallel-max "$concurrency" "$@" -K "$work/curl.conf"
    fi
}

# "median [min .. max]" of the rates count / seconds.
summary() {
    tr ' ' '\n' | awk -v n="$count" 'NF { print n / $1 }' | sort -n | awk '{ r[NR] = $1 } END {
        printf "%.0f [%.0f .. %.0f]", r[int((NR + 1) / 2)], r[1], r[NR] }'
}
median_rate() { tr ' ' '\n' | awk -v n="$count" 'NF { print n / $1 }' | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }'; }

echo "load before: $(uptime)"

# One address from the country file, a whole process each: ours beside mmdblookup reading the same
# file, and --version alone; milliseconds a process, of 20 processes in a row a run.
country=$build/service/geo-whois-asn-country-ipv4.mmdb
twenty() { for _ in $(seq 1 20); do "$@" >/dev/null; done; }
# "median [min .. max]" of milliseconds a process, from the seconds of each run's 20.
per_process() { tr ' ' '\n' | awk 'NF { print $1 * 1000 / 20 }' | sort -n | awk '{ r[NR] = $1 } END {
    printf "%.1f [%.1f .. %.1f]", r[int((NR + 1) / 2)], r[1], r[NR] }'; }
median_of() { tr ' ' '\n' | awk 'NF' | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }'; }
if command -v mmdblookup >/dev/null; then
    one=() floor=() version=()
    for _ in $(seq 1 "$runs"); do
        one+=("$(seconds twenty "$build/app/quellory" --lookup 8.8.8.8 --data "$country")")
        floor+=("$(seconds twenty mmdblookup --file "$country" --ip 8.8.8.8)")
        version+=("$(seconds twenty "$build/app/quellory" --version)")
    done
    echo "one address of $country, ms a process, median [min .. max] of $runs runs:"
    echo "  quellory --lookup ADDRESS --data:      $(per_process <<<"${one[*]}"), ratio $(echo "scale=2; $(median_of <<<"${one[*]}") / $(median_of <<<"${floor[*]}")" | bc)"
    echo "  mmdblookup (floor):                    $(per_process <<<"${floor[*]}")"
    echo "  quellory --version:                    $(per_process <<<"${version[*]}")"
else
    echo "mmdblookup is missing (./scripts/install-deps.sh test installs mmdb-bin): no one-address figures"
fi
for concurrency in "$jobs" 1; do
    ours=() floor=() closing=()
    for _ in $(seq 1 "$runs"); do
        ours+=("$(seconds program "$concurrency")")
        floor+=("$(seconds curl_floor "$concurrency")")
        closing+=("$(seconds curl_floor "$concurrency" -H 'Connection: close')")
    done
    [ "$(wc -l <"$work/out")" -eq "$count" ] || { echo "the program wrote $(wc -l <"$work/out") lines for $count"; exit 1; }
    ours_rate=$(median_rate <<<"${ours[*]}")
    echo "concurrency $concurrency, $count addresses, addresses/s median [min .. max] of $runs runs:"
    echo "  quellory --lookup -:                   $(summary <<<"${ours[*]}")"
    echo "  curl (floor):                          $(summary <<<"${floor[*]}"), ratio $(echo "scale=2; $ours_rate / $(median_rate <<<"${floor[*]}")" | bc)"
    echo "  curl, a connection per URL (floor):    $(summary <<<"${closing[*]}"), ratio $(echo "scale=2; $ours_rate / $(median_rate <<<"${closing[*]}")" | bc)"
done

# Offline: the program reads the data file itself; the floor is one bare lookup of the same file.
data=$build/service/ip2region.db
offline() { "$build/app/quellory" --data "$data" --lookup - --jobs "$1" <"$work/addresses" >"$work/out" || true; }
# Only its ip2region lookup and floor are run; it says the rest have no figures, and exits with 1.
bare_ns=$({ "$build/bench/service_bench" --benchmark_filter='^lookup/(ip2region|binary_search)$' \
    --benchmark_repetitions="$runs" 2>/dev/null || true; } |
    sed 's/\x1b\[[0-9;]*m//g' | awk '$1 == "lookup/ip2region_median" { v = $2; if ($3 == "us") v *= 1000; print v }')
[ -n "$bare_ns" ] || { echo "service_bench gave no lookup/ip2region median"; exit 1; }
bare_rate=$(echo "scale=0; 1000000000 / $bare_ns" | bc)
for concurrency in "$jobs" 1; do
    ours=()
    for _ in $(seq 1 "$runs"); do
        ours+=("$(seconds offline "$concurrency")")
    done
    [ "$(wc -l <"$work/out")" -eq "$count" ] || { echo "the program wrote $(wc -l <"$work/out") lines for $count"; exit 1; }
    echo "offline, concurrency $concurrency, $count addresses of $data, addresses/s median [min .. max] of $runs runs:"
    echo "  quellory --lookup - --data:            $(summary <<<"${ours[*]}"), ratio $(echo "scale=3; $(median_rate <<<"${ours[*]}") / $bare_rate" | bc)"
    echo "  bare lookup, service_bench (floor):    $bare_rate ($bare_ns ns a lookup)"
done
echo "load after: $(uptime)"
