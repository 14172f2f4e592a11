#pragma once

#include "fileops.h"
#include "romlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

/// Gives the image at romPath the whole content wanted (its size too), in
/// place and all or nothing through the roll-back journal, but only while
/// it holds exactly expected: otherwise nothing is written and the answer
/// is false, as it is when the file the path names now is not the one
/// lock holds (renamed over since). Raises IoError.
bool RewriteImageIfUnchanged(const RomLock& lock, const std::string& romPath,
                             const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& wanted);

} // namespace skyreef
