#!/usr/bin/env bash
# Runs a test program on a virtual X server under a real window manager (openbox), so that windows get a
# frame, as on a desktop, only after they are mapped.
#
#   bash tests/framed/run.sh PROGRAM [ARGS...]
set -euo pipefail

for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done

source "$(dirname "$0")/../../scripts/xvfb.sh"
xvfb_start run.sh

# A window manager of its own configuration, ready once it says on the root window that it tells windows
# their frames (Qt reads that list when it connects).
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
        xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_FRAME_EXTENTS'
}
# Under a full parallel test run openbox now and then fails to open a display that has just answered
# xprop; it is started again, and a window manager that never comes makes the test a skip (exit 77), not
# a failure of the program.
start_wm() {
    HOME="$work" XDG_CONFIG_HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        wm_ready && return 0
        kill -0 "$wm_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
started=""
for attempt in 1 2 3 4 5; do
    if start_wm; then
        started=yes
        break
    fi
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    echo "run.sh: openbox did not start (attempt $attempt):" >&2
    cat "$work/openbox.log" >&2
    sleep 0.5
done
pids="$wm_pid $pids"
[ -n "$started" ] || { echo "run.sh: no window manager, test skipped" >&2; exit 77; }

QT_QPA_PLATFORM=xcb "$@"
