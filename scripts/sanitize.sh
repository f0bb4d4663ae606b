#!/usr/bin/env bash
# Builds the program and the whole test suite with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer into build-asan/, runs every test through CTest, and fails on any report,
# including one from a program that a test starts in the background (its exit status goes unread).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

# Every process writes its reports to a file of its own here, so that none goes unseen.
reports=build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$PWD/$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$PWD/$reports/ubsan"

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# Line tables are all a report's stack needs; full debug information makes the build a fifth slower.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
status=0
cmake --build build-asan -j2 && ./scripts/run-ctest.sh build-asan || status=$?

if compgen -G "$reports/*" >/dev/null; then
    for report in "$reports"/*; do
        echo "=== $report"
        cat "$report"
    done
    echo "sanitizer reports found"
    exit 1
fi
exit "$status"
