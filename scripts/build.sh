#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (incrementally): for "run" the
# program and the service that it talks to, for "test" (the default) also the tests and the benchmark.
# It installs into /usr, as a Debian package does.
#   build.sh [run|test]
set -euo pipefail
cd "$(dirname "$0")/.."
purpose=${1:-test}
case $purpose in
run)
    options=(-DQUELLORY_SERVICE=ON)
    targets=(--target quellory quellory-service ip2region_data country_data)
    ;;
test)
    # What is tested is the Release build, and it must build without a warning.
    options=(-DQUELLORY_TESTS=ON -DQUELLORY_SERVICE=ON -DQUELLORY_WARNINGS_AS_ERRORS=ON)
    targets=()
    ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
./scripts/install-deps.sh "$purpose"
# A tree that already builds the service builds what "run" needs as it is: the run command leaves the
# tests of a tree alone, even while they run. A new tree for "run" gets no tests.
if [ "$purpose" = test ] || ! grep -qx 'QUELLORY_SERVICE:BOOL=ON' build/CMakeCache.txt 2>/dev/null; then
    [ -f build/CMakeCache.txt ] || [ "$purpose" = test ] || options+=(-DQUELLORY_TESTS=OFF)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "${options[@]}" >/dev/null
fi
cmake --build build -j2 ${targets[@]+"${targets[@]}"}
