#!/usr/bin/env bash
# The window on a Wayland desktop that draws no title bars itself: weston, headless, once alone and
# once with XWayland. For each it checks which Qt platform plugin the program loaded and whether Qt
# drew its own title bar, the identity and the fixed size the desktop is told, and takes a
# screenshot that must show the window. The program runs without any network.
# Exits with 77 where weston, XWayland, Qt's Wayland plugin or an empty network namespace is missing.
#   QUELLORY_VERSION=VERSION wayland_title_bar_test.sh PROGRAM DESKTOP_ENTRY OUTPUT_DIR
set -euo pipefail
# The build's version, which names the window.
: "${QUELLORY_VERSION:?the version that names the window is not set}"

if [ "${1:-}" != --inside ]; then
    for command in weston Xwayland weston-screenshooter xprop convert; do
        if ! command -v "$command" >/dev/null; then
            echo "SKIP: $command is missing (Debian's weston, xwayland, x11-utils and imagemagick)"
            exit 77
        fi
    done
    if ! compgen -G "$(qtpaths6 --query QT_INSTALL_PLUGINS)/platforms/libqwayland-*.so" >/dev/null; then
        echo "SKIP: Qt's Wayland platform plugin is missing (Debian's qt6-wayland)"
        exit 77
    fi
    if ! unshare --net true 2>/dev/null; then
        echo "SKIP: no empty network namespace can be made here (unshare --net), and the program must not reach the outside"
        exit 77
    fi
    exec unshare --net "$0" --inside "$@"
fi
shift
program=$1
entry=$2
output=$3
ip link set lo up
mkdir -p "$output"
# XWayland's socket goes where every X server's does; on a machine that has run none, the folder is
# not there yet.
mkdir -p -m 1777 /tmp/.X11-unix

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for pid in ${pids[@]+"${pids[@]}"}; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($case): $*"
    exit 1
}

# The desktop entry the dock matches the window to: by its file name on Wayland, by
# StartupWMClass on X11.
app_id=$(basename "$entry" .desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")

# Starts weston on the socket $1 with the further options given; sets x_display when XWayland is on.
start_weston() {
    local socket=$1
    shift
    weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --idle-time=0 \
        --debug --socket="$socket" "$@" >"$work/$socket.log" 2>&1 &
    pids+=($!)
    x_display=""
    for _ in $(seq 1 300); do
        if [ -S "$XDG_RUNTIME_DIR/$socket" ]; then
            [ "$#" -eq 0 ] && return
            x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/$socket.log")
            [ -n "$x_display" ] && return
        fi
        sleep 0.1
    done
    cat "$work/$socket.log"
    fail "weston did not start"
}

# The number of pure white pixels in a picture: the window's result area has about 50,000, the
# desktop none.
white_pixels() {
    convert "$1" -alpha off -fill black +opaque '#ffffff' -format '%[fx:round(mean*w*h)]' info:
}

# Takes a screenshot of compositor $1 into the folder $2 and prints its path, or nothing when none came.
take_screenshot() {
    rm -f "$2"/*.png
    (cd "$2" && WAYLAND_DISPLAY=$1 timeout 10 weston-screenshooter) >/dev/null 2>&1 || true
    compgen -G "$2/*.png" | head -n 1 || true
}

# Starts the program with the environment given, waits until a screenshot of compositor $1 shows its
# window and keeps that screenshot as $output/$case.png; sets program_pid and plugins.
show_window() {
    local socket=$1
    shift
    env "$@" WAYLAND_DEBUG=client "$program" >"$work/$case.out" 2>"$work/$case.err" &
    program_pid=$!
    pids+=("$program_pid")
    local shots=$work/shots-$case
    mkdir "$shots"
    # Up to a minute: a busy machine may take long to show it.
    for _ in $(seq 1 120); do
        kill -0 "$program_pid" 2>/dev/null || { cat "$work/$case.err" | tail -n 20; fail "the program ended"; }
        local shot
        shot=$(take_screenshot "$socket" "$shots")
        if [ -n "$shot" ] && [ "$(white_pixels "$shot")" -gt 20000 ]; then
            cp "$shot" "$output/$case.png"
            plugins=$(grep -oE '/[^ ]*/qt6/plugins/[^ ]*\.so' "/proc/$program_pid/maps" | xargs -n 1 basename | sort -u)
            return
        fi
        sleep 0.5
    done
    fail "no screenshot showed the window"
}

expect_plugin() {
    grep -qx "$1" <<<"$plugins" || fail "$1 was not loaded; loaded: $(echo $plugins)"
}

refuse_plugin() {
    if grep -qE "$1" <<<"$plugins"; then fail "$1 was loaded; loaded: $(echo $plugins)"; fi
}

# Ends the program and waits until compositor $1 no longer shows its window, so that the next case's
# screenshot cannot show this one's.
stop_program() {
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    local shots=$work/shots-$case-gone
    mkdir "$shots"
    for _ in $(seq 1 120); do
        local shot
        shot=$(take_screenshot "$1" "$shots")
        [ -n "$shot" ] && [ "$(white_pixels "$shot")" -le 20000 ] && return
        sleep 0.5
    done
    fail "the window stayed on screen after the program ended"
}

# Weston alone: native Wayland, whose title bar Qt draws; the compositor is told the window's one
# size and its app id.
case=wayland
start_weston wayland-alone
show_window wayland-alone -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-alone
expect_plugin libqwayland-generic.so
expect_plugin libbradient.so
for request in "set_app_id(\"$app_id\")" 'set_min_size(406, 303)' 'set_max_size(406, 303)'; do
    grep -F 'xdg_toplevel@' "$work/$case.err" | grep -qF -- ".$request" || fail "the program did not send $request"
done
stop_program wayland-alone

# Weston with XWayland: the X window manager draws the frame; no title bar of Qt's.
case=xwayland
start_weston wayland-with-x --xwayland
show_window wayland-with-x -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-with-x DISPLAY="$x_display"
expect_plugin libqxcb.so
refuse_plugin 'libqwayland|libbradient'
properties=$(xprop -display "$x_display" -name "Quellory$QUELLORY_VERSION" WM_CLASS WM_NORMAL_HINTS)
grep -qF "WM_CLASS(STRING) = \"quellory\", \"$wm_class\"" <<<"$properties" || fail "WM_CLASS is not $wm_class: $properties"
grep -qF 'program specified minimum size: 406 by 303' <<<"$properties" || fail "no fixed size: $properties"
grep -qF 'program specified maximum size: 406 by 303' <<<"$properties" || fail "no fixed size: $properties"
stop_program wayland-with-x

# The platform the user names wins, even where XWayland is at hand.
case=user-choice
show_window wayland-with-x QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-with-x DISPLAY="$x_display"
expect_plugin libqwayland-generic.so
expect_plugin libbradient.so
refuse_plugin libqxcb
stop_program wayland-with-x

echo "PASS: native Wayland with Qt's title bar, XWayland without, the user's choice kept; screenshots in $output"
