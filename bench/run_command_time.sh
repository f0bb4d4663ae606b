#!/usr/bin/env bash
# How long a new user waits: clones SOURCE_DIR's main afresh, then times its run command from the
# start to a window whose query of 202.96.128.86 shows 广东省, on a virtual X display, RUNS times
# (the first run builds; the later ones find the build done). Needs the network for the packages and
# the service's data, which the first run fetches.
#   run_command_time.sh SOURCE_DIR [RUNS]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
runs=${2:-2}
clone=$(mktemp -d)
trap 'rm -rf "$clone"' EXIT
git clone -q "$source_dir" "$clone/quellory"
# The window that query_through_run_command.sh waits for is named after the version the clone builds.
QUELLORY_VERSION=$(sed -n 's/^project(Quellory VERSION \([^ )]*\).*/\1/p' "$clone/quellory/CMakeLists.txt")
export QUELLORY_VERSION
for tool in xvfb-run xdotool xclip import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: ./scripts/install-deps.sh test installs it"; exit 1; }
done
for run in $(seq 1 "$runs"); do
    work=$(mktemp -d "$clone/run-$run.XXXX")
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$clone/quellory/tests/support/query_through_run_command.sh" \
        "$clone/quellory" "$work" "$work/screen.png" 3600
    grep -q '广东省' "$work/result" || { echo "run $run: the window did not show 广东省"; cat "$work/result"; exit 1; }
    read -r _ window _ result <"$work/milliseconds"
    echo "run $run: window after $window ms, 广东省 shown after $result ms"
done
