#pragma once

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

/// A tile full size, for the main screen; code is two upper-case hex digits.
inline std::string TilePicture(const std::string& code) {
    return "big/" + code + ".bmp";
}

/// A tile as a thumbnail, for the slots and the map.
inline std::string ThumbnailPicture(const std::string& code) {
    return "small/s" + code + ".bmp";
}

} // namespace skyreef
