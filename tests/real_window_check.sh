#!/usr/bin/env bash
# Starts the built editor in a real X server, checks that its window appears
# at its size and is drawn, opens a ROM image through the real open dialog by
# typing its path, plays an unsaved edit in a stand-in emulator, and closes
# the program through File > Exit. Every wait is
# bounded, so a missing window fails instead of hanging.
set -euo pipefail
build_dir=$(readlink -f "$1")
work=$(mktemp -d)
xvfb_pid= editor_pid=
cleanup() {
    [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/xvfb.sh"

rom="$work/demo game.nes"
"$build_dir/demo/skyreef-demo-rom" "$rom" >/dev/null

# The emulator, set as the user would in Preferences: a stand-in that keeps
# the file it was given.
printf '#!/bin/sh\ncp "$1" "%s/played.nes"\n' "$work" >"$work/emulator.sh"
chmod +x "$work/emulator.sh"
mkdir -p "$work/config/skyreef-level-editor"
printf '[emulator]\ncommand=%s %%f\n' "$work/emulator.sh" >"$work/config/skyreef-level-editor/settings.ini"

cd "$build_dir/pictures"
XDG_CONFIG_HOME="$work/config" "$build_dir/app/skyreef-editor" >"$work/editor.log" 2>&1 &
editor_pid=$!

wid=$(wait_for_windows 20 '^Skyreef Level Editor$' | head -n 1) ||
    fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "window $wid at ${X},${Y} size ${WIDTH}x${HEIGHT}"
[ "$WIDTH" -eq 472 ] || fail "width $WIDTH"
[ "$HEIGHT" -gt 502 ] && [ "$HEIGHT" -lt 540 ] || fail "height $HEIGHT"

sleep 1
xwd -id "$wid" -silent >"$work/shot.xwd"
colours=$(convert "xwd:$work/shot.xwd" -format '%k' info:)
echo "screenshot: $colours colours"
[ "$colours" -gt 50 ] || fail "the window looks blank ($colours colours)"

# Open ROM: click the button, type the path into the dialog, confirm.
menu_height=$((HEIGHT - 502))
xdotool mousemove --window "$wid" 40 $((menu_height + 300)) click 1
# The dialog's title exactly, with its leading space and nothing added.
dialog=$(wait_for_windows 20 '^ Please open file: Skyreef_\(JU\)_\[!\]\.nes$' | head -n 1) ||
    fail "the open dialog did not appear with its title"
# The title a window manager shows (its UTF-8 name), exactly.
shown_title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
[ "$(shown_title "$wid")" = "Skyreef Level Editor" ] || fail "window shown as '$(shown_title "$wid")'"
[ "$(shown_title "$dialog")" = " Please open file: Skyreef_(JU)_[!].nes" ] ||
    fail "dialog shown as '$(shown_title "$dialog")'"
timeout 5 xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.5
xdotool type --delay 5 "$rom"
# Generous: a sanitizer build on a busy machine opens slowly. A dialog still
# busy with the typed name may miss the Return: while it stays open with no
# backup made, Return is pressed again.
for _ in 1 2 3; do
    xdotool key Return
    for _ in $(seq 1 100); do
        [ -f "$rom""_backup" ] && break
        sleep 0.1
    done
    [ -f "$rom""_backup" ] && break
    xdotool search --onlyvisible --name '^ Please open file' >/dev/null 2>&1 || break
    timeout 5 xdotool windowfocus --sync "$dialog" 2>/dev/null || true
done
# The dialog took the name: the image may still be opening.
for _ in $(seq 1 200); do
    [ -f "$rom""_backup" ] && break
    sleep 0.1
done
[ -f "$rom""_backup" ] || fail "the ROM image was not opened (no backup file)"
cmp -s "$rom" "$rom""_backup" || fail "backup differs from the ROM"

# + Life, then Play-test (F5): the emulator gets a copy with the unsaved
# lives, and the image is as it was.
lives() { "$build_dir/cli/skyreef-cli" info "${1:-$rom}" | sed -n 's/^Lives: //p'; }
before=$(lives)
xdotool mousemove --window "$wid" 121 $((menu_height + 350)) click 1
sleep 0.3
xdotool key F5
for _ in $(seq 1 100); do
    [ -s "$work/played.nes" ] && break
    sleep 0.1
done
[ -s "$work/played.nes" ] || fail "Play-test started no emulator with a copy"
[ "$(lives "$work/played.nes")" = $((before + 1)) ] ||
    fail "the played copy has lives $(lives "$work/played.nes"), not the unsaved $((before + 1))"
[ "$(lives)" = "$before" ] || fail "Play-test wrote the image"

# File > Save all by its key: the lives reach the file.
xdotool key ctrl+shift+s
for _ in $(seq 1 50); do
    [ "$(lives)" = $((before + 1)) ] && break
    sleep 0.1
done
[ "$(lives)" = $((before + 1)) ] || fail "Save all did not write the lives ($before, now $(lives))"

# File > Exit with the mouse: nothing is unsaved, so nothing is asked.
sleep 0.5
xdotool mousemove --window "$wid" 15 $((menu_height / 2))
sleep 0.3
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
menu=
for _ in $(seq 1 50); do
    menu=$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | grep -v "^$wid$" | head -n 1 || true)
    [ -n "$menu" ] && break
    sleep 0.1
done
[ -n "$menu" ] || fail "the File menu did not open"
# The popup holds the keyboard: Up picks its last item, Exit.
sleep 0.3
xdotool key Up
sleep 0.2
xdotool key Return
for _ in $(seq 1 100); do
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$editor_pid" 2>/dev/null; then
    fail "the editor did not close through File > Exit"
fi
wait "$editor_pid" || fail "the editor exited with an error"
editor_pid=
echo "real window: OK"
