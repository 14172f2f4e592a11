// The file layer's work that reads the same on every system: it goes
// through the calls in force (FileCalls) and the parts each system defines
// in fileops_posix.cpp or fileops_win.cpp (fileops_system.h).
#include "fileops.h"

#include "fileops_system.h"
#include "ioerror.h"

#include <cerrno>
#include <cstdio> // SEEK_SET
#include <cstdlib>
#include <random>

namespace skyreef {

void ThrowErrno(int err) {
    throw IoError::FromErrno(err);
}

namespace {

using native::HoldTemp;
using native::InFolder;

FileCalls& CurrentCalls() {
    static FileCalls calls = FileCalls::System();
    return calls;
}

/// open, tried again while a signal interrupts it; -1 and errno on failure.
int OpenRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = CurrentCalls().open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

/// Raises "Not a regular file (what)".
[[noreturn]] void ThrowNotRegular(const std::string& what) {
    throw IoError(iocode::NotRegularFile,
                  IoErrorMessage(iocode::NotRegularFile) + " (" + what + ")");
}

// Temporary files are named after the process that makes them, so a later
// copy can tell one left behind by a killed process from one in use.
constexpr const char* kTempPrefix = ".skyreef-tmp-";

std::string TempName(const std::string& folder) {
    static std::minstd_rand rng(static_cast<unsigned>(native::ProcessId()) ^
                                static_cast<unsigned>(std::random_device{}()));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = InFolder(folder, kTempPrefix + std::to_string(native::ProcessId()) + "-");
    for (int i = 0; i < 8; ++i) {
        name += kLetters[rng() % (sizeof kLetters - 1)];
    }
    return name;
}

/// Where a nameless file can be linked from. Windows has none: its open
/// refuses O_TMPFILE, and the named route is taken there.
std::string ProcFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

/// Gives the nameless file on fd a temporary name in folder; empty when the
/// system cannot.
std::string NameTempFile(int fd, const std::string& folder) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = TempName(folder);
        // Linking by descriptor needs a privilege; the /proc route does not.
        if (CurrentCalls().linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
            CurrentCalls().linkat(AT_FDCWD, ProcFdPath(fd).c_str(), AT_FDCWD, name.c_str(),
                                  AT_SYMLINK_FOLLOW) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

/// Fills and syncs a new file on fd: mode, owner, content.
void FillNewFile(int fd, mode_t mode, const FileStat* owner,
                 const std::function<void(int)>& write) {
    if (owner) {
        // Keep the replaced file's owner where we may; a plain user cannot
        // and then owns the copy, as with any copy they make.
        [[maybe_unused]] int ignored = CurrentCalls().fchown(fd, owner->st_uid, owner->st_gid);
    }
    if (CurrentCalls().fchmod(fd, mode) != 0) {
        ThrowErrno(errno);
    }
    write(fd);
    if (CurrentCalls().fsync(fd) != 0) {
        ThrowErrno(errno);
    }
}

/// True when the file system holding to lacks the rename that refuses an
/// existing name (swap false) or swaps two (swap true). A refusal with EINVAL
/// may as well mean flags the kernel does not take, so the same rename, with
/// flags known good, is tried on scratch files of ours beside to, and only
/// its refusal too says the file system lacks it. Where that cannot be
/// tried, it does not lack it: the caller's error stands.
bool LacksRename2(const std::string& to, bool swap) {
    const std::string folder = FolderOf(to);
    const std::string from = TempName(folder);
    const std::string other = TempName(folder);
    FileDescriptor held[2];
    try {
        held[0] = OpenPath(from, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        HoldTemp(held[0].Get());
        if (swap) {
            held[1] = OpenPath(other, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            HoldTemp(held[1].Get());
        }
    } catch (const IoError&) {
        if (held[0]) {
            CurrentCalls().unlink(from.c_str());
        }
        return false;
    }
    const bool moved = CurrentCalls().rename2(from.c_str(), other.c_str(),
                                              swap ? RenameExchange : RenameNoReplace) == 0;
    const int err = errno;
    if (swap || !moved) {
        CurrentCalls().unlink(from.c_str());
    }
    if (swap || moved) {
        CurrentCalls().unlink(other.c_str());
    }
    return !moved && (err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP);
}

/// Gives from's file the name to, which must still hold what the caller
/// checked there (checked: null for nothing, else a regular file). The plain
/// rename would replace a FIFO or device put there since the check, so a new
/// name is taken only where nothing stands, and an old file is swapped out
/// and looked at, and put back when it is not a regular file. Where the
/// file system or system has no such rename, the plain one it is.
void RenameOver(const std::string& from, const std::string& to, const FileStat* checked) {
    int status = CurrentCalls().rename2(from.c_str(), to.c_str(),
                                        checked ? RenameExchange : RenameNoReplace);
    if (status != 0 && checked && errno == ENOENT) {
        // The checked file went away meanwhile: its name is taken as a new one.
        checked = nullptr;
        status = CurrentCalls().rename2(from.c_str(), to.c_str(), RenameNoReplace);
    }
    if (status != 0) {
        const int err = errno;
        // ENOSYS: the system has no such call at all.
        if (err == ENOSYS || ((err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP) &&
                              LacksRename2(to, checked != nullptr))) {
            native::PlainRenameOver(from, to);
            return;
        }
        CurrentCalls().unlink(from.c_str());
        ThrowErrno(err);
    }
    if (!checked) {
        return;
    }
    // from now names what stood at to: the checked file, unless something
    // took its place in the meantime.
    FileStat out{};
    const bool looked = CurrentCalls().lstat(from.c_str(), &out) == 0;
    if (looked && S_ISREG(out.st_mode)) {
        CurrentCalls().unlink(from.c_str());
        return;
    }
    if (!looked) {
        return; // nothing to put back; the new file stands where it should
    }
    if (CurrentCalls().rename2(from.c_str(), to.c_str(), RenameExchange) == 0) {
        CurrentCalls().unlink(from.c_str()); // our new file, now under the temporary name
    }
    ThrowNotRegular(S_ISLNK(out.st_mode) ? std::string("a link") : KindOf(out));
}

/// A new temporary file in folder, held as in use; its name in temp.
FileDescriptor CreateTemp(const std::string& folder, std::string& temp) {
    FileDescriptor out;
    for (int attempt = 0; !out; ++attempt) {
        temp = TempName(folder);
        try {
            out = OpenPath(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } catch (const IoError& e) {
            // The number Windows gives may differ; the system's own does not.
            if (e.SystemError() != EEXIST || attempt >= 16) {
                throw;
            }
        }
    }
    HoldTemp(out.Get());
    return out;
}

/// The named route, for file systems without nameless files.
void ReplaceThroughNamedFile(const std::string& target, const std::string& folder, mode_t mode,
                             const FileStat* owner, const std::function<void(int)>& write) {
    std::string temp;
    FileDescriptor out = CreateTemp(folder, temp);
    try {
        FillNewFile(out.Get(), mode, owner, write);
        out.Close();
    } catch (...) {
        CurrentCalls().unlink(temp.c_str());
        throw;
    }
    RenameOver(temp, target, owner);
}

} // namespace

const FileCalls& FileCalls::System() {
    static const FileCalls calls{};
    return calls;
}

const FileCalls& Calls() {
    return CurrentCalls();
}

FileCalls SetFileCalls(const FileCalls& calls) {
    FileCalls previous = CurrentCalls();
    CurrentCalls() = calls;
    return previous;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        CurrentCalls().close(fd_);
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            CurrentCalls().close(fd_);
        }
        fd_ = other.Release();
    }
    return *this;
}

void FileDescriptor::Close() {
    int fd = Release();
    // close() must not be retried on EINTR: the descriptor is gone either way.
    if (fd >= 0 && CurrentCalls().close(fd) < 0 && errno != EINTR) {
        ThrowErrno(errno);
    }
}

FileDescriptor OpenPath(const std::string& path, int flags, mode_t mode) {
    // A path holding a NUL byte cannot name any file.
    RequireNoNul(path);
    const int fd = OpenRetrying(path.c_str(), flags, mode);
    if (fd < 0) {
        ThrowErrno(errno);
    }
    return FileDescriptor(fd);
}

std::string KindOf(const FileStat& info) {
    if (S_ISDIR(info.st_mode)) {
        return "a folder";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return "a device";
    }
    if (S_ISSOCK(info.st_mode)) {
        return "a socket";
    }
    return "not a file";
}

void RequireRegular(const FileStat& info) {
    if (!S_ISREG(info.st_mode)) {
        ThrowNotRegular(KindOf(info));
    }
}

FileDescriptor OpenRegular(const std::string& path, int flags) {
    RequireNoNul(path);
    FileStat info{};
    if (CurrentCalls().stat(path.c_str(), &info) == 0) {
        RequireRegular(info);
    }
    // Non-blocking, so a FIFO put there since the look above is not waited
    // on; it changes nothing for a regular file.
    FileDescriptor fd = OpenPath(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    RequireRegular(StatOf(fd.Get()));
    return fd;
}

FileStat StatOf(int fd) {
    FileStat info{};
    if (CurrentCalls().fstat(fd, &info) != 0) {
        ThrowErrno(errno);
    }
    return info;
}

std::size_t ReadFully(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = CurrentCalls().read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ThrowErrno(errno);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = CurrentCalls().write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ThrowErrno(errno);
        }
        if (n == 0) {
            throw IoError::FromCode(iocode::DiskFull);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void SeekTo(int fd, std::int64_t offset) {
    if (CurrentCalls().lseek(fd, static_cast<std::int64_t>(offset), SEEK_SET) < 0) {
        ThrowErrno(errno);
    }
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    FileDescriptor fd = OpenRegular(path, O_RDONLY);
    const FileStat info = StatOf(fd.Get());
    if (info.st_size > WholeFileLimit) {
        throw IoError(iocode::FileTooLarge, IoErrorMessage(iocode::FileTooLarge) + " (over " +
                                                std::to_string(WholeFileLimit >> 20) + " MiB)");
    }
    // One byte more than the size found, so a file that grew since is noticed
    // without reading more than the limit.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = ReadFully(fd.Get(), content.data(), content.size());
    if (got > static_cast<std::size_t>(WholeFileLimit)) {
        throw IoError::FromCode(iocode::FileTooLarge);
    }
    if (got == content.size()) {
        // It grew while being read: read the rest, still within the limit.
        std::uint8_t buf[65536];
        for (std::size_t n; (n = ReadFully(fd.Get(), buf, sizeof buf)) > 0;) {
            if (content.size() + n > static_cast<std::size_t>(WholeFileLimit)) {
                throw IoError::FromCode(iocode::FileTooLarge);
            }
            content.insert(content.end(), buf, buf + n);
        }
    } else {
        content.resize(got);
    }
    fd.Close();
    return content;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = native::LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PathNamesFile(const std::string& path, int fd) {
    FileStat byPath{};
    FileStat open{};
    return CurrentCalls().stat(path.c_str(), &byPath) == 0 &&
           CurrentCalls().fstat(fd, &open) == 0 && SameFile(byPath, open);
}

std::string CompanionBase(const std::string& path) {
    FileStat link{};
    if (CurrentCalls().lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return ResolvedPath(path);
    }
    return path;
}

FileDescriptor CreateWholeFile(const std::string& target,
                               const std::function<void(int fd)>& write) {
    RequireNoNul(target);
    const std::string folder = FolderOf(target);
    const int fd = OpenRetrying(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        FileDescriptor out(fd);
        FillNewFile(out.Get(), 0600, nullptr, write);
        // Linking never replaces: a name taken meanwhile is EEXIST.
        if (CurrentCalls().linkat(AT_FDCWD, ProcFdPath(out.Get()).c_str(), AT_FDCWD, target.c_str(),
                                  AT_SYMLINK_FOLLOW) == 0) {
            SyncFolderOf(target);
            return out;
        }
        if (errno == EEXIST) {
            ThrowErrno(EEXIST);
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        ThrowErrno(errno);
    }
    // The named route: a temporary file, complete, then given the name.
    std::string temp;
    FileDescriptor out = CreateTemp(folder, temp);
    try {
        FillNewFile(out.Get(), 0600, nullptr, write);
        int status = CurrentCalls().rename2(temp.c_str(), target.c_str(), RenameNoReplace);
        if (status != 0 && errno != EEXIST) {
            status = CurrentCalls().linkat(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), 0);
            if (status == 0) {
                CurrentCalls().unlink(temp.c_str());
            }
        }
        if (status != 0 && errno != EEXIST) {
            // Neither rename without replacing nor links: look, then rename.
            FileStat there{};
            if (CurrentCalls().lstat(target.c_str(), &there) == 0) {
                errno = EEXIST;
            } else {
                status = CurrentCalls().rename(temp.c_str(), target.c_str());
            }
        }
        if (status != 0) {
            ThrowErrno(errno);
        }
    } catch (...) {
        CurrentCalls().unlink(temp.c_str());
        throw;
    }
    SyncFolderOf(target);
    return native::HandleAfterNaming(target, std::move(out));
}

void ReplaceFile(const std::string& target, mode_t mode, const FileStat* owner,
                 const std::function<void(int fd)>& write) {
    RequireNoNul(target);
    const std::string folder = FolderOf(target);
    RemoveStaleTemps(folder);

    const int fd = OpenRetrying(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            ReplaceThroughNamedFile(target, folder, mode, owner, write);
            return;
        }
        ThrowErrno(errno);
    }
    FileDescriptor out(fd);
    HoldTemp(out.Get());
    FillNewFile(out.Get(), mode, owner, write);
    // Named only now that it is complete: a kill before this leaves nothing.
    std::string temp = NameTempFile(out.Get(), folder);
    if (temp.empty()) {
        out = FileDescriptor();
        ReplaceThroughNamedFile(target, folder, mode, owner, write);
        return;
    }
    try {
        out.Close();
    } catch (...) {
        CurrentCalls().unlink(temp.c_str());
        throw;
    }
    RenameOver(temp, target, owner);
}

void RenameIntoPlace(const std::string& from, const std::string& target, const FileStat* checked) {
    RenameOver(from, target, checked);
}

void OverwriteInPlace(const std::string& target, std::int64_t size,
                      const std::function<void(int fd)>& write) {
    std::vector<std::uint8_t> old;
    {
        FileDescriptor in = OpenRegular(target, O_RDONLY);
        std::uint8_t buf[65536];
        for (std::size_t n; (n = ReadFully(in.Get(), buf, sizeof buf)) > 0;) {
            old.insert(old.end(), buf, buf + n);
        }
    }
    FileDescriptor out = OpenRegular(target, O_WRONLY);
    try {
        write(out.Get());
        if (CurrentCalls().ftruncate(out.Get(), size) != 0 ||
            CurrentCalls().fsync(out.Get()) != 0) {
            ThrowErrno(errno);
        }
        out.Close();
    } catch (const IoError&) {
        // Put the old bytes back: they fit where they stood before.
        try {
            SeekTo(out.Get(), 0);
            WriteAll(out.Get(), old.data(), old.size());
            [[maybe_unused]] int ignored =
                CurrentCalls().ftruncate(out.Get(), static_cast<std::int64_t>(old.size()));
            CurrentCalls().fsync(out.Get());
        } catch (const IoError&) {
            // The write's own failure is the one to report.
        }
        throw;
    }
}

ReplaceTarget LookAtReplaceTarget(const std::string& path) {
    ReplaceTarget t;
    if (!SomethingAt(path)) {
        t.path = path; // nothing there yet
        return t;
    }
    t.path = ResolvedPath(path);
    if (Calls().stat(t.path.c_str(), &t.info) != 0) {
        ThrowNotRegular("a link to nothing");
    }
    RequireRegular(t.info);
    t.exists = true;
    return t;
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& content) {
    const ReplaceTarget target = LookAtReplaceTarget(path);
    const mode_t mode = target.exists ? target.info.st_mode & 07777 : NewFileMode();
    ReplaceFile(target.path, mode, target.exists ? &target.info : nullptr,
                [&content](int fd) { WriteAll(fd, content.data(), content.size()); });
}

void RemoveStaleTemps(const std::string& folder) {
    const std::string prefix = kTempPrefix;
    for (const std::string& name : native::NamesIn(folder)) {
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || !end || *end != '-') {
            continue;
        }
        const std::string path = InFolder(folder, name);
        if (native::TempIsStale(path, pid)) {
            CurrentCalls().unlink(path.c_str());
        }
    }
}

bool SomethingAt(const std::string& path) {
    FileStat info{};
    return CurrentCalls().lstat(path.c_str(), &info) == 0;
}

PathLook LookAtPath(const std::string& path) {
    PathLook look;
    if (!SomethingAt(path)) {
        return look;
    }
    look.what = CurrentCalls().stat(path.c_str(), &look.info) == 0 ? PathLook::What::File
                                                                    : PathLook::What::LinkToNothing;
    return look;
}

std::string PathIn(const std::string& folder, const std::string& name) {
    return InFolder(folder, name);
}

bool LookAtOwnEntry(const std::string& path, FileStat& info) {
    info = FileStat{};
    return CurrentCalls().lstat(path.c_str(), &info) == 0;
}

void RequireNoNul(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw IoError::FromCode(iocode::InvalidFilename);
    }
}

} // namespace skyreef
