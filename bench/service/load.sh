#!/usr/bin/env bash
# Load benchmark of quellory-service on loopback with wrk (keep-alive), beside the floor (a bare
# epoll server, bench/service/epollfloor.cpp, that answers each head with fixed bytes as many as the
# service's by the service's own system calls: the most these cores do for this traffic) and nginx
# answering a fixed JSON body of the same size from a "return 200" location. Not a test: it prints,
# each as median [min .. max] of RUNS runs of SECONDS seconds,
#   - requests a second and p50/p99 latency of the location route over a mix of addresses,
#   - the same for the floor and nginx, and the ratios of each run (requests a second, p99),
#   - where requests go: each server's time running per request (its threads' time on the cores),
#     its time runnable but not running (the run queue) per request, and requests answered per
#     wake-up (per voluntary switch, a sleep in epoll_wait),
#   - p99 at half the service's peak rate, paced by wrk, beside nginx's at the same pace,
#   - with 1,000 keep-alive connections open: the service's peak resident memory, and its requests a
#     second and p50/p99 beside nginx's and the floor's with as many.
# On a MaxMind DB file (DATA=...mmdb), nginx with its GeoIP2 module (Debian's libnginx-mod-http-geoip2)
# runs beside them as the peer an operator would pick: the same file, the same addresses, the same
# JSON members from "return 200", taking turns with the others; the service over the peer is printed
# for requests a second and p99.
#   load.sh [BUILD_DIR] [RUNS] [SECONDS]     (build, 5, 5)
# DATA=FILE runs the service on other data, of any format it reads (the build's ip2region otherwise),
# and COUNTRY_DATA=FILE on another country file under it (the build's registry-based one otherwise, as
# the service's default; none for the detail file alone).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
seconds=${3:-5}
service_program=$build/service/quellory-service
floor_program=$build/bench/epoll_floor
data=${DATA:-$build/service/ip2region.db}
country_data=${COUNTRY_DATA:-$build/service/geo-whois-asn-country-ipv4.mmdb}
script=$PWD/bench/service/mixed-addresses.lua
nginx_port=${NGINX_PORT:-18480}
for tool in wrk nginx:/usr/sbin/nginx; do
    command -v "${tool%%:*}" >/dev/null || [ -x "${tool#*:}" ] || {
        echo "load.sh: ${tool%%:*} is missing; scripts/install-deps.sh installs it" >&2
        exit 1
    }
done
nginx=$(command -v nginx || echo /usr/sbin/nginx)
geoip2_module=/usr/lib/nginx/modules/ngx_http_geoip2_module.so
[ -x "$service_program" ] && [ -x "$floor_program" ] && [ -f "$data" ] || {
    echo "load.sh: no $service_program, $floor_program or $data; build first (scripts/build.sh)" >&2
    exit 1
}
# wrk's and the service's 1,000 connections need more open files than a login shell often gets.
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
service_pid=
nginx_pid=
floor_pid=
stop_service() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    service_pid=
}
cleanup() {
    stop_service || true
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    [ -n "$floor_pid" ] && kill "$floor_pid" 2>/dev/null && wait "$floor_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

bench/service/addresses.sh >"$work/addresses"
export ADDRESSES=$work/addresses

# The port that the server writing to file NAME.out says it listens on, once it does.
port_of() {
    for _ in $(seq 500); do
        grep -q '^listening on ' "$work/$1.out" 2>/dev/null && break
        sleep 0.02
    done
    sed -n 's/^listening on 127.0.0.1://p' "$work/$1.out"
}

# Starts the service on a free port, sets service_pid and service_port. The rate limit and the
# connections one client may hold are far above what wrk sends and opens from its one address, so
# that they are counted but never refuse.
start_service() {
    "$service_program" --listen 127.0.0.1:0 --data "$data" --country-data "$country_data" --rate-limit 1000000 --rate-burst 1000000 \
        --max-connections-per-client 4096 >"$work/service.out" 2>"$work/service.err" &
    service_pid=$!
    service_port=$(port_of service)
    [ -n "$service_port" ] || { cat "$work/service.err" >&2; exit 1; }
}

# The body of a GET over a connection of its own, the bytes counted as bytes.
body_of() {
    local response
    exec 3<>"/dev/tcp/127.0.0.1/$1"
    printf 'GET %s HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n' "$2" >&3
    response=$(LC_ALL=C cat <&3)
    exec 3>&-
    printf '%s' "${response#*$'\r\n\r\n'}"
}

# One wrk run against port with connections; prints "rps p50 p99 failed".
wrk_run() {
    local port=$1 connections=$2 run_seconds=$3
    wrk -t2 -c"$connections" -d"${run_seconds}s" --timeout 2s -s "$script" "http://127.0.0.1:$port" |
        sed -n 's/^RESULT //p'
}

# The scheduler's counts summed over every thread of the processes given: nanoseconds run, nanoseconds
# waited runnable in the run queue, voluntary switches (sleeps).
thread_counts() {
    local pid task
    for pid in "$@"; do
        for task in /proc/"$pid"/task/*; do
            printf '%s %s\n' "$(cat "$task/schedstat" 2>/dev/null)" \
                "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)"
        done
    done | awk 'NF >= 4 { run += $1; wait += $2; sleeps += $4 } END { printf "%.0f %.0f %.0f\n", run, wait, sleeps }'
}

# wrk_run, with the server's threads watched: prints "rps p50 p99 failed" and, for the server, the
# microseconds a request waited in the run queue, the requests answered per wake-up and the
# microseconds of the cores a request took (in the kernel too).
watched_run() {
    local port=$1 connections=$2 run_seconds=$3
    shift 3
    local before after result
    before=$(thread_counts "$@")
    result=$(wrk_run "$port" "$connections" "$run_seconds")
    after=$(thread_counts "$@")
    echo "$result $before $after" | awk -v seconds="$run_seconds" '{
        requests = $1 * seconds
        printf "%s %s %s %s %.2f %.1f %.2f\n", $1, $2, $3, $4, ($9 - $6) / 1000 / requests, requests / ($10 - $7 + 1),
            ($8 - $5) / 1000 / requests }'
}

# "median [min .. max]" of the numbers on standard input, one a line.
spread() {
    sort -n | awk '{ v[NR] = $1 } END { printf "%s [%s .. %s]", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

start_service
# nginx answers with a body as long as the service's mean answer over the mix.
total=0
count=0
while read -r address && [ $count -lt 200 ]; do
    body=$(body_of "$service_port" "/service/getIpInfo.php?ip=$address")
    total=$((total + $(printf '%s' "$body" | wc -c)))
    count=$((count + 1))
done <"$work/addresses"
size=$((total / count))
filler=$(head -c $((size - 20)) /dev/zero | tr '\0' x)
fixed_body="{\"code\":0,\"data\":\"$filler\"}"

# The floor answers with the service's head and a body of the mean size, with as many threads.
"$floor_program" "$size" 2 >"$work/floor.out" 2>"$work/floor.err" &
floor_pid=$!
floor_port=$(port_of floor)
[ -n "$floor_port" ] || { cat "$work/floor.err" >&2; exit 1; }
# The floor never closes a connection: its answer is read by its length.
floor_answer=$'HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\nContent-Length: '"$size"$'\r\n\r\n'"${filler}xxxxxxxxxxxxxxxxxxxx"
exec 3<>"/dev/tcp/127.0.0.1/$floor_port"
printf 'GET / HTTP/1.1\r\nHost: a\r\n\r\n' >&3
[ "$(LC_ALL=C head -c "${#floor_answer}" <&3)" = "$floor_answer" ] || { echo "load.sh: the floor answers otherwise" >&2; exit 1; }
exec 3>&-

# The peer reads MaxMind DB files only, by the marker before their metadata.
peer_port=
peer_module=
peer_server=
if tail -c 131072 "$data" | grep -q -a 'MaxMind\.com'; then
    if [ -f "$geoip2_module" ]; then
        peer_port=$((nginx_port + 1))
        peer_module="load_module $geoip2_module;"
        # Each variable looks up the address of the query, as the service does, and names in English.
        peer_server=$(cat <<PEER
    geoip2 $(realpath -- "$data") {
        \$peer_country source=\$arg_ip country names en;
        \$peer_code source=\$arg_ip country iso_code;
        \$peer_region source=\$arg_ip subdivisions 0 names en;
        \$peer_city source=\$arg_ip city names en;
    }
    server {
        listen 127.0.0.1:$peer_port;
        location / {
            default_type application/json;
            return 200 '{"code":0,"data":{"country":"\$peer_country","country_id":"\$peer_code","area":"","area_id":"","region":"\$peer_region","region_id":"","city":"\$peer_city","city_id":"","county":"","county_id":"-1","isp":"","isp_id":"","ip":"\$arg_ip"}}';
        }
    }
PEER
        )
    else
        echo "load.sh: no $geoip2_module (scripts/install-deps.sh test installs it): no peer" >&2
    fi
fi

mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
$peer_module
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
worker_processes 2;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_requests 10000000;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        location / {
            default_type application/json;
            return 200 '$fixed_body';
        }
    }
$peer_server
}
CONF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" -g 'daemon off;' &
nginx_pid=$!
sleep 0.5
[ "$(body_of "$nginx_port" /)" = "$fixed_body" ] || { cat "$work/nginx/error.log" >&2; exit 1; }
[ -z "$peer_port" ] || [[ $(body_of "$peer_port" "/service/getIpInfo.php?ip=8.8.8.8") == *'"ip":"8.8.8.8"'* ]] ||
    { cat "$work/nginx/error.log" >&2; exit 1; }

connections=64
echo "quellory-service ($service_program, 2 threads), the epoll floor (2 threads) and nginx (2 workers) on 127.0.0.1,"
echo "wrk -t2 -c$connections,"
echo "$runs runs of $seconds s each, taking turns; answers of $size bytes on average, nginx's of ${#fixed_body}"
echo "data: $data, layered on $country_data"
: >"$work/service.runs"
: >"$work/floor.runs"
: >"$work/nginx.runs"
: >"$work/peer.runs"
nginx_workers=$(pgrep -P "$nginx_pid" | tr '\n' ' ')
for _ in $(seq "$runs"); do
    # shellcheck disable=SC2086 # one argument per worker
    watched_run "$service_port" $connections "$seconds" "$service_pid" >>"$work/service.runs"
    watched_run "$floor_port" $connections "$seconds" "$floor_pid" >>"$work/floor.runs"
    [ -z "$peer_port" ] || watched_run "$peer_port" $connections "$seconds" $nginx_workers >>"$work/peer.runs"
    watched_run "$nginx_port" $connections "$seconds" $nginx_workers >>"$work/nginx.runs"
done

column() { awk -v c="$1" '{ print $c }' "$2" | spread; }
report() {
    local name=$1 runs_file=$2
    printf '%-22s %s req/s, p50 %s us, p99 %s us, failed %s\n' "$name" "$(column 1 "$runs_file")" \
        "$(column 2 "$runs_file")" "$(column 3 "$runs_file")" "$(column 4 "$runs_file")"
}
report "location route:" "$work/service.runs"
report "epoll floor:" "$work/floor.runs"
report "nginx return 200:" "$work/nginx.runs"
waits() {
    printf '%-22s %s us of the cores and %s us in the run queue a request, %s requests a wake-up\n' "$1" \
        "$(column 7 "$2")" "$(column 5 "$2")" "$(column 6 "$2")"
}
echo "where requests go:"
waits "  the service:" "$work/service.runs"
waits "  the floor:" "$work/floor.runs"
[ -z "$peer_port" ] || waits "  nginx + GeoIP2:" "$work/peer.runs"
waits "  nginx return 200:" "$work/nginx.runs"
[ -z "$peer_port" ] || report "nginx + GeoIP2 (peer):" "$work/peer.runs"
# Each run's ratios of requests a second and of p99, the first server's over the second's of the same
# turn, as median [min .. max] of the runs; both files have a line a run, of as many columns.
ratios() {
    local label=$1 over=$2 under=$3
    paste "$over" "$under" | awk '{ printf "%.3f\n", $1 / $(NF / 2 + 1) }' >"$work/ratios"
    paste "$over" "$under" | awk '{ printf "%.2f\n", $3 / $(NF / 2 + 3) }' >"$work/p99-ratios"
    printf '%-34s %s req/s, p99 %s\n' "$label" "$(spread <"$work/ratios")" "$(spread <"$work/p99-ratios")"
}
echo "ratios of each run's figures:"
ratios "  the service to the floor:" "$work/service.runs" "$work/floor.runs"
ratios "  the service to nginx return 200:" "$work/service.runs" "$work/nginx.runs"
ratios "  nginx return 200 to the floor:" "$work/nginx.runs" "$work/floor.runs"
if [ -n "$peer_port" ]; then
    ratios "  the service to the peer:" "$work/service.runs" "$work/peer.runs"
    ratios "  the peer to the floor:" "$work/peer.runs" "$work/floor.runs"
fi

# Half the peak: each connection waits 10 ms after its answer, so the rate is set by how many there are.
peak=$(awk '{ print $1 }' "$work/service.runs" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
paced=$(((peak / 2 + 50) / 100))
# nginx at the same pace is the floor of that tail on these cores.
: >"$work/paced.runs"
: >"$work/nginx-paced.runs"
for _ in $(seq "$runs"); do
    PACE_MS=10 wrk_run "$service_port" "$paced" "$seconds" >>"$work/paced.runs"
    PACE_MS=10 wrk_run "$nginx_port" "$paced" "$seconds" >>"$work/nginx-paced.runs"
done
paced_report() {
    printf '%-22s %s req/s with %s connections each pacing 10 ms, p50 %s us, p99 %s us, failed %s\n' "$1" \
        "$(column 1 "$2")" "$paced" "$(column 2 "$2")" "$(column 3 "$2")" "$(column 4 "$2")"
}
paced_report "at half the peak:" "$work/paced.runs"
paced_report "nginx at that pace:" "$work/nginx-paced.runs"
stop_service

# Peak memory and the tail with 1,000 connections kept alive for the whole run: a fresh service each
# run, then nginx and the floor with as many.
: >"$work/rss"
: >"$work/thousand.runs"
: >"$work/nginx-thousand.runs"
: >"$work/floor-thousand.runs"
for _ in $(seq "$runs"); do
    start_service
    wrk_run "$service_port" 1000 "$seconds" >>"$work/thousand.runs"
    awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$service_pid/status" >>"$work/rss"
    stop_service
    wrk_run "$nginx_port" 1000 "$seconds" >>"$work/nginx-thousand.runs"
    wrk_run "$floor_port" 1000 "$seconds" >>"$work/floor-thousand.runs"
done
failed=$(awk '{ failed += $4 } END { print failed + 0 }' "$work/thousand.runs")
[ "$failed" = 0 ] || echo "load.sh: $failed requests failed with 1,000 connections" >&2
report "1,000 connections:" "$work/thousand.runs"
report "nginx with as many:" "$work/nginx-thousand.runs"
report "the floor with as many:" "$work/floor-thousand.runs"
ratios "  the service to nginx return 200:" "$work/thousand.runs" "$work/nginx-thousand.runs"
ratios "  the service to the floor:" "$work/thousand.runs" "$work/floor-thousand.runs"
echo "peak memory:           $(spread <"$work/rss") MiB resident with 1,000 keep-alive connections, data loaded"
