#pragma once

#include "ioerror.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

/// Runs body, reporting the core's IoError as one about path (one about a
/// file already stays about that file).
template <typename Body> auto ForPath(const std::string& path, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const IoError& e) {
        if (e.HasPath()) {
            throw;
        }
        throw e.About(path);
    }
}

/// The whole content of a regular file of at most 64 MiB, read only, with
/// the path in its failures: "File not found: PATH".
std::vector<std::uint8_t> ReadWholeFileOf(const std::string& path);

/// Refuses an output that names one of the inputs (the image and others),
/// or the image's backup, clean original or roll-back journal, even when
/// replacing is allowed. Raises IoError about output.
void RefuseInputAsOutput(const std::string& output, const std::string& image,
                         const std::vector<std::string>& otherInputs);

/// Refuses an output path before anything is made: only a new path, or
/// with replace a regular file (links followed), may be written. Without
/// replace, an existing file is refused with "File exists (add --force to
/// replace it)"; the window asks before it passes replace. A folder,
/// FIFO, device, socket or link to nothing is refused even with replace.
void CheckOutput(const std::string& path, bool replace);

/// Writes a file that appears whole or not at all, after CheckOutput. A
/// link to a regular file stays a link; the file it names is replaced and
/// keeps its mode.
void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& content, bool replace);

/// True when both paths exist and name the same file (also through links).
bool SameFile(const std::string& a, const std::string& b);

/// True when writing to either path would write the same file: the same
/// existing file, or the same name in the same folder once links and "."
/// and ".." are resolved.
bool SameDestination(const std::string& a, const std::string& b);

} // namespace skyreef
