/*
 * Tests the 64-swatch palette: where each swatch's byte lies in the image, the colour table row
 * for each code, and the step rule that cycles a square through the codes. PaletteFileTest then
 * goes through RomFiles against real temporary files. BindRom comes first, then LoadPalette or
 * RestorePalette hand each byte to a sink, SavePalette writes squares back, and Shutdown releases
 * readers according to the marks set on them.
 */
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
    // Entries are consecutive, so offset is 10111 plus the swatch number: swatch 1 is at 10112 and
    // swatch 64 at 10175. The cases sit at each edge of the four groups of 16.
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
        const ColourRow* row = ColourRowFor(static_cast<std::uint8_t>(c.code));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->code, c.code);
        // display and text are compared as packed colour values built by Rgb, not as separate
        // channels.
        EXPECT_EQ(row->display, Rgb(c.r, c.g, c.b));
        EXPECT_EQ(row->text, c.whiteText ? 0x00FFFFFFu : 0u);
    }
    auto rowOf = [](int code) { return ColourRowFor(static_cast<std::uint8_t>(code)); };
    EXPECT_EQ(rowOf(0x00)->display, 0x00848078u); // COLORREF layout: blue high
    // Some neighbouring codes share one display colour. Only their equality is checked here, not
    // the value.
    EXPECT_EQ(rowOf(0x23)->display, rowOf(0x24)->display);
    EXPECT_EQ(rowOf(0x2A)->display, rowOf(0x2B)->display);
    // These codes all display as 0. 0x3F is also in the case list above, with text white.
    for (int code : {0x0D, 0x0E, 0x0F, 0x1E, 0x1F, 0x2E, 0x2F, 0x3E, 0x3F}) {
        EXPECT_EQ(rowOf(code)->display, 0u) << code;
    }
    // Text colour ranges by row number (code + 1).
    for (int row = 1; row <= 64; ++row) {
        // Rows are codes plus one, so the white ranges are codes 0x00–0x0F, 0x1D–0x1F, 0x21–0x2F
        // and 0x3E–0x3F. For example, row 30 is code 0x1D (white) and row 33 is code 0x20 (black),
        // as in the cases above.
        bool white = row <= 16 || (row >= 30 && row <= 32) || (row >= 34 && row <= 48) || row >= 63;
        EXPECT_EQ(rowOf(row - 1)->text, white ? 0x00FFFFFFu : 0u) << row;
    }
    // No colour yet, and stored bytes above the table, have no row.
    EXPECT_EQ(ColourRowFor(PaletteSquare{}), nullptr);
    for (int outside : {0x40, 0x41, 0xFF}) {
        EXPECT_EQ(rowOf(outside), nullptr) << outside;
    }
}

TEST(Palette, StepRule) {
    // No colour and every byte that is no colour code go to 00; 3F wraps.
    const std::pair<PaletteSquare, int> cases[] = {
        {std::nullopt, 0x00}, {0x00, 0x01}, {0x3E, 0x3F}, {0x3F, 0x00}, {0x40, 0x00}, {0xFF, 0x00}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(NextColour(in), out) << (in ? *in : -1);
    }
    // The codes 0x00–0x3F form one cycle of 64. From 0x10 it takes 47 steps to reach 0x3F, the
    // 48th wraps to 0x00, and 16 more come back to 0x10.
    std::uint8_t c = 0x10;
    for (int i = 0; i < 64; ++i) {
        c = NextColour(c);
    }
    EXPECT_EQ(c, 0x10);
}

class PaletteFileTest : public ::testing::Test {
protected:
    testutil::TempDir dir;
    // This relies on member order: dir is declared before rom, so the temporary folder exists
    // before its File name is taken.
    std::string rom = dir.File("game.nes");
    RomFiles state;
    PaletteSquares squares{};
    std::vector<int> handed;

    SwatchSink Sink() {
        // Each byte is handed over before the next is read.
        return [this](int swatch, std::uint8_t byte) {
            squares[swatch - 1] = byte;
            handed.push_back(swatch);
        };
    }

    std::vector<std::uint8_t> RomWithPalette(std::size_t size = 22626) {
        auto bytes = testutil::PatternBytes(size);
        for (int k = 0; k < 64 && PaletteOffset + k < static_cast<std::int64_t>(size); ++k) {
            // Every palette byte is a colour code: (k*5)&0x3F stays within 0x00–0x3F, for example
            // k=13 gives 65&63=1. The size check keeps short files from being written past their
            // end.
            bytes[PaletteOffset + k] = static_cast<std::uint8_t>((k * 5) & 0x3F);
        }
        return bytes;
    }
};

TEST_F(PaletteFileTest, LoadThenSaveWritesBackTheSameBytesIncludingNonColourBytes) {
    auto bytes = RomWithPalette();
    // Two bytes that are not colour codes. Loading must keep them as they are and not step or
    // clamp them, so that saving reproduces the file.
    bytes[PaletteOffset + 3] = 0x40;
    bytes[PaletteOffset + 4] = 0xFF;
    WriteFile(rom, bytes);
    state.BindRom(rom);
    state.LoadPalette(Sink());
    ASSERT_EQ(handed.size(), 64u);
    EXPECT_EQ(handed.front(), 1);
    EXPECT_EQ(handed.back(), 64);
    EXPECT_EQ(squares[4], 0xFF);
    state.SavePalette(squares);
    EXPECT_EQ(ReadFile(rom), bytes);

    // squares[0] was 0x00, and NextColour makes it 0x01. Only swatch 1's byte at 10112 may then
    // differ.
    squares[0] = NextColour(squares[0]);
    state.SavePalette(squares);
    auto after = ReadFile(rom);
    EXPECT_EQ(testutil::DiffOffsets(bytes, after), (std::vector<std::size_t>{10112}));
}

TEST_F(PaletteFileTest, ShortFileLoadsSwatchesUpTo63) {
    // A size of 10175 ends one byte short of swatch 64 at offset 10175, so swatches 1–63 load and
    // the 64th read fails.
    WriteFile(rom, RomWithPalette(10175));
    state.BindRom(rom);
    squares.fill(0x09);
    try {
        state.LoadPalette(Sink());
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), iocode::ReadBeyondEnd);
    }
    EXPECT_EQ(handed.size(), 63u);
    // The failed read hands nothing over, so the last square keeps the 0x09 it was filled with.
    EXPECT_EQ(squares[63], 0x09);
}

TEST_F(PaletteFileTest, UnloadedEntriesAreNotWritten) {
    auto bytes = RomWithPalette();
    WriteFile(rom, bytes);
    state.BindRom(rom);
    squares[0] = 0x21;
    // Empty squares are skipped rather than written as some default, so only offset 10112 changes.
    state.SavePalette(squares); // squares 2..64 have no colour: never loaded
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
        // 0x0F is written over every entry, so the ROM's palette now differs from the backup's at
        // all 64 bytes.
        edited[PaletteOffset + k] = 0x0F;
    }
    WriteFile(rom, edited);

    const std::string backup = rom + "_backup";
    state.RestorePalette(Sink());
    EXPECT_EQ(ReadFile(rom), edited); // restore alone leaves the ROM alone
    EXPECT_EQ(handed.size(), 64u);
    // The window marks it after its log line: until then shut-down leaves the
    // palette reader open, and once marked closes it. (Shut-down here closes
    // nothing Save palette needs: it opens the ROM handle anew.)
    ASSERT_EQ(testutil::OpenDescriptorsOn(backup), 1);
    // Before MarkPaletteRestored, Shutdown must leave the palette reader on the backup open. After
    // the mark, it closes it.
    state.Shutdown();
    EXPECT_EQ(testutil::OpenDescriptorsOn(backup), 1);
    state.MarkPaletteRestored();
    state.Shutdown();
    EXPECT_EQ(testutil::OpenDescriptorsOn(backup), 0);

    // squares now hold the backup's bytes from RestorePalette, so saving them puts the original
    // palette back and the whole ROM matches the original.
    state.SavePalette(squares);
    EXPECT_EQ(ReadFile(rom), original);
}

TEST_F(PaletteFileTest, MissingBackupFailsBeforeAnySquareChanges) {
    // The backup is removed while the restored level's reader holds it open.
    SKIP_ON_WINDOWS(
        "its name stays until the file is closed (Wine, and Windows before POSIX deletion)");
    WriteFile(rom, RomWithPalette());
    state.BindRom(rom);
    ASSERT_TRUE(state.MakeBackup());
    // Restore level opens a reader on the backup and keeps it, which gives a descriptor that
    // outlives the file's name.
    state.RestoreLevel(1, [](int, std::uint8_t) {});
    // The level reader holds the backup, which stays that file once removed.
    const auto levelReaderFile = testutil::KeyOf(rom + "_backup");
    ASSERT_TRUE(levelReaderFile);
    ASSERT_EQ(testutil::OpenDescriptorsOn(*levelReaderFile), 1);
    // Only the name goes. The level reader's descriptor still points at the removed file.
    std::filesystem::remove(rom + "_backup");

    squares.fill(0x07);
    try {
        state.RestorePalette(Sink());
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), iocode::FileNotFound);
        EXPECT_STREQ(e.what(), "File not found");
    }
    // RestorePalette fails on opening the backup, before the sink runs, so neither handed nor any
    // square changes.
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(squares[0], 0x07);
    // The mark stays on Restore level's reader: shut-down closes it.
    state.Shutdown();
    EXPECT_EQ(testutil::OpenDescriptorsOn(*levelReaderFile), 0);
}
