#pragma once

#include "romlayout.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

class ByteFile;

/// Everything the editor can change in a ROM image, as stored bytes.
struct RomValues {
    int lives = 0;
    int rolls = 0;
    /// strips[L - 1][K - 1]: level L, slot K (slot 1 is the bottom tile).
    std::array<std::array<std::uint8_t, StripLength>, LevelCount> strips{};
    /// palette[I - 1]: entry I.
    std::array<std::uint8_t, PaletteLength> palette{};
};

/// One run of bytes the editor may change.
struct RomRegion {
    std::string name; // "level 1" .. "level 32", "palette", "lives", "rolls"
    std::int64_t offset;
    int length;
};

inline constexpr int RomRegionCount = LevelCount + 3;

/// The regions in file order within each kind: the 32 strips, the palette
/// block, lives, rolls. They never overlap.
const std::array<RomRegion, RomRegionCount>& RomRegions();

/// True for the file offsets inside one of RomRegions().
bool InLayout(std::int64_t offset);

/// Reads every value through an open handle with the window's own readers,
/// one seek and one byte at a time. Raises IoError.
RomValues ReadRomValues(ByteFile& file);

/// The same values taken from a file's whole content, for commands that
/// only look and so must work on a read-only file too. Raises IoError
/// "Read beyond end of file" where the content ends before a value's byte.
RomValues RomValuesFromBytes(const std::vector<std::uint8_t>& bytes);

} // namespace skyreef
