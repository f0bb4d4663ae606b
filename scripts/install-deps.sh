#!/usr/bin/env bash
# Installs the Debian packages that Quellory needs: for "run", those that building and running the
# program and its service need; for "test" (the default), also those of the tests, the benchmark, the
# sanitizer and fuzzing builds and the Debian packages.
# Works as root (no sudo needed) and as a user with sudo; skips apt when all is present.
#   install-deps.sh [run|test]
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libcurl4-openssl-dev libicu-dev libwayland-dev
    fonts-wqy-microhei xdg-utils
    libboost-dev libcli11-dev rapidjson-dev
    libmaxminddb-dev iso-codes
    curl jq # quellory-update-data fetches the data with them
)
# The service's build fetches its data with npm; a Node.js install may bring its own.
command -v npm >/dev/null || packages+=(npm)
case ${1:-test} in
run) ;;
test)
    packages+=(
        googletest libgtest-dev libssl-dev iproute2 xclip
        xvfb xauth xdotool imagemagick x11-utils
        clang libclang-rt-14-dev clang-format ccache
        libbenchmark-dev libxcb-damage0-dev
        desktop-file-utils appstream
        weston xwayland qt6-wayland
        systemd
        file lintian
        nginx libnginx-mod-http-geoip2 wrk bc valgrind
        mmdb-bin python3-maxminddb # the floors of the lookups from a terminal (bench/terminal_lookups.sh)
        locales
    )
    ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The answer-text tests run once more under a German locale, whose decimal separator is a comma.
if [ "${1:-test}" = test ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
    "${as_root[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    "${as_root[@]}" locale-gen >/dev/null
fi
