#include "bytefile.h"
#include "ioerror.h"
#include "levelstrip.h"
#include "livesrolls.h"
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

StripCodes ReadStrip(ByteFile& f, int level) {
    StripCodes codes;
    codes.fill("--");
    ReadLevelStrip(f, StripOffset(level),
                   [&](int pos, const std::string& c) { codes[pos - 1] = c; });
    return codes;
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
    EXPECT_EQ(StripOffset(1), 1115);
    EXPECT_EQ(StripOffset(2), 1123);
    EXPECT_EQ(StripOffset(32), 1363);
}

TEST_F(StripTest, ReadAndWriteTouchExactlyTheLevelsBytes) {
    for (int level : {1, 2, 32}) {
        SCOPED_TRACE(level);
        auto original = testutil::PatternBytes(kFullRom, static_cast<std::uint8_t>(level));
        Use(original);
        auto codes = ReadStrip(file, level);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(codes[k], TileCodeFromByte(original[StripOffset(level) + k]));
        }
        StripCodes fresh = {"00", "01", "02", "03", "04", "05", "06", "2A"};
        WriteLevelStrip(file, StripOffset(level), fresh);
        auto after = ReadFile(path);
        std::vector<std::size_t> expected;
        for (int k = 0; k < 8; ++k) {
            expected.push_back(StripOffset(level) + k);
            EXPECT_EQ(after[StripOffset(level) + k], TileCodeToByte(fresh[k]));
        }
        // Only bytes whose value changed show in the diff; all of them belong to the strip.
        for (auto off : testutil::DiffOffsets(original, after)) {
            EXPECT_GE(off, std::size_t(StripOffset(level)));
            EXPECT_LT(off, std::size_t(StripOffset(level) + 8));
        }
        EXPECT_EQ(after[1114], original[1114]);
        EXPECT_EQ(after[1371], original[1371]);
    }
}

TEST_F(StripTest, BottomSlotIsTheFirstByte) {
    auto bytes = testutil::PatternBytes(kFullRom);
    for (int k = 0; k < 8; ++k) {
        bytes[1115 + k] = static_cast<std::uint8_t>(k);
    }
    Use(bytes);
    auto codes = ReadStrip(file, 1);
    EXPECT_EQ(codes[0], "00");
    EXPECT_EQ(codes[7], "07");
}

TEST_F(StripTest, ShortFileFailsAtTheMissingByteKeepingEarlierSlots) {
    // Level 1 spans 1115..1122: a file of N bytes holds N - 1115 positions.
    for (std::size_t size : {1115u, 1118u, 1122u}) {
        SCOPED_TRACE(size);
        Use(testutil::PatternBytes(size));
        StripCodes codes;
        codes.fill("--");
        try {
            ReadLevelStrip(file, StripOffset(1),
                           [&](int pos, const std::string& c) { codes[pos - 1] = c; });
            ADD_FAILURE() << "read past the end succeeded";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), iocode::ReadBeyondEnd);
        }
        std::size_t held = size - 1115;
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(codes[k] != "--", k < held) << k;
        }
    }
}

TEST_F(StripTest, WritesPastTheEndOfAShortFileAreRefused) {
    const auto original = testutil::PatternBytes(1000);
    Use(original);
    StripCodes codes = {"01", "02", "03", "04", "05", "06", "07", "08"};
    try {
        WriteLevelStrip(file, StripOffset(1), codes);
        ADD_FAILURE() << "the strip was written past the end";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "Write beyond end of file");
    }
    EXPECT_THROW(WriteLivesAndRolls(file, 5, 6), IoError);
    EXPECT_EQ(ReadFile(path), original);
}

TEST_F(StripTest, LivesAndRollsReadInOrderAndWriteOnlyTheirBytes) {
    auto original = testutil::PatternBytes(kFullRom);
    original[LivesOffset] = 200;
    original[RollsOffset] = 0;
    Use(original);
    int lives = -1, rolls = -1;
    ReadLivesAndRolls(
        file, [&](int v) { lives = v; }, [&](int v) { rolls = v; });
    EXPECT_EQ(lives, 200);
    EXPECT_EQ(rolls, 0);

    WriteLivesAndRolls(file, 255, 7);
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
    for (const Case& c : {Case{kFullRom - 1, true}, Case{std::size_t(LivesOffset), false}}) {
        SCOPED_TRACE(c.size);
        Use(testutil::PatternBytes(c.size));
        int lives = -1, rolls = -1;
        try {
            ReadLivesAndRolls(
                file, [&](int v) { lives = v; }, [&](int v) { rolls = v; });
            ADD_FAILURE();
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), iocode::ReadBeyondEnd);
        }
        EXPECT_EQ(lives != -1, c.livesRead);
        EXPECT_EQ(rolls, -1);
    }
}

TEST(LivesAndRolls, SteppingHoldsTheBounds) {
    struct Case {
        const char* shown;
        const char* down;
        const char* up;
    };
    const Case cases[] = {{"0", "0", "1"},       {"1", "0", "2"},       {"2", "1", "3"},
                          {"254", "253", "255"}, {"255", "254", "255"}, {"99", "98", "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(StepDown(c.shown), c.down);
        EXPECT_EQ(StepUp(c.shown), c.up);
    }
}
