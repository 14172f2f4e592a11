#pragma once

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#ifdef _WIN32
// The file layer speaks the POSIX calls' shapes on every system; on Windows
// their system members are ours, on the Win32 file API (fileops_win.cpp).
// Flags and file types Windows lacks get values the Windows layer reads.
#define O_CLOEXEC 0
#define O_NOCTTY 0
#define O_NONBLOCK 0
#define O_DIRECTORY 0x200000
#define O_TMPFILE 0x400000
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#define AT_FDCWD (-100)
#define AT_SYMLINK_FOLLOW 0x400
#define AT_EMPTY_PATH 0x1000
#define S_IFLNK 0xA000
#define S_IFSOCK 0xC000
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#define S_ISSOCK(m) (((m) & S_IFMT) == S_IFSOCK)
#define R_OK 4
#define W_OK 2
#define X_OK 1
#define F_OK 0

#ifdef _MSC_VER
// MinGW's headers carry these POSIX names; Microsoft's do not.
#include <cstddef>
using ssize_t = std::ptrdiff_t;
using mode_t = unsigned short;
#define S_ISDIR(m) (((m) & S_IFMT) == S_IFDIR)
#define S_ISREG(m) (((m) & S_IFMT) == S_IFREG)
#define S_ISCHR(m) (((m) & S_IFMT) == S_IFCHR)
#define S_ISFIFO(m) (((m) & S_IFMT) == _S_IFIFO)
#define S_ISBLK(m) (((m) & S_IFMT) == 0x3000)
#define S_IFIFO _S_IFIFO
#endif

namespace skyreef {
using uid_t = unsigned int;
using gid_t = unsigned int;

/// What the layer tells about a file: st_dev and st_ino are the volume's
/// serial number and the file's index, which name one file as on POSIX.
struct FileStat {
    std::uint64_t st_dev = 0;
    std::uint64_t st_ino = 0;
    unsigned int st_mode = 0;
    unsigned int st_nlink = 0;
    uid_t st_uid = 0;
    gid_t st_gid = 0;
    std::int64_t st_size = 0;
};

/// The Win32 twins of the POSIX calls; they set errno (see fileops_win.cpp).
int WinOpen(const char* path, int flags, mode_t mode);
std::int64_t WinSeek(int fd, std::int64_t offset, int whence);
ssize_t WinRead(int fd, void* buf, size_t count);
ssize_t WinWrite(int fd, const void* buf, size_t count);
int WinClose(int fd);
int WinFstat(int fd, FileStat* info);
int WinStat(const char* path, FileStat* info);
int WinLstat(const char* path, FileStat* info);
int WinFsync(int fd);
int WinFtruncate(int fd, std::int64_t length);
int WinRename(const char* from, const char* to);
int WinRename2(const char* from, const char* to, unsigned int flags);
int WinUnlink(const char* path);
int WinLinkat(int fromDir, const char* from, int toDir, const char* to, int flags);
int WinFchmod(int fd, mode_t mode);
int WinFchown(int fd, uid_t owner, gid_t group);
int WinFlock(int fd, int operation);
int WinAccess(const char* path, int mode);

/// The errno value the layer sets for a Windows error (GetLastError).
int ErrnoFromWindowsError(unsigned long error);
} // namespace skyreef
#else
#include <sys/file.h>
#include <unistd.h>

namespace skyreef {
using FileStat = struct stat;
} // namespace skyreef
#endif

namespace skyreef {

int SystemOpen(const char* path, int flags, mode_t mode);

/// rename2's flags: rename only where nothing stands at the new name, or
/// swap the two names. Values as Linux's renameat2 takes them.
inline constexpr unsigned int RenameNoReplace = 1;
inline constexpr unsigned int RenameExchange = 2;
/// renameat2 on Linux; elsewhere it fails with ENOSYS and callers fall back
/// to rename.
int SystemRename2(const char* from, const char* to, unsigned int flags);

/// The system calls every file access of the editor and the command-line
/// tool makes. Tests replace them to inject faults (a full disk, an I/O
/// error, an interrupted call); the program uses the real ones. Members a
/// test leaves out stay the system's.
struct FileCalls {
#ifdef _WIN32
    int (*open)(const char* path, int flags, mode_t mode) = &WinOpen;
    std::int64_t (*lseek)(int fd, std::int64_t offset, int whence) = &WinSeek;
    ssize_t (*read)(int fd, void* buf, size_t count) = &WinRead;
    ssize_t (*write)(int fd, const void* buf, size_t count) = &WinWrite;
    int (*close)(int fd) = &WinClose;
    int (*fstat)(int fd, FileStat* info) = &WinFstat;
    int (*stat)(const char* path, FileStat* info) = &WinStat;
    int (*lstat)(const char* path, FileStat* info) = &WinLstat;
    int (*fsync)(int fd) = &WinFsync;
    int (*ftruncate)(int fd, std::int64_t length) = &WinFtruncate;
    int (*rename)(const char* from, const char* to) = &WinRename;
    int (*rename2)(const char* from, const char* to, unsigned int flags) = &WinRename2;
    int (*unlink)(const char* path) = &WinUnlink;
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags) = &WinLinkat;
    int (*fchmod)(int fd, mode_t mode) = &WinFchmod;
    int (*fchown)(int fd, uid_t owner, gid_t group) = &WinFchown;
    int (*flock)(int fd, int operation) = &WinFlock;
    int (*access)(const char* path, int mode) = &WinAccess;
#else
    int (*open)(const char* path, int flags, mode_t mode) = &SystemOpen;
    off_t (*lseek)(int fd, off_t offset, int whence) = &::lseek;
    ssize_t (*read)(int fd, void* buf, size_t count) = &::read;
    ssize_t (*write)(int fd, const void* buf, size_t count) = &::write;
    int (*close)(int fd) = &::close;
    int (*fstat)(int fd, FileStat* info) = &::fstat;
    int (*stat)(const char* path, FileStat* info) = &::stat;
    int (*lstat)(const char* path, FileStat* info) = &::lstat;
    int (*fsync)(int fd) = &::fsync;
    int (*ftruncate)(int fd, off_t length) = &::ftruncate;
    int (*rename)(const char* from, const char* to) = &::rename;
    int (*rename2)(const char* from, const char* to, unsigned int flags) = &SystemRename2;
    int (*unlink)(const char* path) = &::unlink;
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags) = &::linkat;
    int (*fchmod)(int fd, mode_t mode) = &::fchmod;
    int (*fchown)(int fd, uid_t owner, gid_t group) = &::fchown;
    int (*flock)(int fd, int operation) = &::flock;
    int (*access)(const char* path, int mode) = &::access;
#endif

    static const FileCalls& System();
};

/// The calls in force.
const FileCalls& Calls();

/// Replaces the calls every file access makes from now on; returns the
/// previous set so a test can put it back.
FileCalls SetFileCalls(const FileCalls& calls);

/// The largest file read whole (a ROM image, a backup, a patch).
inline constexpr std::int64_t WholeFileLimit = 64ll << 20;

/// Owns one descriptor and closes it once.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    /// Closes and reports a failure (a close that reports EINTR has closed).
    void Close();

private:
    int fd_ = -1;
};

/// Opens path, retrying interrupted calls; raises IoError.
FileDescriptor OpenPath(const std::string& path, int flags, mode_t mode = 0);

/// Refuses a path with a NUL in it, which the system would cut short there:
/// "Invalid file name".
void RequireNoNul(const std::string& path);

/// What stands where a regular file was expected: "a folder", "a FIFO",
/// "a device", "a socket".
std::string KindOf(const FileStat& info);

/// Raises "Not a regular file (a folder)" and the like unless info is a
/// regular file's.
void RequireRegular(const FileStat& info);

/// Opens path only when it is a regular file after following links: a
/// FIFO, device, socket or folder is refused before it is opened, so it is
/// never waited on or touched. Raises IoError.
FileDescriptor OpenRegular(const std::string& path, int flags);

/// fstat; raises IoError.
FileStat StatOf(int fd);

/// Reads up to size bytes, fewer only at the end of the file; raises IoError.
std::size_t ReadFully(int fd, void* data, std::size_t size);
/// Writes every byte; a write that stores nothing is "Disk full". Raises IoError.
void WriteAll(int fd, const void* data, std::size_t size);
void SeekTo(int fd, std::int64_t offset);

/// The whole content of a regular file of at most WholeFileLimit bytes,
/// read once; raises IoError ("File too large" above the limit).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

/// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

/// The name part of a path: what follows its last separator ('/', and on
/// Windows '\\' too).
std::string FileNameOf(const std::string& path);

/// What a path typed beside a file names: the path itself when it says
/// where it is (absolute; on Windows also "\\name" on the file's drive),
/// else that path in the file's folder; the folder itself for nothing.
std::string PathBeside(const std::string& file, const std::string& name);

/// True when two paths are the same text, on Windows apart from letter case
/// (its file systems ignore case).
bool SamePathText(const std::string& a, const std::string& b);

/// The file a path finally names, links followed; the path itself when it
/// does not exist yet.
std::string ResolvedPath(const std::string& path);

/// The path the files kept beside an image are named after: the file a
/// symbolic link at path finally names, else path as given (so every
/// spelling of one file shares them; hard links stay names of their own).
std::string CompanionBase(const std::string& path);

/// Makes a new file at target that appears whole or not at all: write()
/// fills it, it is synced, and only then does it take target's name, never
/// over anything standing there (IoError EEXIST). Returns it open for
/// writing. Raises IoError.
FileDescriptor CreateWholeFile(const std::string& target, const std::function<void(int fd)>& write);

/// True when a file's owner is one whose files this program may act on:
/// the image's owner or the user it runs as (always, on Windows).
bool OwnerTrusted(const FileStat& file, const FileStat& image);

/// True when anything at all stands at path, a link to nothing included
/// (no link is followed).
bool SomethingAt(const std::string& path);

/// What stands at a path: nothing (not even a link), a link to nothing,
/// or, links followed, a file of some kind, with its information.
struct PathLook {
    enum class What { Nothing, LinkToNothing, File };
    What what = What::Nothing;
    FileStat info {};
};
PathLook LookAtPath(const std::string& path);

/// True when two looks saw one file: the same device and inode.
inline bool SameFile(const FileStat& a, const FileStat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// True when path names the file open on fd (same device and inode), so a
/// file replaced by rename under a command is noticed.
bool PathNamesFile(const std::string& path, int fd);

/// The running program's own file; empty when the system does not say.
std::string ProgramPath();

/// Standard output's descriptor, for WriteAll.
inline constexpr int StandardOutputDescriptor = 1;

/// True when fd is a terminal (a console on Windows).
bool IsTerminal(int fd);

/// Makes a Windows console show the program's UTF-8 output as the letters
/// it holds; nothing elsewhere.
void UseUtf8Console();

/// The program's arguments (argv without the program) in UTF-8, the
/// encoding every path here is in. Windows hands main its ANSI code page,
/// so there they are read from the wide command line.
std::vector<std::string> ProgramArguments(int argc, char** argv);

/// What a new file is about to replace: the file a path finally names (a
/// link stays a link, the file it names is replaced) and, when one stands
/// there, its information. Anything but a regular file or nothing, a link
/// to nothing included, raises "Not a regular file (...)".
struct ReplaceTarget {
    std::string path;
    bool exists = false;
    FileStat info {};
};
ReplaceTarget LookAtReplaceTarget(const std::string& path);

/// The mode a new file of the user's gets: 0666 less the process's umask
/// (on Windows, which has none, 0666).
mode_t NewFileMode();

/// Writes content as the whole file at path, through ReplaceFile: over the
/// regular file it names, which keeps its mode and owner, or as a new file
/// with the usual mode (0666 less the process's umask). Raises IoError.
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& content);

/// Gives target new content that appears whole or not at all: write() fills
/// a temporary file in target's folder, nameless until it is complete where
/// the system allows; it is synced and then takes target's name. The new
/// file gets mode, and owner's owner where the system lets us. Raises
/// IoError and leaves target as it was.
void ReplaceFile(const std::string& target, mode_t mode, const FileStat* owner,
                 const std::function<void(int fd)>& write);

/// ReplaceFile's last step on its own, for a complete, synced file made
/// beside target: from takes target's name, which must still hold what
/// was checked there (checked: null for nothing, else a regular file's
/// information). from is removed when it fails. Raises IoError.
void RenameIntoPlace(const std::string& from, const std::string& target, const FileStat* checked);

/// Gives the regular file at target new content where it stands: write()
/// fills it from its start, then it is cut to size and synced. Its old bytes
/// are kept aside first and put back should that stop part-way, so a failure
/// never leaves it half old and half new (a kill can: they are kept in
/// memory only). For where no new file can take target's name. Raises
/// IoError.
void OverwriteInPlace(const std::string& target, std::int64_t size,
                      const std::function<void(int fd)>& write);

/// Makes a file's new or removed name in its folder last (the folder is
/// synced where the system allows); never throws.
void SyncFolderOf(const std::string& path);

/// Removes the temporary files in folder that killed commands of this
/// editor left behind; files of live commands, and anything else, stay.
void RemoveStaleTemps(const std::string& folder);

/// name in folder, joined by the system's separator.
std::string PathIn(const std::string& folder, const std::string& name);

/// The system's folder for temporary files: TMPDIR, else /tmp (on Windows
/// the user's own, as GetTempPath names it).
std::string TemporaryFolder();

/// Makes a new folder in parent named prefix and random letters, its
/// owner's only (0700; on Windows the user's temporary folder is already
/// private). Returns its path. Raises IoError.
std::string MakeUniqueFolder(const std::string& parent, const std::string& prefix);

/// Makes a new folder at path, its owner's only (0700). Anything already
/// standing there, a link included, raises IoError (EEXIST) and is left as
/// it is.
void MakeFolder(const std::string& path);

/// What stands at path itself, a link not followed; false when nothing does.
bool LookAtOwnEntry(const std::string& path, FileStat& info);

/// Removes the folder at path and what is in it without following any
/// link: a link inside goes as a link, never what it names. Only what the
/// user this program runs as owns on the folder's own volume is removed;
/// another user's file or a mounted folder stays, and so does the folder
/// holding it. Nothing is removed unless path still names made, the folder
/// as it was made (a link or another folder put in its place is left
/// alone). True when the folder is gone. Never throws.
bool RemoveFolderTree(const std::string& path, const FileStat& made) noexcept;

/// Lets go of a lock taken with flock on fd before fd is closed: Windows
/// may free a closed handle's locks only some time later. Elsewhere closing
/// releases it, and this does nothing.
void UnlockBeforeClose(int fd);

} // namespace skyreef
