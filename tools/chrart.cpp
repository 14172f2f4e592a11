#include "chrart.h"

#include "paint.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace chrart {

namespace {

// Only integer arithmetic below: the Windows build runs this generator too, and its image
// must be the Linux build's byte for byte.

std::uint32_t mix(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                      static_cast<std::uint32_t>(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}
// 0..99, fixed for a pixel and a seed.
int chance(int x, int y, std::uint32_t seed) {
    return static_cast<int>(mix(x & 15, y & 15, seed) % 100);
}

// Squared distance from (x, y) to (cx, cy) on the 16-pixel torus, so shapes that cross an
// edge come back on the other side and the blocks tile without seams.
int dist2(int x, int y, int cx, int cy) {
    int dx = std::abs(x - cx);
    int dy = std::abs(y - cy);
    dx = dx > 8 ? 16 - dx : dx;
    dy = dy > 8 ? 16 - dy : dy;
    return dx * dx + dy * dy;
}

// A lit ball: highlight towards the upper left, shadow rim, body colour between.
int ball(int x, int y, int cx, int cy, int r2, int body, int lit, int rim) {
    const int d = dist2(x, y, cx, cy);
    if (d > r2)
        return -1;
    if (dist2(x, y, cx - 1, cy - 1) * 4 < r2)
        return lit;
    return d * 10 > r2 * 7 ? rim : body;
}

// A wave crest: a short arch every 8 pixels, each row of crests shifted by half.
bool crest(int x, int y, int phase) {
    const int row = y & 7;
    const int col = (x + phase + ((y >> 3) & 1) * 4) & 7;
    return (row == 2 && col >= 2 && col <= 4) || (row == 3 && (col == 1 || col == 5));
}

using Painter = std::function<int(int x, int y)>;

// Colour 0 is the screen's backdrop, so the pictures use it for gaps and shadows only;
// 1 is the ground, 2 the detail, 3 the highlight.
const Painter kPainters[kArtCodes] = {
    // 00 deep sea: rows of crests.
    [](int x, int y) { return crest(x, y, 0) ? 2 : (chance(x, y, 1) < 3 ? 3 : 1); },
    // 01 lagoon: light water with a net of lit and shaded ripples.
    [](int x, int y) {
        if ((x + 2 * y) % 11 == 0)
            return 3;
        return (3 * x - y + 32) % 13 == 0 ? 1 : 2;
    },
    // 02 coast: water, foam and sand meeting on a diagonal.
    [](int x, int y) {
        const int d = (x + y) & 15;
        if (d < 7)
            return chance(x, y, 2) < 15 ? 2 : 3;
        if (d < 9)
            return 2;
        return crest(x, y, 3) ? 2 : 1;
    },
    // 03 beach: sand with scattered pebbles.
    [](int x, int y) {
        const int c = chance(x, y, 3);
        return c < 8 ? 2 : (c < 11 ? 1 : 3);
    },
    // 04 dunes: curved ridges.
    [](int x, int y) {
        const int tri = x < 8 ? x : 15 - x;
        const int band = (y + tri / 2) & 7;
        return band == 0 ? 2 : (band == 1 ? 1 : 3);
    },
    // 05 grass: short blades.
    [](int x, int y) {
        if (chance(x, y, 5) < 12 || chance(x, y + 1, 5) < 12)
            return 2;
        return chance(x, y, 6) < 4 ? 3 : 1;
    },
    // 06 meadow: grass with flowers.
    [](int x, int y) {
        static const int kFlowers[][2] = {{3, 3}, {11, 6}, {6, 12}, {14, 14}};
        for (const auto& f : kFlowers) {
            const int d = dist2(x, y, f[0], f[1]);
            if (d == 0)
                return 2;
            if (d == 1)
                return 3;
        }
        return chance(x, y, 7) < 10 ? 2 : 1;
    },
    // 07 bushes: two round bushes.
    [](int x, int y) {
        int c = ball(x, y, 4, 4, 13, 2, 3, 0);
        if (c < 0)
            c = ball(x, y, 12, 11, 13, 2, 3, 0);
        return c < 0 ? 1 : c;
    },
    // 08 forest: crowns packed edge to edge.
    [](int x, int y) {
        static const int kCrowns[][2] = {{4, 4}, {12, 3}, {8, 11}, {0, 12}};
        for (const auto& t : kCrowns) {
            const int c = ball(x, y, t[0], t[1], 20, 2, 3, 1);
            if (c >= 0)
                return c;
        }
        return 0;
    },
    // 09 stones: flat stones with a shadow below.
    [](int x, int y) {
        static const int kStones[][2] = {{4, 5}, {12, 12}, {12, 3}};
        for (const auto& s : kStones) {
            const int dx = std::abs(x - s[0]), dy = std::abs(y - s[1]);
            if (dx * dx + 3 * dy * dy <= 14)
                return dy * 3 <= dx && y < s[1] ? 3 : 2;
            if (dx * dx + 3 * (dy - 1) * (dy - 1) <= 14 && y > s[1])
                return 0;
        }
        return 1;
    },
    // 10 gravel: every colour at random.
    [](int x, int y) {
        const int c = chance(x, y, 10);
        return c < 30 ? 1 : (c < 60 ? 2 : (c < 85 ? 3 : 0));
    },
    // 11 reef: coral heads in water.
    [](int x, int y) {
        static const int kHeads[][2] = {{4, 4}, {11, 10}, {13, 2}};
        for (const auto& h : kHeads) {
            const int d = dist2(x, y, h[0], h[1]);
            if (d <= 5)
                return (x + y) & 1 ? 3 : 2;
            if (d <= 8)
                return 0;
        }
        return crest(x, y, 5) ? 2 : 1;
    },
    // 12 road: a lane with a dashed centre line between verges.
    [](int x, int y) {
        if (x < 3 || x > 12)
            return chance(x, y, 12) < 20 ? 2 : 1;
        if (x == 3 || x == 12)
            return 3;
        if ((x == 7 || x == 8) && (y & 7) < 4)
            return 3;
        return 0;
    },
    // 13 river: water between two banks.
    [](int x, int y) {
        if (x < 3 || x > 12)
            return 1;
        if (x == 3 || x == 12)
            return 0;
        return (y + x / 2) % 6 == 0 && x > 4 && x < 11 ? 3 : 2;
    },
    // 14 deck: planks with rivets.
    [](int x, int y) {
        if ((y & 3) == 3)
            return 1;
        if ((y & 3) == 1 && (x & 7) == ((y >> 2) & 1) * 4)
            return 3;
        return 2;
    },
    // 15 deck edge: deck, a rail, then the sea.
    [](int x, int y) {
        if (x < 9)
            return (y & 3) == 3 ? 1 : 2;
        if (x == 9)
            return 3;
        if (x == 10)
            return 0;
        return crest(x, y, 1) ? 2 : 1;
    },
    // 16 arrestor deck: deck crossed by cables.
    [](int x, int y) {
        if (y == 4 || y == 12)
            return 3;
        if ((y == 3 || y == 11) && (x & 3) == 0)
            return 0;
        return (x & 7) == 7 ? 1 : 2;
    },
    // 17 carrier island: a tower with rows of windows and a mast.
    [](int x, int y) {
        if (x == 7 && y < 4)
            return 3;
        if (x < 3 || x > 12 || y < 4)
            return 1;
        if (y > 4 && (y & 3) == 1 && (x & 1) == 0 && x > 3 && x < 12)
            return 0;
        return x == 3 || y == 4 ? 3 : 2;
    },
    // 18 marsh: pools and reeds.
    [](int x, int y) {
        const int c = chance(x / 2, y / 3, 18);
        if (c < 35)
            return (x + y) % 5 == 0 ? 3 : 1;
        if ((x & 1) == 0 && chance(x, 0, 19) < 50)
            return y % 4 == 0 ? 3 : 2;
        return 0;
    },
    // 19 highland: contour rings round a peak.
    [](int x, int y) {
        const int d = dist2(x, y, 8, 8);
        if (d <= 4)
            return 3;
        return (d / 12) & 1 ? 2 : 1;
    },
    // 20 clouds: puffs over the sea.
    [](int x, int y) {
        static const int kPuffs[][2] = {{4, 6}, {8, 4}, {11, 7}};
        for (const auto& p : kPuffs) {
            if (dist2(x, y, p[0], p[1]) <= 8)
                return y > 7 ? 2 : 3;
        }
        return crest(x, y, 6) ? 0 : 1;
    },
    // 21 farmland: four fields, their furrows crossing, with paths between.
    [](int x, int y) {
        if (x == 0 || y == 0)
            return 3;
        const bool across = (x < 8) == (y < 8);
        const int furrow = across ? y : x;
        return (furrow & 1) ? 2 : 1;
    },
    // 22 town: roofs in a grid of streets.
    [](int x, int y) {
        const int bx = x & 7, by = y & 7;
        if (bx == 0 || by == 0)
            return 0;
        if (by == 1 || by == 2)
            return 3;
        if (by >= 5 && (bx == 3 || bx == 4))
            return 1;
        return 2;
    },
};

// Glyphs the shared font lacks, in its 5x7 grid.
const char* const kSlash[7] = {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."};
const char* const kColon[7] = {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."};

bool glyphPixel(char ch, int col, int row) {
    if (ch == '/')
        return kSlash[row][col] == '#';
    if (ch == ':')
        return kColon[row][col] == '#';
    return tileart::glyphBit(ch, col, row);
}

void setPixel(std::vector<std::uint8_t>& data, int tile, int x, int y, int colour) {
    const std::size_t at =
        static_cast<std::size_t>(tile) * kTileBytes + static_cast<std::size_t>(y);
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> x);
    data[at] = static_cast<std::uint8_t>((data[at] & ~bit) | ((colour & 1) ? bit : 0));
    data[at + 8] = static_cast<std::uint8_t>((data[at + 8] & ~bit) | ((colour & 2) ? bit : 0));
}

} // namespace

Picture artPicture(int code) {
    Picture p{};
    for (int y = 0; y < kArtSize; ++y) {
        for (int x = 0; x < kArtSize; ++x)
            p[y][x] = static_cast<std::uint8_t>(kPainters[code](x, y) & 3);
    }
    return p;
}

bool hasGlyph(char ch) {
    return ch == ' ' || ch == '-' || ch == '?' || ch == '/' || ch == ':' ||
           (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z');
}

std::vector<std::uint8_t> characterData() {
    std::vector<std::uint8_t> data(kDataSize, 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            setPixel(data, kHatchTile, x, y, ((x + y) & 3) == 0 ? 1 : 0);
            for (int c = 0; c < 4; ++c)
                setPixel(data, kSolidTiles + c, x, y, c);
        }
    }
    // Text in colour 3, one column of space on the left, one row below.
    for (int ch = 0x20; ch < 0x60; ++ch) {
        if (!hasGlyph(static_cast<char>(ch)))
            continue;
        for (int row = 0; row < tileart::kGlyphHeight; ++row) {
            for (int col = 0; col < tileart::kGlyphWidth; ++col) {
                if (glyphPixel(static_cast<char>(ch), col, row))
                    setPixel(data, ch, col + 1, row, 3);
            }
        }
    }
    for (int code = 0; code < kArtCodes; ++code) {
        const Picture p = artPicture(code);
        for (int y = 0; y < kArtSize; ++y) {
            for (int x = 0; x < kArtSize; ++x) {
                const int quarter = (y / 8) * 2 + x / 8;
                setPixel(data, kArtTiles + 4 * code + quarter, x % 8, y % 8, p[y][x]);
            }
        }
    }
    return data;
}

int tilePixel(const std::vector<std::uint8_t>& data, int tile, int x, int y) {
    const std::size_t at =
        static_cast<std::size_t>(tile) * kTileBytes + static_cast<std::size_t>(y);
    const int shift = 7 - x;
    return ((data[at] >> shift) & 1) | (((data[at + 8] >> shift) & 1) << 1);
}

std::string tileNumbersSource() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "; Tile numbers of the character data, written by chrgen.\n"
                  "BLANK_TILE = $%02X\n"
                  "HATCH_TILE = $%02X\n"
                  "SOLID_TILES = $%02X\n"
                  "ART_TILES = $%02X\n"
                  "ART_CODES = $%02X\n",
                  kBlankTile, kHatchTile, kSolidTiles, kArtTiles, kArtCodes);
    return text;
}

} // namespace chrart
