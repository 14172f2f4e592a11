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
# The core's and the tool's tests built for Windows and run under Wine, and
# the tool's results compared with the Linux build's.
scripts/windows.sh test
