#!/usr/bin/env bash
# Builds the editor and starts it with the generated pictures' folder as the
# current directory, where it looks for big/ and small/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build/pictures
exec ../app/skyreef-editor "$@"
