#!/usr/bin/env bash
# Prints each line of the code blocks in the Markdown files given, indented by four spaces or fenced,
# as FILE:LINE, a tab and the line: a line ending in a backslash joined with the next one, and a
# comment after two or more blanks taken off, as a reader types it.
#   docs_command_lines.sh FILE.md...
set -euo pipefail
awk '
function take(text) {
    if (joined == "") {
        at = FILENAME ":" FNR
    } else {
        sub(/^[ \t]+/, "", text)
    }
    if (text ~ /\\$/) {
        sub(/[ \t]*\\$/, " ", text)
        joined = joined text
        return
    }
    text = joined text
    joined = ""
    sub(/  +# .*$/, "", text)
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    if (text != "") {
        print at "\t" text
    }
}
FNR == 1 { fenced = 0; code = 0; blank = 1; joined = "" }
/^ {0,3}(```|~~~)/ { fenced = !fenced; code = 0; blank = 0; next }
fenced { take($0); next }
# An indented block starts only after a blank line: four spaces in a paragraph carry it on.
/^    / && (blank || code) { code = 1; take(substr($0, 5)); next }
{ code = 0; blank = ($0 ~ /^[ \t]*$/) }
' "$@"
