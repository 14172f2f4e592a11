#include "testutil.h"

#include "fileops.h"
#include "ioerror.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testutil {

#ifdef _WIN32
TempDir::TempDir(const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(random() % 1000000000u));
        if (std::filesystem::create_directory(path_)) {
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}
#else
namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
} // namespace

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    // Other users must be able to reach files inside for the permission tests.
    std::filesystem::permissions(path_, std::filesystem::perms::all &
                                            ~std::filesystem::perms::others_write &
                                            ~std::filesystem::perms::group_write);
}
#endif

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything removable again before removing it.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

int CodeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const skyreef::IoError& e) {
        return e.Code();
    }
    return 0;
}

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 0x9E3779B9u ^ seed;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(FromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(FromUtf8(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::size_t> DiffOffsets(const std::vector<std::uint8_t>& a,
                                     const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> out;
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) {
            out.push_back(i);
        }
    }
    return out;
}

#ifdef _WIN32
// The read-only flag binds every user on Windows, an administrator too, so
// there is nothing to drop: fn runs here.
int RunUnprivileged(const std::function<int()>& fn) {
    return fn();
}

void GiveToUnprivilegedUser(const std::string&) {}
#else
int RunUnprivileged(const std::function<int()>& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(kNogroup) != 0 || setuid(kNobody) != 0)) {
            _exit(250);
        }
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void GiveToUnprivilegedUser(const std::string& path) {
    if (geteuid() == 0 && chown(path.c_str(), kNobody, kNogroup) != 0) {
        throw std::runtime_error("chown failed for " + path);
    }
}

#endif

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef _WIN32
// None of these can stand in a Windows folder.
bool MakeFifo(const std::string&) {
    return false;
}

bool MakeSocket(const std::string&) {
    return false;
}

bool MakeNullDevice(const std::string&) {
    return false;
}

unsigned FileTypeAt(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        return S_IFREG;
    case std::filesystem::file_type::directory:
        return S_IFDIR;
    case std::filesystem::file_type::not_found:
        return 0;
    default:
        return 0xF000;
    }
}
#else
bool MakeFifo(const std::string& path) {
    return mkfifo(path.c_str(), 0644) == 0;
}

bool MakeSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd); // the socket's node stays in the folder
    }
    return made;
}

bool MakeNullDevice(const std::string& path) {
    // Only root may make a node; for anyone else a link to the null device
    // stands in, as the file layer follows a link to what it names.
    if (geteuid() != 0) {
        return symlink("/dev/null", path.c_str()) == 0;
    }
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

unsigned FileTypeAt(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

#endif

namespace {

// The descriptor numbers looked at. POSIX hands out the lowest free number,
// so a test process's stay small. On Windows the file layer's descriptors
// are handle values, multiples of four; a process holding even a few
// thousand handles keeps them well below the bound.
#ifdef _WIN32
constexpr int kFirstDescriptor = 4;
constexpr int kDescriptorStep = 4;
constexpr int kDescriptorBound = 1 << 16;
#else
constexpr int kFirstDescriptor = 0;
constexpr int kDescriptorStep = 1;
constexpr int kDescriptorBound = 4096;
#endif

} // namespace

std::optional<FileKey> KeyOf(const std::string& path) {
    skyreef::FileStat info{};
    if (skyreef::Calls().stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileKey{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

int OpenDescriptorsOn(const FileKey& file) {
    skyreef::FileStat wanted{};
    wanted.st_dev = file.device;
    wanted.st_ino = file.index;
    int count = 0;
    for (int fd = kFirstDescriptor; fd < kDescriptorBound; fd += kDescriptorStep) {
        // A number that is no descriptor, or no file's, just fails the look.
        skyreef::FileStat info{};
        if (skyreef::Calls().fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            skyreef::SameFile(info, wanted)) {
            ++count;
        }
    }
#ifdef _WIN32
    // The looks that failed are no failure of the program's: none of their
    // Windows errors may be read into its next error.
    skyreef::NoteWindowsError(0, 0);
#endif
    return count;
}

int OpenDescriptorsOn(const std::string& path) {
    const std::optional<FileKey> file = KeyOf(path);
    return file ? OpenDescriptorsOn(*file) : 0;
}

} // namespace testutil
