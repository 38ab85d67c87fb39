#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshot script need, when missing, and
# makes the Russian locale the tests run in (ru_RU.UTF-8). Safe to run again; as root or through sudo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n libgl-dev
    libsqlite3-dev sqlite3
    libcsv-dev libminizip-dev zlib1g-dev
    mdbtools mdbtools-dev
    clang libclang-rt-14-dev
    libhamlib-dev libhamlib-utils
    xvfb xauth x11-utils imagemagick openbox xdotool fonts-dejavu-core fonts-liberation
    dpkg-dev file man-db desktop-file-utils librsvg2-bin lintian
    locales
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm run the tests' ADIF reader. A machine may have them from another source than Debian's
# packages (NodeSource's nodejs brings npm and conflicts with Debian's npm): only missing commands count.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests run under ru_RU.UTF-8 and fail without it. Debian lists it, commented out, in
# /etc/locale.gen; locale-gen makes every locale enabled there.
has_russian() { locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; }
if ! has_russian; then
    echo "Generating the locale ru_RU.UTF-8"
    if [ -f /etc/locale.gen ] && grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen; then
        $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen
    has_russian || { echo "ru_RU.UTF-8 was not generated" >&2; exit 1; }
fi
