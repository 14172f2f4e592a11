#pragma once

#include "bmpfile.h"

#include <cstdint>
#include <vector>

namespace skyreef::cli {

/// A picture (the level map) as PNG bytes.
std::vector<std::uint8_t> EncodePng(const RgbImage& image);

} // namespace skyreef::cli
