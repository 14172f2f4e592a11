#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

/// Gives the image at romPath the whole content wanted (its size too), in
/// place and all or nothing through the roll-back journal, but only while
/// it holds exactly expected: otherwise nothing is written and the answer
/// is false. For the holder of the image's lock. Raises IoError.
bool RewriteImageIfUnchanged(const std::string& romPath, const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& wanted);

} // namespace skyreef
