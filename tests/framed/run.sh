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
HOME="$work" XDG_CONFIG_HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
pids="$wm_pid $pids"
for _ in $(seq 100); do
    wm_ready && break
    kill -0 "$wm_pid" 2>/dev/null || { cat "$work/openbox.log" >&2; exit 1; }
    sleep 0.1
done
wm_ready || { echo "run.sh: openbox did not start" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$@"
