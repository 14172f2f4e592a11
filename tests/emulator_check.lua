-- Drives the demo image in the emulator for emulator_check.sh and writes what
-- the running program put in the picture unit's memory and on the screen to
-- the file named by SKYREEF_DUMP, one line each:
--   palette   the 32 bytes of palette memory
--   levels    name table 1 (the level screen, 1024 bytes with attributes)
--   palettes  name table 2 (the palette screen)
--   level2    name table 1 after Right
--   swatches  the colour codes on screen at the 16 colour swatches' centres,
--             after Select
-- then ends the emulator. Bytes are two hex digits each. With
-- SKYREEF_SCREENSHOT set, the palette screen is also saved there as a
-- picture, for a person to look at.
local out = assert(io.open(assert(os.getenv("SKYREEF_DUMP")), "w"))

local function frames(n)
    for _ = 1, n do
        emu.frameadvance()
    end
end

-- Held for two frames, then let go long enough for the program to redraw.
local function press(button)
    for _ = 1, 2 do
        joypad.set(1, {[button] = true})
        emu.frameadvance()
    end
    frames(10)
end

local function dump(name, first, count)
    local bytes = {}
    for address = first, first + count - 1 do
        bytes[#bytes + 1] = string.format("%02X", ppu.readbyte(address))
    end
    out:write(name, " ", table.concat(bytes, " "), "\n")
end

frames(30)
dump("palette", 0x3F00, 32)
dump("levels", 0x2000, 1024)
dump("palettes", 0x2800, 1024)
press("right")
dump("level2", 0x2000, 1024)
press("select")
-- The swatches are two tiles wide in tile rows 22 and 23.
local colours = {}
for swatch = 0, 15 do
    local _, _, _, code = emu.getscreenpixel(swatch * 16 + 8, 23 * 8, true)
    colours[#colours + 1] = string.format("%02X", code)
end
out:write("swatches ", table.concat(colours, " "), "\n")
if os.getenv("SKYREEF_SCREENSHOT") then
    gui.savescreenshotas(os.getenv("SKYREEF_SCREENSHOT"))
    emu.frameadvance()
end
out:close()
emu.exit()
