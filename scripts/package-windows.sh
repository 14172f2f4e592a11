#!/usr/bin/env bash
# Writes the portable Windows package, dist/skyreef-level-editor-<version>-windows-x64.zip:
# the three programs, their pictures and guide, the licences of everything
# the programs link statically, and a short README.txt. Builds the Windows
# programs first (scripts/windows.sh) unless given --no-build.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --no-build ]; then
    scripts/windows.sh
fi
build=build-windows
qt="$(scripts/qt-windows.sh --prefix)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no version in $build/CMakeCache.txt"; exit 1; }
name="skyreef-level-editor-$version-windows-x64"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root/LICENSES"
cp "$build/app/skyreef-editor.exe" "$build/cli/skyreef-cli.exe" "$build/demo/skyreef-demo-rom.exe" "$root/"
cp -r "$build/pictures/big" "$build/pictures/small" "$root/"
# The guide marks what is only for Linux ("On Linux:") and what for Windows.
cp "$build/app/help.txt" "$root/help.txt"
cp LICENSE "$root/LICENSE.txt"

# Qt and the libraries bundled in its source; the compiler's runtime and
# threads library, the Windows headers' import libraries, and zlib.
cp -r "$qt/licenses" "$root/LICENSES/qt6-base"
# FreeType's licence text names its two licences' full texts, in its docs.
freetype_docs=$(ls -d "$qt".work/qt6-base-*/src/3rdparty/freetype/docs | head -n1)
cp "$freetype_docs/FTL.TXT" "$freetype_docs/GPLv2.TXT" "$root/LICENSES/qt6-base/freetype/"
# The complete source of this program, as the GPL asks of a shared binary.
git archive --format=tar.gz --prefix="skyreef-level-editor-$version/" -o "$root/source.tar.gz" HEAD
for package in mingw-w64-common mingw-w64-x86-64-dev gcc-mingw-w64-base libz-mingw-w64; do
    cp "/usr/share/doc/$package/copyright" "$root/LICENSES/$package.txt"
done

sed "s/@VERSION@/$version/" >"$root/README.txt" <<'EOF'
Skyreef Level Editor @VERSION@ for Windows (64-bit)

An editor for one NES game ROM image, "Skyreef (JU) [!].nes": the 32 level
strips, the 64-byte palette block, and the starting lives and rolls.

To start it, double-click skyreef-editor.exe. Keep the folders big and small
beside it: they hold its pictures. help.txt is the user's guide; Help > Help
(F1) opens it in Notepad. Where it says "On Linux:" and "On Windows:", the
Windows passages are the ones for you. Play-test (F5) opens the image with the
program Windows associates with .nes files, your emulator once you choose it
(Open with > Choose another app, "Always use this app").

It edits the ROM image in place. Each time it opens an image it first copies
the whole image beside it, named like the image with "_backup" added (for
example "Skyreef (JU) [!].nes_backup"), replacing an older copy of that
name, and can restore the ROM, a level or the palette from that copy. Keep
a clean copy of your file elsewhere all the same.

skyreef-cli.exe does the same edits, patches and a picture of all levels
from a command prompt: skyreef-cli --help (for the picture of all levels,
give it this folder's pictures: --pictures followed by this folder). skyreef-demo-rom.exe writes a demo
image of our own to try the editor without the game, a small program that
runs in any NES emulator and shows the levels, palette, lives and rolls:
skyreef-demo-rom demo.nes

The program is free software under the GNU General Public License, version 3
or later (LICENSE.txt). It is linked statically with Qt 6 (LGPL-3.0) and the
libraries bundled in Qt's source, with the MinGW-w64 runtime and with zlib;
their licences are in the folder LICENSES. The complete source of this
program, with the build scripts that make this package, is source.tar.gz
in this folder; the Qt source it was built from is Debian's qt6-base
package of the same version (apt-get source qt6-base), unchanged.
EOF
# Windows readers expect CR LF in a text file.
sed -i 's/$/\r/' "$root/README.txt" "$root/help.txt"

mkdir -p dist
out="dist/$name.zip"
rm -f "$out"
(cd "$stage" && cmake -E tar cf "$OLDPWD/$out" --format=zip "$name")
echo "Wrote $out ($(du -h "$out" | cut -f1))"
