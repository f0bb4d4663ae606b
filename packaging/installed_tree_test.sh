#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads from there: the
# program, the desktop entry and the AppStream metainfo as their validators see them, and the icon
# at every drawn size in its hicolor folder. Then the web service: its program, data, data credit,
# its systemd units for a server and for this computer (a socket), and that the installed program
# serves from the installed data; its data update command with its unit and timer; nothing enabled.
#   installed_tree_test.sh CMAKE BUILD_DIR ICON_SOURCE_DIR
set -euo pipefail
cmake=$1
build=$2
icon_sources=$3
id=com.quellory.Quellory

prefix=$(mktemp -d)
service_pid=
trap '[ -z "$service_pid" ] || kill "$service_pid"; rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -x "$prefix/bin/quellory" ] || fail "bin/quellory is not an installed program"
[ -n "$(find "$prefix/lib" -path '*/quellory/libquellory-window.so' 2>/dev/null)" ] ||
    fail "no window module at lib/.../quellory/libquellory-window.so"
[ -f "$desktop" ] || fail "no desktop entry at share/applications/$id.desktop"
[ -f "$metainfo" ] || fail "no metainfo at share/metainfo/$id.metainfo.xml"

# Hints and warnings count as failures too.
if [ -f "$desktop" ]; then
    report=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
fi
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
# The metainfo's launchable must be the installed desktop entry.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

# The menu entry starts the installed program and shows the installed icon.
entry() { sed -n "s/^$1=//p" "$desktop"; }
program=$(entry Exec)
[ -x "$prefix/bin/${program%% *}" ] || fail "Exec=$program is not in bin/"
[ "$(entry Icon)" = "$id" ] || fail "Icon=$(entry Icon), not $id"

sizes=0
for source in "$icon_sources"/quellory-*.png; do
    size=${source##*quellory-}
    size=${size%.png}
    installed=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    sizes=$((sizes + 1))
    if ! cmp -s "$source" "$installed"; then
        fail "the ${size} px icon is not at share/icons/hicolor/${size}x${size}/apps/$id.png"
    elif [ "$(identify -format '%wx%h' "$installed")" != "${size}x${size}" ]; then
        fail "share/icons/hicolor/${size}x${size}/apps/$id.png is $(identify -format '%wx%h' "$installed")"
    fi
done
[ "$sizes" -gt 0 ] || fail "no icons in $icon_sources"

service_data=$prefix/share/quellory-service/ip2region.db
country_data=$prefix/share/quellory-service/geo-whois-asn-country-ipv4.mmdb
unit=$prefix/lib/systemd/system/quellory-service.service
[ -x "$prefix/bin/quellory-service" ] || fail "bin/quellory-service is not an installed program"
cmp -s "$build/service/ip2region.db" "$service_data" || fail "share/quellory-service/ip2region.db is not the fetched data"
grep -q "Apache License" "$prefix/share/quellory-service/ip2region-CREDIT.txt" || fail "no data credit beside the data"
cmp -s "$build/service/geo-whois-asn-country-ipv4.mmdb" "$country_data" ||
    fail "share/quellory-service/geo-whois-asn-country-ipv4.mmdb is not the fetched country file"
grep -q "https://www.nro.net/" "$prefix/share/quellory-service/geo-whois-asn-country-CREDIT.txt" ||
    fail "no credit to the NRO beside the country file"
# The installed data keeps the date its package was published, which the service tells as its age,
# and its licence is installed beside it, which the service tells too.
checked=$("$prefix/bin/quellory-service" --check-data "$service_data") || fail "the installed data does not load"
[[ "$checked" == *" data_ranges=683591 data_built=2022-05-25T15:16:01.000Z data_built_from=file-time "* &&
    "$checked" == *" data_licence=Apache-2.0" ]] ||
    fail "the installed data's check says: $checked"

# The unit runs the installed program on the installed data, as a user of its own without any capability.
for line in 'DynamicUser=yes' 'CapabilityBoundingSet=' 'NoNewPrivileges=yes' 'ProtectSystem=strict' \
    'Environment=QUELLORY_LISTEN=127.0.0.1:8080'; do
    grep -qx "$line" "$unit" || fail "the unit has no line $line"
done
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
program=${exec_start%% *}
[ "${program##*/}" = quellory-service ] || fail "ExecStart=$exec_start runs no quellory-service"
[[ "$exec_start" == *" --listen \${QUELLORY_LISTEN} "* ]] || fail "ExecStart=$exec_start does not listen where QUELLORY_LISTEN says"
[[ "$exec_start" == *" --data \${QUELLORY_DATA} --country-data \${QUELLORY_COUNTRY_DATA} "* ]] ||
    fail "ExecStart=$exec_start does not read QUELLORY_DATA and QUELLORY_COUNTRY_DATA"
configured_prefix=${program%/bin/quellory-service}
# The files that quellory-update-data keeps current, which the package links to the packaged data.
for line in 'Environment=QUELLORY_DATA=/var/lib/quellory-data/location-data' \
    'Environment=QUELLORY_COUNTRY_DATA=/var/lib/quellory-data/country-data'; do
    grep -qx "$line" "$unit" || fail "quellory-service.service has no line $line"
done

# The local service: a socket on loopback that starts it, on the same data, ending when idle.
local_socket=$prefix/lib/systemd/system/quellory-local.socket
local_unit=$prefix/lib/systemd/system/quellory-local.service
grep -qx 'ListenStream=127\.0\.0\.1:[0-9]*' "$local_socket" || fail "quellory-local.socket does not listen on loopback"
grep -qx 'WantedBy=sockets.target' "$local_socket" || fail "quellory-local.socket is not started with the sockets"
# shellcheck disable=SC2016 # the unit's own words, expanded by systemd
grep -qx "ExecStart=$configured_prefix/bin/quellory-service --data \${QUELLORY_DATA} --country-data \${QUELLORY_COUNTRY_DATA} --exit-when-idle [0-9]* .*" \
    "$local_unit" || fail "quellory-local.service does not run the installed service, ending when idle"
for line in 'DynamicUser=yes' 'CapabilityBoundingSet=' 'NoNewPrivileges=yes' 'ProtectSystem=strict' \
    'Environment=QUELLORY_DATA=/var/lib/quellory-data/location-data' \
    'Environment=QUELLORY_COUNTRY_DATA=/var/lib/quellory-data/country-data'; do
    grep -qx "$line" "$local_unit" || fail "quellory-local.service has no line $line"
done
# The program's system settings file is the package's alone: this install must not write into /etc.
[ ! -e /etc/xdg/quellory/quellory.conf ] || [ -n "$(dpkg-query -W -f='${Status}' quellory-service 2>/dev/null)" ] ||
    fail "the install put /etc/xdg/quellory/quellory.conf in place"

# The data update: its command, and a unit and a monthly timer that run it once enabled.
update_unit=$prefix/lib/systemd/system/quellory-update-data.service
timer=$prefix/lib/systemd/system/quellory-update-data.timer
"$prefix/bin/quellory-update-data" --help | grep -q -- '--registry URL' || fail "bin/quellory-update-data does not run"
# The country file, the detail file, then the IPv6 file.
command=$configured_prefix/bin/quellory-update-data
grep -qxF "ExecStart=/bin/sh -c '$command --country; country=\$\$?; $command; detail=\$\$?; $command --ipv6 && exit \$\$((country | detail))'" "$update_unit" ||
    fail "quellory-update-data.service does not run the installed command for the three files"
for line in 'Type=oneshot' 'StateDirectory=quellory-data' 'ProtectSystem=strict'; do
    grep -qx "$line" "$update_unit" || fail "quellory-update-data.service has no line $line"
done
for line in 'OnCalendar=*-*-08 03:00:00' 'Persistent=true' 'WantedBy=timers.target'; do
    grep -qxF "$line" "$timer" || fail "quellory-update-data.timer has no line $line"
done
# Enabled would mean a link in a .wants folder.
wants=$(find "$prefix/lib/systemd" -name '*.wants')
[ -z "$wants" ] || fail "units are enabled: $wants"

# The units name the configured prefix; verified with this prefix in its place, where the programs are.
mkdir "$prefix/verify"
for installed_unit in "$prefix"/lib/systemd/system/*; do
    sed "s#$configured_prefix/#$prefix/#g" "$installed_unit" >"$prefix/verify/${installed_unit##*/}"
done
# The manual pages that the units name are installed with the packages, not into this prefix.
systemd-analyze verify --man=no "$prefix"/verify/* || fail "systemd-analyze verify"

"$prefix/bin/quellory-service" --listen 127.0.0.1:0 --data "$service_data" --country-data "$country_data" \
    >"$prefix/service.out" 2>/dev/null &
service_pid=$!
for _ in $(seq 600); do
    grep -q '^listening on 127.0.0.1:' "$prefix/service.out" && break
    sleep 0.1
done
grep -q '^listening on 127.0.0.1:' "$prefix/service.out" || fail "the installed service did not start on its data"
kill -TERM "$service_pid"
wait "$service_pid" || fail "the installed service did not stop cleanly"
service_pid=

[ "$failures" -eq 0 ] &&
    echo "installed tree in order: program, desktop entry, metainfo, $sizes icon sizes; service, data, credit, units;" \
        "data update command, unit and timer"
exit "$failures"
