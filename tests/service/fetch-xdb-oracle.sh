#!/usr/bin/env bash
# Puts ip2region's own JavaScript binding for xdb files (the npm package ip2region.js, ISC; code
# only, no data) into FOLDER, for the tests that hold the xdb reader's answers against it. The
# package is pinned and checked against the registry's integrity value; nothing ships it.
# A fetch that fails exits 77, which CTest counts as skipped, so that a run without the registry
# does not fail: the tests that need the binding skip too.
#   fetch-xdb-oracle.sh FOLDER
set -uo pipefail
folder=$1
package=ip2region.js@3.1.8
integrity=sha512-USvUDme5Gyh0qs21Xpjb7QAXN5eRFDe5ZNtPVk3Ns2wYOc5eLIC57zPXZYBbN9kvA2yK0dBpJImArf1ekobSNA==
published=2026-03-03T05:26:05Z

fetch=$(dirname "$0")/../../scripts/fetch-package-file.sh
for file in package.json index.js searcher.js util.js; do
    if ! "$fetch" "$package" "$integrity" "$file" "$folder/$file" "$published"; then
        echo "fetch-xdb-oracle.sh: cannot fetch $file of $package; the tests against it skip" >&2
        exit 77
    fi
done
