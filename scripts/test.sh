#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYREEF_BUILD_TESTS=ON
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")
# The same tests under address and undefined-behaviour sanitizers, then a
# bounded fuzzing run.
scripts/checked.sh
# Everything built for Windows: the core's, the tool's and the window's tests
# under Wine, the tool's results compared with the Linux build's, the
# portable package, and the editor's window in a real X server under Wine.
scripts/windows.sh test
