/*
 * Builds a RomLayout in two ways: ReadLayout goes through an open ByteFile with the strip,
 * lives-and-rolls and palette readers, while LayoutFromBytes indexes a file's content at the same
 * offsets. InLayout tells whether an offset falls in any of those places.
 */
#include "layout.h"

#include "bytefile.h"
#include "ioerror.h"
#include "levelstrip.h"
#include "livesrolls.h"
#include "palette.h"
#include "tilecodes.h"

namespace skyreef::cli {

RomLayout ReadLayout(ByteFile& file) {
    RomLayout layout;
    for (int level = 1; level <= LevelCount; ++level) {
        auto& strip = layout.strips[level - 1];
        // Slots come back 1-based and are stored at slot - 1.
        ReadLevelStrip(file, StripOffset(level), [&](int slot, const std::string& code) {
            strip[slot - 1] = TileCodeToByte(code);
        });
    }
    ReadLivesAndRolls(
        file, [&](int lives) { layout.lives = lives; }, [&](int rolls) { layout.rolls = rolls; });
    SwatchCounters counters{};
    // The per-entry callback does nothing; only the filled counters are used, each turned into a
    // stored byte.
    LoadPaletteBlock(file, counters, [](int, std::int32_t) {});
    for (int i = 0; i < PaletteLength; ++i) {
        layout.palette[i] = CounterToByte(counters[i]);
    }
    return layout;
}

RomLayout LayoutFromBytes(const std::vector<std::uint8_t>& bytes) {
    // Refuses any offset at or past the content's size: with 100 bytes, offset 100 throws.
    auto at = [&bytes](std::int64_t offset) {
        if (offset >= static_cast<std::int64_t>(bytes.size())) {
            throw IoError::FromCode(iocode::ReadBeyondEnd);
        }
        return bytes[static_cast<std::size_t>(offset)];
    };
    RomLayout layout;
    for (int level = 1; level <= LevelCount; ++level) {
        for (int k = 0; k < StripLength; ++k) {
            layout.strips[level - 1][k] = at(StripOffset(level) + k);
        }
    }
    layout.lives = at(LivesOffset);
    layout.rolls = at(RollsOffset);
    for (int i = 0; i < PaletteLength; ++i) {
        layout.palette[i] = at(PaletteEntryOffset(i + 1));
    }
    return layout;
}

bool InLayout(std::int64_t offset) {
    // Strips are taken as one range, from level 1's strip to the end of the last level's strip, so
    // any bytes between strips count too.
    bool inStrips = offset >= StripOffset(1) && offset < StripOffset(LevelCount) + StripLength;
    bool inPalette = offset >= PaletteOffset && offset < PaletteOffset + PaletteLength;
    return inStrips || inPalette || offset == LivesOffset || offset == RollsOffset;
}

} // namespace skyreef::cli
