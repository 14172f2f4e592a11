#pragma once

#include "bmpfile.h"

#include <cstdint>
#include <vector>

namespace skyreef::cli {

/// A picture (the level map) as PNG bytes: 8-bit RGB, every pixel opaque.
/// Throws std::runtime_error when it cannot (an empty picture, no memory).
std::vector<std::uint8_t> EncodePng(const RgbImage& image);

} // namespace skyreef::cli
