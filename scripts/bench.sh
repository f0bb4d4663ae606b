#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark: each piece of work beside its floor,
# median [min .. max] of the repetitions, and the ratios against the targets. Start-up is measured
# on a virtual X display. Take figures on a quiet machine: the load is printed before and after.
# Arguments go to the benchmark program, e.g. --benchmark_filter=answer or --benchmark_repetitions=30.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
echo "load before: $(uptime)"
# -noreset: the server must not reset between two started programs.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ./build/bench/quellory_bench "$@"
echo "load after: $(uptime)"
