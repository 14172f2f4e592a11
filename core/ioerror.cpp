#include "ioerror.h"

#include <cerrno>

namespace skyreef {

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
        return "I/O error " + std::to_string(code);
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
    case EDQUOT:
        return iocode::DiskFull;
    default:
        return 0;
    }
}

IoError IoError::FromErrno(int err) {
    int code = IoCodeFromErrno(err);
    if (code != 0) {
        return FromCode(code);
    }
    return IoError(err, "I/O error " + std::to_string(err));
}

} // namespace skyreef
