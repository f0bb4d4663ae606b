#!/usr/bin/env bash
# Builds the program and the whole test suite with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer into build-asan/, runs every test through CTest, and fails on any report,
# including one from a program that a test starts in the background.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-reports.sh
./scripts/install-deps.sh

reports=$(clear_sanitizer_reports build-asan)
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# Line tables are all a report's stack needs; full debug information makes the build a fifth slower.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
status=0
cmake --build build-asan -j2 && ./scripts/run-ctest.sh build-asan || status=$?
fail_on_sanitizer_reports "$reports" "$status"
