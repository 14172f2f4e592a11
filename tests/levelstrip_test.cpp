/*
 * Checks reading and saving a level's eight-byte tile strip and the lives and rolls bytes of an
 * image. Reads hand each byte to a callback by its position, so a file that is too short shows how
 * far the read got before it threw ReadBeyondEnd. Saves go through RomFiles::SaveLevel, and
 * DiffOffsets shows which bytes changed. The StripTest fixture writes a byte pattern to a
 * temporary file and opens a ByteFile on it before each check.
 */
#include "bytefile.h"
#include "ioerror.h"
#include "levelstrip.h"
#include "livesrolls.h"
#include "romfiles.h"
#include "romlayout.h"
#include "testutil.h"
#include "tilecodes.h"
#include "valuesfile.h"

#include <gtest/gtest.h>

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {
constexpr std::size_t kFullRom = 22626; // the smallest file holding every region

/// The strip as read, -1 where no byte was handed over.
std::array<int, 8> ReadStrip(ByteFile& f, int level) {
    std::array<int, 8> codes;
    codes.fill(-1);
    ReadLevelStrip(f, StripOffset(level), [&](int pos, std::uint8_t c) { codes[pos - 1] = c; });
    return codes;
}

/// The strip saved as the window's Save level saves it, with the lives and
/// rolls the file holds.
void SaveStrip(const std::string& path, int level, const Strip& codes,
               const std::vector<std::uint8_t>& held) {
    // A RomFiles is bound for this one save. The lives and rolls come from held, so they are
    // written back unchanged.
    RomFiles files;
    files.BindRom(path);
    files.SaveLevel(level, codes, held[LivesOffset], held[RollsOffset]);
}
} // namespace

class StripTest : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string path = dir.File("rom.nes");
    ByteFile file;

    void Use(const std::vector<std::uint8_t>& bytes) {
        WriteFile(path, bytes);
        file.Bind(path);
        file.Open();
    }
};

TEST_F(StripTest, OffsetsOfTheLevels) {
    // The strips are eight bytes apart from 1115: level 32 starts at 1115 + 31 * 8 = 1363.
    EXPECT_EQ(StripOffset(1), 1115);
    EXPECT_EQ(StripOffset(2), 1123);
    EXPECT_EQ(StripOffset(32), 1363);
}

TEST_F(StripTest, ReadAndWriteTouchExactlyTheLevelsBytes) {
    for (int level : {1, 2, 32}) {
        SCOPED_TRACE(level);
        // The pattern seed differs per level, so a strip read from the wrong level would not
        // match.
        auto original = testutil::PatternBytes(kFullRom, static_cast<std::uint8_t>(level));
        Use(original);
        auto codes = ReadStrip(file, level);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(codes[k], original[StripOffset(level) + k]);
        }
        const Strip fresh = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x2A};
        SaveStrip(path, level, fresh, original);
        auto after = ReadFile(path);
        std::vector<std::size_t> expected;
        for (int k = 0; k < 8; ++k) {
            expected.push_back(StripOffset(level) + k);
            EXPECT_EQ(after[StripOffset(level) + k], fresh[k]);
        }
        // Only bytes whose value changed show in the diff; all of them belong to the strip.
        for (auto off : testutil::DiffOffsets(original, after)) {
            EXPECT_GE(off, std::size_t(StripOffset(level)));
            EXPECT_LT(off, std::size_t(StripOffset(level) + 8));
        }
        // These are the bytes just before level 1's strip and just after level 32's strip, which
        // ends at 1363 + 8 = 1371.
        EXPECT_EQ(after[1114], original[1114]);
        EXPECT_EQ(after[1371], original[1371]);
    }
}

// Slot 1, the bottom slot, is the byte at StripOffset and arrives as codes[0].
TEST_F(StripTest, BottomSlotIsTheFirstByte) {
    auto bytes = testutil::PatternBytes(kFullRom);
    for (int k = 0; k < 8; ++k) {
        bytes[1115 + k] = static_cast<std::uint8_t>(k);
    }
    Use(bytes);
    auto codes = ReadStrip(file, 1);
    EXPECT_EQ(codes[0], 0x00);
    EXPECT_EQ(codes[7], 0x07);
}

TEST_F(StripTest, ShortFileFailsAtTheMissingByteKeepingEarlierSlots) {
    // Level 1 spans 1115..1122: a file of N bytes holds N - 1115 positions.
    for (std::size_t size : {1115u, 1118u, 1122u}) {
        SCOPED_TRACE(size);
        Use(testutil::PatternBytes(size));
        std::array<int, 8> codes;
        codes.fill(-1);
        try {
            ReadLevelStrip(file, StripOffset(1),
                           [&](int pos, std::uint8_t c) { codes[pos - 1] = c; });
            ADD_FAILURE() << "read past the end succeeded";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), iocode::ReadBeyondEnd);
        }
        std::size_t held = size - 1115;
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(codes[k] != -1, k < held) << k;
        }
    }
}

// A 1000-byte file ends before level 1's strip at 1115. The save is refused, and the file keeps
// every byte, so nothing was written partially.
TEST_F(StripTest, WritesPastTheEndOfAShortFileAreRefused) {
    const auto original = testutil::PatternBytes(1000);
    Use(original);
    RomFiles files;
    files.BindRom(path);
    try {
        files.SaveLevel(1, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 5, 6);
        ADD_FAILURE() << "the strip was written past the end";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "Write beyond end of file");
    }
    EXPECT_EQ(ReadFile(path), original);
}

TEST_F(StripTest, LivesAndRollsReadInOrderAndWriteOnlyTheirBytes) {
    auto original = testutil::PatternBytes(kFullRom);
    original[LivesOffset] = 200;
    original[RollsOffset] = 0;
    Use(original);
    int lives = -1, rolls = -1;
    ReadLivesAndRolls(
        file, [&](std::uint8_t v) { lives = v; }, [&](std::uint8_t v) { rolls = v; });
    EXPECT_EQ(lives, 200);
    EXPECT_EQ(rolls, 0);

    RomFiles files;
    files.BindRom(path);
    // The strip is copied from the file, so saving it changes none of its bytes. Only lives (200
    // to 255) and rolls (0 to 7) differ afterwards.
    Strip strip;
    std::copy_n(original.begin() + StripOffset(1), 8, strip.begin());
    files.SaveLevel(1, strip, 255, 7);
    auto after = ReadFile(path);
    EXPECT_EQ(testutil::DiffOffsets(original, after),
              (std::vector<std::size_t>{std::size_t(LivesOffset), std::size_t(RollsOffset)}));
    EXPECT_EQ(after[LivesOffset], 255);
}

TEST_F(StripTest, MissingLivesOrRollsFailAtTheirRead) {
    struct Case {
        std::size_t size;
        bool livesRead;
    };
    // A file one byte short of kFullRom still holds lives but not rolls. A file that ends just
    // before LivesOffset holds neither, and rolls is never reached because reading stops at lives.
    for (const Case& c : {Case{kFullRom - 1, true}, Case{std::size_t(LivesOffset), false}}) {
        SCOPED_TRACE(c.size);
        Use(testutil::PatternBytes(c.size));
        int lives = -1, rolls = -1;
        try {
            ReadLivesAndRolls(
                file, [&](std::uint8_t v) { lives = v; }, [&](std::uint8_t v) { rolls = v; });
            ADD_FAILURE();
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), iocode::ReadBeyondEnd);
        }
        EXPECT_EQ(lives != -1, c.livesRead);
        EXPECT_EQ(rolls, -1);
    }
}

// Stepping clamps to 0..255: 0 stepped down stays 0, and 255 stepped up stays 255.
TEST(LivesAndRolls, SteppingHoldsTheBounds) {
    struct Case {
        std::uint8_t shown, down, up;
    };
    const Case cases[] = {{0, 0, 1},       {1, 0, 2},       {2, 1, 3},
                          {254, 253, 255}, {255, 254, 255}, {99, 98, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shown));
        EXPECT_EQ(StepDown(c.shown), c.down);
        EXPECT_EQ(StepUp(c.shown), c.up);
    }
}
