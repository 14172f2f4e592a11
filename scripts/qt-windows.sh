#!/usr/bin/env bash
# Builds Qt 6 for 64-bit Windows from Debian's own qt6-base source, at the
# version of the Qt the Linux build uses: Core, Gui, Widgets and Test with
# the windows and offscreen platform plugins, statically, with mingw-w64 and
# the libraries bundled in Qt's source. Installs it outside the repository,
# in $SKYREEF_QT_WINDOWS or /var/cache/skyreef/qt-<version>-mingw, and
# writes a stamp there last: a folder without the stamp is never used.
# Does nothing when the install is already complete.
#   scripts/qt-windows.sh            builds it unless it is there
#   scripts/qt-windows.sh --prefix   only prints the install folder
#   SKYREEF_JOBS   build jobs (default: all cores)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" != --prefix ]; then
    "$here/scripts/setup.sh" --qt-windows
fi

debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
version=${debian_version%%+*}
version=${version%%-*}
prefix="${SKYREEF_QT_WINDOWS:-/var/cache/skyreef/qt-$version-mingw}"
stamp="$prefix/skyreef-complete"
# Changes with the configuration below, so a cache built otherwise is rebuilt.
recipe="$debian_version, configuration 2"
if [ "${1:-}" = --prefix ]; then
    echo "$prefix"
    exit 0
fi

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    echo "Qt $version for Windows is already built in $prefix"
    exit 0
fi

start=$SECONDS
work="$prefix.work"
mkdir -p "$work"

# The source, from Debian's archive only. apt needs a deb-src entry for it.
if ! apt-get source --print-uris qt6-base="$debian_version" >/dev/null 2>&1; then
    . /etc/os-release
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    echo "Adding Debian's source archive to apt's sources"
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/skyreef-debian-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $VERSION_CODENAME $VERSION_CODENAME-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    "${sudo_cmd[@]}" apt-get update -qq
fi
source_dir="$work/qt6-base-$version"
if [ ! -f "$source_dir/.skyreef-unpacked" ]; then
    echo "Fetching Debian's qt6-base $debian_version source"
    rm -rf "$source_dir"
    (cd "$work" && apt-get source -qq qt6-base="$debian_version" >/dev/null)
    # dpkg-source names the folder after the upstream version.
    unpacked=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' ! -name "qt6-base-$version" | head -n1)
    [ -n "$unpacked" ] && mv "$unpacked" "$source_dir"
    touch "$source_dir/.skyreef-unpacked"
fi

# An interrupted build goes on where it stopped; the stamp alone says done.
build_dir="$work/build"
rm -f "$stamp"
echo "Configuring Qt $version for Windows"
cmake -G Ninja -S "$source_dir" -B "$build_dir" --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_testlib=ON \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF \
    -DFEATURE_jpeg=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
    >"$work/configure.log" 2>&1 || { tail -n 60 "$work/configure.log"; exit 1; }

echo "Building (about a quarter of an hour on two cores)"
log="$work/build.log"
# Ninja's own step counter, one line in twenty-five, the failure in full.
if ! cmake --build "$build_dir" -j"${SKYREEF_JOBS:-$(nproc)}" 2>&1 | tee "$log" |
    awk '/^\[[0-9]+\/[0-9]+\]/ { if (++n % 25 == 1) { print $1; fflush() } }'; then
    grep -n -A 20 'FAILED:' "$log" | head -n 80 || tail -n 60 "$log"
    exit 1
fi
cmake --install "$build_dir" >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log"; exit 1; }

# The licences of what a program linked with it statically carries: Qt's own
# and those of the libraries bundled in its source that this build uses.
licenses="$prefix/licenses"
rm -rf "$licenses"
mkdir -p "$licenses/qt"
cp "$source_dir"/LICENSES/{LGPL-3.0-only,GPL-3.0-only,GPL-2.0-only,Qt-GPL-exception-1.0,BSD-3-Clause,MIT,BSL-1.0,CC0-1.0,Apache-2.0}.txt \
    "$licenses/qt/"
for library in blake2 double-conversion easing freetype harfbuzz-ng icc libpng md4c pcre2 pixman \
    rfc6234 sha3 tinycbor zlib; do
    mkdir -p "$licenses/$library"
    find "$source_dir/src/3rdparty/$library" -maxdepth 1 -type f \
        \( -iname '*licen[cs]e*' -o -iname 'copying*' \) -exec cp {} "$licenses/$library/" \;
done
rm -rf "$build_dir"
echo "$recipe" >"$stamp"
echo "Qt $version for Windows built in $((SECONDS - start)) s, installed in $prefix"
