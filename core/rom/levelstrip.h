#pragma once

#include "romlayout.h"

#include <array>
#include <cstdint>
#include <functional>

namespace skyreef {

/// The eight tile codes of one level as the image stores them, index 0 for
/// the bottom slot (Image1).
using Strip = std::array<std::uint8_t, StripLength>;

/// Called with each strip position (1..8) and its code as soon as the byte is
/// read, so a failed read leaves the earlier slots already replaced.
using StripSlotSink = std::function<void(int position, std::uint8_t code)>;

/// File offset of the first byte of a level's strip (level 1..32).
std::int64_t StripOffset(int level);

} // namespace skyreef
