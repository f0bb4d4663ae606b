#!/usr/bin/env bash
# Installs what is missing, builds the program alone and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh run
exec ./build/app/quellory
