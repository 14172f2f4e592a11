#pragma once

#include "fileops.h"
#include "romvalues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skyreef::cli {

/// Takes the image's lock for the command's length, as every command that
/// opens an image does: it waits for another program's command on the same
/// file, removes what killed commands left in its folder and puts back an
/// interrupted write. Raises FileError about path.
std::unique_ptr<RomLock> LockImage(const std::string& path);


/// The values of an image read through one handle, opened for reading and
/// writing as the window opens it. Raises FileError.
RomValues ReadValuesOf(const std::string& path);

/// The values of a file's content that is only looked at (read-only files
/// work too). Raises FileError.
RomValues LookAtValues(const std::string& path, const std::vector<std::uint8_t>& bytes);

/// Refuses an output that names one of the inputs, or the image's backup,
/// clean original or roll-back journal, even with --force. Raises FileError.
void RefuseInputAsOutput(const std::string& output, const std::string& image,
                         const std::vector<std::string>& otherInputs);

} // namespace skyreef::cli
