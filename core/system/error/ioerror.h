#pragma once

#include <stdexcept>
#include <string>

namespace skyreef {

/// Input/output failure of a file operation: a numeric code and the message
/// the user is shown for it.
class IoError : public std::runtime_error {
public:
    IoError(int code, const std::string& message, int systemError = 0)
        : std::runtime_error(message), code_(code), systemError_(systemError) {}

    /// Builds the error for a code, with the message that code is known by.
    static IoError FromCode(int code);
    /// Builds the error for a failed system call. A system error number with
    /// no meaning of its own here keeps its number in "I/O error N", even
    /// where it equals one of the codes above (EIO is 5, yet no denial).
    static IoError FromErrno(int err);
    /// Builds the error for a failed Windows call (its GetLastError). The
    /// window shows Windows' own number, "I/O error N", for every error but
    /// the four the editor names (2, 3, 4 and 5); once named (the tool),
    /// the text of the errno value it maps to. Built the same on every
    /// system, so the table is checked everywhere.
    static IoError FromWindowsError(unsigned long error);

    int Code() const { return code_; }
    /// The errno value the error came from, for the layer's own decisions
    /// (the code may be Windows' number); 0 when none.
    int SystemError() const { return systemError_; }

private:
    int code_;
    int systemError_;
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
/// A write at or past the end of the file: refused, as growing a ROM image
/// would only pad it with zeros.
inline constexpr int WriteBeyondEnd = 104;
/// A folder, FIFO, device or socket where a file was expected.
inline constexpr int NotRegularFile = 105;
/// A file over the limit for files read whole.
inline constexpr int FileTooLarge = 106;
/// Another program's command holds the ROM image's lock.
inline constexpr int FileInUse = 107;
} // namespace iocode

/// On Windows, errno values from here up carry a Windows error with no
/// errno of its own (WindowsErrorBase + the error); its message is
/// "I/O error N" with Windows' own number.
inline constexpr int WindowsErrorBase = 1 << 16;

/// The errno value the file layer sets for a Windows error (GetLastError):
/// the ones the layer decides on have their POSIX values, the rest
/// WindowsErrorBase + the error.
int ErrnoFromWindowsError(unsigned long error);

/// Windows' layer tells which Windows error it last set errno for, so that
/// FromErrno on Windows can build the error from Windows' own number.
void NoteWindowsError(int err, unsigned long error);

/// The message shown for an input/output error code.
std::string IoErrorMessage(int code);

/// Which text a system error with no code of its own here gets: "I/O error
/// N" (the window's, unless told otherwise) or, once named, a fixed English
/// text of ours, the same on every system ("Input/output error", ...).
/// The command-line tool names them; returns the previous setting.
bool NameSystemErrors(bool named);

/// The fixed text of a system error number (errno); "System error N" for
/// one this program has no text for.
std::string SystemErrorText(int err);

/// Maps a system error number (errno) onto the editor's error codes; 0 when
/// it has no code of its own here.
int IoCodeFromErrno(int err);

} // namespace skyreef
