#!/usr/bin/env bash
# Every option that PROGRAM --help lists is named in its manual page, as the tag of an option's
# paragraph (the line after .TP), and in each guide given. Fails naming each one that is missing.
#   docs_options_test.sh PROGRAM MANUAL_PAGE.1.in [GUIDE.md...]
set -euo pipefail
program=$1
manual=$2
shift 2

help=$("$program" --help)
# The options are the first words of the lines indented by two spaces after "Options:"; the lines
# that carry on a description are indented further.
options=$(sed -n '/^Options:/,$p' <<<"$help" | grep -E '^  -' |
    sed -E 's/^  ((-[A-Za-z0-9], ?)?--[a-z0-9-]+).*/\1/' | grep -oE -- '--[a-z0-9-]+' | sort -u)
count=$(wc -l <<<"$options")
[ "$count" -ge 5 ] || { echo "only $count options read from $program --help:"; echo "$help"; exit 1; }

# An option's tag in the manual page: the line after .TP, with roff's \- read as -.
tags=$(awk 'previous == ".TP" { print } { previous = $0 }' "$manual" | sed 's/\\-/-/g')
missing=0
for option in $options; do
    if ! grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$tags"; then
        echo "$manual: no paragraph for $option"
        missing=1
    fi
    for guide in "$@"; do
        if ! grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" "$guide"; then
            echo "$guide: $option is not named"
            missing=1
        fi
    done
done
[ "$missing" -eq 0 ] || exit 1
echo "$count options of $(basename "$program") --help, each in $(basename "$manual")${1:+ and $*}:"
echo $options
