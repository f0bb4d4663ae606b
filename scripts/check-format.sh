#!/usr/bin/env bash
# Fails when a C++ source or header of the repository is not laid out as .clang-format says
# (Debian's clang-format, the version that scripts/install-deps.sh installs).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "every source is formatted"
