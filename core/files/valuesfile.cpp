/*
 * Reads the game's values from an open image and writes byte runs back, one seek and one byte at a
 * time through ByteFile. ReadRomValues drives the three readers, each handing a byte to its
 * callback as soon as it is read. A write is meant to follow ReadOldBytes: its result, paired
 * index by index with the runs, is what WriteRunsPuttingBack puts back when a write fails partway.
 */
#include "valuesfile.h"

#include "bytefile.h"
#include "romlayout.h"

#include <algorithm>

namespace skyreef {

void ReadLevelStrip(ByteFile& file, std::int64_t offset, const StripSlotSink& sink) {
    for (int k = 0; k < StripLength; ++k) {
        file.Seek(offset + k);
        sink(k + 1, file.ReadByte());
    }
}

void ReadLivesAndRolls(ByteFile& file, const std::function<void(std::uint8_t)>& onLives,
                       const std::function<void(std::uint8_t)>& onRolls) {
    file.Seek(LivesOffset);
    onLives(file.ReadByte());
    file.Seek(RollsOffset);
    onRolls(file.ReadByte());
}

void LoadPaletteBlock(ByteFile& file, const SwatchSink& sink) {
    for (int swatch = 1; swatch <= PaletteLength; ++swatch) {
        file.Seek(PaletteEntryOffset(swatch));
        sink(swatch, file.ReadByte());
    }
}

std::vector<ByteRun> ReadOldBytes(ByteFile& file, const std::vector<ByteRun>& runs) {
    // last starts at -1, so runs that hold no bytes leave it negative and nothing is read; a run
    // of 3 bytes at offset 100 makes last 102.
    std::int64_t last = -1;
    for (const ByteRun& run : runs) {
        last = std::max(last, run.offset + static_cast<std::int64_t>(run.bytes.size()) - 1);
    }
    if (last < 0) {
        return {};
    }
    // One check for the furthest byte, so a short file is refused before any run is read.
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
    // These count what was written when a write throws: for runs of 3 and 2 bytes failing at the
    // second byte of the second run, doneRuns is 1 and doneBytes 1, so the put-back rewrites all 3
    // old bytes of run 0 and the first old byte of run 1.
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
            // before must pair with runs index by index, each entry at least as long as its run,
            // as ReadOldBytes returns them.
            for (std::size_t r = 0; r <= doneRuns && r < runs.size(); ++r) {
                const std::size_t count = r < doneRuns
                                              ? before[r].bytes.size()
                                              : std::min(doneBytes, before[r].bytes.size());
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

// The readers number slots and swatches from 1; each is stored at the index one less.
RomValues ReadRomValues(ByteFile& file) {
    RomValues values;
    for (int level = 1; level <= LevelCount; ++level) {
        auto& strip = values.strips[level - 1];
        ReadLevelStrip(file, StripOffset(level),
                       [&](int slot, std::uint8_t code) { strip[slot - 1] = code; });
    }
    ReadLivesAndRolls(
        file, [&](std::uint8_t lives) { values.lives = lives; },
        [&](std::uint8_t rolls) { values.rolls = rolls; });
    LoadPaletteBlock(file,
                     [&](int swatch, std::uint8_t byte) { values.palette[swatch - 1] = byte; });
    return values;
}

} // namespace skyreef
