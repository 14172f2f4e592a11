#pragma once

#include "bmpfile.h"

#include <optional>
#include <string>
#include <vector>

namespace skyreef {

/// Reads a regular file whole and decodes it: IoError for the file, and for
/// its content with the code iocode::BadPicture.
RgbImage ReadBmpFile(const std::string& path);

/// The first of folders that holds the pictures, each caller saying by what
/// it knows them: sign is a picture's name ("big/logo.bmp"), which must be
/// there, or a folder's name ending in '/' ("small/"), which must be a
/// folder. Links are followed. None when no folder holds it.
std::optional<std::string> FindPicturesFolder(const std::vector<std::string>& folders,
                                              const std::string& sign);

} // namespace skyreef
