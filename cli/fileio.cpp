/*
 * POSIX helpers behind the tool's file access: reading a file whole, writing one whole through a
 * temporary file in the target's folder that is renamed into place, and two path checks. Each
 * system failure is raised as FileError about the path given, with a message mapped from errno.
 */
#include "fileio.h"

#include "ioerror.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyreef::cli {

namespace {

[[noreturn]] void Fail(int err, const std::string& path) {
    throw FileError(IoErrorMessage(IoCodeFromErrno(err)), path);
}

// Examples: "out/a.ips" gives "out", "a.ips" gives ".", and "/a.ips" gives "/". Keeping the
// temporary in the same folder lets the final rename stay on one file system.
std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Partial writes advance the pointer, and EINTR is retried. A write of 0 bytes is reported as
// ENOSPC so the loop cannot spin forever.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The umask can only be read by setting it, so it is set to 0 and put straight back.
mode_t CurrentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    // A path with an embedded NUL would be cut short at c_str(), so it is refused here.
    if (path.find('\0') != std::string::npos) {
        throw FileError(IoErrorMessage(iocode::InvalidFilename), path);
    }
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(errno, path);
    }
    std::vector<std::uint8_t> content;
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // errno is saved before close(), which may overwrite it.
            int err = errno;
            ::close(fd);
            Fail(err, path);
        }
        if (n == 0) {
            break;
        }
        content.insert(content.end(), buf, buf + n);
    }
    ::close(fd);
    return content;
}

void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& content, bool replace) {
    if (path.find('\0') != std::string::npos) {
        throw FileError(IoErrorMessage(iocode::InvalidFilename), path);
    }
    // lstat does not follow links, so a link to nothing still counts as an existing file here.
    if (!replace && PathExists(path)) {
        throw FileError("File exists (add --force to replace it)", path);
    }
    std::string temp = FolderOf(path) + "/.skyreef-cli-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Fail(errno, path);
    }
    // mkstemp creates the file as 0600. It is given the 0666-minus-umask mode a plain open would
    // give, then written and synced before the rename.
    bool ok = ::fchmod(fd, 0666 & ~CurrentUmask()) == 0 &&
              WriteAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    int err = errno;
    // A close interrupted by a signal is not counted as a failure.
    if (::close(fd) != 0 && ok && errno != EINTR) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    // On any failure the temporary is removed and the error names the target path, not the
    // temporary.
    if (!ok) {
        ::unlink(temp.c_str());
        Fail(err, path);
    }
}

// stat follows links on both paths. The two count as the same file only when device and inode both
// match, and the result is false when either path cannot be read.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace skyreef::cli
