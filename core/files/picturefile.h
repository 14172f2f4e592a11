#pragma once

#include "bmpfile.h"

#include <string>

namespace skyreef {

/// Reads a regular file whole and decodes it: IoError for the file, and for
/// its content with the code iocode::BadPicture.
RgbImage ReadBmpFile(const std::string& path);

} // namespace skyreef
