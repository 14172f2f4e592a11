// The file layer on Windows: its system calls on the Win32 file API, and
// its paths, processes, console and command line. Each call keeps its POSIX
// twin's shape: a descriptor is the handle's value (Windows keeps handle
// values within 32 bits), a failure returns -1 and sets errno from the
// Windows error, so the layer above reads the same on both systems.
#include "fileops.h"

#include "fileops_system.h"
#include "ioerror.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

namespace skyreef {

namespace {

/// Sets errno from a Windows error (see ErrnoFromWindowsError in
/// ioerror.cpp) and notes the error itself, so the window shows Windows'
/// own number: 32 for a file another program holds, 112 for a full disk.
int Fail(DWORD error) {
    errno = ErrnoFromWindowsError(error);
    NoteWindowsError(errno, error); // the window shows Windows' own number
    return -1;
}

int FailLast() {
    return Fail(::GetLastError());
}

HANDLE ToHandle(int fd) {
    switch (fd) {
    case 0:
        return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1:
        return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
        return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
        if (fd < 0) {
            return nullptr; // no handle, and not the process's pseudo-handle -1
        }
        // Sign-extended back, as Windows documents for handles passed
        // through 32 bits.
        return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
    }
}

/// True when a part of the path is longer than a file name may be (255
/// UTF-16 units), which Windows reports in more than one way.
bool NameTooLong(const std::wstring& path) {
    std::size_t run = 0;
    for (wchar_t c : path) {
        run = (c == L'\\' || c == L'/') ? 0 : run + 1;
        if (run > 255) {
            return true;
        }
    }
    return false;
}

/// A UTF-8 path as Windows takes it, or the Windows error that refuses it:
/// no path, bytes that are not UTF-8, a name over 255 units. A long path
/// gets the long form, so a file whose path passes 260 units (with a
/// temporary file's name added, say) still opens.
DWORD WidePath(const char* utf8, std::wstring& out) {
    out.clear();
    if (!*utf8) {
        return ERROR_FILE_NOT_FOUND; // as POSIX says of ""
    }
    int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) {
        return ERROR_INVALID_NAME;
    }
    out.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    if (NameTooLong(out)) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    constexpr std::size_t kShortLimit = 200;
    if (out.size() > kShortLimit && out.rfind(L"\\\\?\\", 0) != 0) {
        DWORD size = ::GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
        std::wstring full(size, L'\0');
        DWORD got = size ? ::GetFullPathNameW(out.c_str(), size, full.data(), nullptr) : 0;
        if (got > 0 && got < size) {
            full.resize(got);
            if (full.rfind(L"\\\\", 0) == 0) {
                out = L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
            } else if (full.size() > 2 && full[1] == L':') {
                out = L"\\\\?\\" + full;
            }
        }
    }
    return 0;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) {
        return {};
    }
    const int units = static_cast<int>(length);
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, units, out.data(), n, nullptr, nullptr);
    }
    return out;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// A handle for looking at what stands at path: links followed unless
/// ownLink, folders included.
HANDLE OpenToLook(const char* path, bool ownLink) {
    std::wstring wide;
    if (DWORD error = WidePath(path, wide)) {
        ::SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (ownLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         flags, nullptr);
}

/// ownLink: h was opened on a link itself, not on what it names.
int StatHandle(HANDLE h, FileStat* info, bool ownLink) {
    *info = FileStat{};
    switch (::GetFileType(h)) {
    case FILE_TYPE_CHAR:
        info->st_mode = S_IFCHR | 0666;
        return 0;
    case FILE_TYPE_PIPE:
        info->st_mode = S_IFIFO | 0666;
        return 0;
    case FILE_TYPE_DISK:
        break;
    default:
        if (::GetLastError() != NO_ERROR) {
            return FailLast();
        }
        info->st_mode = S_IFCHR | 0666;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION about{};
    if (!::GetFileInformationByHandle(h, &about)) {
        return FailLast();
    }
    const DWORD attributes = about.dwFileAttributes;
    const unsigned permissions = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // Only a link's own handle is the link: a handle that followed it has
    // the file. Other reparse points (files kept in the cloud, deduplicated
    // ones) are the files they stand for.
    bool link = false;
    if (ownLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        link = ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
               IsReparseTagNameSurrogate(tag.ReparseTag);
    }
    if (link) {
        info->st_mode = S_IFLNK | 0777;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        info->st_mode = S_IFDIR | 0777;
    } else {
        info->st_mode = S_IFREG | permissions;
    }
    info->st_dev = about.dwVolumeSerialNumber;
    info->st_ino = (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    info->st_nlink = about.nNumberOfLinks;
    info->st_size = static_cast<std::int64_t>((static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) |
                                              about.nFileSizeLow);
    return 0;
}

int StatPath(const char* path, FileStat* info, bool ownLink) {
    HANDLE h = OpenToLook(path, ownLink);
    if (h == INVALID_HANDLE_VALUE) {
        return FailLast();
    }
    int result = StatHandle(h, info, ownLink);
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (result != 0) {
        return Fail(error);
    }
    return 0;
}

// The lock's byte: far past any file's data, so holding it blocks nobody's
// reading or writing (Windows' range locks are mandatory).
constexpr DWORD kLockOffsetHigh = 0x40000000;

bool ProcessIsGone(long pid) {
    HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    }
    DWORD code = 0;
    bool gone = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return gone;
}

/// The file path finally names, in the form it was asked in; empty when
/// Windows cannot say.
std::string FinalPath(const std::string& path) {
    HANDLE h = OpenToLook(path.c_str(), false);
    if (h == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::vector<wchar_t> buf(MAX_PATH);
    DWORD n = 0;
    for (;;) {
        n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n < buf.size()) {
            break;
        }
        buf.resize(n + 1);
    }
    ::CloseHandle(h);
    if (n == 0) {
        return {};
    }
    std::string final = Narrow(buf.data(), n);
    // Windows answers in its long form; the usual form is kept unless the
    // caller chose the long one.
    const bool askedLong = path.rfind("\\\\?\\", 0) == 0;
    if (!askedLong && final.rfind("\\\\?\\UNC\\", 0) == 0) {
        final.erase(0, 6); // "\\?\UNC\server" -> "C\server"
        final[0] = '\\';  // -> "\\server"
        return final;
    }
    if (!askedLong && final.rfind("\\\\?\\", 0) == 0) {
        return final.substr(4);
    }
    return final;
}

// A tree deeper than this is not one this program made: it stays.
constexpr int kDeepestFolder = 16;

/// Empties a folder entry by entry. A link or junction goes as itself and
/// is never entered, so what it names is never reached. True when it is
/// empty.
bool EmptyFolderAt(const std::wstring& folder, int depth) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::vector<WIN32_FIND_DATAW> entries;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            entries.push_back(found);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    bool emptied = true;
    for (const WIN32_FIND_DATAW& entry : entries) {
        const std::wstring path = folder + L"\\" + entry.cFileName;
        const DWORD attributes = entry.dwFileAttributes;
        const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A folder link is removed by RemoveDirectory, a file link by
            // DeleteFile; neither reaches what it names.
            emptied = (isFolder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) &&
                      emptied;
        } else if (isFolder) {
            emptied = depth < kDeepestFolder && EmptyFolderAt(path, depth + 1) &&
                      ::RemoveDirectoryW(path.c_str()) && emptied;
        } else {
            if (attributes & FILE_ATTRIBUTE_READONLY) {
                ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
            }
            emptied = ::DeleteFileW(path.c_str()) && emptied;
        }
    }
    return emptied;
}

} // namespace

int WinOpen(const char* path, int flags, mode_t mode) {
    if (flags & O_TMPFILE) {
        errno = EOPNOTSUPP; // no nameless files: the named route is taken
        return -1;
    }
    std::wstring wide;
    if (DWORD error = WidePath(path, wide)) {
        return Fail(error);
    }
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
        access = GENERIC_WRITE;
        break;
    case O_RDWR:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        access = GENERIC_READ;
        break;
    }
    DWORD disposition = OPEN_EXISTING;
    if (flags & O_CREAT) {
        disposition = (flags & O_EXCL) ? CREATE_NEW : (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    } else if (flags & O_TRUNC) {
        disposition = TRUNCATE_EXISTING;
    }
    // A read-only file is refused for writing, as Windows does; said here
    // too so it holds on every file system underneath (Wine run as root
    // maps the flag to permission bits that root passes).
    const DWORD existing = ::GetFileAttributesW(wide.c_str());
    if ((access & GENERIC_WRITE) && existing != INVALID_FILE_ATTRIBUTES &&
        (existing & FILE_ATTRIBUTE_READONLY) && !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if ((flags & O_CREAT) && (mode & 0222) == 0) {
        attributes = FILE_ATTRIBUTE_READONLY;
    }
    if (flags & O_DIRECTORY) {
        attributes |= FILE_FLAG_BACKUP_SEMANTICS;
    }
    // Shared for everything, as a POSIX descriptor blocks no other program.
    HANDLE h = ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, attributes,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return FailLast();
    }
    const auto value = reinterpret_cast<std::intptr_t>(h);
    if (value <= 2 || value > INT_MAX) {
        ::CloseHandle(h);
        errno = EMFILE;
        return -1;
    }
    return static_cast<int>(value);
}

std::int64_t WinSeek(int fd, std::int64_t offset, int whence) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
    if (!::SetFilePointerEx(ToHandle(fd), distance, &position, method)) {
        return FailLast();
    }
    return position.QuadPart;
}

ssize_t WinRead(int fd, void* buf, size_t count) {
    DWORD got = 0;
    const DWORD ask = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (!::ReadFile(ToHandle(fd), buf, ask, &got, nullptr)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
            return 0;
        }
        return Fail(error);
    }
    return static_cast<ssize_t>(got);
}

ssize_t WinWrite(int fd, const void* buf, size_t count) {
    DWORD put = 0;
    const DWORD ask = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (!::WriteFile(ToHandle(fd), buf, ask, &put, nullptr)) {
        return FailLast();
    }
    return static_cast<ssize_t>(put);
}

int WinClose(int fd) {
    if (fd >= 0 && fd <= 2) {
        return 0; // the standard handles belong to the process
    }
    return ::CloseHandle(ToHandle(fd)) ? 0 : FailLast();
}

int WinFstat(int fd, FileStat* info) {
    return StatHandle(ToHandle(fd), info, false);
}

int WinStat(const char* path, FileStat* info) {
    return StatPath(path, info, false);
}

int WinLstat(const char* path, FileStat* info) {
    return StatPath(path, info, true);
}

int WinFsync(int fd) {
    return ::FlushFileBuffers(ToHandle(fd)) ? 0 : FailLast();
}

int WinFtruncate(int fd, std::int64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return ::SetFileInformationByHandle(ToHandle(fd), FileEndOfFileInfo, &end, sizeof end)
               ? 0
               : FailLast();
}

int WinRename2(const char*, const char*, unsigned int) {
    // MoveFileEx neither refuses an existing name nor swaps two; the file
    // layer falls back to WinRename.
    errno = ENOSYS;
    return -1;
}

int WinRename(const char* from, const char* to) {
    std::wstring wideFrom, wideTo;
    if (DWORD error = WidePath(from, wideFrom)) {
        return Fail(error);
    }
    if (DWORD error = WidePath(to, wideTo)) {
        return Fail(error);
    }
    // Written through, so the new name is on disk when this returns, as the
    // synced file's content is.
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    // A virus scanner or indexer looking at the new file holds it a moment.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), kFlags)) {
            return 0;
        }
        if (::GetLastError() != ERROR_SHARING_VIOLATION || attempt == 10) {
            break;
        }
        ::Sleep(50);
    }
    DWORD error = ::GetLastError();
    // A read-only file is replaced as on POSIX, where the folder decides;
    // the new file carries its own flag.
    const DWORD attributes = ::GetFileAttributesW(wideTo.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ::SetFileAttributesW(wideTo.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), kFlags)) {
            return 0;
        }
        error = ::GetLastError();
        ::SetFileAttributesW(wideTo.c_str(), attributes);
    }
    return Fail(error);
}

int WinUnlink(const char* path) {
    std::wstring wide;
    if (DWORD error = WidePath(path, wide)) {
        return Fail(error);
    }
    if (::DeleteFileW(wide.c_str())) {
        return 0;
    }
    DWORD error = ::GetLastError();
    // A read-only file is removed as on POSIX, where the folder decides.
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (::DeleteFileW(wide.c_str())) {
            return 0;
        }
        error = ::GetLastError();
        ::SetFileAttributesW(wide.c_str(), attributes);
    }
    return Fail(error);
}

int WinLinkat(int, const char*, int, const char*, int) {
    errno = EOPNOTSUPP;
    return -1;
}

int WinFchmod(int fd, mode_t mode) {
    // Windows keeps one permission bit: read-only.
    FILE_BASIC_INFO basic{};
    HANDLE h = ToHandle(fd);
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
        return FailLast();
    }
    // Zero times are left as they are, so later writes still date the file.
    basic.CreationTime.QuadPart = 0;
    basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = 0;
    basic.ChangeTime.QuadPart = 0;
    DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if ((mode & 0222) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (attributes == basic.FileAttributes) {
        return 0;
    }
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) ? 0 : FailLast();
}

int WinFchown(int, uid_t, gid_t) {
    return 0; // a new file's owner is whoever makes it
}

int WinFlock(int fd, int operation) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    HANDLE h = ToHandle(fd);
    if (operation & LOCK_UN) {
        return ::UnlockFileEx(h, 0, 1, 0, &at) ? 0 : FailLast();
    }
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | ((operation & LOCK_NB) ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    return ::LockFileEx(h, flags, 0, 1, 0, &at) ? 0 : FailLast();
}

int WinAccess(const char* path, int mode) {
    std::wstring wide;
    if (DWORD error = WidePath(path, wide)) {
        return Fail(error);
    }
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FailLast();
    }
    if (!(mode & W_OK)) {
        return 0;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A folder's read-only flag is a hint to the shell; whether files
        // may be made in it is its access list's to say.
        HANDLE folder = ::CreateFileW(wide.c_str(), FILE_ADD_FILE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) {
            return FailLast();
        }
        ::CloseHandle(folder);
        return 0;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

bool SamePathText(const std::string& a, const std::string& b) {
    std::wstring wideA, wideB;
    if (WidePath(a.c_str(), wideA) != 0 || WidePath(b.c_str(), wideB) != 0) {
        return a == b;
    }
    return ::CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

/// How much of a folder names its drive: "C:", or "\\\\server\\share"; 0 for none.
std::size_t DrivePrefixLength(const std::string& folder) {
    if (folder.size() >= 2 && folder[1] == ':') {
        return 2;
    }
    if (folder.size() < 2 || !IsSeparator(folder[0]) || !IsSeparator(folder[1])) {
        return 0;
    }
    std::size_t end = 2;
    for (int part = 0; part < 2; ++part) { // the server, then the share
        while (end < folder.size() && IsSeparator(folder[end])) {
            ++end;
        }
        while (end < folder.size() && !IsSeparator(folder[end])) {
            ++end;
        }
    }
    return end;
}

} // namespace

std::string PathBeside(const std::string& file, const std::string& name) {
    // A drive or a share says where it is. "C:x" (the drive's current folder)
    // does too: put in the folder, its colon would name a stream of a file "C".
    const bool ownPlace =
        (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) ||
        (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]));
    if (ownPlace) {
        return name;
    }
    const std::string folder = FolderOf(file);
    if (!name.empty() && IsSeparator(name.front())) {
        return folder.substr(0, DrivePrefixLength(folder)) + name; // on the file's drive
    }
    return name.empty() ? folder : native::InFolder(folder, name);
}

void UseUtf8Console() {
    // Paths and messages are UTF-8; a console shows them so only when told.
    // The setting belongs to the console, so it is put back at exit for the
    // programs that run in it next.
    static const UINT previous = ::GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        std::atexit([] { ::SetConsoleOutputCP(previous); });
    }
}

std::string ProgramPath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return {};
        }
        if (n < buf.size()) {
            return Narrow(buf.data(), n);
        }
        buf.resize(buf.size() * 2);
    }
}

bool IsTerminal(int fd) {
    return ::GetFileType(ToHandle(fd)) == FILE_TYPE_CHAR;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // The narrow argv is in the ANSI code page; paths here are UTF-8.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(Narrow(wide[i], std::wcslen(wide[i])));
    }
    ::LocalFree(wide);
    return args;
}

namespace native {

std::size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

std::string InFolder(const std::string& folder, const std::string& name) {
    const char last = folder.empty() ? '\\' : folder.back();
    const bool joined = last == '/' || last == '\\' || last == ':';
    return joined ? folder + name : folder + '\\' + name;
}

long ProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::wstring wide;
    if (WidePath(folder.c_str(), wide) != 0) {
        return names;
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(Narrow(found.cFileName, std::wcslen(found.cFileName)));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

bool TempIsStale(const std::string&, long pid) {
    // Windows removes no file another program holds open, so the process's
    // end is enough.
    return ProcessIsGone(pid);
}

void HoldTemp(int) {
    // Nothing to take: Windows cannot remove a file another program holds open.
}

void PlainRenameOver(const std::string& from, const std::string& to) {
    if (Calls().rename(from.c_str(), to.c_str()) == 0) {
        return;
    }
    const int err = errno;
    // Windows renames over no file that a program holds open, and the
    // editor holds its image open between commands. The complete, synced
    // new file is then written over the target where it stands.
    FileStat info{};
    if (err == EACCES && Calls().stat(to.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        try {
            const std::vector<std::uint8_t> content = ReadWholeFile(from);
            OverwriteInPlace(to, static_cast<std::int64_t>(content.size()),
                             [&](int fd) { WriteAll(fd, content.data(), content.size()); });
        } catch (...) {
            Calls().unlink(from.c_str());
            throw;
        }
        Calls().unlink(from.c_str());
        return;
    }
    Calls().unlink(from.c_str());
    ThrowErrno(err);
}

FileDescriptor HandleAfterNaming(const std::string& target, FileDescriptor made) {
    // Some systems (Wine) go on describing a renamed handle by its old name,
    // so it would no longer match its own path: a handle opened by the new
    // name, on the same file, stands in for it.
    try {
        FileDescriptor named = OpenPath(target, O_WRONLY | O_CLOEXEC);
        if (StatOf(named.Get()).st_ino == StatOf(made.Get()).st_ino) {
            return named;
        }
    } catch (const IoError&) {
        // The handle made here serves.
    }
    return made;
}

} // namespace native

std::string FolderOf(const std::string& path) {
    const auto slash = native::LastSeparator(path);
    if (slash == std::string::npos) {
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    }
    // A root keeps its separator: "\", "C:\", "\\?\C:\".
    const std::string head = path.substr(0, slash);
    const bool driveRoot =
        !head.empty() && head.back() == ':' &&
        (head.size() == 2 || (head.size() == 6 && head.rfind("\\\\?\\", 0) == 0));
    if (head.empty() || driveRoot) {
        return path.substr(0, slash + 1);
    }
    return head;
}

std::string ResolvedPath(const std::string& path) {
    std::string resolved = FinalPath(path);
    return resolved.empty() ? path : resolved;
}

bool OwnerTrusted(const FileStat&, const FileStat&) {
    return true; // files carry no owner number here
}

mode_t NewFileMode() {
    return 0666; // a new file is writable; Windows has no umask
}

void SyncFolderOf(const std::string&) {
    // Windows makes a name last with the file's own metadata.
}

std::string TemporaryFolder() {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
    std::string folder = n > 0 && n < MAX_PATH + 2 ? Narrow(buf, n) : std::string(".");
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

std::string MakeUniqueFolder(const std::string& parent, const std::string& prefix) {
    RequireNoNul(parent);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t seed =
        (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        const std::string path = native::InFolder(parent, name);
        std::wstring wide;
        if (DWORD error = WidePath(path.c_str(), wide)) {
            Fail(error);
            throw IoError::FromErrno(errno).About(parent);
        }
        if (::CreateDirectoryW(wide.c_str(), nullptr)) {
            return path;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            FailLast();
            throw IoError::FromErrno(errno).About(parent);
        }
    }
    Fail(ERROR_ALREADY_EXISTS);
    throw IoError::FromErrno(errno).About(parent);
}

void MakeFolder(const std::string& path) {
    RequireNoNul(path);
    std::wstring wide;
    if (DWORD error = WidePath(path.c_str(), wide)) {
        Fail(error);
        throw IoError::FromErrno(errno).About(path);
    }
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
        FailLast();
        throw IoError::FromErrno(errno).About(path);
    }
}

bool RemoveFolderTree(const std::string& path, const FileStat& made) noexcept {
    FileStat info{};
    std::wstring wide;
    if (WinLstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !SameFile(info, made) ||
        WidePath(path.c_str(), wide) != 0) {
        return false;
    }
    try {
        return EmptyFolderAt(wide, 0) && ::RemoveDirectoryW(wide.c_str());
    } catch (...) {
        return false; // no memory for the names: the folder stays
    }
}

void UnlockBeforeClose(int fd) {
    Calls().flock(fd, LOCK_UN);
}

} // namespace skyreef
