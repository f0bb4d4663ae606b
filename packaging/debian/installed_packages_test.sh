#!/usr/bin/env bash
# Installs both packages on this machine as a user would, then checks that they work with nothing else
# set up: the units that systemd would run, only the local socket enabled, and the program's lookups
# and window against the service that the socket starts, with no option and no variable. Removes and
# purges them afterwards, checking what each step leaves. apt runs in a network namespace of its own, so
# it cannot download anything, and so does everything else: nothing reaches a real host.
# Needs root, and neither package installed beforehand.
#   installed_packages_test.sh PROGRAM.deb SERVICE.deb SOURCE_DIR WORK
set -euo pipefail
program=$(realpath "$1")
service=$(realpath "$2")
source=$3
work=$4
mkdir -p "$work/home"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
unit_folder=/usr/lib/systemd/system
units=(quellory-local.socket quellory-local.service quellory-service.service quellory-update-data.service
    quellory-update-data.timer)
expected_answer=$'中国\n华南\n广东省\n广州市\n电信\n202.96.128.86'
# A service of the installed program's, however it was started.
installed_service_runs() { pgrep -f '^/usr/bin/quellory-service( |$)' >/dev/null; }

trap 'dpkg --purge quellory quellory-service >/dev/null 2>&1 || true' EXIT
if ! unshare --net apt-get install -y -q --no-install-recommends "$program" "$service" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log"
    echo "FAIL: apt could not install the packages without downloading anything"
    exit 1
fi

# What systemd would read: every shipped unit, and which of them the installation enabled.
if ! systemd-analyze verify "${units[@]/#/$unit_folder/}" >"$work/verify.log" 2>&1; then
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
fi
declare -A expected_state=(
    [quellory-local.socket]=enabled
    [quellory-local.service]=static
    [quellory-service.service]=disabled
    [quellory-update-data.service]=static
    [quellory-update-data.timer]=disabled
)
for unit in "${units[@]}"; do
    state=$(systemctl is-enabled "$unit" 2>&1 || true)
    [ "$state" = "${expected_state[$unit]}" ] || fail "$unit is $state after installation, not ${expected_state[$unit]}"
done
{ [ "$(readlink /var/lib/quellory-data/location-data)" = /usr/share/quellory-service/ip2region.db ] &&
    [ "$(readlink /var/lib/quellory-data/country-data)" = /usr/share/quellory-service/geo-whois-asn-country-ipv4.mmdb ]; } ||
    fail "the data that the units read is not the packaged data: $(ls -l /var/lib/quellory-data 2>&1)"
! installed_service_runs || fail "a service runs before anything connected"

# As a user would: no option, no variable, no settings file of the user's own.
status=0
env -u QUELLORY_SERVICE -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS HOME="$work/home" \
    "$source/tests/with_program_window.sh" /usr/bin/quellory "$source/tests/support/use_installed_packages.sh" "$work" \
    >"$work/use.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "using the installed packages ended with status $status: $(cat "$work/use.log")"
read -r lookup_status lookup_ms <"$work/lookup.status" || true
{ [ "${lookup_status:-}" = 0 ] && [ "$(cat "$work/lookup.out")" = "$expected_answer" ]; } ||
    fail "quellory --lookup 202.96.128.86 ended with ${lookup_status:-nothing}: $(cat "$work/lookup.out" "$work/lookup.err")"
{ [ "$(cat "$work/my-address.status")" = 0 ] && [ "$(cat "$work/my-address.out")" = 127.0.0.1 ]; } ||
    fail "quellory --my-address gave: $(cat "$work/my-address.out" "$work/my-address.err")"
[ "$(cat "$work/result")" = "$expected_answer" ] || fail "the window's query showed: $(cat "$work/result")"
[ ! -s "$work/before-connection" ] || fail "a service ran before the first connection"
grep -q ' info started .* socket=systemd ' "$work/service.log" || fail "the service did not serve on the socket passed"
[ "$(cat "$work/service.status")" = 0 ] || fail "the service ended with status $(cat "$work/service.status")"
if [ "$failures" -ne 0 ]; then
    echo "the service was started as: $(cat "$work/activation")"
    echo "its log:"
    cat "$work/service.log"
fi
echo "installed: from the first connection to the answer of quellory --lookup, ${lookup_ms:-?} ms;" \
    "the service's memory once it had answered: $(cat "$work/memory")"

# Removal stops and masks the local socket, as Debian's helpers do; purge leaves nothing behind.
dpkg --remove quellory quellory-service >"$work/remove.log" 2>&1 || fail "dpkg --remove: $(cat "$work/remove.log")"
for unit in "${units[@]}"; do
    state=$(systemctl is-enabled "$unit" 2>&1 || true)
    [ "$state" != enabled ] || fail "$unit is still enabled after removal"
done
! installed_service_runs || fail "a service runs after removal"
dpkg --purge quellory quellory-service >"$work/purge.log" 2>&1 || fail "dpkg --purge: $(cat "$work/purge.log")"
left=$(find /etc/systemd /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
    /etc/xdg/quellory /var/lib/quellory-data -name '*quellory*' 2>/dev/null || true)
[ -z "$left" ] || fail "purge left behind: $left"
[ "$failures" -eq 0 ]
