#include "backup.h"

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

bool ReadAll(int fd, std::vector<char>& out) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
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

bool OverwriteInPlace(const std::string& target, const std::vector<char>& content) {
    Fd out(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    return out.Get() >= 0 && WriteAll(out.Get(), content.data(), content.size()) &&
           ::ftruncate(out.Get(), static_cast<off_t>(content.size())) == 0 &&
           ::fsync(out.Get()) == 0 && out.CloseChecked();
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
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        return false;
    }
    struct stat sourceInfo {};
    if (::fstat(in.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        return false;
    }
    std::vector<char> content;
    if (!ReadAll(in.Get(), content)) {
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
        std::vector<char> existing;
        if (current.Get() >= 0 && ReadAll(current.Get(), existing) && existing == content) {
            return true;
        }
    }

    std::string temp = FolderOf(finalTarget) + "/.skyreef-copy-XXXXXX";
    int tempFd = ::mkstemp(temp.data());
    if (tempFd < 0) {
        // A folder we may not create files in, holding a target we may
        // write: the only way left is to overwrite it in place.
        bool folderRefused = errno == EACCES || errno == EPERM || errno == EROFS;
        return folderRefused && targetExists && OverwriteInPlace(finalTarget, content);
    }
    Fd out(tempFd);
    mode_t mode = (targetExists ? targetInfo.st_mode : sourceInfo.st_mode) & 07777;
    if (targetExists) {
        // Keep the replaced file's owner where we may; a plain user cannot
        // and then owns the copy, as with any copy they make.
        [[maybe_unused]] int ignored = ::fchown(out.Get(), targetInfo.st_uid, targetInfo.st_gid);
    }
    bool ok = ::fchmod(out.Get(), mode) == 0 &&
              WriteAll(out.Get(), content.data(), content.size()) && ::fsync(out.Get()) == 0 &&
              out.CloseChecked() && ::rename(temp.c_str(), finalTarget.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace skyreef
