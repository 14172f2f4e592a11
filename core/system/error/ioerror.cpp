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

bool& Named() {
    static bool named = false;
    return named;
}

/// The numbered text, or the named one where the program asked for it.
std::string UnnamedCodeMessage(int err) {
    return Named() ? SystemErrorText(err) : NumberedMessage(err);
}

} // namespace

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
    default:
        return UnnamedCodeMessage(code);
    }
}

IoError IoError::About(const std::string& path, const std::string& detail) const {
    IoError about = *this;
    about.where_ = std::make_shared<const Where>(Where{path, detail});
    return about;
}

const std::string& IoError::Path() const {
    static const std::string none;
    return where_ ? where_->path : none;
}

const std::string& IoError::Detail() const {
    static const std::string none;
    return where_ ? where_->detail : none;
}

std::string IoError::Located() const {
    if (!where_) {
        return what();
    }
    return std::string(what()) + ": " +
           (where_->path.empty() ? "\"\" (an empty path)" : where_->path);
}

std::string ErrorText(const std::exception& e) {
    if (const auto* io = dynamic_cast<const IoError*>(&e)) {
        return io->Located();
    }
    return e.what();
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

namespace {

/// The last Windows error the layer set errno for, with that errno value.
struct NotedWindowsError {
    int err = 0;
    unsigned long error = 0;
};

thread_local NotedWindowsError noted;

/// FromErrno without a look at the noted Windows error.
IoError FromErrnoAlone(int err) {
    int code = IoCodeFromErrno(err);
    if (code != 0) {
        IoError e = IoError::FromCode(code);
        return IoError(e.Code(), e.what(), err);
    }
    if (err >= WindowsErrorBase) {
        const int number = err - WindowsErrorBase;
        // A Windows error has no counterpart elsewhere: its own number.
        return IoError(number,
                       Named() ? "Windows system error " + std::to_string(number)
                               : NumberedMessage(number),
                       err);
    }
    return IoError(err, UnnamedCodeMessage(err), err);
}

} // namespace

void NoteWindowsError(int err, unsigned long error) {
    noted = {err, error};
}

IoError IoError::FromErrno(int err) {
#ifdef _WIN32
    // errno lost Windows' number; the layer noted it. Taken once, so a
    // note the layer handled itself is not read into a later error.
    if (err != 0 && noted.err == err) {
        const unsigned long error = noted.error;
        noted = {};
        return FromWindowsError(error);
    }
#endif
    return FromErrnoAlone(err);
}

IoError IoError::FromWindowsError(unsigned long error) {
    const int err = ErrnoFromWindowsError(error);
    if (Named() || error == 0 || error > 0xFFFF) {
        return FromErrnoAlone(err);
    }
    const int number = static_cast<int>(error);
    switch (number) {
    case iocode::FileNotFound:
    case iocode::InvalidFilename:
    case iocode::TooManyOpenFiles:
    case iocode::AccessDenied:
        return IoError(number, IoErrorMessage(number), err);
    default:
        // The window's table: the system's own number for every other refusal.
        return IoError(number, NumberedMessage(number), err);
    }
}

int ErrnoFromWindowsError(unsigned long error) {
    // Windows' numbers written out, so the table builds everywhere.
    switch (error) {
    case 2: // ERROR_FILE_NOT_FOUND
        return ENOENT;
    case 3:    // ERROR_PATH_NOT_FOUND
    case 53:   // ERROR_BAD_NETPATH
    case 67:   // ERROR_BAD_NET_NAME
    case 123:  // ERROR_INVALID_NAME
    case 161:  // ERROR_BAD_PATHNAME
    case 15:   // ERROR_INVALID_DRIVE
    case 206:  // ERROR_FILENAME_EXCED_RANGE
    case 267:  // ERROR_DIRECTORY
        return ENOTDIR; // "Invalid filename"
    case 4: // ERROR_TOO_MANY_OPEN_FILES
        return EMFILE;
    case 5:  // ERROR_ACCESS_DENIED
    case 65: // ERROR_NETWORK_ACCESS_DENIED
    case 19: // ERROR_WRITE_PROTECT
        return EACCES;
    case 32:   // ERROR_SHARING_VIOLATION
    case 1224: // ERROR_USER_MAPPED_FILE
        return EBUSY; // "File in use by another program"
    case 1921: // ERROR_CANT_RESOLVE_FILENAME: links in a loop
        return ELOOP;
    case 33: // ERROR_LOCK_VIOLATION
        return EWOULDBLOCK;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
    case 1295: // ERROR_DISK_QUOTA_EXCEEDED, a quota reached
        return ENOSPC;
    case 80:  // ERROR_FILE_EXISTS
    case 183: // ERROR_ALREADY_EXISTS
        return EEXIST;
    case 6: // ERROR_INVALID_HANDLE
        return EBADF;
    case 109: // ERROR_BROKEN_PIPE
    case 232: // ERROR_NO_DATA: the reading end of a pipe closed
        return EPIPE;
    case 8:  // ERROR_NOT_ENOUGH_MEMORY
    case 14: // ERROR_OUTOFMEMORY
        return ENOMEM;
    case 131: // ERROR_NEGATIVE_SEEK
    case 87:  // ERROR_INVALID_PARAMETER
        return EINVAL;
    case 50: // ERROR_NOT_SUPPORTED
    case 1:  // ERROR_INVALID_FUNCTION
        return EOPNOTSUPP;
    default:
        return WindowsErrorBase + static_cast<int>(error);
    }
}

} // namespace skyreef
