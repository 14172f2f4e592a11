#pragma once

#include "romvalues.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

// The map: one column per level, level 1 on the left, no gaps. A header row
// carries the level numbers; below it each column stacks the level's eight
// thumbnails with slot 1 at the bottom, as the window shows a strip.
inline constexpr int MapThumbWidth = 64;
inline constexpr int MapThumbHeight = 60;
inline constexpr int MapHeaderHeight = 16;
inline constexpr int MapWidth = LevelCount * MapThumbWidth;
inline constexpr int MapHeight = MapHeaderHeight + StripLength * MapThumbHeight;

/// Top-left corner of a level's slot in the map.
inline constexpr int MapSlotX(int level) {
    return (level - 1) * MapThumbWidth;
}
inline constexpr int MapSlotY(int slot) {
    return MapHeaderHeight + (StripLength - slot) * MapThumbHeight;
}

/// The tiles the map marks, marks[L - 1][K - 1] for level L, slot K.
using MapMarks = std::array<std::array<bool, StripLength>, LevelCount>;

/// The tiles whose code differs from the clean original's bytes, as the
/// window's map marks them; a tile past the original's end is not marked.
MapMarks ChangedFromOriginal(const RomValues& values, const std::vector<std::uint8_t>& original);

/// The folder, relative to the pictures folder, that holds the thumbnails:
/// a pictures folder is one that has it.
std::string ThumbnailFolder();

} // namespace skyreef
