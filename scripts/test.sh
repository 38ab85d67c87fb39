#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and runs its suites, then builds the test
# configuration (Debug, AddressSanitizer and UBSan, warnings as errors) and runs every test, all on Qt's
# offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Job counts: CMAKE_BUILD_PARALLEL_LEVEL when set, else one a core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# What users run is the Release build, whose timing differs from the sanitized one. Its package is made
# and checked by the test build's package_deb, from a Release build of its own, so it is not made twice.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRADIOLOG_PACKAGING=ON
cmake --build build-release -j "$jobs"
(cd build-release && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" -E '^package_deb$')

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRADIOLOG_SANITIZE=ON -DRADIOLOG_WERROR=ON \
    -DRADIOLOG_PACKAGING=ON
cmake --build build-test -j "$jobs"
cd build-test
# The Debian package the suite built and checked (test package_deb), shown as CI's record of it. It is
# complete once ctest sums up, and goes in just before that summary: CI judges the run by ctest's closing lines.
list_package() {
    local deb
    for deb in package-release/radiolog_*.deb; do
        [ -f "$deb" ] || continue
        dpkg-deb -I "$deb" && dpkg-deb -c "$deb" || echo "test.sh: cannot list $deb" >&2
    done
}
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" 2>&1 | {
    listed=""
    while IFS= read -r line || [ -n "$line" ]; do
        if [ -z "$listed" ] && [[ $line =~ ^[0-9]+%\ tests\ passed ]]; then
            list_package
            listed=yes
        fi
        printf '%s\n' "$line"
    done
    [ -n "$listed" ] || list_package
}
