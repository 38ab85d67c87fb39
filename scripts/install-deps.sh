#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshot script need, when missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n libgl-dev
    libsqlite3-dev sqlite3
    libcsv-dev libxlsxwriter-dev libminizip-dev
    mdbtools mdbtools-dev
    clang libclang-rt-14-dev
    libhamlib-dev libhamlib-utils
    xvfb xauth x11-utils imagemagick openbox fonts-dejavu-core fonts-liberation
    dpkg-dev file man-db desktop-file-utils librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
