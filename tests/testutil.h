#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// Opens a test that only makes sense on POSIX systems (file modes of
/// folders, FIFOs, device files, signals): on Windows it is skipped with the
/// reason given.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "POSIX only: " << reason
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

namespace testutil {

/// A fresh folder under the system temp folder, removed with everything in
/// it when the object goes.
/// A path from UTF-8 text, and its UTF-8 text, on every system: the program
/// takes UTF-8 paths, and Windows' library would read a plain string in the
/// ANSI code page.
std::filesystem::path FromUtf8(const std::string& text);
std::string Utf8(const std::filesystem::path& path);

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "skyreef-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return Utf8(path_ / FromUtf8(name)); }

private:
    std::filesystem::path path_;
};

/// The code of the IoError fn raises; 0 when it raises none.
int CodeOf(const std::function<void()>& fn);

/// Bytes that differ from their neighbours, so a misplaced read or write shows.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed = 0);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

/// Offsets at which two byte vectors differ (a shorter one differs at every
/// offset past its end).
std::vector<std::size_t> DiffOffsets(const std::vector<std::uint8_t>& a,
                                     const std::vector<std::uint8_t>& b);

/// Runs fn in a child process under an unprivileged user (when we are root)
/// and returns what fn returned, or -1 if the child did not exit normally.
/// On Windows, where a read-only file is read-only to everyone, fn runs in
/// this process.
int RunUnprivileged(const std::function<int()>& fn);

/// Gives path to the user RunUnprivileged runs as, so that user's own
/// permission bits apply.
void GiveToUnprivilegedUser(const std::string& path);

/// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

/// Things that are not regular files, made at path for tests that must
/// refuse them. Each returns false where the system does not let us (on
/// Windows, always).
bool MakeFifo(const std::string& path);
bool MakeSocket(const std::string& path);
/// A character device as /dev/null: a node of its own where this process
/// may make one (root), else a link to /dev/null.
bool MakeNullDevice(const std::string& path);

/// The file type bits of what stands at path (links not followed), 0 when
/// nothing does.
unsigned FileTypeAt(const std::string& path);

/// One file as the system names it: its device and its index there. It
/// stays the file's while a descriptor holds it, even once its name is
/// replaced or removed.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileKey&) const = default;
};

/// The file at path now, links followed; nullopt when there is none.
std::optional<FileKey> KeyOf(const std::string& path);

/// How many of this process's descriptors are open on the file: which files
/// the program holds open is what its callers see of its handles.
int OpenDescriptorsOn(const FileKey& file);
/// The same for the file at path now; 0 when there is none.
int OpenDescriptorsOn(const std::string& path);

} // namespace testutil
