# Sourced by the sanitizer builds: every process writes its reports to a file of its own in one
# folder, so that none goes unseen, also from a program that a test starts in the background (its
# exit status goes unread); the build fails when the folder holds any.
#   reports=$(clear_sanitizer_reports BUILD_DIR)     ...     fail_on_sanitizer_reports "$reports" STATUS

clear_sanitizer_reports() {
    local reports=$1/sanitizer-reports
    rm -rf "$reports"
    mkdir -p "$reports"
    echo "$PWD/$reports"
}

fail_on_sanitizer_reports() {
    local reports=$1 status=$2
    if compgen -G "$reports/*" >/dev/null; then
        for report in "$reports"/*; do
            echo "=== $report"
            cat "$report"
        done
        echo "sanitizer reports found"
        exit 1
    fi
    exit "$status"
}
