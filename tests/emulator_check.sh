#!/usr/bin/env bash
# Runs the demo image in a real NES emulator (fceux, under Xvfb, driven by
# emulator_check.lua) before and after skyreef-cli changes a palette byte,
# two tiles of level 1 and the lives, and requires the running program to
# show the new values: in the picture unit's palette and name-table memory,
# and as colours on the screen. Right and Select are pressed too.
# Usage: emulator_check.sh BUILD_DIR
set -euo pipefail
build_dir=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

fceux=$(PATH="$PATH:/usr/games" command -v fceux) ||
    fail "fceux is not installed (scripts/setup.sh installs it)"
cli="$build_dir/cli/skyreef-cli"
. "$here/xvfb.sh"

# The tile numbers the program draws with, as the build gave them to it.
tile_number() {
    local hex
    hex=$(sed -n "s/^$1 = \\$\\([0-9A-F]*\\)$/\\1/p" "$build_dir/demo/chrtiles.inc")
    [ -n "$hex" ] || fail "no $1 in chrtiles.inc"
    echo $((16#$hex))
}
art_tiles=$(tile_number ART_TILES)
art_codes=$(tile_number ART_CODES)
hatch_tile=$(tile_number HATCH_TILE)
blank_tile=$(tile_number BLANK_TILE)

# run IMAGE DUMP: the emulator's view of the running image.
run() {
    mkdir -p "$work/home"
    local start=$SECONDS
    HOME="$work/home" SKYREEF_DUMP="$2" timeout 60 "$fceux" --sound 0 --no-config 1 \
        --loadlua "$here/emulator_check.lua" "$1" >"$2.log" 2>&1 ||
        fail "fceux ended with status $? on $(basename "$1"): $(tail -n 5 "$2.log")"
    [ "$(wc -l <"$2")" -eq 5 ] || fail "fceux wrote no complete dump for $(basename "$1")"
    echo "$(basename "$1"): emulated in $((SECONDS - start)) s"
}

# The bytes of a dump line: bytes FILE NAME FIRST COUNT, space separated.
bytes() {
    awk -v name="$2" -v first="$3" -v count="$4" '$1 == name {
        s = ""
        for (i = 0; i < count; i++) s = s (i ? " " : "") $(2 + first + i)
        print s
    }' "$1"
}
# A name-table cell: cell FILE NAME ROW COLUMN, as a decimal tile number.
cell() {
    echo $((16#$(bytes "$1" "$2" $(($3 * 32 + $4)) 1)))
}
# A tile row as text: glyph tiles (their ASCII codes) as characters, the
# blank tile as a space, any other tile as '#'.
text_row() {
    awk -v name="$2" -v row="$3" -v blank="$blank_tile" 'BEGIN { hex = "0123456789ABCDEF" }
    $1 == name {
        s = ""
        for (c = 0; c < 32; c++) {
            t = $(2 + row * 32 + c)
            v = (index(hex, substr(t, 1, 1)) - 1) * 16 + index(hex, substr(t, 2, 1)) - 1
            s = s (v == blank ? " " : (v >= 32 && v < 96 ? sprintf("%c", v) : "#"))
        }
        print s
    }' "$1"
}
expect_text() { # FILE NAME ROW TEXT
    local shown
    shown=$(text_row "$1" "$2" "$3")
    [[ "$shown" == *"$4"* ]] || fail "$2 row $3 shows '$shown', not '$4'"
}
# The strip of level L as the editor reads it from the image.
strip() {
    "$cli" info "$1" | sed -n "s/^  Level *$2: //p"
}
# The label row under the blocks: each code's digits at columns 4i+1, 4i+2.
labels_of() {
    local s=""
    for code in $1; do s+=" $code "; done
    echo "${s% }"
}
# The block of slot K (1..8): 3 columns from 4K-3, tile rows 10..21.
expect_block() { # FILE NAME SLOT CODE
    local column=$((4 * $3 - 3)) code=$((16#$4))
    if [ "$code" -lt "$art_codes" ]; then
        local left=$((art_tiles + 4 * code))
        for row in 10 11 21; do
            local half=$(((row - 10) % 2 * 2))
            local want="$((left + half)) $((left + half + 1)) $((left + half))"
            local got
            got="$(cell "$1" "$2" $row $column) $(cell "$1" "$2" $row $((column + 1))) $(cell "$1" "$2" $row $((column + 2)))"
            [ "$got" = "$want" ] || fail "$2 slot $3 row $row: tiles $got, not the picture of $4 ($want)"
        done
    else
        [ "$(cell "$1" "$2" 10 $column)" -eq "$hatch_tile" ] || fail "$2 slot $3 is not hatched"
        local digits
        digits=$(text_row "$1" "$2" 15 | cut -c $((column + 1))-$((column + 2)))
        [ "$digits" = "$4" ] || fail "$2 slot $3 shows '$digits' in its block, not $4"
    fi
}

"$build_dir/demo/skyreef-demo-rom" "$work/before.nes" >/dev/null
cp "$work/before.nes" "$work/after.nes"
# Palette entry 6 is colour 1 of background palette 1: swatch 5 (counted
# from 0) on screen. Slot 3 gets a picture, slot 8 a code with none.
"$cli" set "$work/after.nes" lives=42 level=1:slot=3:code=16 level=1:slot=8:code=2A \
    palette=6:code=11 >/dev/null
# The edited level 1: the demo's codes with the two set in their slots.
before_strip=$(strip "$work/before.nes" 1)
read -r -a level1 <<<"$before_strip"
[ "${#level1[@]}" -eq 8 ] || fail "level 1 of the demo image reads as '$before_strip'"
[ "${level1[2]}" != 16 ] && [ "${level1[7]}" != 2A ] ||
    fail "the demo image's level 1 holds a code set here already: $before_strip"
level1[2]=16
level1[7]=2A
after_strip="${level1[*]}"
[ "$(strip "$work/after.nes" 1)" = "$after_strip" ] ||
    fail "info reads level 1 of the edited image as '$(strip "$work/after.nes" 1)', not '$after_strip'"
level2_strip=$(strip "$work/before.nes" 2)

run "$work/before.nes" "$work/before.txt"
run "$work/after.nes" "$work/after.txt"

for state in before after; do
    dump="$work/$state.txt"
    expect_text "$dump" levels 3 "LEVEL 01"
    expect_text "$dump" levels 5 "ROLLS 003"
    expect_text "$dump" levels 8 "  1   2   3   4   5   6   7   8"
    expect_text "$dump" levels 25 "LEFT/RIGHT: LEVEL"
    expect_text "$dump" palettes 3 "PALETTE BLOCK"
    # Right shows level 2; the edits were to level 1 only.
    expect_text "$dump" level2 3 "LEVEL 02"
    expect_text "$dump" level2 23 "$(labels_of "$level2_strip")"
    codes=$before_strip
    [ "$state" = before ] || codes=$after_strip
    expect_text "$dump" levels 23 "$(labels_of "$codes")"
    slot=0
    for code in $codes; do
        slot=$((slot + 1))
        expect_block "$dump" levels $slot "$code"
    done
done

expect_text "$work/before.txt" levels 5 "LIVES 003"
expect_text "$work/after.txt" levels 5 "LIVES 042"

# Entry 5 of a dump (palette byte 6) went from 23 to 11, and no other entry
# changed: expect_entry5 NAME COUNT.
expect_entry5() {
    local before after
    before=$(bytes "$work/before.txt" "$1" 0 "$2")
    after=$(bytes "$work/after.txt" "$1" 0 "$2")
    [ "${before:15:2} ${after:15:2}" = "23 11" ] || fail "$1 entry 5: $before / $after"
    [ "${before:0:15}${before:18}" = "${after:0:15}${after:18}" ] ||
        fail "other $1 entries changed: $before / $after"
}
# Palette memory.
expect_entry5 palette 32
# The palette screen's first line of bytes shows it in hex.
expect_text "$work/before.txt" palettes 5 "00   00 07 0E 15 1C 23 2A 31"
expect_text "$work/after.txt" palettes 5 "00   00 07 0E 15 1C 11 2A 31"
# And on screen: swatch 5's colour; the others' are as before.
expect_entry5 swatches 16

echo "The running demo image shows the edited lives, tiles and palette entry"
