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

} // namespace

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
    default:
        return NumberedMessage(code);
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
        return 0;
    }
}

IoError IoError::FromErrno(int err) {
    int code = IoCodeFromErrno(err);
    if (code != 0) {
        return FromCode(code);
    }
#ifdef _WIN32
    if (err >= WindowsErrorBase) {
        err -= WindowsErrorBase;
    }
#endif
    return IoError(err, NumberedMessage(err));
}

} // namespace skyreef
