#include "backup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace skyreef {

namespace {

/// Owns a descriptor for the length of one copy.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    bool CloseChecked() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

/// Reads up to size bytes, fewer only at the end of the file; -1 on error.
ssize_t ReadChunk(int fd, char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

constexpr std::size_t kChunk = 65536;

/// Copies everything from in (from its start) to out (at its position).
bool CopyAll(int in, int out) {
    if (::lseek(in, 0, SEEK_SET) != 0) {
        return false;
    }
    std::vector<char> buf(kChunk);
    for (;;) {
        ssize_t n = ReadChunk(in, buf.data(), buf.size());
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(out, buf.data(), static_cast<std::size_t>(n))) {
            return false;
        }
    }
}

/// True when both files hold the same bytes.
bool SameContent(int a, int b) {
    if (::lseek(a, 0, SEEK_SET) != 0 || ::lseek(b, 0, SEEK_SET) != 0) {
        return false;
    }
    std::vector<char> bufA(kChunk), bufB(kChunk);
    for (;;) {
        ssize_t na = ReadChunk(a, bufA.data(), bufA.size());
        ssize_t nb = ReadChunk(b, bufB.data(), bufB.size());
        if (na < 0 || na != nb || !std::equal(bufA.begin(), bufA.begin() + na, bufB.begin())) {
            return false;
        }
        if (na == 0) {
            return true;
        }
    }
}

bool ReadAll(int fd, std::vector<char>& out) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    char buf[kChunk];
    for (;;) {
        ssize_t n = ReadChunk(fd, buf, sizeof buf);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        out.insert(out.end(), buf, buf + n);
    }
}

/// The file a path finally names, so a link to the ROM keeps being a link.
std::string ResolveTarget(const std::string& target) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved)) {
        return resolved;
    }
    return target; // does not exist yet
}

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// Writes the source over the target itself. Its old bytes are kept aside
/// first, and put back when the copy stops part-way, so a failure never
/// leaves the target half old and half new.
bool OverwriteInPlace(int in, off_t size, const std::string& target) {
    Fd out(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    std::vector<char> old;
    if (out.Get() < 0 || !ReadAll(out.Get(), old) || ::lseek(out.Get(), 0, SEEK_SET) != 0) {
        return false;
    }
    if (CopyAll(in, out.Get()) && ::ftruncate(out.Get(), size) == 0 && ::fsync(out.Get()) == 0) {
        return out.CloseChecked();
    }
    // Put the old bytes back: they fit where they stood before.
    if (::lseek(out.Get(), 0, SEEK_SET) == 0 && WriteAll(out.Get(), old.data(), old.size())) {
        [[maybe_unused]] int ignored = ::ftruncate(out.Get(), static_cast<off_t>(old.size()));
        ::fsync(out.Get());
    }
    return false;
}

bool CopyFileOver(const std::string& source, const std::string& target) {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        return false;
    }
    struct stat sourceInfo {};
    if (::fstat(in.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        return false;
    }

    const std::string finalTarget = ResolveTarget(target);
    struct stat targetInfo {};
    bool targetExists = ::stat(finalTarget.c_str(), &targetInfo) == 0;
    if (targetExists &&
        (!S_ISREG(targetInfo.st_mode) || ::access(finalTarget.c_str(), W_OK) != 0)) {
        return false;
    }

    // A target that already holds these bytes needs no copy: skipping it
    // spares the disk a sync and a rename on every reopen of an unchanged ROM.
    if (targetExists && targetInfo.st_size == sourceInfo.st_size) {
        Fd current(::open(finalTarget.c_str(), O_RDONLY | O_CLOEXEC));
        if (current.Get() >= 0 && SameContent(in.Get(), current.Get())) {
            return true;
        }
    }

    std::string temp = FolderOf(finalTarget) + "/.skyreef-copy-XXXXXX";
    int tempFd = ::mkstemp(temp.data());
    if (tempFd < 0) {
        // A folder we may not create files in, holding a target we may
        // write: the only way left is to overwrite it in place.
        bool folderRefused = errno == EACCES || errno == EPERM || errno == EROFS;
        return folderRefused && targetExists &&
               OverwriteInPlace(in.Get(), sourceInfo.st_size, finalTarget);
    }
    Fd out(tempFd);
    mode_t mode = (targetExists ? targetInfo.st_mode : sourceInfo.st_mode) & 07777;
    if (targetExists) {
        // Keep the replaced file's owner where we may; a plain user cannot
        // and then owns the copy, as with any copy they make.
        [[maybe_unused]] int ignored = ::fchown(out.Get(), targetInfo.st_uid, targetInfo.st_gid);
    }
    bool ok = ::fchmod(out.Get(), mode) == 0 && CopyAll(in.Get(), out.Get()) &&
              ::fsync(out.Get()) == 0 && out.CloseChecked() &&
              ::rename(temp.c_str(), finalTarget.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace

std::string BackupPath(const std::string& romPath) {
    return romPath + "_backup";
}

bool CreateBackup(const std::string& romPath) {
    return CopyWholeFile(romPath, BackupPath(romPath));
}

bool RestoreRomImage(const std::string& romPath) {
    return CopyWholeFile(BackupPath(romPath), romPath);
}

bool CopyWholeFile(const std::string& source, const std::string& target) {
    if (source.find('\0') != std::string::npos || target.find('\0') != std::string::npos) {
        return false;
    }
    try {
        return CopyFileOver(source, target);
    } catch (...) {
        return false; // out of memory: the copy did not happen
    }
}

} // namespace skyreef
