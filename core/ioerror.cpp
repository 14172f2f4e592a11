/*
 * Turns system error numbers (errno) into the editor's IoError codes and into the text a user is
 * shown. IoCodeFromErrno maps the errno values the editor knows to its own codes, and
 * IoErrorMessage gives those codes fixed text. A program-wide flag, set through NameSystemErrors,
 * decides what any other code shows: plain "I/O error N", or the descriptive text from
 * SystemErrorText. FromErrno tries the editor's mapping first and keeps the raw number only when
 * there is none.
 */
#include "ioerror.h"

#include <cerrno>

namespace skyreef {

namespace {

// Appended rather than added with +, which one compiler warns about wrongly.
std::string NumberedMessage(int code) {
    std::string message = "I/O error ";
    message += std::to_string(code);
    return message;
}

// A function-local static, so there is one flag for the whole program; it starts false, so
// messages stay numbered until NameSystemErrors(true) is called.
bool& Named() {
    static bool named = false;
    return named;
}

/// The numbered text, or the named one where the program asked for it.
std::string UnnamedCodeMessage(int err) {
    return Named() ? SystemErrorText(err) : NumberedMessage(err);
}

} // namespace

// Returns the earlier setting so a caller can put it back afterwards.
bool NameSystemErrors(bool named) {
    const bool previous = Named();
    Named() = named;
    return previous;
}

std::string SystemErrorText(int err) {
    switch (err) {
    case EIO:
        return "Input/output error (the disk or device failed)";
    case EXDEV:
        return "Not on the same file system";
    case EBUSY:
        return "File or device busy";
    case EFBIG:
        return "File too large";
    case EINVAL:
        return "Not allowed on this file or file system";
    case ENOMEM:
        return "Out of memory";
    case EAGAIN:
        return "Try again later (resource temporarily unavailable)";
    case EEXIST:
        return "File exists";
    case ENOTEMPTY:
        return "Folder not empty";
    case EMLINK:
        return "Too many links";
    case ENXIO:
        return "No such device";
    case ENODEV:
        return "No such device";
    case ESPIPE:
        return "Cannot seek in this file";
    case EPIPE:
        return "The reader went away (broken pipe)";
    case EBADF:
        return "Bad file handle";
    case EFAULT:
        return "Bad address";
    case ENOSYS:
    case EOPNOTSUPP:
        return "Not supported on this system or file system";
    case EOVERFLOW:
        return "Value too large for this file";
    case ENOLCK:
        return "No locks available";
    case ETIMEDOUT:
        return "Timed out";
    case EINTR:
        return "Interrupted";
#ifdef ESTALE
    case ESTALE:
        return "Stale network file handle";
#endif
#ifdef EUCLEAN
    case EUCLEAN:
        return "File system needs cleaning (structure damaged)";
#endif
#ifdef ENOLINK
    case ENOLINK:
        return "Network link lost";
#endif
#ifdef ENOTCONN
    case ENOTCONN:
        return "Not connected";
#endif
    default:
        break;
    }
    // Errno values that have an editor code reuse that code's text, e.g. ENOENT gives "File not
    // found". Every code IoCodeFromErrno returns has its own case in IoErrorMessage, so this call
    // and UnnamedCodeMessage never bounce back and forth.
    if (int code = IoCodeFromErrno(err); code != 0) {
        return IoErrorMessage(code);
    }
    return "System error " + std::to_string(err);
}

std::string IoErrorMessage(int code) {
    switch (code) {
    case iocode::FileNotFound:
        return "File not found";
    case iocode::InvalidFilename:
        return "Invalid filename";
    case iocode::TooManyOpenFiles:
        return "Too many open files";
    case iocode::AccessDenied:
        return "File access denied";
    case iocode::ReadBeyondEnd:
        return "Read beyond end of file";
    case iocode::DiskFull:
        return "Disk full";
    case iocode::FileInUse:
        return "File in use by another program";
    case iocode::WriteBeyondEnd:
        return "Write beyond end of file";
    case iocode::NotRegularFile:
        return "Not a regular file";
    case iocode::FileTooLarge:
        return "File too large";
    // Codes without their own text, such as NotBound, go through the named-or-numbered choice.
    default:
        return UnnamedCodeMessage(code);
    }
}

IoError IoError::FromCode(int code) {
    return IoError(code, IoErrorMessage(code));
}

int IoCodeFromErrno(int err) {
    switch (err) {
    case ENOENT:
        return iocode::FileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR:
    case ELOOP:
        return iocode::InvalidFilename;
    case EMFILE:
    case ENFILE:
        return iocode::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return iocode::AccessDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return iocode::DiskFull;
#ifdef _WIN32
    // Another program's hold on the file: a sharing or a lock violation.
    case EBUSY:
    case EWOULDBLOCK:
        return iocode::FileInUse;
#endif
    default:
        // Zero means the editor has no code for this errno; both callers test for it.
        return 0;
    }
}

IoError IoError::FromErrno(int err) {
    // A mapped code wins, so the error carries the editor's code and its fixed message rather than
    // the raw errno.
    int code = IoCodeFromErrno(err);
    if (code != 0) {
        return FromCode(code);
    }
#ifdef _WIN32
    // Numbers at or above WindowsErrorBase carry a Windows error; subtracting the base leaves that
    // Windows number, which becomes the code itself.
    if (err >= WindowsErrorBase) {
        err -= WindowsErrorBase;
        // A Windows error has no counterpart elsewhere: its own number.
        return IoError(err, Named() ? "Windows system error " + std::to_string(err)
                                    : NumberedMessage(err));
    }
#endif
    // With no mapping, the errno itself becomes the code.
    return IoError(err, UnnamedCodeMessage(err));
}

} // namespace skyreef
