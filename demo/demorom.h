#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skyreef {

/// The size of a two-bank image: a 16-byte header, 2 x 16 KiB of program
/// and 8 KiB of character data.
inline constexpr std::size_t DemoRomSize = 16 + 2 * 16384 + 8192;

/// A synthetic iNES image: valid header, filler program and character data
/// of our own, and plausible level strips (tile codes 00..16), a palette
/// block of colour codes, 3 lives and 3 rolls at the editor's offsets.
std::vector<std::uint8_t> MakeDemoRom();

} // namespace skyreef
