// The file layer's parts that are POSIX's own: the system calls FileCalls
// starts with, paths, processes, locks on temporary files, the console and
// the command line.
#include "fileops.h"

#include "fileops_system.h"
#include "ioerror.h"

#include <cerrno>
#include <climits>
#include <cstdio> // renameat2
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace skyreef {

namespace {

bool ProcessIsGone(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

/// True when no process holds the temporary file's lock. Every command
/// locks its temporary file from its making, so one whose number names a
/// gone process in this PID namespace may still be a live command's of
/// another namespace. A new empty file may be one whose maker has not
/// locked it yet, and is left for a later look.
bool NoOneHolds(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // Only a file of ours with one name: another user's file of that name,
    // or one linked elsewhere, is not a leftover of this user's commands.
    bool free = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free && info.st_size == 0) {
        free = ::time(nullptr) - info.st_mtime > 2;
    }
    ::close(fd);
    return free;
}

// A tree deeper than this is not one this program made: it stays.
constexpr int kDeepestFolder = 16;

/// Empties the folder open on fd (whose information is self), entry by
/// entry relative to fd, so no link on the way is followed. True when it
/// is empty.
bool EmptyFolderAt(int fd, const struct stat& self, int depth) {
    std::vector<std::string> names;
    const int listFd = ::dup(fd);
    if (listFd < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    bool emptied = true;
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = emptied && errno == ENOENT;
            continue;
        }
        // Another user's file, or another volume mounted here, is not ours.
        if (info.st_uid != ::geteuid() || info.st_dev != self.st_dev) {
            emptied = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int sub =
                depth < kDeepestFolder
                    ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                    : -1;
            struct stat opened {};
            const bool same = sub >= 0 && ::fstat(sub, &opened) == 0 &&
                              opened.st_dev == info.st_dev && opened.st_ino == info.st_ino;
            const bool empty = same && EmptyFolderAt(sub, opened, depth + 1);
            if (sub >= 0) {
                ::close(sub);
            }
            emptied = empty && ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
        } else {
            // A link goes as a link: what it names is never reached.
            emptied = ::unlinkat(fd, name.c_str(), 0) == 0 && emptied;
        }
    }
    return emptied;
}

} // namespace

namespace native {

std::size_t LastSeparator(const std::string& path) {
    return path.find_last_of('/');
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
}

long ProcessId() {
    return static_cast<long>(::getpid());
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

bool TempIsStale(const std::string& path, long pid) {
    return NoOneHolds(path) && ProcessIsGone(pid);
}

void HoldTemp(int fd) {
    ::flock(fd, LOCK_EX | LOCK_NB);
}

void PlainRenameOver(const std::string& from, const std::string& to) {
    if (Calls().rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        Calls().unlink(from.c_str());
        ThrowErrno(err);
    }
}

FileDescriptor HandleAfterNaming(const std::string&, FileDescriptor made) {
    return made; // a descriptor follows its file through a rename
}

} // namespace native

int SystemOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int SystemRename2(const char* from, const char* to, unsigned int flags) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    static_assert(RenameNoReplace == RENAME_NOREPLACE && RenameExchange == RENAME_EXCHANGE);
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
#else
    (void)from;
    (void)to;
    (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

std::string FolderOf(const std::string& path) {
    const auto slash = native::LastSeparator(path);
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SamePathText(const std::string& a, const std::string& b) {
    return a == b;
}

std::string PathBeside(const std::string& file, const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    const std::string folder = FolderOf(file);
    return name.empty() ? folder : native::InFolder(folder, name);
}

std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) {
        return resolved;
    }
    return path;
}

bool OwnerTrusted(const FileStat& file, const FileStat& image) {
    return file.st_uid == image.st_uid || file.st_uid == ::geteuid();
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0); // read it; there is no other way
    ::umask(mask);
    return 0666 & ~mask;
}

void SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string MakeUniqueFolder(const std::string& parent, const std::string& prefix) {
    RequireNoNul(parent);
    std::string pattern = native::InFolder(parent, prefix + "XXXXXX");
    if (!::mkdtemp(pattern.data())) { // made 0700
        throw IoError::FromErrno(errno).About(parent);
    }
    return pattern;
}

void MakeFolder(const std::string& path) {
    RequireNoNul(path);
    if (::mkdir(path.c_str(), 0700) != 0) {
        throw IoError::FromErrno(errno).About(path);
    }
}

bool RemoveFolderTree(const std::string& path, const FileStat& made) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool ours = ::fstat(fd, &info) == 0 && SameFile(info, made) && info.st_uid == ::geteuid();
    bool emptied = false;
    try {
        emptied = ours && EmptyFolderAt(fd, info, 0);
    } catch (...) {
        // No memory for the names: the folder stays.
    }
    ::close(fd);
    // Only while the name still holds that folder, and only when it is
    // empty, which rmdir itself makes sure of.
    struct stat now {};
    return emptied && ::lstat(path.c_str(), &now) == 0 && SameFile(now, made) &&
           ::rmdir(path.c_str()) == 0;
}

void UnlockBeforeClose(int) {}

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool IsTerminal(int fd) {
    return ::isatty(fd) != 0;
}

void UseUtf8Console() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace skyreef
