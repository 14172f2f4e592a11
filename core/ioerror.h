#pragma once

#include <stdexcept>
#include <string>

namespace skyreef {

/// Input/output failure of a file operation: a numeric code and the message
/// the user is shown for it.
class IoError : public std::runtime_error {
public:
    IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

    /// Builds the error for a code, with the message that code is known by.
    static IoError FromCode(int code);

    int Code() const { return code_; }

private:
    int code_;
};

namespace iocode {
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int NotBound = 102;
inline constexpr int NotOpen = 103;
} // namespace iocode

/// The message shown for an input/output error code.
std::string IoErrorMessage(int code);

/// Maps a system error number (errno) onto the editor's error codes.
int IoCodeFromErrno(int err);

} // namespace skyreef
