#include "romvalues.h"

#include "bytefile.h"
#include "ioerror.h"
#include "levelstrip.h"
#include "livesrolls.h"
#include "palette.h"
#include "tilecodes.h"

namespace skyreef {

const std::array<RomRegion, RomRegionCount>& RomRegions() {
    static const std::array<RomRegion, RomRegionCount> regions = [] {
        std::array<RomRegion, RomRegionCount> table{};
        for (int level = 1; level <= LevelCount; ++level) {
            table[level - 1] = {"level " + std::to_string(level), StripOffset(level), StripLength};
        }
        table[LevelCount] = {"palette", PaletteEntryOffset(1), PaletteLength};
        table[LevelCount + 1] = {"lives", LivesOffset, 1};
        table[LevelCount + 2] = {"rolls", RollsOffset, 1};
        return table;
    }();
    return regions;
}

bool InLayout(std::int64_t offset) {
    for (const RomRegion& region : RomRegions()) {
        if (offset >= region.offset && offset < region.offset + region.length) {
            return true;
        }
    }
    return false;
}

RomValues ReadRomValues(ByteFile& file) {
    RomValues values;
    for (int level = 1; level <= LevelCount; ++level) {
        auto& strip = values.strips[level - 1];
        ReadLevelStrip(file, StripOffset(level), [&](int slot, const std::string& code) {
            strip[slot - 1] = TileCodeToByte(code);
        });
    }
    ReadLivesAndRolls(
        file, [&](int lives) { values.lives = lives; }, [&](int rolls) { values.rolls = rolls; });
    SwatchCounters counters{};
    LoadPaletteBlock(file, counters, [](int, std::int32_t) {});
    for (int i = 0; i < PaletteLength; ++i) {
        values.palette[i] = CounterToByte(counters[i]);
    }
    return values;
}

RomValues RomValuesFromBytes(const std::vector<std::uint8_t>& bytes) {
    auto at = [&bytes](std::int64_t offset) {
        if (offset >= static_cast<std::int64_t>(bytes.size())) {
            throw IoError::FromCode(iocode::ReadBeyondEnd);
        }
        return bytes[static_cast<std::size_t>(offset)];
    };
    RomValues values;
    for (int level = 1; level <= LevelCount; ++level) {
        for (int k = 0; k < StripLength; ++k) {
            values.strips[level - 1][k] = at(StripOffset(level) + k);
        }
    }
    values.lives = at(LivesOffset);
    values.rolls = at(RollsOffset);
    for (int i = 0; i < PaletteLength; ++i) {
        values.palette[i] = at(PaletteEntryOffset(i + 1));
    }
    return values;
}

} // namespace skyreef
