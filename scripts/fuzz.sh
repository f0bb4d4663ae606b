#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each of them for a
# bounded time, one after the other on one core. Fails on any finding; what the fuzzer found is
# kept in build-fuzz/findings/. The seeds come from fuzz/corpus/; new inputs go to a temporary copy.
#   fuzz.sh [SECONDS_PER_TARGET]     (60 when not given)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [SECONDS_PER_TARGET]" >&2
    exit 2
fi

./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUELLORY_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2

# Each target with the dictionary of the tokens its input is made of.
declare -A dictionaries=(
    [locationanswer_fuzzer]=json
    [jsonreader_differential_fuzzer]=json
    [bodytext_fuzzer]=bodytext
    [webresponse_fuzzer]=webresponse
    [servicehead_fuzzer]=servicehead
    [headparser_differential_fuzzer]=servicehead
    [datafile_fuzzer]=datafile
)
# Leaks of the libraries that the targets link, which are not ours to mend, are named there.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/leak-suppressions.txt"
findings=build-fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for target in locationanswer_fuzzer jsonreader_differential_fuzzer bodytext_fuzzer webresponse_fuzzer \
    servicehead_fuzzer headparser_differential_fuzzer datafile_fuzzer; do
    echo "== $target for $seconds s"
    cp -r "fuzz/corpus/$target" "$work/$target"
    log="$work/$target.log"
    if "build-fuzz/fuzz/$target" "$work/$target" -dict="fuzz/${dictionaries[$target]}.dict" \
        -max_total_time="$seconds" -timeout=10 -artifact_prefix="$findings/$target-" -print_final_stats=1 \
        >"$log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
    else
        tail -n 80 "$log"
        echo "$target FOUND A PROBLEM; the input is in $findings/"
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "fuzzing found nothing"
