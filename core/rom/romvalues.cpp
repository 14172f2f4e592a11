/*
 * Maps each editable value, named by a ValueId, to its place in RomValues and to its byte offset
 * in the image, and reads a whole RomValues out of an image's bytes. OffsetOf underlies
 * ValueInBytes. The region table lists the same places as 32 level strips followed by palette,
 * lives and rolls, and RegionOf and InLayout look things up in it.
 */
#include "romvalues.h"

#include "ioerror.h"
#include "levelstrip.h"
#include "livesrolls.h"
#include "palette.h"
#include "tilecodes.h"

#include <algorithm>
#include <stdexcept>

namespace skyreef {

Value Get(const RomValues& values, ValueId id) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        // Level and index are 1-based, so Tile(2, 3) is strips[1][2].
        return values.strips[id.level - 1][id.index - 1];
    case ValueId::Kind::Colour:
        return values.palette[id.index - 1];
    case ValueId::Kind::Lives:
        return values.lives;
    case ValueId::Kind::Rolls:
        return values.rolls;
    }
    return std::nullopt;
}

void Set(RomValues& values, ValueId id, Value value) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        // Tiles, lives and rolls have no empty state, so a none is stored as 0; only a colour
        // keeps none.
        values.strips[id.level - 1][id.index - 1] = value.value_or(0);
        break;
    case ValueId::Kind::Colour:
        values.palette[id.index - 1] = value;
        break;
    case ValueId::Kind::Lives:
        values.lives = value.value_or(0);
        break;
    case ValueId::Kind::Rolls:
        values.rolls = value.value_or(0);
        break;
    }
}

std::int64_t OffsetOf(ValueId id) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        // Tile(2, 3) is at 2 * 8 + 1107 + 2 = 1125.
        return StripOffset(id.level) + id.index - 1;
    case ValueId::Kind::Colour:
        return PaletteEntryOffset(id.index);
    case ValueId::Kind::Lives:
        return LivesOffset;
    case ValueId::Kind::Rolls:
        return RollsOffset;
    }
    return -1;
}

Value ValueInBytes(const std::vector<std::uint8_t>& bytes, ValueId id) {
    const std::int64_t offset = OffsetOf(id);
    // Both a -1 from OffsetOf and an offset past the end of the bytes give none, so a short file
    // yields no value instead of a read beyond its end.
    if (offset < 0 || offset >= static_cast<std::int64_t>(bytes.size())) {
        return std::nullopt;
    }
    return bytes[static_cast<std::size_t>(offset)];
}

const std::array<RomRegion, RomRegionCount>& RomRegions() {
    // Built once, on the first call; RegionOf relies on this order, which puts palette, lives and
    // rolls at LevelCount, LevelCount + 1 and LevelCount + 2.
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

const RomRegion& RegionOf(ValueId id) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        if (id.level < 1 || id.level > LevelCount) {
            throw std::out_of_range("no level " + std::to_string(id.level));
        }
        return RomRegions()[id.level - 1];
    case ValueId::Kind::Colour:
        return RomRegions()[LevelCount];
    case ValueId::Kind::Lives:
        return RomRegions()[LevelCount + 1];
    case ValueId::Kind::Rolls:
        // Rolls, and any kind the switch does not list, fall through to the last entry.
        break;
    }
    return RomRegions()[LevelCount + 2];
}

bool InLayout(std::int64_t offset) {
    for (const RomRegion& region : RomRegions()) {
        // Regions are half-open, so a level strip starting at 1115 covers 1115..1122.
        if (offset >= region.offset && offset < region.offset + region.length) {
            return true;
        }
    }
    return false;
}

RomValues RomValuesFromBytes(const std::vector<std::uint8_t>& bytes) {
    auto at = [&bytes](std::int64_t offset) {
        // A field past the end fails the whole read, so a short image yields no partial values;
        // every palette square that is read comes back holding a byte.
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
