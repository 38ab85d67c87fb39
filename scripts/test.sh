#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (Debug, AddressSanitizer and UBSan, warnings
# as errors) and runs every test on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRADIOLOG_SANITIZE=ON -DRADIOLOG_WERROR=ON
cmake --build build-test
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
# The Debian package the suite built and checked (test package_deb), shown as CI's record of it.
for deb in package-release/radiolog_*.deb; do
    dpkg-deb -I "$deb"
    dpkg-deb -c "$deb"
done
