#!/usr/bin/env bash
# Runs the command lines that README.md and docs/*.md show in their code blocks, as written, against
# the build's own programs, and checks what each prints; the lines that cannot run here are named
# below with the reason. A shown line that is neither run nor named fails the test, and so does a
# named one that the documents no longer show. It runs in a network namespace of its own: the
# documents' example hosts are mapped to servers of the test's own on 127.0.0.1, and no other host
# can be reached whatever the programs do. Exits with 77 where no such namespace can be made.
#   docs_commands_test.sh SOURCE_DIR BUILD_DIR QUELLORY QUELLORY_SERVICE RECORDING_SERVER
set -euo pipefail
if [ -z "${DOCS_COMMANDS_ISOLATED:-}" ]; then
    if ! command -v ip >/dev/null || ! unshare -rn true 2>/dev/null; then
        echo "SKIP: no network namespace of the test's own can be made here, and no command may reach a real host"
        exit 77
    fi
    DOCS_COMMANDS_ISOLATED=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
source_dir=$1
build_dir=$2
quellory=$3
service=$4
recording_server=$5

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in ${pids[@]+"${pids[@]}"}; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# As a reader would type them: the built programs first on PATH, ./build the build, a home of its own.
mkdir "$work/bin" "$work/home" "$work/xdg" "$work/recorded"
ln -s "$quellory" "$work/bin/quellory"
ln -s "$service" "$work/bin/quellory-service"
ln -s "$build_dir" "$work/build"
export PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_DIRS="$work/xdg"
unset QUELLORY_SERVICE XDG_CONFIG_HOME
cd "$work"
printf '# two addresses of a list\n202.96.128.86\n\n8.8.8.8\n' >addresses.txt

shown=$(cd "$source_dir" && "$source_dir/tests/docs_command_lines.sh" README.md docs/*.md)
shown_lines=$(cut -f 2- <<<"$shown")
declare -A handled
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# Marks LINE as handled, failing where no document shows it any more.
claim() {
    if grep -qxF -- "$1" <<<"$shown_lines"; then
        handled[$1]=1
    else
        fail "no document shows any more: $1"
    fi
}

# Each line of the documents that matches the extended regular expression, handled: at least one must.
claim_matching() {
    local line matched=0
    while IFS= read -r line; do
        handled[$line]=1
        matched=1
    done < <(grep -E -- "$1" <<<"$shown_lines")
    [ "$matched" -eq 1 ] || fail "no document shows any more a line like: $1"
}

# Lines that the documents show for reading, not typing, or that cannot run here: LINE REASON.
not_run() {
    claim "$1"
    echo "not run: $1 ($2)"
}

# The documents' example places, mapped to this test's own.
recording_port=""
mapped() {
    local line=$1
    line=${line//http:\/\/geo.example.com:8080/http:\/\/127.0.0.1:$recording_port}
    line=${line//https:\/\/geo.example.com/https:\/\/127.0.0.1:$recording_port}
    line=${line//\/usr\/share\/quellory-service\//build\/service\/}
    line=${line//\/var\/log\/nginx\/access.log/access.log}
    line=${line//-B build-deb/-B $work\/build-deb}
    printf '%s' "$line"
}

report() {
    echo "  status $status; standard output:"
    sed 's/^/    /' "$work/out"
    echo "  standard error:"
    sed 's/^/    /' "$work/err"
}

# Runs LINE (its places mapped, WORDS added) in the folder $from, else here, and calls CHECK, which
# reads $status and the files out and err.
status=0
run() {
    local line=$1 check=$2 words=${3:-}
    claim "$line"
    line="$(mapped "$line")${words:+ $words}"
    echo "\$ $line"
    status=0
    (cd "${from:-$work}" && bash -c "$line") >"$work/out" 2>"$work/err" </dev/null || status=$?
    "$check" || { fail "$line"; report; }
}

# Runs COMMAND... until it succeeds, a minute at the most: a busy machine may be slow.
eventually() {
    for _ in $(seq 1 600); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Runs LINE (its places mapped) in the background until CHECK passes.
run_live() {
    local line=$1 check=$2 passed=0 pid
    claim "$line"
    line=$(mapped "$line")
    echo "\$ $line"
    setsid bash -c "$line" >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    eventually "$check" || passed=1
    kill -- -"$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    [ "$passed" -eq 0 ] || { fail "$line"; report; }
}

# --- the set-up, the packages and the system's own services -----------------------------------------
not_run './scripts/run.sh' 'CI runs it: it builds and starts the window, and this test runs inside its suite'
not_run './scripts/test.sh' 'CI runs it: it runs the suite that this test is part of'
not_run 'cmake --build build-deb -j2 --target package' 'builds the whole program again: many minutes on two cores'
not_run 'sudo apt install ./build-deb/quellory_*_amd64.deb ./build-deb/quellory-service_*_amd64.deb' 'installs packages into the system'
claim_matching "^printf '[^']*' \| sudo tee -a /etc/default/quellory-service && sudo systemctl "
echo "not run: the two data switches (sudo tee into /etc/default, systemctl: they change the system)"
not_run 'sudo systemctl start quellory-update-data.service' "systemd's unit of the installed package"
not_run 'sudo systemctl enable --now quellory-update-data.timer' "systemd's unit of the installed package"
# What the documents show for reading.
not_run 'QUELLORY_DATA=/var/lib/quellory-data/location-data' 'a line of /etc/default/quellory-service'
not_run 'QUELLORY_DATA_URL=https://download.db-ip.com/free/dbip-city-lite-%Y-%m.mmdb.gz' 'a line of /etc/default/quellory-service'
not_run 'QUELLORY_OPTIONS=--data-credit db-ip' 'a line of /etc/default/quellory-service'
not_run 'instances = ceil(request rate / (0.5 × per-instance peak)) + 1' 'a formula'
claim_matching '^[0-9-]+T[0-9:.]+Z (warning client over its rate limit|error accepting connections failed):? '
echo "not run: the log lines of a client over its rate and of failing accepts (events this test does not cause)"

# --- the service from a build, answering at 127.0.0.1:8080 (the namespace's port is free) ------------
service_line='./build/service/quellory-service --data build/service/ip2region.db --country-data build/service/geo-whois-asn-country-ipv4.mmdb'
claim "$service_line"
echo "\$ $service_line"
bash -c "$service_line" 2>"$work/service.log" &
pids+=($!)
if ! eventually curl -sf -o "$work/healthz" http://127.0.0.1:8080/healthz 2>/dev/null ||
    [ "$(head -n 1 "$work/healthz")" != ok ]; then
    fail "the service answers no /healthz at 127.0.0.1:8080"
    cat "$work/service.log"
    exit 1
fi
echo "  /healthz: $(tr '\n' ' ' <"$work/healthz")"

# A log line's shape: its level and message, then its keys in order, without the values.
shape() {
    sed -E 's/^[0-9-]+T[0-9:.]+Z //; s/=("[^"]*"|[^ ]*)/=/g'
}
log_lines=0
while IFS= read -r line; do
    handled[$line]=1
    log_lines=$((log_lines + 1))
    if ! grep -qxF -- "$(shape <<<"$line")" < <(shape <"$work/service.log"); then
        fail "the service's log has no line of the shape of: $line"
        echo "  its log:"
        sed 's/^/    /' "$work/service.log"
    fi
done < <(grep -E '^[0-9-]+T[0-9:.]+Z (info started|warning data older than its limit):? ' <<<"$shown_lines")
[ "$log_lines" -eq 2 ] || fail "the start line and the data's age warning are not both shown any more"

# The metrics of the excerpt, each among those that the service's /metrics names.
curl -sf http://127.0.0.1:8080/metrics >"$work/metrics"
metrics=0
while IFS= read -r line; do
    handled[$line]=1
    metrics=$((metrics + 1))
    name=${line%%[{ ]*}
    grep -qE "^${name}[{ ]" "$work/metrics" || fail "/metrics names no $name, which the excerpt shows"
done < <(grep -E '^quellory_[a-z_]+(\{[^}]*\})? [0-9]+$' <<<"$shown_lines")
[ "$metrics" -gt 0 ] || fail "no excerpt of /metrics is shown any more"

# --- the program's settings: the lookups below ask the service above through them --------------------
settings_checked() {
    [ "$status" -eq 0 ] && [ "$(cat "$HOME/.config/quellory/quellory.conf")" = "$(printf '[General]\nservice=http://127.0.0.1:8080')" ]
}
run "mkdir -p ~/.config/quellory && printf '[General]\\nservice=http://127.0.0.1:8080\\n' > ~/.config/quellory/quellory.conf" settings_checked

# --- the lookups from a terminal -----------------------------------------------------------------------
six_lines() {
    [ "$status" -eq 0 ] && [ "$(wc -l <out)" -eq 6 ] && [ "$(sed -n 1p out)" = 中国 ] &&
        [ "$(sed -n 6p out)" = 202.96.128.86 ] && [ ! -s err ]
}
run 'quellory --lookup 202.96.128.86' six_lines

caller_address() {
    [ "$status" -eq 0 ] && [ "$(cat out)" = 127.0.0.1 ]
}
run 'quellory --my-address' caller_address

# A list's lines: ADDRESS... in order, six fields each, the first the address.
list_of() {
    [ "$(cut -f 1 out)" = "$(printf '%s\n' "$@")" ] && [ -z "$(awk -F '\t' 'NF != 6' out)" ]
}
listed() {
    [ "$status" -eq 0 ] && list_of 202.96.128.86 8.8.8.8 && [ "$(cut -f 2 out)" = "$(printf '中国\n美国')" ] &&
        cp out service-list
}
run 'quellory --lookup - < addresses.txt' listed

json_object() {
    [ "$status" -eq 0 ] && [ "$(wc -l <out)" -eq 1 ] &&
        jq -e '.address == "8.8.8.8" and .country == "美国" and .country_id == "US" and has("operator")' out >/dev/null
}
run 'quellory --lookup 8.8.8.8 --json' json_object

# The build's data holds IPv4 alone: the service refuses the address, and the lookup fails.
ipv6_refused() {
    [ "$status" -eq 1 ] && [ ! -s out ] && grep -qF 'quellory: 2001:4860:4860::8888: ' err
}
run 'quellory --lookup 2001:4860:4860::8888' ipv6_refused

two_in_order() {
    [ "$status" -eq 0 ] && list_of 1.2.3.4 8.8.8.8 && [ ! -s err ]
}
run 'quellory --lookup 1.2.3.4 --lookup 8.8.8.8' two_in_order

offline_list() {
    [ "$status" -eq 0 ] && list_of 202.96.128.86 8.8.8.8 && [ "$(sed -n 1p out | cut -f 2)" = 中国 ]
}
run 'quellory --lookup - --data /usr/share/quellory-service/ip2region.db < addresses.txt' offline_list

as_the_service() {
    [ "$status" -eq 0 ] && cmp -s out service-list
}
run 'quellory --lookup - --data /usr/share/quellory-service/ip2region.db --country-data /usr/share/quellory-service/geo-whois-asn-country-ipv4.mmdb < addresses.txt' as_the_service

# A live log: the first line's answer must come out before the next line is written.
log_line() {
    printf '%s - - [18/Dec/2026:09:30:00 +0000] "GET / HTTP/1.1" 200 612\n' "$1"
}
log_line 202.96.128.86 >access.log
live_lines() {
    grep -qE "$1" out || return 1
    [ -s access.log.next ] || { log_line 8.8.8.8 | tee -a access.log >access.log.next; return 1; }
    grep -qE "$2" out
}
annotated() {
    live_lines '^202\.96\.128\.86 \[中国 [^]]*\] - - \[18/Dec' '^8\.8\.8\.8 \[美国[^]]*\] - - \[18/Dec'
}
run_live 'tail -f /var/log/nginx/access.log | quellory --annotate' annotated

rm access.log.next
log_line 202.96.128.86 >access.log
looked_up_live() {
    live_lines $'^202\\.96\\.128\\.86\t中国\t' $'^8\\.8\\.8\\.8\t美国\t'
}
run_live "tail -f /var/log/nginx/access.log | stdbuf -oL cut -d ' ' -f 1 | quellory --lookup -" looked_up_live

# --- another service: the window's lines, with a lookup added so that they end and show what they ask --
"$recording_server" 0 "$work/recorded" &
pids+=($!)
eventually test -e "$work/recorded/port" || { fail "the recording server wrote no port"; exit 1; }
recording_port=$(cat "$work/recorded/port")
asked_with_path() {
    [ "$status" -eq 0 ] && eventually test -e recorded/head-1 &&
        [ "$(head -n 1 recorded/head-1)" = $'GET /quellory/service/getIpInfo.php?ip=202.96.128.86 HTTP/1.1\r' ]
}
run 'quellory --service http://geo.example.com:8080/quellory' asked_with_path '--lookup 202.96.128.86'

# The recording server speaks no TLS: the lookup fails, naming the service the variable gave.
asked_over_tls() {
    [ "$status" -eq 1 ] && grep -qF "(service https://127.0.0.1:$recording_port)" err
}
run 'QUELLORY_SERVICE=https://geo.example.com quellory' asked_over_tls '--lookup 202.96.128.86'

# --- an install for oneself: all of it under the prefix, nothing in the system's folders ----------------
installed_under_prefix() {
    local prefix=$work/root$HOME/.local
    [ "$status" -eq 0 ] && [ -x "$prefix/bin/quellory" ] &&
        [ -f "$prefix/share/applications/com.quellory.Quellory.desktop" ] &&
        [ -f "$prefix/share/metainfo/com.quellory.Quellory.metainfo.xml" ] &&
        [ -z "$(find "$work/root" -type f ! -path "$prefix/*")" ] &&
        "$prefix/bin/quellory" --version >/dev/null
}
# DESTDIR keeps a wrong line from writing to the system's folders.
DESTDIR=$work/root run 'cmake --install build --prefix ~/.local' installed_under_prefix

# --- the packages' build tree: configured, its package target there, not built (minutes) ----------------
packages_configured() {
    [ "$status" -eq 0 ] &&
        grep -qxF 'set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME "quellory")' build-deb/CPackConfig.cmake &&
        grep -qxF 'set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME "quellory-service")' build-deb/CPackConfig.cmake &&
        cmake --build build-deb --target help | grep -x '\.\.\. package' >/dev/null # not -q: pipefail
}
# From the sources, as written; the tree itself goes here.
from=$source_dir run 'cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DQUELLORY_TESTS=OFF' packages_configured

# --- a lookup line that none of the above knows, new or changed in a document: as it is, it must answer --
answered() {
    [ "$status" -eq 0 ] && [ -s out ] && [ ! -s err ]
}
terminal_line='^quellory .*--(lookup|my-address|annotate|help|version)'
while IFS=$'\t' read -r at line; do
    if [ -z "${handled[$line]:-}" ] && [[ $line =~ $terminal_line ]]; then
        echo "$at: a lookup line that this test does not know yet:"
        run "$line" answered
    fi
done <<<"$shown"

# --- every line shown is handled -------------------------------------------------------------------------
while IFS=$'\t' read -r at line; do
    [ -n "${handled[$line]:-}" ] || fail "$at: neither run here nor named as not run: $line"
done <<<"$shown"
[ "$failed" -eq 0 ] || exit 1
echo "every command line shown in README.md and docs/*.md ran, or is named above as not run here"
