#!/usr/bin/env bash
# Builds the benchmark in a Release tree and runs it: start-up and peak memory
# beside a bare Qt window, each window command's latency, and the core file
# operations, printed as one table with the targets; then the patch figures
# for each kind of change (sizes, making and applying beside cp, the
# command-line tool's start-up), which never fail the run.
#   scripts/bench.sh            offscreen, or the X display in DISPLAY if set
#   scripts/bench.sh --xvfb     in a private Xvfb server, a real X display
# Any other arguments go to the benchmark (build-release/bench/skyreef-bench --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

use_xvfb=no
if [ "${1:-}" = "--xvfb" ]; then
    use_xvfb=yes
    shift
fi

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DSKYREEF_BUILD_BENCH=ON --log-level=WARNING
cmake --build build-release -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target skyreef-bench skyreef-patch-bench

patch_figures() {
    build-release/bench/skyreef-patch-bench || echo "(the patch figures could not be taken)"
}

if [ "$use_xvfb" = yes ]; then
    xvfb_pid=
    log=$(mktemp)
    trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -f "$log"' EXIT
    # Xvfb picks a free display number itself and tells it on a pipe.
    exec 3<> <(:)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$log" 2>&1 &
    xvfb_pid=$!
    read -r -t 20 display_number <&3 || { echo "Xvfb did not start:"; cat "$log"; exit 1; }
    export DISPLAY=":$display_number"
    unset QT_QPA_PLATFORM
    build-release/bench/skyreef-bench "$@"
    patch_figures
else
    build-release/bench/skyreef-bench "$@"
    patch_figures
fi
