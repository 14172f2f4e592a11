#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace skyreef::cli {

/// A file operation that failed: the core's message for it and the path,
/// shown as "<message>: <path>".
class FileError : public std::runtime_error {
public:
    FileError(const std::string& message, const std::string& path)
        : std::runtime_error(message + ": " + path) {}
};

/// The whole content of a file, read only. Failures carry the core's
/// messages ("File not found", "File access denied", ...).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

/// Writes a file that appears whole or not at all: the content goes to a
/// temporary file beside it, which then takes its name. An existing file is
/// only replaced when replace is true.
void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& content, bool replace);

/// True when both paths exist and name the same file (also through links).
bool SameFile(const std::string& a, const std::string& b);

bool PathExists(const std::string& path);

} // namespace skyreef::cli
