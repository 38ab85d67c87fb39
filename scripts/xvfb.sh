# A virtual X server for the scripts that show windows (sourced, not run). Needs Xvfb and xprop (x11-utils).
#
#   xvfb_start NAME
#
# makes a temporary folder $work, starts Xvfb on a free display and exports DISPLAY once the server answers;
# NAME begins the error messages. On exit the processes in $pids (the caller puts its own in front, so that
# they end before the server) are ended and $work removed; the script keeps its exit status.
xvfb_start() {
    local name=$1
    work=$(mktemp -d)
    pids=""
    trap xvfb_cleanup EXIT

    # Xvfb picks a free display itself and writes its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids=$!
    local _
    # The number is complete with its newline; the server is ready once it answers.
    for _ in $(seq 100); do
        if [ "$(tail -c 1 "$work/display" 2>/dev/null | od -An -c | tr -d ' ')" = '\n' ]; then
            DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
            export DISPLAY
            xprop -root >/dev/null 2>&1 && return 0
        fi
        kill -0 "$pids" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
        sleep 0.1
    done
    echo "$name: Xvfb did not start" >&2
    exit 1
}

xvfb_cleanup() {
    local status=$? pid
    set +e
    for pid in $pids; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
    exit "$status"
}
