#!/usr/bin/env bash
# Builds the Debian package as README.md says (Release build, cpack -G DEB), lists it, and checks it: every
# path under /usr, a dependency for each shared library the programs link, the description in both
# languages, no error from lintian, and the unpacked tree as check_tree.sh checks an installed one.
#
#   bash check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
here=$(realpath "$(dirname "$0")")
source=$(realpath "$1")
build=$2
fail() {
    echo "check_package: $*" >&2
    exit 1
}

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRADIOLOG_PACKAGING=ON >/dev/null
# The program, the tool and what is installed beside them; not the suites.
cmake --build "$build" --target radiolog logdb installed_docs -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
rm -f "$build"/radiolog_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/radiolog_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single radiolog_*.deb in $build"
deb=${debs[0]}

dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"

# Debian's own checker: its errors fail the package, its other findings are shown.
lintian --fail-on error "$deb" || fail "lintian found errors in $(basename "$deb")"

description=$(dpkg-deb -f "$deb" Description)
grep -q 'radio listeners' <<<"$description" || fail "the description has no English"
grep -q 'радиослушателей' <<<"$description" || fail "the description has no Russian"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"

# Each library a program needs must be provided by a package named on the Depends line.
depends=$(dpkg-deb -f "$deb" Depends)
# One package name a line; alternatives ("a | b") count as named.
named=$(sed -E 's/ *\([^)]*\)//g; s/ *[,|] */\n/g' <<<"$depends")
for program in "$work"/root/usr/bin/* "$work"/root/usr/libexec/radiolog/*; do
    for soname in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
        # awk reads to the end: a reader that quits early would break the pipe under pipefail.
        path=$(ldconfig -p | awk -v so="$soname" '$1 == so && /x86-64|x86_64/ && !found {found = $NF} END {print found}')
        [ -n "$path" ] || fail "$soname, needed by $(basename "$program"), is not on this system"
        owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null) ||
            fail "no Debian package holds $path"
        owner=${owner%%:*}
        grep -Fxq "$owner" <<<"$named" ||
            fail "$(basename "$program") links $soname from $owner, which Depends does not name: $depends"
    done
done

bash "$here/check_tree.sh" "$work/root"
echo "check_package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
