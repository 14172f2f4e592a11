#!/usr/bin/env bash
# Builds the fuzz targets with Clang (build-fuzz) and runs each for a bounded
# time from a small seed corpus. Any crash or sanitizer report fails the run;
# the input that caused it is left in build-fuzz/crashes/.
#   SKYREEF_FUZZ_SECONDS  time per target (default 20)
#   SKYREEF_JOBS          build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${SKYREEF_FUZZ_SECONDS:-20}"
jobs="${SKYREEF_JOBS:-$(nproc)}"

scripts/setup.sh # Clang and its fuzzer runtime are among its packages

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs" --target commands_fuzz patch_fuzz

seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds/commands_fuzz" "$seeds/patch_fuzz" build-fuzz/corpus build-fuzz/crashes
# length kind, length, failing call, command count, then commands and data.
every='\000\000\000\001\005\011\002\000\000\003\003\001\004\000\000\005\000\000\006\005\000\007\000\000\001\040\004\010\310\000\005\000\000'
printf "\200\013\000\013$every"'\001\002\003\004\005\006\007\010' > "$seeds/commands_fuzz/full"
printf "\200\003\000\013$every" > "$seeds/commands_fuzz/strip-end"
printf "\200\011\000\013$every" > "$seeds/commands_fuzz/lives-only"
printf "\200\014\232\013$every" > "$seeds/commands_fuzz/write-fails"
printf "\200\013\021\013$every" > "$seeds/commands_fuzz/read-fails"
printf "\000\000\000\003\001\004\000\004\000\000\005\000\000" > "$seeds/commands_fuzz/empty-file"

# Patches and pictures: mode byte, split point, then the two halves.
printf '\000\004ABCDPATCH\000\000\002\000\001ZEOF' > "$seeds/patch_fuzz/ips"
printf '\000\004ABCDBPS1\204\204\200\000\000\000\000\000\000\000\000\000\000\000\000' > "$seeds/patch_fuzz/bps"
printf '\001\000BM\066\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\001\000\000\000\001\000\000\000\001\000\030\000' > "$seeds/patch_fuzz/bmp"
printf '\002\010abcdefghabcdXfghabcdefgh' > "$seeds/patch_fuzz/pair"

# The commands target works on files here; a crash leaves them for a look,
# a clean run removes them.
work=$(mktemp -d /dev/shm/skyreef-fuzz-run.XXXXXX 2>/dev/null || mktemp -d)
export SKYREEF_FUZZ_TMP="$work"

status=0
for target in commands_fuzz patch_fuzz; do
    corpus="build-fuzz/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target for ${seconds}s"
    if ! build-fuzz/fuzz/$target -max_total_time="$seconds" -runs=50000000 -max_len=4096 \
        -timeout=10 -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" \
        "$corpus" "$seeds/$target" 2>&1 | tail -n 25; then
        status=1
    fi
done
if [ "$status" -eq 0 ]; then
    rm -rf "$work"
else
    echo "files of the failing run: $work"
fi
exit "$status"
