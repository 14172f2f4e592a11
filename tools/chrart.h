// The demo program's character data: the 8 KiB of 8x8 tiles, in the console's two-plane
// format, that its screens are drawn with.
#pragma once

#include "tileart.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace chrart {

constexpr int kTileBytes = 16;
constexpr int kDataSize = 8192;

// Tile numbers in the first pattern table. Text glyphs sit at their ASCII codes, so the
// program's strings need no translation.
constexpr int kBlankTile = 0x00;
constexpr int kHatchTile = 0x01;  // the ground of a block whose code is not a real tile
constexpr int kSolidTiles = 0x04; // colour c fills tile kSolidTiles + c
constexpr int kArtTiles = 0x80;   // code c's picture: kArtTiles + 4c + (0 TL, 1 TR, 2 BL, 3 BR)

// Codes 00..16 have a picture each, 16 x 16 pixels of colour numbers 0..3.
constexpr int kArtCodes = tileart::kCycleLength;
constexpr int kArtSize = 16;
using Picture = std::array<std::array<std::uint8_t, kArtSize>, kArtSize>;
Picture artPicture(int code);

// The characters that have a glyph: space, digits, letters, '-', '?', '/', ':'.
bool hasGlyph(char ch);

// The whole character data; a tile's pixel of colour n has bit 0 of n in the first
// plane and bit 1 in the second.
std::vector<std::uint8_t> characterData();

// Colour number of pixel (x, y) of tile t in data.
int tilePixel(const std::vector<std::uint8_t>& data, int tile, int x, int y);

// The tile numbers as ca65 constants, for the program to include.
std::string tileNumbersSource();

} // namespace chrart
