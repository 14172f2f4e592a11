#pragma once

#include "bmpfile.h"

#include <string>

namespace skyreef {

/// Reads a regular file whole and decodes it: IoError for the file,
/// BmpError for its content.
RgbImage ReadBmpFile(const std::string& path);

} // namespace skyreef
