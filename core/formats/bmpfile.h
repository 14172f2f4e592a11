#pragma once

#include "ioerror.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

/// A picture in memory: pixels row by row from the top, each 0xAARRGGBB
/// (the layout a toolkit's 32-bit RGB image uses, so it converts by copying).
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    RgbImage() = default;
    RgbImage(int w, int h, std::uint32_t fill);

    std::uint32_t Pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    void SetPixel(int x, int y, std::uint32_t value) {
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)] = value;
    }
};

/// The largest width or height read: far above any tile picture, low
/// enough that a damaged header cannot claim gigabytes.
inline constexpr int BmpMaxSide = 16384;

/// Decodes an uncompressed BMP of 24 or 32 bits per pixel, rows stored
/// bottom-up or top-down, with an information header of 40 bytes or one of
/// its longer successors. A 32-bit pixel's fourth byte is ignored: every
/// pixel comes out opaque. Anything else (compression, colour tables, an
/// old 12-byte header, a file shorter than its pixels) raises IoError with
/// the code iocode::BadPicture, its message saying why.
RgbImage DecodeBmp(const std::vector<std::uint8_t>& bytes);

} // namespace skyreef
