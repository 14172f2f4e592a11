#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace skyreef {

class ByteFile;

/// The eight tile codes of one level, index 0 for the bottom slot (Image1).
using StripCodes = std::array<std::string, 8>;

/// Called with each strip position (1..8) and its code as soon as the byte is
/// read, so a failed read leaves the earlier slots already replaced.
using StripSlotSink = std::function<void(int position, const std::string& code)>;

/// File offset of the first byte of a level's strip (level 1..32).
std::int64_t StripOffset(int level);

/// Reads the eight bytes of the strip at offset, one seek and one read each.
void ReadLevelStrip(ByteFile& file, std::int64_t offset, const StripSlotSink& sink);

/// Writes the eight codes as bytes at offset, one seek and one write each.
void WriteLevelStrip(ByteFile& file, std::int64_t offset, const StripCodes& codes);

} // namespace skyreef
