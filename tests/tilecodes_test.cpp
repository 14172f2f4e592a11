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
    const Case cases[] = {{0, "0", "00"},   {9, "9", "09"},   {10, "A", "0A"},  {15, "F", "0F"},
                          {16, "10", "10"}, {22, "16", "16"}, {23, "17", "17"}, {255, "FF", "FF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ByteToHexText(static_cast<std::uint8_t>(c.value)), c.hexText);
        EXPECT_EQ(TileCodeFromByte(static_cast<std::uint8_t>(c.value)), c.tileCode);
    }
}

TEST(TileCodes, HexTextToIntAcceptsAnyCaseAndRejectsJunk) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"16", 22},  {"0F", 15}, {"0f", 15},
                          {"ff", 255}, {"1G", 0},  {"1 ", 0},
                          {"", 0},     {"A", 10},  {"7FFFFFFF", 0x7FFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexTextToInt(c.text), c.value);
    }
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('f'), 0); // case-sensitive by design
    EXPECT_EQ(HexDigitValue('x'), 0);
}

TEST(TileCodes, EveryByteSurvivesTheRoundTrip) {
    for (int v = 0; v < 256; ++v) {
        auto code = TileCodeFromByte(static_cast<std::uint8_t>(v));
        ASSERT_EQ(code.size(), 2u) << v;
        EXPECT_EQ(TileCodeToByte(code), v) << code;
    }
}

TEST(TileCodes, NextTileCodeRunsTheRingOf23) {
    EXPECT_EQ(NextTileCode("16"), "00");
    EXPECT_EQ(NextTileCode("00"), "01");
    EXPECT_EQ(NextTileCode("09"), "0A");
    EXPECT_EQ(NextTileCode("0F"), "10");
    for (const char* outside : {"17", "2A", "FF"}) {
        EXPECT_EQ(NextTileCode(outside), outside);
    }
    for (int start = 0; start < 23; ++start) {
        std::string code = TileCodeFromByte(static_cast<std::uint8_t>(start));
        std::set<std::string> seen;
        for (int i = 0; i < 23; ++i) {
            code = NextTileCode(code);
            seen.insert(code);
        }
        EXPECT_EQ(code, TileCodeFromByte(static_cast<std::uint8_t>(start)));
        EXPECT_EQ(seen.size(), 23u);
    }
}

TEST(TileCodes, WarningDependsOnLevelRange) {
    const std::string msg = " This tile would not work correctly in level ";
    struct Case {
        int level;
        const char* code;
        bool warns;
    };
    const Case cases[] = {
        {29, "05", true},  {28, "05", false}, {32, "0D", true},  {31, "0D", false},
        {1, "08", true},   {30, "08", false}, {30, "17", false}, {30, "10", true},
        {12, "10", false}, {32, "0E", true},  {28, "0F", true},  {31, "16", true},
        {29, "00", false}, {1, "13", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.code);
        auto w = TileWarning(c.level, c.code);
        if (c.warns) {
            EXPECT_EQ(w, msg + std::to_string(c.level) + "!");
        } else {
            EXPECT_EQ(w, "");
        }
    }
    // Every code at every level: only the listed codes warn, each in its range.
    const std::set<std::string> lateLevels = {"05", "09", "10", "11", "14", "15", "16"};
    const std::set<std::string> otherLevels = {"0D", "0E", "0F", "08"};
    for (int level = 1; level <= 32; ++level) {
        const auto& listed = level >= 29 && level <= 31 ? lateLevels : otherLevels;
        for (int b = 0; b < 256; ++b) {
            const std::string code = TileCodeFromByte(static_cast<std::uint8_t>(b));
            EXPECT_EQ(TileWarning(level, code).empty(), listed.count(code) == 0)
                << level << " " << code;
        }
    }
}
