#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR as `cmake --install` does for users and checks the tree.
#
#   bash check_install.sh BUILD_DIR
set -euo pipefail
here=$(dirname "$0")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$1" --prefix /usr >/dev/null
bash "$here/check_tree.sh" "$root"
