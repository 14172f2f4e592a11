#!/usr/bin/env bash
# The Windows editor under Wine in a real X server, beside the Linux one.
# Each is started with a copy of the same demo image as its argument; the
# Windows one from a folder other than its own (as a file association or a
# shortcut starts it), so it must find its pictures beside itself. Its window
# must appear with its title and the backup beside the image; then a
# double-click on the bottom tile slot and a click on "Save level" must
# leave both images byte for byte the same, and differing from the original
# in exactly one byte. Given the portable package too, checks its listing,
# unzips it and starts its editor from its own folder, as a double-click in
# Explorer does: the window must come up with its pictures, no error shown.
# Every wait is bounded.
# Usage: wine_window_check.sh LINUX_BUILD WINDOWS_BUILD [PACKAGE.zip]
set -euo pipefail
linux_build="$(cd "$1" && pwd)"
windows_build="$(cd "$2" && pwd)"
package="${3:+$(readlink -f "$3")}"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
xvfb_pid= editor_pid=
cleanup() {
    [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
    exit 1
}

. "$(dirname "$0")/xvfb.sh"

mkdir "$work/linux" "$work/windows"
"$linux_build/demo/skyreef-demo-rom" "$work/original.nes" >/dev/null
cp "$work/original.nes" "$work/linux/demo.nes"
cp "$work/original.nes" "$work/windows/demo.nes"

# Starts the editor in a folder, waits for its window and the backup, clicks,
# and closes it. Arguments: the image, a name for messages, the folder, and
# the command that starts the editor.
edit_with_clicks() {
    local image="$1" system="$2" folder="$3"
    shift 3
    (cd "$folder" && exec "$@") >"$work/$system.log" 2>&1 &
    editor_pid=$!
    local wid
    wid=$(wait_for_windows 60 '^Skyreef Level Editor$' | head -n 1) ||
        fail "$system: the window did not appear"
    for _ in $(seq 1 300); do
        [ -f "$image""_backup" ] && break
        sleep 0.1
    done
    [ -f "$image""_backup" ] || fail "$system: the image was not opened (no backup file)"
    cmp -s "$image" "$image""_backup" || fail "$system: the backup differs from the image"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    echo "$system: window $wid, ${WIDTH}x${HEIGHT}"
    [ "$WIDTH" -eq 472 ] || fail "$system: width $WIDTH"
    local menu_height=$((HEIGHT - 502))
    [ "$menu_height" -gt 10 ] && [ "$menu_height" -lt 40 ] || fail "$system: height $HEIGHT"
    sleep 1
    # Image1, the bottom tile slot, at 283,435 (64 x 60); Save level at 213,289.
    xdotool mousemove --window "$wid" 315 $((menu_height + 465)) click --repeat 2 --delay 60 1
    sleep 0.5
    xdotool mousemove --window "$wid" 245 $((menu_height + 300)) click 1
    for _ in $(seq 1 100); do
        cmp -s "$image" "$work/original.nes" || break
        sleep 0.1
    done
    cmp -s "$image" "$work/original.nes" && fail "$system: Save level wrote nothing"
    sleep 0.5
    kill "$editor_pid" 2>/dev/null || true
    wait "$editor_pid" 2>/dev/null || true
    editor_pid=
    # The window must be gone before the next editor's is looked for.
    for _ in $(seq 1 100); do
        # Nothing printed, neither an id nor an X error, means no such window.
        [ -z "$(xdotool search --onlyvisible --name '^Skyreef Level Editor$' 2>&1)" ] && break
        sleep 0.1
    done
}

edit_with_clicks "$work/linux/demo.nes" linux "$linux_build/pictures" \
    "$linux_build/app/skyreef-editor" "$work/linux/demo.nes"
export SKYREEF_WINE_DISPLAY="$DISPLAY"
# The program as it is installed: its pictures beside it.
mkdir "$work/program"
cp "$windows_build/app/skyreef-editor.exe" "$work/program/"
cp -r "$windows_build/pictures/big" "$windows_build/pictures/small" "$work/program/"
edit_with_clicks "$work/windows/demo.nes" windows "$work/windows" \
    "$here/scripts/wine-run.sh" "$work/program/skyreef-editor.exe" demo.nes

cmp "$work/linux/demo.nes" "$work/windows/demo.nes" || fail "the two systems wrote different bytes"
# cmp -l lists each differing byte (and exits 1 when there is one).
differences=$(cmp -l "$work/original.nes" "$work/windows/demo.nes" || true)
changed=$(wc -l <<<"$differences")
[ "$changed" -eq 1 ] || fail "$changed bytes changed, not one"
echo "Windows window under Wine: OK (offset, old and new byte: $differences)"

[ -n "$package" ] || exit 0
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$package")
top=$(basename "$package" .zip)
for entry in skyreef-editor.exe skyreef-cli.exe skyreef-demo-rom.exe help.txt README.txt LICENSE.txt \
    big/logo.bmp big/00.bmp small/s00.bmp small/sFF.bmp LICENSES/qt6-base/qt/LGPL-3.0-only.txt \
    LICENSES/qt6-base/zlib/LICENSE LICENSES/qt6-base/libpng/LICENSE LICENSES/qt6-base/freetype/LICENSE.txt \
    LICENSES/qt6-base/freetype/FTL.TXT source.tar.gz \
    LICENSES/qt6-base/harfbuzz-ng/COPYING LICENSES/qt6-base/pcre2/LICENCE LICENSES/mingw-w64-common.txt; do
    grep -qxF "$top/$entry" <<<"$listing" || fail "the package lacks $entry"
done
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$package" "$work/unzipped"
folder="$work/unzipped/$top"
# The texts for Windows readers: no Linux launcher, desktop entry or script
# in the README, the guide's Windows passages there, and CR LF lines in both.
! grep -qiE 'launcher|desktop entry|scripts/|\.sh\b|xdg-' "$folder/README.txt" ||
    fail "README.txt speaks of Linux: $(grep -iE 'launcher|desktop entry|scripts/|\.sh\b|xdg-' "$folder/README.txt")"
grep -q '^On Windows: double-click skyreef-editor.exe' "$folder/help.txt" ||
    fail "help.txt says nothing of starting on Windows"
for text in README.txt help.txt; do
    [ "$(grep -c $'\r$' "$folder/$text")" -eq "$(wc -l <"$folder/$text")" ] || fail "$text has lines without CR LF"
done
(cd "$folder" && exec "$here/scripts/wine-run.sh" skyreef-editor.exe) >"$work/package.log" 2>&1 &
editor_pid=$!
wid=$(wait_for_windows 60 '^Skyreef Level Editor$' | head -n 1) ||
    fail "package: the window did not appear"
sleep 2
# A missing picture would show an error box under the same title.
windows=$(wait_for_windows 5 '^Skyreef Level Editor$' | wc -l)
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$windows" -eq 1 ] && [ "$WIDTH" -eq 472 ] || fail "package: $windows windows, the first ${WIDTH}x${HEIGHT}"
echo "Windows package under Wine: OK ($(wc -l <<<"$listing") entries)"
