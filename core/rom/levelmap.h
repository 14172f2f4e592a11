#pragma once

#include "romvalues.h"

#include <string>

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

/// The folder, relative to the pictures folder, that holds the thumbnails:
/// a pictures folder is one that has it.
std::string ThumbnailFolder();

} // namespace skyreef
