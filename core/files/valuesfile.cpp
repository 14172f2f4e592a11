#include "valuesfile.h"

#include "bytefile.h"
#include "romlayout.h"
#include "tilecodes.h"

#include <algorithm>

namespace skyreef {

void ReadLevelStrip(ByteFile& file, std::int64_t offset, const StripSlotSink& sink) {
    for (int k = 0; k < StripLength; ++k) {
        file.Seek(offset + k);
        sink(k + 1, TileCodeFromByte(file.ReadByte()));
    }
}

void WriteLevelStrip(ByteFile& file, std::int64_t offset, const StripCodes& codes) {
    for (int k = 0; k < StripLength; ++k) {
        file.Seek(offset + k);
        file.WriteByte(TileCodeToByte(codes[k]));
    }
}

void ReadLivesAndRolls(ByteFile& file, const std::function<void(int)>& onLives,
                       const std::function<void(int)>& onRolls) {
    file.Seek(LivesOffset);
    onLives(file.ReadByte());
    file.Seek(RollsOffset);
    onRolls(file.ReadByte());
}

void WriteLivesAndRolls(ByteFile& file, int lives, int rolls) {
    file.Seek(LivesOffset);
    file.WriteByte(static_cast<std::uint8_t>(lives));
    file.Seek(RollsOffset);
    file.WriteByte(static_cast<std::uint8_t>(rolls));
}

void LoadPaletteBlock(ByteFile& file, SwatchCounters& counters, const SwatchSink& sink) {
    for (int swatch = 1; swatch <= PaletteLength; ++swatch) {
        file.Seek(PaletteEntryOffset(swatch));
        counters[swatch - 1] = static_cast<std::int32_t>(file.ReadByte()) + 1;
        sink(swatch, counters[swatch - 1]);
    }
}

void SavePaletteBlock(ByteFile& file, const SwatchCounters& counters) {
    for (int swatch = 1; swatch <= PaletteLength; ++swatch) {
        std::int32_t counter = counters[swatch - 1];
        if (counter == 0) {
            continue;
        }
        file.Seek(PaletteEntryOffset(swatch));
        file.WriteByte(CounterToByte(counter));
    }
}

std::vector<ByteRun> ReadOldBytes(ByteFile& file, const std::vector<ByteRun>& runs) {
    std::int64_t last = -1;
    for (const ByteRun& run : runs) {
        last = std::max(last, run.offset + static_cast<std::int64_t>(run.bytes.size()) - 1);
    }
    if (last < 0) {
        return {};
    }
    file.RequireWithin(last);
    std::vector<ByteRun> before;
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
        if (putBack) {
            *putBack = restored;
        }
        throw;
    }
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

} // namespace skyreef
