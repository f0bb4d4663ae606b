#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (incrementally): for "run" the
# program alone, for "test" (the default) also the service, the tests and the benchmark.
# It installs into /usr, as a Debian package does.
#   build.sh [run|test]
set -euo pipefail
cd "$(dirname "$0")/.."
purpose=${1:-test}
case $purpose in
run) options=(-DQUELLORY_TESTS=OFF -DQUELLORY_SERVICE=OFF) ;;
test) options=(-DQUELLORY_TESTS=ON -DQUELLORY_SERVICE=ON) ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
./scripts/install-deps.sh "$purpose"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr "${options[@]}" >/dev/null
cmake --build build -j2
