#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace skyreef {

/// The eight tile codes of one level, index 0 for the bottom slot (Image1).
using StripCodes = std::array<std::string, 8>;

/// Called with each strip position (1..8) and its code as soon as the byte is
/// read, so a failed read leaves the earlier slots already replaced.
using StripSlotSink = std::function<void(int position, const std::string& code)>;

/// File offset of the first byte of a level's strip (level 1..32).
std::int64_t StripOffset(int level);

} // namespace skyreef
