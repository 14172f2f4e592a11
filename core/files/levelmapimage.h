#pragma once

#include "bmpfile.h"
#include "levelmap.h"
#include "romvalues.h"

#include <cstdint>
#include <string>

// The level map drawn from the tile pictures on disk, for the window and the
// tool alike.
namespace skyreef {

/// One thumbnail as the map draws it (MapThumbWidth x MapThumbHeight).
/// A picture it cannot draw raises IoError about the picture's path, its
/// message "File not found" or "Cannot read picture" and its detail why it
/// could not be read.
RgbImage MapThumbnail(const std::string& picturesDir, std::uint8_t code);

/// Draws the map (MapWidth x MapHeight) from the thumbnails
/// (ThumbnailPicture) under picturesDir, each level's number 14 px high in
/// the header row, and a blue dot ringed in white in the top right corner
/// of each tile marks names. A picture of another size is scaled to
/// MapThumbWidth x MapThumbHeight. Raises IoError, as MapThumbnail does,
/// when a picture is missing or unreadable.
RgbImage RenderLevelMap(const RomValues& values, const std::string& picturesDir,
                        const MapMarks& marks = {});

} // namespace skyreef
