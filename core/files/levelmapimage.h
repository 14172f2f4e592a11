#pragma once

#include "bmpfile.h"
#include "levelmap.h"
#include "romvalues.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// The level map drawn from the tile pictures on disk, for the window and the
// tool alike.
namespace skyreef {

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
