#!/usr/bin/env bash
# Checks an installed tree (a DESTDIR, or an unpacked .deb): exactly the expected files under usr/,
# both commands answer --version, logdb makes a log that checks clean and brings over an old one, the desktop entry and the man
# pages are valid, and the entry's command starts the program in the user's folder with a new log there,
# while a start from a terminal still uses the working folder and creates nothing.
#
#   bash check_tree.sh ROOT
set -euo pipefail
root=$(realpath "$1")
usr=$root/usr
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check_tree: $*" >&2
    exit 1
}

# Nothing outside usr/, and nothing there that the package does not mean to carry.
expected="usr/bin/logdb
usr/bin/radiolog
usr/libexec/radiolog/radiolog-jetread
usr/share/applications/radiolog.desktop
usr/share/doc/radiolog/changelog.gz
usr/share/doc/radiolog/copyright
usr/share/icons/hicolor/128x128/apps/radiolog.png
usr/share/icons/hicolor/16x16/apps/radiolog.png
usr/share/icons/hicolor/256x256/apps/radiolog.png
usr/share/icons/hicolor/32x32/apps/radiolog.png
usr/share/icons/hicolor/48x48/apps/radiolog.png
usr/share/icons/hicolor/64x64/apps/radiolog.png
usr/share/icons/hicolor/scalable/apps/radiolog.svg
usr/share/man/man1/logdb.1.gz
usr/share/man/man1/radiolog.1.gz
usr/share/man/ru/man1/logdb.1.gz
usr/share/man/ru/man1/radiolog.1.gz"
actual=$(cd "$root" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual") || true)"

for size in 16 32 48 64 128 256; do
    kind=$(file -b "$usr/share/icons/hicolor/${size}x$size/apps/radiolog.png")
    [[ "$kind" == "PNG image data, $size x $size,"* ]] || fail "the ${size}x$size icon is $kind"
done

version=$("$usr/bin/radiolog" --version)
[[ "$version" =~ ^radiolog\ [0-9]+(\.[0-9]+)+$ ]] || fail "radiolog --version printed «$version»"
[ "$("$usr/bin/logdb" --version)" = "logdb ${version#radiolog }" ] || fail "logdb --version differs from radiolog's"

mkdir "$work/plain"
(cd "$work/plain" && "$usr/bin/logdb" create log.mdb >/dev/null && "$usr/bin/logdb" check log.mdb >/dev/null) ||
    fail "the installed logdb does not make a log that checks clean"

# A log of the old version comes over through the installed reader, which the tool finds beside itself.
cp "$(dirname "$0")/../fixtures/jet/log.mdb" "$work/plain/old.mdb"
(cd "$work/plain" && "$usr/bin/logdb" import old.mdb new.mdb >/dev/null && "$usr/bin/logdb" check new.mdb >/dev/null) ||
    fail "the installed logdb does not bring over a log of the old version"
[ "$(sqlite3 "$work/plain/new.mdb" "select count(*) from log")" = 40 ] ||
    fail "the log brought over from the old version lacks records"

desktop-file-validate "$usr/share/applications/radiolog.desktop" || fail "desktop-file-validate refused the entry"

for page in "$usr"/share/man/man1/*.1.gz "$usr"/share/man/ru/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    grep -q "^\.TH [A-Z]* 1 .*radiolog ${version#radiolog }" <(zcat "$page") || fail "$page does not carry the version"
done

# Every command logdb's own help lists has its place in both man pages.
commands=$("$usr/bin/logdb" --help | sed -n 's/^  logdb \([a-z][a-z-]*\).*/\1/p')
[ -n "$commands" ] || fail "logdb --help lists no commands"
for page in "$usr"/share/man/man1/logdb.1.gz "$usr"/share/man/ru/man1/logdb.1.gz; do
    text=$(zcat "$page")
    for command in $commands; do
        grep -qx "\.B logdb $command" <<<"$text" || fail "$page does not describe «logdb $command»"
    done
done
options=$("$usr/bin/radiolog" --help | sed -n 's/^  radiolog \(-[a-z-]*\).*/\1/p')
[ -n "$options" ] || fail "radiolog --help lists no options"
for page in "$usr"/share/man/man1/radiolog.1.gz "$usr"/share/man/ru/man1/radiolog.1.gz; do
    text=$(zcat "$page")
    for option in $options; do
        troff=${option//-/\\-}
        grep -qF -e ".B $troff" -e ".BR $troff" <<<"$text" || fail "$page does not describe «radiolog $option»"
    done
done

# The menu's command, from a folder with no log, in a fresh home whose data folder does not exist yet. The
# installed tree is not on PATH: the program must find its own logdb beside it.
exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/radiolog.desktop")
read -r -a exec_words <<<"$exec_line"
[ -x "$usr/bin/${exec_words[0]}" ] || fail "the entry runs «${exec_words[0]}», which is not installed in usr/bin"
mkdir -p "$work/home" "$work/elsewhere"
start() { # FOLDER PROGRAM ARGS...: runs the program there with the test's home; sets $pid
    local folder=$1
    shift
    (cd "$folder" && exec env -u XDG_DATA_HOME HOME="$work/home" QT_QPA_PLATFORM=offscreen "$@") \
        >"$work/program.log" 2>&1 &
    pid=$!
    pids+=("$pid")
}
stop() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$work/program.log")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
data=$work/home/.local/share/radiolog
start "$work/elsewhere" "$usr/bin/${exec_words[0]}" "${exec_words[@]:1}"
for _ in $(seq 300); do
    [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$data" ] && [ -s "$data/log.mdb" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$data" ] || fail "the menu start did not work in $data"
stop
"$usr/bin/logdb" check "$data/log.mdb" >/dev/null || fail "the log made for the menu start does not check clean"
[ ! -e "$work/elsewhere/log.mdb" ] || fail "the menu start made a log in the folder it was started from"

# A second menu start keeps the log there, observations and all.
rm "$data/log.mdb"
"$usr/bin/logdb" demo "$data/log.mdb" >/dev/null
before=$(sqlite3 "$data/log.mdb" "select count(*) from log")
[ "$before" -gt 0 ] || fail "the demo log has no observations"
start "$work/elsewhere" "$usr/bin/${exec_words[0]}" "${exec_words[@]:1}"
for _ in $(seq 300); do
    [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$data" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$data" ] || fail "the second menu start did not work in $data"
stop
[ "$(sqlite3 "$data/log.mdb" "select count(*) from log")" = "$before" ] || fail "the second menu start changed the log"

# From a terminal the working folder is the log's: nothing is created, there or in the user's folder.
rm -rf "$work/home/.local"
start "$work/elsewhere" "$usr/bin/radiolog"
for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
stop
[ ! -e "$work/elsewhere/log.mdb" ] && [ ! -e "$work/home/.local" ] || fail "a start from a terminal created a log"
echo "check_tree: $root is complete and works"
