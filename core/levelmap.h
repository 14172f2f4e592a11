#pragma once

#include "bmpfile.h"
#include "romvalues.h"

#include <stdexcept>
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

/// The level (1..LevelCount) whose column holds x, or 0 left or right of
/// the map.
inline constexpr int MapLevelAt(int x) {
    return x < 0 || x >= MapWidth ? 0 : x / MapThumbWidth + 1;
}

/// The folder, relative to the pictures folder, that holds the thumbnails:
/// a pictures folder is one that has it.
std::string ThumbnailFolder();

/// A thumbnail the map could not draw: what() is "File not found: PATH" or
/// "Cannot read picture: PATH"; Detail() says why it could not be read.
class MapPictureError : public std::runtime_error {
public:
    MapPictureError(const std::string& reason, const std::string& path, const std::string& detail)
        : std::runtime_error(reason + ": " + path), reason_(reason), path_(path), detail_(detail) {}

    const std::string& Reason() const { return reason_; }
    const std::string& Path() const { return path_; }
    const std::string& Detail() const { return detail_; }

private:
    std::string reason_;
    std::string path_;
    std::string detail_;
};

/// One thumbnail as the map draws it (MapThumbWidth x MapThumbHeight).
/// Raises MapPictureError.
RgbImage MapThumbnail(const std::string& picturesDir, std::uint8_t code);

/// Draws the map (MapWidth x MapHeight) from the thumbnails
/// (ThumbnailPicture) under picturesDir. A picture of another size is
/// scaled to MapThumbWidth x MapThumbHeight. Raises MapPictureError when a
/// picture is missing or unreadable.
RgbImage RenderLevelMap(const RomValues& values, const std::string& picturesDir);

} // namespace skyreef
