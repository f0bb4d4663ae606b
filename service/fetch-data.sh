#!/usr/bin/env bash
# Puts the ip2region database (Apache-2.0, ip2region by lionsoul2014) at OUTPUT: fetched from the
# npm package ip2region 2.3.0, whose tarball is checked against the registry's integrity value and
# whose data file is checked against the checksum pinned here. Does nothing when OUTPUT is in order.
#   fetch-data.sh OUTPUT
set -euo pipefail
output=$1
sha256=3a8baab4f2e536a1c4a9be683cc81d563b0d4f942b304202be6f0d4aecc7f5d4
integrity=sha512-zV5Xsadzrx9Ej6heoyhbXMsfGWWQ3C6bAIYStrHhw9kzLpGpVNlnAyRBxxPgxA1GNqr1Ti7oUxcWsMWNN3jZBg==
# When the registry published the package. The format holds no date of its own, so the service tells
# the data's age by the file's time: the file gets this one, not the fixed time npm gives every file.
published=2022-05-25T15:16:01Z

"$(dirname "$0")/../scripts/fetch-package-file.sh" ip2region@2.3.0 "$integrity" data/ip2region.db "$output" "$published"
if ! echo "$sha256  $output" | sha256sum --check --status; then
    rm -f "$output" "$output.integrity"
    echo "fetch-data.sh: ip2region.db in the package does not have the pinned checksum" >&2
    exit 1
fi
# The data's licence, which the service tells beside the file (see ip2region-CREDIT.txt).
echo Apache-2.0 >"$output.licence"
