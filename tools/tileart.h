// Pictures the editor shows for tile codes, and the BMP files it loads them from.
#pragma once

#include "image.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tileart {

constexpr int kBigWidth = 256;
constexpr int kBigHeight = 240;
constexpr int kSmallWidth = 64;
constexpr int kSmallHeight = 60;

// The game cycles through tile codes 0x00..0x16; any other byte in the ROM is not a real tile.
constexpr int kCycleLength = 0x17;
constexpr bool isCycleTile(std::uint8_t code) {
    return code < kCycleLength;
}

Image renderLogo();
Image renderBig(std::uint8_t code);   // kBigWidth x kBigHeight
Image renderSmall(std::uint8_t code); // kSmallWidth x kSmallHeight

// Uncompressed 24-bit bottom-up Windows BMP with a BITMAPINFOHEADER.
std::vector<std::uint8_t> encodeBmp(const Image& img);
// Throws std::runtime_error when the file cannot be written.
void writeBmp(const std::filesystem::path& file, const Image& img);

// Writes the logo and, for codes 00..FF, the big picture and the thumbnail under outDir, named
// as in core/rom/picturenames.h, creating folders as needed. Throws std::runtime_error on any failure.
void writeAll(const std::filesystem::path& outDir);

} // namespace tileart
