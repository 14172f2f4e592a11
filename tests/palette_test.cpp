#include "bytefile.h"
#include "ioerror.h"
#include "palette.h"
#include "romfiles.h"
#include "romlayout.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;

TEST(Palette, EntryOffsets) {
    const std::pair<int, int> cases[] = {{1, 10112},  {16, 10127}, {17, 10128}, {32, 10143},
                                         {33, 10144}, {48, 10159}, {49, 10160}, {64, 10175}};
    for (auto [swatch, offset] : cases) {
        EXPECT_EQ(PaletteEntryOffset(swatch), offset) << swatch;
    }
}

TEST(Palette, MasterTableRows) {
    struct Case {
        int code, r, g, b;
        bool whiteText;
    };
    const Case cases[] = {
        {0x00, 120, 128, 132, true},  {0x0C, 0, 64, 88, true},  {0x10, 188, 192, 196, false},
        {0x1C, 0, 136, 148, false},   {0x1D, 44, 44, 44, true}, {0x20, 252, 248, 252, false},
        {0x21, 56, 192, 252, true},   {0x2D, 96, 96, 96, true}, {0x30, 252, 248, 252, false},
        {0x3D, 200, 192, 192, false}, {0x3F, 0, 0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const ColourRow* row = ColourRowFor(c.code + 1);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->code, c.code);
        EXPECT_EQ(row->display, Rgb(c.r, c.g, c.b));
        EXPECT_EQ(row->text, c.whiteText ? 0x00FFFFFFu : 0u);
    }
    EXPECT_EQ(ColourRowFor(1)->display, 0x00848078u); // COLORREF layout: blue high
    EXPECT_EQ(ColourRowFor(0x23 + 1)->display, ColourRowFor(0x24 + 1)->display);
    EXPECT_EQ(ColourRowFor(0x2A + 1)->display, ColourRowFor(0x2B + 1)->display);
    for (int code : {0x0D, 0x0E, 0x0F, 0x1E, 0x1F, 0x2E, 0x2F, 0x3E, 0x3F}) {
        EXPECT_EQ(ColourRowFor(code + 1)->display, 0u) << code;
    }
    // Text colour ranges by row number.
    for (int row = 1; row <= 64; ++row) {
        bool white = row <= 16 || (row >= 30 && row <= 32) || (row >= 34 && row <= 48) || row >= 63;
        EXPECT_EQ(ColourRowFor(row)->text, white ? 0x00FFFFFFu : 0u) << row;
    }
    for (int outside : {0, 65, 256, -1}) {
        EXPECT_EQ(ColourRowFor(outside), nullptr);
    }
}

TEST(Palette, StepRule) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {63, 64}, {64, 1}, {65, 1}, {256, 1}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(StepCounter(in), out) << in;
    }
    int c = 17;
    for (int i = 0; i < 64; ++i) {
        c = StepCounter(c);
    }
    EXPECT_EQ(c, 17);
}

class PaletteFileTest : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string rom = dir.File("game.nes");
    RomFiles state;
    SwatchCounters counters{};
    std::vector<std::pair<int, int>> handed;

    SwatchSink Sink() {
        return [this](int swatch, std::int32_t counter) {
            // Each hand-over comes before the next byte is read, so the
            // counter is already in place when the view paints it.
            EXPECT_EQ(counters[swatch - 1], counter);
            handed.emplace_back(swatch, counter);
        };
    }

    std::vector<std::uint8_t> RomWithPalette(std::size_t size = 22626) {
        auto bytes = testutil::PatternBytes(size);
        for (int k = 0; k < 64 && PaletteOffset + k < static_cast<std::int64_t>(size); ++k) {
            bytes[PaletteOffset + k] = static_cast<std::uint8_t>((k * 5) & 0x3F);
        }
        return bytes;
    }
};

TEST_F(PaletteFileTest, LoadThenSaveWritesBackTheSameBytesIncludingNonColourBytes) {
    auto bytes = RomWithPalette();
    bytes[PaletteOffset + 3] = 0x40;
    bytes[PaletteOffset + 4] = 0xFF;
    WriteFile(rom, bytes);
    state.BindRom(rom);
    state.LoadPalette(counters, Sink());
    ASSERT_EQ(handed.size(), 64u);
    EXPECT_EQ(handed.front().first, 1);
    EXPECT_EQ(handed.back().first, 64);
    EXPECT_EQ(counters[4], 256);
    state.SavePalette(counters);
    EXPECT_EQ(ReadFile(rom), bytes);

    counters[0] = StepCounter(counters[0]);
    state.SavePalette(counters);
    auto after = ReadFile(rom);
    EXPECT_EQ(testutil::DiffOffsets(bytes, after), (std::vector<std::size_t>{10112}));
}

TEST_F(PaletteFileTest, ShortFileLoadsSwatchesUpTo63) {
    WriteFile(rom, RomWithPalette(10175));
    state.BindRom(rom);
    counters.fill(9);
    try {
        state.LoadPalette(counters, Sink());
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), iocode::ReadBeyondEnd);
    }
    EXPECT_EQ(handed.size(), 63u);
    EXPECT_EQ(counters[63], 9);
}

TEST_F(PaletteFileTest, UnloadedEntriesAreNotWritten) {
    auto bytes = RomWithPalette();
    WriteFile(rom, bytes);
    state.BindRom(rom);
    counters[0] = 0x21 + 1;
    state.SavePalette(counters); // counters 2..64 are 0: never loaded
    auto after = ReadFile(rom);
    EXPECT_EQ(testutil::DiffOffsets(bytes, after), (std::vector<std::size_t>{10112}));
    EXPECT_EQ(after[10112], 0x21);
}

TEST_F(PaletteFileTest, RestoreReadsTheBackupAndSaveCopiesItIn) {
    auto original = RomWithPalette();
    WriteFile(rom, original);
    state.BindRom(rom);
    ASSERT_TRUE(state.MakeBackup());
    auto edited = original;
    for (int k = 0; k < 64; ++k) {
        edited[PaletteOffset + k] = 0x0F;
    }
    WriteFile(rom, edited);

    state.RestorePalette(counters, Sink());
    EXPECT_EQ(ReadFile(rom), edited); // restore alone leaves the ROM alone
    EXPECT_EQ(handed.size(), 64u);
    EXPECT_EQ(state.RestoreMarker(), 0); // the window marks it after its log line
    state.MarkPaletteRestored();
    EXPECT_EQ(state.RestoreMarker(), 2);

    state.SavePalette(counters);
    EXPECT_EQ(ReadFile(rom), original);
}

TEST_F(PaletteFileTest, MissingBackupFailsBeforeAnyCounterChanges) {
    // The backup is removed while the restored level's reader holds it open.
    SKIP_ON_WINDOWS("its name stays until the file is closed (Wine, and Windows before POSIX deletion)");
    WriteFile(rom, RomWithPalette());
    state.BindRom(rom);
    ASSERT_TRUE(state.MakeBackup());
    state.RestoreLevel(1, [](int, const std::string&) {});
    ASSERT_EQ(state.RestoreMarker(), 3);
    std::filesystem::remove(rom + "_backup");

    counters.fill(7);
    try {
        state.RestorePalette(counters, Sink());
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), iocode::FileNotFound);
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(counters[0], 7);
    EXPECT_EQ(state.RestoreMarker(), 3);
}
