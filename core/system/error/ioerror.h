#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace skyreef {

/// A failed operation on a file, a patch or a picture: a numeric code, the
/// message the user is shown for it and, when it is about one file, that
/// file's path (and a detail: the underlying reason, where one helps).
/// what() is the message alone; Located() adds the path.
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

    /// The same failure, about the file at path (an empty path too).
    IoError About(const std::string& path, const std::string& detail = {}) const;

    int Code() const { return code_; }
    /// The errno value the error came from, for the layer's own decisions
    /// (the code may be Windows' number); 0 when none.
    int SystemError() const { return systemError_; }
    bool HasPath() const { return where_ != nullptr; }
    /// The file the failure is about; empty when none (see HasPath).
    const std::string& Path() const;
    /// What lies under the message ("damaged BMP: ..."); empty when nothing.
    const std::string& Detail() const;
    /// "<message>: <path>", an empty path shown as "\"\" (an empty path)";
    /// the message alone when the error is about no file.
    std::string Located() const;

private:
    struct Where {
        std::string path;
        std::string detail;
    };

    int code_;
    int systemError_;
    // Shared, so copying the error while it is thrown cannot fail.
    std::shared_ptr<const Where> where_;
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
/// A file this program will not or could not use as asked (an input named
/// as the output, an existing file without leave to replace it, a backup
/// that is no copy of the image or could not be made): the message says why.
inline constexpr int Refused = 108;
/// A patch that cannot be made or applied: the message says why.
inline constexpr int BadPatch = 109;
/// Content that is not a picture this program reads: the message says why.
inline constexpr int BadPicture = 110;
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

/// The words a failure is shown with: an IoError's Located(), any other
/// exception's what().
std::string ErrorText(const std::exception& e);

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
