#!/usr/bin/env bash
# Refreshes docs/screenshot.png: the main window on a fresh demo log, under a virtual X server.
# Builds nothing: give it the build folder that holds radiolog and tools/logdb (default build-release,
# as scripts/run.sh leaves it). Needs Xvfb, x11-utils (xwininfo, xprop) and ImageMagick (import, compare, convert);
# xdotool, when there, opens the menu «Файл» in the picture.
#
#   bash scripts/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail
# Paths given are taken from where the script is called; the defaults lie in the repository.
build=$(realpath -m "${1:-$(dirname "$0")/../build-release}")
output=$(realpath -m "${2:-$(dirname "$0")/../docs/screenshot.png}")
program=$build/radiolog
logdb=$build/tools/logdb
title="Справочник наблюдений"

for tool in Xvfb xwininfo xprop import compare convert; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done
for exe in "$program" "$logdb"; do
    [ -x "$exe" ] || { echo "screenshot.sh: $exe not found; build first (bash scripts/run.sh or cmake --build $build)" >&2; exit 1; }
done

source "$(dirname "$0")/xvfb.sh"
xvfb_start screenshot.sh
"$logdb" demo "$work/log.mdb" >/dev/null

# Russian locale for the numbers (2,07), Qt's own X11 platform, no window manager: the client area only.
(cd "$work" && XDG_CONFIG_HOME="$work/config" LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 QT_QPA_PLATFORM=xcb exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!
pids="$program_pid $pids"

# The main window's place on the screen, once it is mapped: "WIDTHxHEIGHT+X+Y". Qt also makes an
# unmapped 1x1 leader window with the same name; only the real one carries a window class.
window_geometry() {
    xwininfo -root -tree 2>/dev/null | grep -F "\"$title\": (\"" | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -n 1
}
# Qt maps the window at the corner of the screen and only then moves it to the middle: its place counts once two
# reads in a row agree and it is still there after the picture. The tree gives the place relative to the parent,
# which without a window manager is the root. Two pictures in a row must agree and show more than a blank area,
# so that the window has finished painting.
geometry=""
previous=""
done_painting=""
for n in $(seq 150); do
    kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; echo "screenshot.sh: the program ended" >&2; exit 1; }
    placed=$geometry
    geometry=$(window_geometry || true)
    if [ -z "$geometry" ] || [ "$geometry" != "$placed" ]; then
        previous=""
        sleep 0.1
        continue
    fi
    shot="$work/shot$n.png"
    import -window root -crop "$geometry" +repage "$shot"
    if [ "$(window_geometry || true)" != "$geometry" ]; then
        previous=""
        continue
    fi
    colours=$(convert "$shot" -format '%k' info:)
    if [ -n "$previous" ] && [ "$colours" -gt 16 ] && compare -metric AE "$previous" "$shot" null: 2>/dev/null; then
        done_painting=yes
        break
    fi
    previous=$shot
    sleep 0.2
done
[ -n "$geometry" ] || { echo "screenshot.sh: no window \"$title\" appeared" >&2; exit 1; }
[ -n "$done_painting" ] || { echo "screenshot.sh: the window did not settle" >&2; exit 1; }

# With xdotool the menu «Файл» is opened by a click on the menu bar, and the picture shows it over the list.
if command -v xdotool >/dev/null; then
    IFS='x+' read -r _ _ left top <<<"$geometry"
    xdotool mousemove $((left + 20)) $((top + 10)) click 1
    sleep 1
    shot="$work/menu.png"
    import -window root -crop "$geometry" +repage "$shot"
fi

mkdir -p "$(dirname "$output")"
convert "$shot" -strip "$output"
echo "$output: $geometry on $DISPLAY"
