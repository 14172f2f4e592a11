#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skyreef {

/// The size of a two-bank image: a 16-byte header, 2 x 16 KiB of program
/// and 8 KiB of character data.
inline constexpr std::size_t DemoRomSize = 16 + 2 * 16384 + 8192;

/// The demo image: an iNES image (mapper 0) of our own small program, which
/// shows the level strips, the palette block, lives and rolls it finds at the
/// editor's offsets; those hold DemoRomValues() (demovalues.h).
std::vector<std::uint8_t> MakeDemoRom();

} // namespace skyreef
