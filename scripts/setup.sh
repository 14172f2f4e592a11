#!/usr/bin/env bash
# Installs the Debian packages the editor needs to build, run and test,
# only those that are missing. Safe to run any number of times. With
# --windows, those of the Windows cross build instead; with --qt-windows,
# those that build Qt for Windows.
set -euo pipefail

packages=(
    cmake g++ make pkgconf
    # The check that the core's libraries use one another one way only.
    python3
    libgtest-dev libbenchmark-dev
    qt6-base-dev libgl-dev zlib1g-dev
    xvfb xauth xdotool x11-utils x11-apps imagemagick
    desktop-file-utils appstream fonts-liberation2
    # xdg-open starts Play-test's emulator; xdg-mime chooses it (the guide's advice).
    xdg-utils
    # The install test renders the tool's manual page.
    man-db groff-base
    clang libclang-rt-14-dev
    # The demo program's assembler, and the emulator its check runs.
    cc65 fceux
)
# The Windows cross build (scripts/windows.sh) and Wine to run what it makes;
# it assembles the demo program with the build machine's cc65.
windows_packages=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine64 python3 cc65
)
# Building Qt for Windows from Debian's source (scripts/qt-windows.sh): the
# host Qt's tools, the cross compiler, and what unpacks and builds the source.
qt_windows_packages=(
    qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix
    cmake ninja-build perl dpkg-dev xz-utils
)
if [ "${1:-}" = --windows ]; then
    packages=("${windows_packages[@]}")
elif [ "${1:-}" = --qt-windows ]; then
    packages=("${qt_windows_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
