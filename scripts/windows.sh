#!/usr/bin/env bash
# Builds the core, skyreef-cli, skyreef-demo-rom and their tests as Windows
# programs in build-windows/, with mingw-w64, statically linked. With
# "test", then runs the tests under Wine and compares the tool's results
# with the Linux build's (in build/, which scripts/test.sh makes first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DSKYREEF_WITH_QT=OFF -DSKYREEF_GTEST_SOURCE=/usr/src/googletest
cmake --build build-windows -j"$(nproc)"
if [ "${1:-}" = test ]; then
    (cd build-windows && ctest --output-on-failure)
    tests/cross_system_check.sh build build-windows
fi
