#pragma once

#include "romvalues.h"

#include <QImage>

#include <string>

namespace skyreef::cli {

// The map: one column per level, level 1 on the left, no gaps. A header row
// carries the level numbers; below it each column stacks the level's eight
// thumbnails with slot 1 at the bottom, as the window shows a strip.
inline constexpr int MapThumbWidth = 64;
inline constexpr int MapThumbHeight = 60;
inline constexpr int MapHeaderHeight = 16;
inline constexpr int MapWidth = LevelCount * MapThumbWidth;
inline constexpr int MapHeight = MapHeaderHeight + StripLength * MapThumbHeight;

/// Top-left corner of a level's slot in the map.
inline int MapSlotX(int level) {
    return (level - 1) * MapThumbWidth;
}
inline int MapSlotY(int slot) {
    return MapHeaderHeight + (StripLength - slot) * MapThumbHeight;
}

/// The folder, relative to the pictures folder, that holds the thumbnails:
/// a pictures folder is one that has it.
std::string ThumbnailFolder();

/// Draws the map from the thumbnails (ThumbnailPicture) under picturesDir.
/// A picture of another size is scaled to 64x60. Raises FileError when a
/// picture is missing or unreadable.
QImage RenderMap(const RomValues& layout, const std::string& picturesDir);

/// The map as PNG bytes.
std::vector<std::uint8_t> EncodePng(const QImage& image);

} // namespace skyreef::cli
