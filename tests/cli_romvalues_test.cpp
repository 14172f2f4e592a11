// The values the tool reads and the offsets diff counts as its own, checked
// against the region table's offsets, which are pinned to the documented ones.
#include "bytefile.h"
#include "clitestutil.h"
#include "fileops.h"
#include "ioerror.h"
#include "romvalues.h"
#include "testutil.h"
#include "valuesfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace skyreef;

namespace {

using clitest::kLives;
using clitest::kPalette;
using clitest::kRolls;
using clitest::TileAt;

class RomValuesTest : public clitest::RomTest {
protected:
    RomValuesTest() : RomTest("skyreef-values", "image.nes", 11) {}

    // Both ways of reading, on the same content.
    std::vector<std::pair<const char*, std::function<RomValues()>>>
    Readers(const std::vector<std::uint8_t>& bytes) {
        const std::string path = rom;
        testutil::WriteFile(path, bytes);
        return {{"through a handle",
                 [path] {
                     ByteFile file;
                     file.Bind(path);
                     file.Open();
                     return ReadRomValues(file);
                 }},
                {"from bytes", [bytes] { return RomValuesFromBytes(bytes); }}};
    }
};

// Fails the second seek to one offset: the first reads the old bytes there.
std::int64_t g_failAt = -1;
int g_seen = 0;
#ifdef _WIN32
using Offset = std::int64_t;
#else
using Offset = off_t;
#endif
Offset FailingSeek(int fd, Offset offset, int whence) {
    if (offset == g_failAt && ++g_seen == 2) {
        errno = EIO;
        return -1;
    }
    return FileCalls::System().lseek(fd, offset, whence);
}

} // namespace

TEST_F(RomValuesTest, AFailedSeekBetweenRunsPutsBackExactlyWhatWasWritten) {
    // A strip, then one byte: the seek to the second run fails after the
    // strip is written.
    const std::vector<ByteRun> runs = {
        {static_cast<std::int64_t>(TileAt(3, 1)), std::vector<std::uint8_t>(8, 0xEE)},
        {static_cast<std::int64_t>(kLives), {0x44}}};
    g_failAt = kLives;
    g_seen = 0;
    FileCalls calls = FileCalls::System();
    calls.lseek = &FailingSeek;
    const FileCalls previous = SetFileCalls(calls);
    ByteFile file;
    file.Bind(rom);
    file.Open();
    const std::vector<ByteRun> before = ReadOldBytes(file, runs); // the first seeks
    bool putBack = false;
    EXPECT_THROW(WriteRunsPuttingBack(file, runs, before, &putBack), IoError);
    EXPECT_TRUE(putBack);
    file.Close();
    SetFileCalls(previous);
    EXPECT_GE(g_seen, 2); // the failure took place
    EXPECT_EQ(testutil::ReadFile(rom), original);
}

TEST(RomRegionsTest, TheTableHoldsTheGamesDocumentedOffsets) {
    // Every test takes its offsets from the table: here they are written out.
    EXPECT_EQ(TileAt(1, 1), 1115u);
    EXPECT_EQ(TileAt(32, 8), 1370u);
    EXPECT_EQ(kPalette, 10112u);
    EXPECT_EQ(clitest::PaletteAt(64), 10175u);
    EXPECT_EQ(kLives, 14318u);
    EXPECT_EQ(kRolls, 22625u);
}

TEST_F(RomValuesTest, BothReadersTakeEveryValueFromItsOffset) {
    const auto& bytes = original;
    for (auto& [how, read] : Readers(bytes)) {
        SCOPED_TRACE(how);
        RomValues values = read();
        EXPECT_EQ(values.lives, bytes[kLives]);
        EXPECT_EQ(values.rolls, bytes[kRolls]);
        for (int level = 1; level <= 32; ++level) {
            for (int slot = 1; slot <= 8; ++slot) {
                EXPECT_EQ(values.strips[level - 1][slot - 1], bytes[TileAt(level, slot)])
                    << "level " << level << " slot " << slot;
            }
        }
        for (int entry = 1; entry <= 64; ++entry) {
            EXPECT_EQ(values.palette[entry - 1], bytes[kPalette + entry - 1]) << entry;
        }
    }
}

TEST_F(RomValuesTest, ContentEndingBeforeTheLastValueIsRefused) {
    // Rolls is the last value in the file: a file that ends right after it
    // is whole, one byte shorter is not.
    auto whole = testutil::PatternBytes(kRolls + 1, 5);
    for (auto& [how, read] : Readers(whole)) {
        SCOPED_TRACE(how);
        EXPECT_EQ(read().rolls, whole[kRolls]);
    }
    auto shorter = whole;
    shorter.pop_back();
    for (auto& [how, read] : Readers(shorter)) {
        SCOPED_TRACE(how);
        try {
            read();
            ADD_FAILURE() << "read past the end";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), iocode::ReadBeyondEnd);
            EXPECT_STREQ(e.what(), "Read beyond end of file");
        }
    }
}

TEST(RomRegionsTest, InLayoutHoldsExactlyTheRegionsBytes) {
    const struct {
        std::int64_t offset;
        bool in;
    } cases[] = {
        {0, false},
        {static_cast<std::int64_t>(TileAt(1, 1)) - 1, false},
        {static_cast<std::int64_t>(TileAt(1, 1)), true},
        {static_cast<std::int64_t>(TileAt(32, 8)), true},
        {static_cast<std::int64_t>(TileAt(32, 8)) + 1, false},
        {kPalette - 1, false},
        {kPalette, true},
        {kPalette + 63, true},
        {kPalette + 64, false},
        {kLives - 1, false},
        {kLives, true},
        {kLives + 1, false},
        {kRolls - 1, false},
        {kRolls, true},
        {kRolls + 1, false},
        {-1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InLayout(c.offset), c.in) << c.offset;
    }

    // The table has the strips, palette, lives and rolls once each, without
    // overlap: the bytes InLayout accepts are exactly their lengths' sum.
    int total = 0;
    for (const RomRegion& region : RomRegions()) {
        total += region.length;
    }
    EXPECT_EQ(total, 32 * 8 + 64 + 2);
    int inside = 0;
    for (std::int64_t offset = 0; offset < 24576; ++offset) {
        inside += InLayout(offset) ? 1 : 0;
    }
    EXPECT_EQ(inside, total);
}
