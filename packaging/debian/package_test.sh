#!/usr/bin/env bash
# Makes the Debian packages of a build and checks them: their files and fields, lintian (any error
# fails), that apt resolves their installation here, and that the packaged program shows its window
# on a virtual X display. The program's version text, the package version and the metainfo release
# must agree. Then, as root, installs both on this machine, as a user would, and checks that they work
# with nothing else set up: the units that systemd would run, the program's lookups and window against
# the service that the enabled socket starts, and what removal and purge leave. Skips (77) where
# dpkg-deb is missing, or where the program cannot be started without network; says why it installs
# nothing where it cannot. Every program runs in a network namespace of its own: nothing reaches a real host.
#   package_test.sh CPACK BUILD_DIR SOURCE_DIR
set -euo pipefail
cpack=$1
build=$2
source=$3
id=com.quellory.Quellory

if ! command -v dpkg-deb >/dev/null; then
    echo "SKIP: dpkg-deb is missing, so no Debian package can be made or read here"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack made no packages"
    exit 1
fi
arch=$(dpkg --print-architecture)
program=$(echo "$work"/quellory_*_"$arch".deb)
service=$(echo "$work"/quellory-service_*_"$arch".deb)
[ -f "$program" ] && [ -f "$service" ] || {
    ls "$work"
    echo "FAIL: not one quellory and one quellory-service package for $arch"
    exit 1
}

# The files each package holds, without its folders.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort; }
expected_program=(
    ./usr/bin/quellory
    ./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/quellory/libquellory-window.so
    ./usr/share/applications/$id.desktop
    ./usr/share/doc/quellory/changelog.Debian.gz
    ./usr/share/doc/quellory/copyright
    ./usr/share/man/man1/quellory.1.gz
    ./usr/share/metainfo/$id.metainfo.xml
)
for icon in "$source"/resources/icons/quellory-*.png; do
    size=${icon##*quellory-}
    size=${size%.png}
    expected_program+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
expected_service=(
    ./etc/xdg/quellory/quellory.conf
    ./usr/bin/quellory-service
    ./usr/bin/quellory-update-data
    ./usr/lib/systemd/system/quellory-local.service
    ./usr/lib/systemd/system/quellory-local.socket
    ./usr/lib/systemd/system/quellory-service.service
    ./usr/lib/systemd/system/quellory-update-data.service
    ./usr/lib/systemd/system/quellory-update-data.timer
    ./usr/share/doc/quellory-service/changelog.Debian.gz
    ./usr/share/doc/quellory-service/copyright
    ./usr/share/man/man1/quellory-service.1.gz
    ./usr/share/man/man1/quellory-update-data.1.gz
    ./usr/share/quellory-service/geo-whois-asn-country-CREDIT.txt
    ./usr/share/quellory-service/geo-whois-asn-country-ipv4.mmdb
    ./usr/share/quellory-service/geo-whois-asn-country-ipv4.mmdb.licence
    ./usr/share/quellory-service/ip2region-CREDIT.txt
    ./usr/share/quellory-service/ip2region.db
    ./usr/share/quellory-service/ip2region.db.licence
)
[ "$(files "$program")" = "$(printf '%s\n' "${expected_program[@]}" | sort)" ] ||
    fail "quellory holds other files than expected:" $'\n'"$(files "$program")"
[ "$(files "$service")" = "$(printf '%s\n' "${expected_service[@]}" | sort)" ] ||
    fail "quellory-service holds other files than expected:" $'\n'"$(files "$service")"

# Every field a package needs, with the dependencies that dpkg-shlibdeps found beside those given.
field() { dpkg-deb -f "$1" "$2"; }
for deb in "$program" "$service"; do
    for name in Section Priority Maintainer Homepage; do
        [ -n "$(field "$deb" "$name")" ] || fail "${deb##*/} has no $name"
    done
    [ "$(field "$deb" Description | wc -l)" -ge 3 ] || fail "${deb##*/} has no long description"
done
program_depends=$(field "$program" Depends)
# libwayland-client, which asks a Wayland compositor whether it draws title bars, is linked.
for dependency in 'libcurl4 (>= 7.85)' 'xdg-utils' 'libqt6widgets6 (>= ' 'libwayland-client0 (>= ' 'libc6 (>= '; do
    [[ ", $program_depends," == *", $dependency"* ]] || fail "quellory's Depends has no $dependency: $program_depends"
done
[ "$(field "$program" Recommends)" = "quellory-service, fonts-wqy-microhei, qt6-wayland, ca-certificates" ] ||
    fail "quellory recommends $(field "$program" Recommends)"
# libmaxminddb, which reads MaxMind DB data, is linked: dpkg-shlibdeps finds it.
service_depends=$(field "$service" Depends)
for dependency in 'curl' 'jq' 'iso-codes' 'init-system-helpers (>= ' 'libc6 (>= ' 'libmaxminddb0 (>= '; do
    [[ ", $service_depends," == *", $dependency"* ]] || fail "quellory-service's Depends has no $dependency: $service_depends"
done
# The service's scripts enable the local socket, and only that; the program has none. The settings
# file is the administrator's to change.
dpkg-deb -e "$service" "$work/service-control"
dpkg-deb -e "$program" "$work/program-control"
[ "$(cd "$work/service-control" && ls)" = "$(printf '%s\n' conffiles control md5sums postinst postrm prerm)" ] ||
    fail "quellory-service's control files are $(ls "$work/service-control")"
[ "$(cd "$work/program-control" && ls)" = "$(printf '%s\n' control md5sums)" ] ||
    fail "quellory's control files are $(ls "$work/program-control")"
[ "$(cat "$work/service-control/conffiles")" = /etc/xdg/quellory/quellory.conf ] ||
    fail "quellory-service's conffiles are $(cat "$work/service-control/conffiles")"
for script in postinst prerm postrm; do
    units=$(grep -o 'quellory-[a-z-]*\.[a-z]*' "$work/service-control/$script" | sort -u | tr '\n' ' ')
    [[ $units == "quellory-local.service quellory-local.socket " || $units == "quellory-local.socket " ]] ||
        fail "quellory-service's $script names $units"
done

# Errors fail; what lintian says besides is shown.
lintian --fail-on error --display-info --tag-display-limit 0 "$program" "$service" || fail "lintian reports errors"

for deb in "$program" "$service"; do
    apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
        fail "apt cannot install ${deb##*/}: $(cat "$work/apt.log")"
done

# The same version everywhere: the window's caption, the package, the metainfo release.
version=$(field "$program" Version)
upstream=${version%-*}
[ "$(field "$service" Version)" = "$version" ] || fail "quellory-service is $(field "$service" Version), quellory $version"
root=$work/root
dpkg-deb -x "$program" "$root"
dpkg-deb -x "$service" "$root"
grep -q "<release version=\"$upstream\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo has no release $upstream"
# shellcheck disable=SC2016 # expanded by the inner shell
window=0
caption=$("$source/tests/with_program_window.sh" "$root/usr/bin/quellory" bash -c 'xdotool getwindowname "$WINDOW"') ||
    window=$?
if [ "$window" -eq 0 ]; then
    [ "$caption" = "Quellory$upstream" ] || fail "the packaged program's caption is '$caption', not Quellory$upstream"
elif [ "$window" -ne 77 ]; then
    fail "the packaged program showed no window: $caption"
fi

# The service and its units find each other and the data that the update keeps current, and so do
# the data update and its unit; the program's settings file names the local socket's address.
for unit in quellory-service.service quellory-local.service; do
    # shellcheck disable=SC2016 # the unit's own words, expanded by systemd
    grep -q '^ExecStart=/usr/bin/quellory-service .*--data ${QUELLORY_DATA} --country-data ${QUELLORY_COUNTRY_DATA} ' \
        "$root/usr/lib/systemd/system/$unit" || fail "$unit does not run the packaged service"
    { grep -qx 'Environment=QUELLORY_DATA=/var/lib/quellory-data/location-data' "$root/usr/lib/systemd/system/$unit" &&
        grep -qx 'Environment=QUELLORY_COUNTRY_DATA=/var/lib/quellory-data/country-data' \
            "$root/usr/lib/systemd/system/$unit"; } ||
        fail "$unit does not read the data that quellory-update-data keeps current"
done
grep -qxF "ExecStart=/bin/sh -c '/usr/bin/quellory-update-data --country; country=\$\$?; /usr/bin/quellory-update-data; detail=\$\$?; /usr/bin/quellory-update-data --ipv6 && exit \$\$((country | detail))'" \
    "$root/usr/lib/systemd/system/quellory-update-data.service" ||
    fail "quellory-update-data.service does not run the packaged command for the three files"
local_address=$(sed -n 's/^ListenStream=//p' "$root/usr/lib/systemd/system/quellory-local.socket")
[[ $local_address == 127.0.0.1:* ]] || fail "the local socket listens on $local_address, not on loopback"
grep -qx "service=http://$local_address" "$root/etc/xdg/quellory/quellory.conf" ||
    fail "the program's settings file does not name the local socket's address $local_address"
# Read whole before it is searched: grep -q stops at the first match, and a program still writing
# its help would die of SIGPIPE, which pipefail counts as a failure.
service_help=$("$root/usr/bin/quellory-service" --help)
grep -q '=/usr/share/quellory-service/ip2region.db' <<<"$service_help" ||
    fail "the packaged service does not read the packaged data"

[ "$failures" -eq 0 ] || exit 1
echo "packages in order: $(basename "$program"), $(basename "$service")"

# Installed, as a user installs them, the first lookup must answer with nothing else set up.
installed=skipped
if [ "$(id -u)" -ne 0 ]; then
    echo "not installed here: installing packages needs root"
elif dpkg-query -W -f='${Status}\n' quellory quellory-service 2>/dev/null | grep -q 'installed'; then
    echo "not installed here: quellory or quellory-service is installed on this machine already, and stays as it is"
elif [ "$window" -ne 0 ]; then
    echo "not installed here: the program's window cannot be shown here"
else
    "$source/packaging/debian/installed_packages_test.sh" "$program" "$service" "$source" "$work/installed" || exit 1
    installed=checked
fi
if [ "$window" -eq 77 ]; then
    echo "$caption"
    echo "SKIP: the packaged program's window was not checked"
    exit 77
fi
[ "$installed" = checked ] || { echo "SKIP: the installed packages were not checked"; exit 77; }
