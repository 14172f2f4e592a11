// The demo image as the build assembled it, and the character data its
// program draws with. That the running program shows the regions' values is
// emulator_check.sh's part.
#include "chrart.h"
#include "demorom.h"
#include "demovalues.h"
#include "romvalues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

using namespace skyreef;

TEST(DemoImage, IsAnINesImageOfMapperZeroWithTwoProgramBanksAndOneCharacterBank) {
    const auto rom = MakeDemoRom();
    ASSERT_EQ(rom.size(), DemoRomSize);
    ASSERT_EQ(rom.size(), 40976u);
    EXPECT_EQ(std::string(rom.begin(), rom.begin() + 4), "NES\x1A");
    EXPECT_EQ(rom[4], 2); // 16 KiB program banks
    EXPECT_EQ(rom[5], 1); // 8 KiB character banks
    EXPECT_EQ(rom[6] >> 4, 0);
    EXPECT_EQ(rom[7] >> 4, 0);
    // The reset address is in the program's banks, and what it points at is
    // code, not the linker's filler nor a region.
    const int reset = rom[16 + 0x7FFC] | rom[16 + 0x7FFD] << 8;
    ASSERT_GE(reset, 0x8000);
    const std::int64_t start = reset - 0x8000 + 16;
    EXPECT_FALSE(InLayout(start));
    EXPECT_NE(rom[start], 0xFF);
}

TEST(DemoImage, HoldsTheDemoValuesAtEveryRegionOfTheEditorsTable) {
    const RomValues want = DemoRomValues();
    const RomValues got = RomValuesFromBytes(MakeDemoRom());
    EXPECT_EQ(got.lives, want.lives);
    EXPECT_EQ(got.rolls, want.rolls);
    EXPECT_EQ(got.strips, want.strips);
    EXPECT_EQ(got.palette, want.palette);
    // Values the editor shows as they are: real tiles and colour codes.
    for (const auto& strip : want.strips) {
        for (std::uint8_t code : strip) {
            EXPECT_LE(code, 0x16);
        }
    }
    for (const Value& colour : want.palette) {
        ASSERT_TRUE(colour.has_value());
        EXPECT_LE(*colour, 0x3F);
    }
    EXPECT_EQ(want.lives, 3);
    EXPECT_EQ(want.rolls, 3);
}

TEST(DemoImage, EndsWithTheCharacterDataOfItsArt) {
    const auto rom = MakeDemoRom();
    const auto chr = chrart::characterData();
    ASSERT_EQ(chr.size(), 8192u);
    EXPECT_TRUE(std::equal(chr.begin(), chr.end(), rom.end() - 8192));
}

TEST(CharacterData, EveryRealTileCodeHasAPictureOfItsOwn) {
    std::set<chrart::Picture> seen;
    for (int code = 0; code < chrart::kArtCodes; ++code) {
        const chrart::Picture p = chrart::artPicture(code);
        EXPECT_TRUE(seen.insert(p).second) << "code " << code << " looks like another";
        std::set<int> colours;
        for (const auto& row : p) {
            colours.insert(row.begin(), row.end());
        }
        EXPECT_GE(colours.size(), 3u) << "code " << code;
    }
}

TEST(CharacterData, HoldsEachPictureInFourTilesAndEachGlyphAtItsCharacter) {
    const auto data = chrart::characterData();
    for (int code = 0; code < chrart::kArtCodes; ++code) {
        const chrart::Picture p = chrart::artPicture(code);
        for (int y = 0; y < chrart::kArtSize; ++y) {
            for (int x = 0; x < chrart::kArtSize; ++x) {
                const int tile = chrart::kArtTiles + 4 * code + (y / 8) * 2 + x / 8;
                ASSERT_EQ(chrart::tilePixel(data, tile, x % 8, y % 8), p[y][x])
                    << "code " << code << " at " << x << "," << y;
            }
        }
    }
    // Glyphs: each drawn in colour 3, no two alike; the blank tile and space
    // are empty.
    using Tile = std::array<std::uint8_t, chrart::kTileBytes>;
    auto tileBytes = [&](int tile) {
        Tile bytes;
        std::copy_n(data.begin() + tile * chrart::kTileBytes, chrart::kTileBytes, bytes.begin());
        return bytes;
    };
    const Tile empty{};
    EXPECT_EQ(tileBytes(chrart::kBlankTile), empty);
    EXPECT_EQ(tileBytes(' '), empty);
    std::set<Tile> glyphs;
    for (char ch : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-?/:")) {
        ASSERT_TRUE(chrart::hasGlyph(ch)) << ch;
        EXPECT_TRUE(glyphs.insert(tileBytes(ch)).second) << ch;
        std::set<int> colours;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                colours.insert(chrart::tilePixel(data, ch, x, y));
            }
        }
        EXPECT_EQ(colours, (std::set<int>{0, 3})) << ch;
    }
    for (int c = 0; c < 4; ++c) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(chrart::tilePixel(data, chrart::kSolidTiles + c, x, y), c);
            }
        }
    }
}
