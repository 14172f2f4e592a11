#!/usr/bin/env bash
# Builds the Windows programs in build-windows/ with mingw-w64, each linked
# statically so it runs alone: the editor (against Qt for Windows, which
# scripts/qt-windows.sh builds first when it is missing), skyreef-cli,
# skyreef-demo-rom and their tests. With "test", then runs the tests under
# Wine (the window's on Qt's offscreen platform, and the editor in a real X
# server) and compares the tool's results with the Linux build's (in build/,
# which scripts/test.sh makes first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
scripts/qt-windows.sh
qt="$(scripts/qt-windows.sh --prefix)"

start=$SECONDS
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
    -DSKYREEF_BUILD_TESTS=ON -DSKYREEF_GTEST_SOURCE=/usr/src/googletest
cmake --build build-windows -j"$(nproc)"
echo "Windows programs and tests built and linked in $((SECONDS - start)) s"

if [ "${1:-}" = test ]; then
    start=$SECONDS
    (cd build-windows && ctest --output-on-failure)
    tests/cross_system_check.sh build build-windows
    scripts/package-windows.sh --no-build
    tests/wine_window_check.sh build build-windows dist/skyreef-level-editor-*-windows-x64.zip
    echo "Windows tests run under Wine in $((SECONDS - start)) s"
fi
