#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it in demo/, on a demo log made
# there by the database tool the first time (an existing demo/log.mdb is never overwritten).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
# Only the program and the tool: the test command builds the suites and benchmarks.
cmake --build build-release --target radiolog logdb -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
mkdir -p demo
[ -e demo/log.mdb ] || build-release/tools/logdb demo demo/log.mdb
cd demo
exec ../build-release/radiolog "$@"
