#!/usr/bin/env bash
# Runs every test of BUILD_DIR through CTest, two at a time. When tests fail, their output is printed
# once more at the end, where a reader of the run's last lines finds it.
#   run-ctest.sh BUILD_DIR
set -euo pipefail
build=$1
if ctest --test-dir "$build" --output-on-failure -j2; then
    exit 0
fi
while IFS=: read -r _ name; do
    echo "==== output of the failed test $name"
    awk -v name="$name" '/^[0-9]+\/[0-9]+ Testing: / && substr($0, index($0, ": ") + 2) == name { shown = 1 }
        shown { print }
        shown && /^"[^"]*" time elapsed:/ { exit }' "$build/Testing/Temporary/LastTest.log"
done <"$build/Testing/Temporary/LastTestsFailed.log"
exit 1
