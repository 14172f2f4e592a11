#!/usr/bin/env bash
# The checked run: builds everything with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer in build-checked and runs every test there, then
# runs the fuzz targets (fuzz/run.sh). Any sanitizer report fails the run.
#   SKYREEF_JOBS          build and test jobs (default: all cores)
#   SKYREEF_FUZZ_SECONDS  fuzzing time per target (default 20; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${SKYREEF_JOBS:-$(nproc)}"
scripts/setup.sh

# Reports stop the process at once, so the test or build step that hit one fails.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"

cmake -S . -B build-checked -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYREEF_SANITIZE=ON -DSKYREEF_BUILD_TESTS=ON
cmake --build build-checked -j"$jobs"
(cd build-checked && ctest --output-on-failure -j"$jobs")

if [ "${SKYREEF_FUZZ_SECONDS:-20}" != 0 ]; then
    fuzz/run.sh
fi
