#!/usr/bin/env bash
# Builds the service and its tests with ThreadSanitizer into build-tsan/ (the service alone: the
# program's window is not built) and runs the tests of what the serving threads share: the server
# itself, the connection registry, the time limits, reloads under load and the answers kept per
# record. Fails on any report, also from a service program that a test starts in the background.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-reports.sh
./scripts/install-deps.sh

reports=$(clear_sanitizer_reports build-tsan)
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan:suppressions=$PWD/scripts/tsan-suppressions.txt"

flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
status=0
cmake --build build-tsan -j2 --target quellory-service service_unit_tests locationdata_tests service_process_tests ||
    status=$?
if [ "$status" -eq 0 ]; then
    build-tsan/tests/service/service_unit_tests --gtest_brief=1 \
        --gtest_filter='ConnectionRegistry.*:ReloadableDatabase.*:*TokenBucket.*:LocationRoute.*' || status=$?
    build-tsan/tests/locationdata/locationdata_tests --gtest_brief=1 \
        --gtest_filter='LocationAnswers.*:*PerRecordAnswers.*:AnswerHeadCache.*' || status=$?
    build-tsan/tests/service/service_process_tests --gtest_brief=1 \
        --gtest_filter='*ThrowingHandler.*:HttpServer*:ReloadUnderLoad.*:Reloader.*:SignalStorm.*:HeadTimeout.*:IdleTimeout.*:ConnectionCap.*:ConnectionShares.*:*StopSignal.*:ServiceReload.*:*RateLimitOverLoopback.*:GracefulStop.*:ExitWhenIdle.*' ||
        status=$?
fi
fail_on_sanitizer_reports "$reports" "$status"
