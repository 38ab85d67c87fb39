#!/usr/bin/env bash
# Refreshes docs/screenshot.png: the main window on a fresh demo log, under a virtual X server.
# Builds nothing: give it the build folder that holds radiolog and tools/logdb (default build-release,
# as scripts/run.sh leaves it). Needs Xvfb, x11-utils (xwininfo) and ImageMagick (import, compare, convert).
#
#   bash scripts/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail
# Paths given are taken from where the script is called; the defaults lie in the repository.
build=$(realpath -m "${1:-$(dirname "$0")/../build-release}")
output=$(realpath -m "${2:-$(dirname "$0")/../docs/screenshot.png}")
program=$build/radiolog
logdb=$build/tools/logdb
title="Справочник наблюдений"

for tool in Xvfb xwininfo import compare convert; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done
for exe in "$program" "$logdb"; do
    [ -x "$exe" ] || { echo "screenshot.sh: $exe not found; build first (bash scripts/run.sh or cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
    local status=$?
    set +e
    for pid in $program_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

"$logdb" demo "$work/log.mdb" >/dev/null

# Xvfb picks a free display itself and writes its number to the given descriptor once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY

# Russian locale for the numbers (2,07), Qt's own X11 platform, no window manager: the client area only.
(cd "$work" && LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 QT_QPA_PLATFORM=xcb exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!

# The main window's place on the screen, once it is mapped: "WIDTHxHEIGHT+X+Y". Qt also makes an
# unmapped 1x1 leader window with the same name; only the real one carries a window class.
window_geometry() {
    xwininfo -root -tree 2>/dev/null | grep -F "\"$title\": (\"" | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -n 1
}
geometry=""
for _ in $(seq 150); do
    kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; echo "screenshot.sh: the program ended" >&2; exit 1; }
    geometry=$(window_geometry || true)
    [ -n "$geometry" ] && break
    sleep 0.1
done
[ -n "$geometry" ] || { echo "screenshot.sh: no window \"$title\" appeared" >&2; exit 1; }

# The tree gives the window's place relative to its parent, which without a window manager is the root.
# Capture until two pictures in a row agree and show more than a blank area, so that the window has
# finished painting.
previous=""
done_painting=""
for n in $(seq 50); do
    shot="$work/shot$n.png"
    import -window root -crop "$geometry" +repage "$shot"
    colours=$(convert "$shot" -format '%k' info:)
    if [ -n "$previous" ] && [ "$colours" -gt 16 ] && compare -metric AE "$previous" "$shot" null: 2>/dev/null; then
        done_painting=yes
        break
    fi
    previous=$shot
    sleep 0.2
done
[ -n "$done_painting" ] || { echo "screenshot.sh: the window did not settle" >&2; exit 1; }

mkdir -p "$(dirname "$output")"
convert "$shot" -strip "$output"
echo "$output: $geometry on $DISPLAY"
