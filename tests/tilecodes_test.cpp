/*
 * Tests the tile-code helpers: the plain hex text and the two-digit code text of a byte, the step
 * from one code to the next through the ring of codes 00 to 16, and the warning a code draws at a
 * given level.
 */
#include "tilecodes.h"

#include <gtest/gtest.h>

#include <set>

using namespace skyreef;

TEST(TileCodes, ByteTextConversions) {
    struct Case {
        int value;
        const char* hexText;
        const char* tileCode;
    };
    // The hex text drops a leading zero, while the code text always has two digits, as in 9 giving
    // "9" and "09".
    const Case cases[] = {{0, "0", "00"},   {9, "9", "09"},   {10, "A", "0A"},  {15, "F", "0F"},
                          {16, "10", "10"}, {22, "16", "16"}, {23, "17", "17"}, {255, "FF", "FF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ByteToHexText(static_cast<std::uint8_t>(c.value)), c.hexText);
        EXPECT_EQ(TileCodeText(static_cast<std::uint8_t>(c.value)), c.tileCode);
    }
    // Collecting the text of all 256 values into a set shows that no two values share a code text.
    std::set<std::string> names;
    for (int v = 0; v < 256; ++v) {
        names.insert(TileCodeText(static_cast<std::uint8_t>(v)));
    }
    EXPECT_EQ(names.size(), 256u); // every code has a picture of its own
}

TEST(TileCodes, NextTileCodeRunsTheRingOf23) {
    EXPECT_EQ(NextTileCode(0x16), 0x00);
    EXPECT_EQ(NextTileCode(0x00), 0x01);
    EXPECT_EQ(NextTileCode(0x09), 0x0A);
    EXPECT_EQ(NextTileCode(0x0F), 0x10);
    // Codes outside 00 to 16 come back unchanged.
    for (std::uint8_t outside : {0x17, 0x2A, 0xFF}) {
        EXPECT_EQ(NextTileCode(outside), outside);
    }
    // From every start, 23 steps lead back to the start and visit 23 distinct codes, so the ring
    // holds no shorter loop.
    for (int start = 0; start < 23; ++start) {
        std::uint8_t code = static_cast<std::uint8_t>(start);
        std::set<int> seen;
        for (int i = 0; i < 23; ++i) {
            code = NextTileCode(code);
            seen.insert(code);
        }
        EXPECT_EQ(code, start);
        EXPECT_EQ(seen.size(), 23u);
    }
}

TEST(TileCodes, WarningDependsOnLevelRange) {
    const std::string msg = " This tile would not work correctly in level ";
    struct Case {
        int level;
        std::uint8_t code;
        bool warns;
    };
    const Case cases[] = {
        {29, 0x05, true},  {28, 0x05, false}, {32, 0x0D, true},  {31, 0x0D, false},
        {1, 0x08, true},   {30, 0x08, false}, {30, 0x17, false}, {30, 0x10, true},
        {12, 0x10, false}, {32, 0x0E, true},  {28, 0x0F, true},  {31, 0x16, true},
        {29, 0x00, false}, {1, 0x13, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + TileCodeText(c.code));
        auto w = TileWarning(c.level, c.code);
        if (c.warns) {
            EXPECT_EQ(w, msg + std::to_string(c.level) + "!");
        } else {
            EXPECT_EQ(w, "");
        }
    }
    // Every code at every level: only the listed codes warn, each in its range.
    const std::set<int> lateLevels = {0x05, 0x09, 0x10, 0x11, 0x14, 0x15, 0x16};
    const std::set<int> otherLevels = {0x0D, 0x0E, 0x0F, 0x08};
    // Levels 29 to 31 warn on the first set of codes and every other level warns on the second.
    // For example, 0x08 warns at level 1 but not at level 30, and 0x17 is in neither set.
    for (int level = 1; level <= 32; ++level) {
        const auto& listed = level >= 29 && level <= 31 ? lateLevels : otherLevels;
        for (int b = 0; b < 256; ++b) {
            const auto code = static_cast<std::uint8_t>(b);
            EXPECT_EQ(TileWarning(level, code).empty(), listed.count(code) == 0)
                << level << " " << b;
        }
    }
}
