#!/usr/bin/env bash
# Runs a test program on a virtual X server under a real window manager (openbox), so that windows get a
# frame, as on a desktop, only after they are mapped.
#
#   bash tests/framed/run.sh PROGRAM [ARGS...]
set -euo pipefail

for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
    local status=$?
    set +e
    for pid in $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
# The number is complete with its newline; the server is ready once it answers.
for _ in $(seq 100); do
    if [ "$(tail -c 1 "$work/display" 2>/dev/null | od -An -c | tr -d ' ')" = '\n' ]; then
        DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
        export DISPLAY
        xprop -root >/dev/null 2>&1 && break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
xprop -root >/dev/null 2>&1 || { echo "run.sh: Xvfb did not start" >&2; exit 1; }

# A window manager of its own configuration, ready once it says on the root window that it tells windows
# their frames (Qt reads that list when it connects).
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
        xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_FRAME_EXTENTS'
}
HOME="$work" XDG_CONFIG_HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    wm_ready && break
    kill -0 "$wm_pid" 2>/dev/null || { cat "$work/openbox.log" >&2; exit 1; }
    sleep 0.1
done
wm_ready || { echo "run.sh: openbox did not start" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$@"
