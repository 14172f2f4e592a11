#pragma once

#include "tilecodes.h"

#include <cstdint>
#include <string>

namespace skyreef {

// The picture files the editor shows, named relative to the folder that
// holds big/ and small/. The generator writes these names; the window, the
// pickers, the level map and the tool find them with PicturePath.

/// Where a picture (a name below) is found under the folder holding big/
/// and small/. Messages keep naming a picture by its name alone.
inline std::string PicturePath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

/// The title screen.
inline std::string LogoPicture() {
    return "big/logo.bmp";
}

/// A tile full size, for the main screen, named by its code's two digits.
inline std::string TilePicture(std::uint8_t code) {
    return "big/" + TileCodeText(code) + ".bmp";
}

/// A tile as a thumbnail, for the slots and the map.
inline std::string ThumbnailPicture(std::uint8_t code) {
    return "small/s" + TileCodeText(code) + ".bmp";
}

} // namespace skyreef
