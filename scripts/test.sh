#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, the tests and the benchmarks, and runs every
# test with ctest. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"

cd "$build"
# Editor and focus tests need a display; xvfb-run gives them one.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs"
