/*
 * Maps each ValueId to its place in RomValues and to its byte offset in the image, builds the
 * table of editable regions, and reads a whole RomValues either through an open ByteFile or from
 * bytes already in memory. It also writes runs of bytes with a put-back: ReadOldBytes takes the
 * old bytes first, and WriteRunsPuttingBack writes them again when a write fails part-way. Levels,
 * slots and entries are 1-based in ValueId, so each array lookup subtracts one.
 */
#include "romvalues.h"

#include "bytefile.h"
#include "ioerror.h"
#include "levelstrip.h"
#include "livesrolls.h"
#include "palette.h"
#include "tilecodes.h"

#include <algorithm>

namespace skyreef {

Value Get(const RomValues& values, ValueId id) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        return values.strips[id.level - 1][id.index - 1];
    case ValueId::Kind::Colour:
        return values.palette[id.index - 1];
    case ValueId::Kind::Lives:
        return values.lives;
    case ValueId::Kind::Rolls:
        return values.rolls;
    }
    // Reached only for a kind outside the four the enum names.
    return std::nullopt;
}

void Set(RomValues& values, ValueId id, Value value) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        // A tile, lives or rolls holds a plain byte, so a value of none stores 0 there; only a
        // palette entry keeps none.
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
        // Slots lie one byte apart from the strip's offset: slot 1 at StripOffset(level), slot 8
        // seven bytes on.
        return StripOffset(id.level) + id.index - 1;
    case ValueId::Kind::Colour:
        return PaletteEntryOffset(id.index);
    case ValueId::Kind::Lives:
        return LivesOffset;
    case ValueId::Kind::Rolls:
        return RollsOffset;
    }
    // Reached only for a kind outside the enum; ValueInBytes treats the negative offset as no
    // byte.
    return -1;
}

Value ValueInBytes(const std::vector<std::uint8_t>& bytes, ValueId id) {
    const std::int64_t offset = OffsetOf(id);
    if (offset < 0 || offset >= static_cast<std::int64_t>(bytes.size())) {
        return std::nullopt;
    }
    return bytes[static_cast<std::size_t>(offset)];
}

std::vector<ByteRun> ReadOldBytes(ByteFile& file, const std::vector<ByteRun>& runs) {
    // last is the highest offset any run reaches: a 3-byte run at 100 gives 102. With no runs it
    // stays -1 and nothing is read.
    std::int64_t last = -1;
    for (const ByteRun& run : runs) {
        last = std::max(last, run.offset + static_cast<std::int64_t>(run.bytes.size()) - 1);
    }
    if (last < 0) {
        return {};
    }
    // Checked once before any seek, so a file too short for the last run fails with no byte read.
    file.RequireWithin(last);
    std::vector<ByteRun> before;
    // before comes out in the same order and sizes as runs, which WriteRunsPuttingBack relies on.
    for (const ByteRun& run : runs) {
        ByteRun old{run.offset, {}};
        file.Seek(run.offset);
        for (std::size_t i = 0; i < run.bytes.size(); ++i) {
            old.bytes.push_back(file.ReadByte());
        }
        before.push_back(std::move(old));
    }
    return before;
}

void WriteRunsPuttingBack(ByteFile& file, const std::vector<ByteRun>& runs,
                          const std::vector<ByteRun>& before, bool* putBack) {
    // doneRuns and doneBytes tell the catch how far the writing got.
    std::size_t doneRuns = 0, doneBytes = 0;
    try {
        for (; doneRuns < runs.size(); ++doneRuns) {
            doneBytes = 0; // a failed seek wrote nothing of this run
            file.Seek(runs[doneRuns].offset);
            for (doneBytes = 0; doneBytes < runs[doneRuns].bytes.size(); ++doneBytes) {
                file.WriteByte(runs[doneRuns].bytes[doneBytes]);
            }
        }
    } catch (...) {
        bool restored = true;
        try {
            // Runs before the failed one go back whole, the failed one only for the doneBytes
            // bytes it wrote. Example: a failure at byte 2 of run 1 puts back all of run 0 and
            // bytes 0 and 1 of run 1.
            for (std::size_t r = 0; r <= doneRuns && r < runs.size(); ++r) {
                const std::size_t count =
                    r < doneRuns ? before[r].bytes.size() : std::min(doneBytes, before[r].bytes.size());
                file.Seek(before[r].offset);
                for (std::size_t i = 0; i < count; ++i) {
                    file.WriteByte(before[r].bytes[i]);
                }
            }
        } catch (...) {
            // The first failure is the one to report; the put-back did what it could.
            restored = false;
        }
        // putBack may be null; when given it learns whether every written byte was put back.
        if (putBack) {
            *putBack = restored;
        }
        throw;
    }
}

const std::array<RomRegion, RomRegionCount>& RomRegions() {
    // Built once on the first call and kept; levels fill indices 0 to LevelCount - 1, then
    // palette, lives and rolls follow.
    static const std::array<RomRegion, RomRegionCount> regions = [] {
        std::array<RomRegion, RomRegionCount> table{};
        for (int level = 1; level <= LevelCount; ++level) {
            table[level - 1] = {"level " + std::to_string(level), StripOffset(level), StripLength};
        }
        // The palette region is taken as PaletteLength bytes from entry 1's offset.
        table[LevelCount] = {"palette", PaletteEntryOffset(1), PaletteLength};
        table[LevelCount + 1] = {"lives", LivesOffset, 1};
        table[LevelCount + 2] = {"rolls", RollsOffset, 1};
        return table;
    }();
    return regions;
}

bool InLayout(std::int64_t offset) {
    for (const RomRegion& region : RomRegions()) {
        // Half-open: a region at offset 1000 with length 8 holds 1000 to 1007.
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
        // The strip reader hands each code as text; it is turned back into its byte.
        ReadLevelStrip(file, StripOffset(level), [&](int slot, const std::string& code) {
            strip[slot - 1] = TileCodeToByte(code);
        });
    }
    ReadLivesAndRolls(
        file, [&](int lives) { values.lives = lives; }, [&](int rolls) { values.rolls = rolls; });
    SwatchCounters counters{};
    // Swatches are not drawn here; only the counters are kept and then turned into bytes.
    LoadPaletteBlock(file, counters, [](int, std::int32_t) {});
    for (int i = 0; i < PaletteLength; ++i) {
        values.palette[i] = CounterToByte(counters[i]);
    }
    return values;
}

RomValues RomValuesFromBytes(const std::vector<std::uint8_t>& bytes) {
    auto at = [&bytes](std::int64_t offset) {
        // A single value past the content's end fails the whole read: no partly filled values are
        // returned.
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
    // Lives and rolls are read as stored bytes here, with no counter conversion as the palette
    // uses through its reader.
    values.lives = at(LivesOffset);
    values.rolls = at(RollsOffset);
    for (int i = 0; i < PaletteLength; ++i) {
        values.palette[i] = at(PaletteEntryOffset(i + 1));
    }
    return values;
}

} // namespace skyreef
