#include "corebench.h"

#include "backup.h"
#include "bytefile.h"
#include "demorom.h"
#include "fileops.h"
#include "levelstrip.h"
#include "palette.h"
#include "romlayout.h"
#include "romlock.h"
#include "testutil.h"
#include "valuesfile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace skyreef::bench {

namespace {

/// Passes everything on to the console and keeps each plain run's figure.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const double toUs = 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // The table says once that these are wall-clock times.
            std::string name = run.benchmark_name();
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                name.resize(name.size() - suffix.size());
            }
            figures.push_back(
                {name, run.GetAdjustedRealTime() * toUs, static_cast<long long>(run.iterations)});
        }
        ConsoleReporter::ReportRuns(reports);
    }
    std::vector<CoreFigure> figures;
};

void OpenOn(ByteFile& file, const std::string& path) {
    file.Bind(path);
    file.Open();
}

void StripRead(benchmark::State& state, const std::string& rom) {
    ByteFile file;
    OpenOn(file, rom);
    Strip codes{};
    const StripSlotSink sink = [&codes](int position, std::uint8_t code) {
        codes[position - 1] = code;
    };
    int level = 1;
    for (auto _ : state) {
        ReadLevelStrip(file, StripOffset(level), sink);
        benchmark::DoNotOptimize(codes);
        level = level % LevelCount + 1;
    }
}

void StripWrite(benchmark::State& state, const std::string& rom) {
    ByteFile file;
    OpenOn(file, rom);
    // Each level is written back as it stands, so the image keeps its content.
    std::array<Strip, LevelCount> levels{};
    for (int level = 1; level <= LevelCount; ++level) {
        ReadLevelStrip(file, StripOffset(level), [&](int position, std::uint8_t code) {
            levels[level - 1][position - 1] = code;
        });
    }
    int level = 1;
    for (auto _ : state) {
        // Byte by byte through the handle, as the strip's bytes go to the file.
        for (int k = 0; k < StripLength; ++k) {
            file.Seek(StripOffset(level) + k);
            file.WriteByte(levels[level - 1][k]);
        }
        level = level % LevelCount + 1;
    }
}

void PaletteLoad(benchmark::State& state, const std::string& rom) {
    ByteFile file;
    OpenOn(file, rom);
    PaletteSquares squares{};
    const SwatchSink sink = [&squares](int swatch, std::uint8_t byte) {
        squares[swatch - 1] = byte;
    };
    for (auto _ : state) {
        LoadPaletteBlock(file, sink);
        benchmark::DoNotOptimize(squares);
    }
}

void PaletteSave(benchmark::State& state, const std::string& rom) {
    ByteFile file;
    OpenOn(file, rom);
    PaletteSquares squares{};
    LoadPaletteBlock(file,
                     [&squares](int swatch, std::uint8_t byte) { squares[swatch - 1] = byte; });
    for (auto _ : state) {
        // Entry by entry, as the palette block goes to the file.
        for (int swatch = 1; swatch <= PaletteLength; ++swatch) {
            file.Seek(PaletteEntryOffset(swatch));
            file.WriteByte(*squares[swatch - 1]);
        }
    }
}

/// Changes one byte the editor never touches (the first byte after the
/// header), so the next copy has something new to carry.
bool ChangeImage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::uint8_t value = 0;
    bool done = ::pread(fd, &value, 1, 16) == 1;
    value ^= 0xFF;
    done = done && ::pwrite(fd, &value, 1, 16) == 1;
    ::close(fd);
    return done;
}

/// A backup made while the image differs from the last one: every copy writes.
void BackupStale(benchmark::State& state, const std::string& rom) {
    for (auto _ : state) {
        state.PauseTiming();
        const bool changed = ChangeImage(rom);
        state.ResumeTiming();
        if (!changed || !CreateBackup(rom)) {
            state.SkipWithError("CreateBackup failed");
            break;
        }
    }
}

/// A backup made again of an unchanged image, as a second Open ROM does.
void BackupCurrent(benchmark::State& state, const std::string& rom) {
    for (auto _ : state) {
        if (!CreateBackup(rom)) {
            state.SkipWithError("CreateBackup failed");
            break;
        }
    }
}

/// The backup put back over an edited image, as Restore ROM does after an edit.
void RestoreEdited(benchmark::State& state, const std::string& rom) {
    CreateBackup(rom);
    for (auto _ : state) {
        state.PauseTiming();
        const bool changed = ChangeImage(rom);
        state.ResumeTiming();
        if (!changed || !RestoreRomImage(rom)) {
            state.SkipWithError("RestoreRomImage failed");
            break;
        }
    }
}

/// The image's lock taken and released, as every writing command does.
void LockImage(benchmark::State& state, const std::string& rom) {
    for (auto _ : state) {
        RomLock lock(rom);
        if (!lock.Held()) {
            state.SkipWithError("no lock taken");
            break;
        }
    }
}

} // namespace

std::vector<CoreFigure> RunCoreBenchmarks() {
    testutil::TempDir dir("skyreef-bench");
    const std::string rom = dir.File("Skyreef (JU) [!].nes");
    testutil::WriteFile(rom, MakeDemoRom());

    using Body = void (*)(benchmark::State&, const std::string&);
    const std::pair<const char*, Body> all[] = {
        {"strip read (8 bytes)", StripRead},
        {"strip write (8 bytes)", StripWrite},
        {"palette block load (64 bytes)", PaletteLoad},
        {"palette block save (64 bytes)", PaletteSave},
        {"CreateBackup, image changed", BackupStale},
        {"CreateBackup, image unchanged", BackupCurrent},
        {"RestoreRomImage, image changed", RestoreEdited},
        {"image lock taken and released", LockImage},
    };
    for (const auto& [name, body] : all) {
        benchmark::RegisterBenchmark(name, body, rom)->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
    KeepingReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    return reporter.figures;
}

} // namespace skyreef::bench
