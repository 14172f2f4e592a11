// The file layer on the forms of path each system knows, and its errors as
// the user reads them. The Windows rows run only in the Windows build.
#include "backup.h"
#include "bytefile.h"
#include "fileops.h"
#include "ioerror.h"
#include "testutil.h"
#include "romlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio> // renameat2
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace skyreef;
using testutil::CodeOf;

namespace {

std::filesystem::path FromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

/// The folder of a temporary folder written the ways a user may write it.
struct PathForm {
    const char* what;
    std::string folder;
    const char* separator = "/";
};

std::vector<PathForm> FormsOf(const std::filesystem::path& dir) {
    const std::string plain = ToUtf8(dir);
    // Deep enough that the image's path passes 260 characters, the limit of
    // Windows' short form, while its folder stays within it.
    std::string deep = plain;
    for (int i = 0; i < 4; ++i) {
        deep += std::string("/") + std::string(40, static_cast<char>('a' + i));
    }
    std::vector<PathForm> forms = {{"as given", plain}, {"over 260 characters", deep}};
#ifdef _WIN32
    // The temporary folder is on a drive: "C:\users\...".
    EXPECT_EQ(plain.substr(1, 2), ":\\") << plain;
    std::string slashes = plain;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    forms.push_back({"drive letter, forward slashes", slashes});
    // The long form is taken as written: backslashes only.
    forms.push_back({"long form \\\\?\\", "\\\\?\\" + plain, "\\"});
#endif
    return forms;
}

} // namespace

TEST(FilePaths, EveryCommandWorksOnEachFormOfPathAndOnNonAsciiNames) {
    testutil::TempDir dir;
    const auto original = testutil::PatternBytes(40976, 2);
    // A folder and a file with letters outside ASCII, as UTF-8.
    const std::string folderName = "Ünïcødé ñame";
    const std::string fileName =
        "Skyreef (JU) ÿ ünï, a copy whose name is long enough to take a path far.nes";
    for (const PathForm& form : FormsOf(dir.Path())) {
        SCOPED_TRACE(form.what);
        const std::string folder = form.folder + form.separator + folderName;
        std::filesystem::create_directories(FromUtf8(folder));
        const std::string rom = folder + form.separator + fileName;

        WriteWholeFile(rom, original);
        EXPECT_EQ(ReadWholeFile(rom), original);
        // The names reached the disk as the letters they are. (Listed, since
        // the test's own library cannot reach a file past 260 characters.)
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(FromUtf8(folder))) {
            names.push_back(entry.path().filename());
        }
        EXPECT_NE(std::find(names.begin(), names.end(), FromUtf8(fileName)), names.end());
        EXPECT_EQ(FileNameOf(rom), fileName);

        {
            RomLock lock(rom);
            EXPECT_TRUE(lock.Held());
            ASSERT_TRUE(CreateBackup(rom));
            ByteFile file;
            file.Bind(rom);
            file.Open();
            file.Seek(100);
            file.WriteByte(static_cast<std::uint8_t>(original[100] ^ 0xFF));
            file.Close();
        }
        EXPECT_EQ(testutil::DiffOffsets(ReadWholeFile(rom), original),
                  std::vector<std::size_t>{100});
        EXPECT_EQ(ReadWholeFile(BackupPath(rom)), original);
        ASSERT_TRUE(RestoreRomImage(rom));
        EXPECT_EQ(ReadWholeFile(rom), original);

        // The resolved path names the same file.
        FileDescriptor fd = OpenRegular(rom, O_RDONLY);
        EXPECT_TRUE(PathNamesFile(ResolvedPath(rom), fd.Get()));
        fd.Close();
        ASSERT_EQ(Calls().unlink(rom.c_str()), 0);
        ASSERT_EQ(Calls().unlink(BackupPath(rom).c_str()), 0);
        std::filesystem::remove_all(FromUtf8(folder));
    }
}

TEST(FilePaths, AReadOnlyFileIsReplacedWholeAndStaysReadOnly) {
    // As on POSIX, where the folder decides: a tool's output given --force.
    testutil::TempDir dir;
    const std::string path = dir.File("out.bin");
    testutil::WriteFile(path, {1, 2, 3});
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    WriteWholeFile(path, {4, 5});
    EXPECT_EQ(testutil::ReadFile(path), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
}

#ifndef _WIN32
TEST(FilePaths, ANewFileGetsTheUsualModeUnderTheUmaskWhichStaysAsItWas) {
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {0227, 0440}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
        testutil::TempDir dir;
        const std::string path = dir.File("new.bin");
        const mode_t previous = ::umask(c.umask);
        WriteWholeFile(path, {1});
        const mode_t after = ::umask(previous);
        EXPECT_EQ(after, c.umask);
        FileStat info{};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}
#endif

TEST(FilePaths, PathTextsAreComparedAsTheSystemsFilesAre) {
#ifdef _WIN32
    const bool ignoresCase = true;
#else
    const bool ignoresCase = false;
#endif
    EXPECT_TRUE(SamePathText("roms/out.bps", "roms/out.bps"));
    EXPECT_FALSE(SamePathText("roms/out.bps", "roms/out.ips"));
    EXPECT_EQ(SamePathText("roms/Out.BPS", "roms/out.bps"), ignoresCase);
    EXPECT_EQ(SamePathText("Ünï/ÿ.bps", "ünï/Ÿ.bps"), ignoresCase);
}

TEST(FilePaths, FolderAndNameOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/home/me/game.nes", "/home/me", "game.nes"},
        {"/game.nes", "/", "game.nes"},
        {"game.nes", ".", "game.nes"},
        {"roms/game.nes", "roms", "game.nes"},
#ifdef _WIN32
        {"C:\\roms\\game.nes", "C:\\roms", "game.nes"},
        {"C:\\game.nes", "C:\\", "game.nes"},
        {"C:/roms/game.nes", "C:/roms", "game.nes"},
        {"\\\\?\\C:\\roms\\game.nes", "\\\\?\\C:\\roms", "game.nes"},
        {"\\\\?\\C:\\game.nes", "\\\\?\\C:\\", "game.nes"},
        {"\\\\server\\share\\game.nes", "\\\\server\\share", "game.nes"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(FileNameOf(c.path), c.name);
    }
}

TEST(FilePaths, APathTypedBesideAFileIsInItsFolderUnlessItSaysWhere) {
    struct Case {
        const char* file;
        const char* typed;
        const char* names;
    };
    const Case cases[] = {
#ifndef _WIN32
        {"/roms/game.nes", "game.bps", "/roms/game.bps"},
        {"/roms/game.nes", "out/../game.ips", "/roms/out/../game.ips"},
#endif
        {"/roms/game.nes", "/tmp/game.bps", "/tmp/game.bps"},
        {"/game.nes", "game.bps", "/game.bps"},
        {"/roms/game.nes", "", "/roms"}, // nothing typed: the folder, which no file write takes
#ifdef _WIN32
        {"C:\\roms\\game.nes", "game.bps", "C:\\roms\\game.bps"},
        {"C:/roms/game.nes", "sub\\game.bps", "C:/roms\\sub\\game.bps"},
        {"C:\\game.nes", "game.bps", "C:\\game.bps"},
        {"C:\\roms\\game.nes", "D:\\out\\game.bps", "D:\\out\\game.bps"},
        {"C:\\roms\\game.nes", "D:game.bps", "D:game.bps"},
        {"C:\\roms\\game.nes", "\\out\\game.bps", "C:\\out\\game.bps"},
        {"C:\\roms\\game.nes", "/out/game.bps", "C:/out/game.bps"},
        {"\\\\server\\share\\roms\\game.nes", "\\game.bps", "\\\\server\\share\\game.bps"},
        {"C:\\roms\\game.nes", "\\\\server\\share\\game.bps", "\\\\server\\share\\game.bps"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " + " + c.typed);
        EXPECT_EQ(PathBeside(c.file, c.typed), c.names);
    }
}

TEST(FilePaths, WhatStandsAtAPathLinksFollowedOnlyForItsKind) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("file"), {1});
    std::filesystem::create_directory(testutil::FromUtf8(dir.File("folder")));
    struct Case {
        std::string path;
        bool something;
        PathLook::What what;
        bool regular;
    };
    std::vector<Case> cases = {
        {dir.File("none"), false, PathLook::What::Nothing, false},
        {dir.File("file"), true, PathLook::What::File, true},
        {dir.File("folder"), true, PathLook::What::File, false},
    };
#ifndef _WIN32
    std::filesystem::create_symlink(dir.File("file"), dir.File("to-file"));
    std::filesystem::create_symlink(dir.File("none"), dir.File("to-none"));
    cases.push_back({dir.File("to-file"), true, PathLook::What::File, true});
    cases.push_back({dir.File("to-none"), true, PathLook::What::LinkToNothing, false});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SomethingAt(c.path), c.something);
        const PathLook look = LookAtPath(c.path);
        EXPECT_EQ(look.what, c.what);
        EXPECT_EQ(look.what == PathLook::What::File && S_ISREG(look.info.st_mode), c.regular);
    }
}

TEST(FilePaths, ASecondHolderOfAnImagesLockWaitsThenGivesUp) {
    testutil::TempDir dir;
    const std::string rom = dir.File("x.nes");
    testutil::WriteFile(rom, testutil::PatternBytes(100));
    RomLock first(rom);
    ASSERT_TRUE(first.Held());
    const auto previous = SetLockWait(std::chrono::milliseconds(100));
    EXPECT_EQ(CodeOf([&] { RomLock second(rom); }), iocode::FileInUse);
    SetLockWait(previous);
}

#ifndef _WIN32
namespace {
// What another program puts at an output between the check and the rename.
std::function<void(const std::string&)> g_beforeRename;
int RenameAfterIntrusion(const char* from, const char* to, unsigned int flags) {
    if (g_beforeRename) {
        g_beforeRename(to);
        g_beforeRename = nullptr;
    }
    return FileCalls::System().rename2(from, to, flags);
}

/// Empty when dir's file system takes both renames the output race needs,
/// tried on scratch files with the kernel's own flags; else why not.
std::string NoRename2Here(const testutil::TempDir& dir) {
#ifdef RENAME_NOREPLACE
    const std::string a = dir.File("probe-a"), b = dir.File("probe-b"), c = dir.File("probe-c");
    testutil::WriteFile(a, {1});
    testutil::WriteFile(b, {2});
    std::string why;
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, c.c_str(), RENAME_NOREPLACE) != 0) {
        why = std::string("renameat2 with RENAME_NOREPLACE: ") + std::strerror(errno);
    } else if (::renameat2(AT_FDCWD, b.c_str(), AT_FDCWD, c.c_str(), RENAME_EXCHANGE) != 0) {
        why = std::string("renameat2 with RENAME_EXCHANGE: ") + std::strerror(errno);
    }
    for (const std::string& path : {a, b, c}) {
        std::filesystem::remove(path);
    }
    return why;
#else
    (void)dir;
    return "this system has no renameat2";
#endif
}
} // namespace

/// The guarded rename's tests, skipped where the file system lacks it.
class GuardedRename : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::TempDir scratch;
        if (const std::string why = NoRename2Here(scratch); !why.empty()) {
            GTEST_SKIP() << "this file system cannot guard the rename: " << why;
        }
    }
};

TEST_F(GuardedRename, WhatTakesAnOutputsPlaceBeforeTheRenameIsNeitherReplacedNorLost) {
    struct Case {
        const char* what;
        bool existed; // a regular file stood there at the check
        std::function<void(const std::string&)> intrude;
        int error; // the IoError's code; 0 where the write goes through
        bool fifoLeft;
    };
    const auto fifo = [](const std::string& path) {
        std::filesystem::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    };
    const auto newFile = [](const std::string& path) {
        std::filesystem::remove(path);
        testutil::WriteFile(path, {9});
    };
    const std::vector<Case> cases = {
        {"a FIFO where nothing stood", false, fifo, EEXIST, true},
        {"a FIFO in a regular file's place", true, fifo, iocode::NotRegularFile, true},
        {"a regular file where nothing stood", false, newFile, EEXIST, false},
        {"another regular file in its place", true, newFile, 0, false},
        {"the file removed", true, [](const std::string& p) { std::filesystem::remove(p); }, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        const std::string out = dir.File("out.bin");
        if (c.existed) {
            testutil::WriteFile(out, {1, 2});
        }
        FileCalls calls = FileCalls::System();
        calls.rename2 = &RenameAfterIntrusion;
        g_beforeRename = c.intrude;
        const FileCalls previous = SetFileCalls(calls);
        int error = 0;
        std::string message;
        try {
            WriteWholeFile(out, {7, 7, 7});
        } catch (const IoError& e) {
            error = e.Code();
            message = e.what();
        }
        SetFileCalls(previous);
        EXPECT_EQ(error, c.error) << message;
        if (c.error == iocode::NotRegularFile) {
            EXPECT_EQ(message, "Not a regular file (a FIFO)");
        }
        FileStat info {};
        ASSERT_EQ(::lstat(out.c_str(), &info), 0);
        EXPECT_EQ(S_ISFIFO(info.st_mode), c.fifoLeft);
        if (c.error == 0) {
            EXPECT_EQ(testutil::ReadFile(out), (std::vector<std::uint8_t>{7, 7, 7}));
        } else if (!c.fifoLeft) {
            EXPECT_EQ(testutil::ReadFile(out), (std::vector<std::uint8_t>{9})); // the other's file kept
        }
        // Neither the new file nor what was swapped out is left behind.
        EXPECT_EQ(testutil::FolderEntries(dir.Path().string()),
                  (std::vector<std::string>{"out.bin"}));
    }
}
#endif

#ifndef _WIN32
namespace {
int g_rename2Calls = 0;
int g_refuseRename2Calls = 0; // how many calls, from the first, are refused with EINVAL
int RefusingRename2(const char* from, const char* to, unsigned int flags) {
    if (++g_rename2Calls <= g_refuseRename2Calls) {
        errno = EINVAL;
        return -1;
    }
    return FileCalls::System().rename2(from, to, flags);
}
} // namespace

TEST_F(GuardedRename, ARenameRefusedAsInvalidFallsBackOnlyWhereTheFileSystemLacksIt) {
    struct Case {
        const char* what;
        bool existed;
        int refused; // calls refused with EINVAL, the product's first
        int error;   // the IoError's code; 0 where the write goes through
    };
    const Case cases[] = {
        // The file system takes the call on scratch files: the refusal is the
        // call's own fault, and a plain rename could replace a FIFO.
        {"the call refused, a new file", false, 1, EINVAL},
        {"the call refused, over a file", true, 1, EINVAL},
        // Refused on scratch files too: this file system lacks it.
        {"every call refused, a new file", false, 1000, 0},
        {"every call refused, over a file", true, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        const std::string out = dir.File("out.bin");
        if (c.existed) {
            testutil::WriteFile(out, {1, 2});
        }
        FileCalls calls = FileCalls::System();
        calls.rename2 = &RefusingRename2;
        g_rename2Calls = 0;
        g_refuseRename2Calls = c.refused;
        const FileCalls previous = SetFileCalls(calls);
        const int error = CodeOf([&] { WriteWholeFile(out, {7, 7, 7}); });
        SetFileCalls(previous);
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(testutil::ReadFile(out), (std::vector<std::uint8_t>{7, 7, 7}));
        } else if (c.existed) {
            EXPECT_EQ(testutil::ReadFile(out), (std::vector<std::uint8_t>{1, 2}));
        }
        // No temporary or scratch file is left behind.
        EXPECT_EQ(testutil::FolderEntries(dir.Path().string()),
                  c.existed || c.error == 0 ? std::vector<std::string>{"out.bin"}
                                            : std::vector<std::string>{});
    }
}
#endif

TEST(FilePaths, TemporaryFilesOfGoneProcessesAreRemovedThoseOfLiveOnesKept) {
    testutil::TempDir dir;
#ifdef _WIN32
    const long self = static_cast<long>(::GetCurrentProcessId());
#else
    const long self = static_cast<long>(::getpid());
#endif
    // No process has this number on either system.
    const std::string gone = ".skyreef-tmp-2147483000-abcdefgh";
    const std::string live = ".skyreef-tmp-" + std::to_string(self) + "-abcdefgh";
    testutil::WriteFile(dir.File(gone), {1});
    testutil::WriteFile(dir.File(live), {2});
    WriteWholeFile(dir.File("out.bin"), {3});
    EXPECT_EQ(testutil::FolderEntries(dir.Path().string()),
              (std::vector<std::string>{live, "out.bin"}));
}

#ifndef _WIN32
TEST(FilePaths, TakingAnImagesLockRemovesStaleTemporaryFilesButNotOnesALiveCommandHolds) {
    // A command in another PID namespace names its file after a number that
    // names no process here; it holds the file's lock while it works.
    testutil::TempDir dir;
    const std::string rom = dir.File("x.nes");
    testutil::WriteFile(rom, testutil::PatternBytes(100));
    const std::string held = dir.File(".skyreef-tmp-2147483000-elsewhr");
    const std::string left = dir.File(".skyreef-tmp-2147483001-killedd");
    testutil::WriteFile(held, {1});
    testutil::WriteFile(left, {2});
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    { RomLock lock(rom); }
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_FALSE(std::filesystem::exists(left));
    ::close(fd); // that command is done or gone
    { RomLock lock(rom); }
    EXPECT_FALSE(std::filesystem::exists(held));

    // Files named so that are not this user's leftovers stay: one with a
    // second name, and (as root, who can give a file away) another user's.
    const std::string linked = dir.File(".skyreef-tmp-2147483002-linkedd");
    testutil::WriteFile(linked, {3});
    std::filesystem::create_hard_link(linked, dir.File("mine.bin"));
    const std::string theirs = dir.File(".skyreef-tmp-2147483003-theirss");
    testutil::WriteFile(theirs, {4});
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    { RomLock lock(rom); }
    EXPECT_TRUE(std::filesystem::exists(linked));
    EXPECT_EQ(std::filesystem::exists(theirs), root);
}
#endif

// The window shows Windows' own number for every refusal but 2 to 5, as
// its table of errors does; the tool names them in words. The table is
// plain numbers, so it is checked on every system.
TEST(WindowsErrors, TheWindowShowsWindowsNumbersAndTheToolNamesThem) {
    struct Case {
        unsigned long error; // Windows' GetLastError
        int windowCode;
        const char* window;
        const char* tool;
    };
    const Case cases[] = {
        {2, 2, "File not found", "File not found"},           // ERROR_FILE_NOT_FOUND
        {3, 3, "Invalid filename", "Invalid filename"},       // ERROR_PATH_NOT_FOUND
        {4, 4, "Too many open files", "Too many open files"}, // ERROR_TOO_MANY_OPEN_FILES
        {5, 5, "File access denied", "File access denied"},   // ERROR_ACCESS_DENIED
#ifdef _WIN32
        {32, 32, "I/O error 32", "File in use by another program"}, // ERROR_SHARING_VIOLATION
#else
        {32, 32, "I/O error 32", "File or device busy"}, // the same errno, read here
#endif
        {112, 112, "I/O error 112", "Disk full"},          // ERROR_DISK_FULL
        {123, 123, "I/O error 123", "Invalid filename"},   // ERROR_INVALID_NAME
        {19, 19, "I/O error 19", "File access denied"},    // ERROR_WRITE_PROTECT
        {80, 80, "I/O error 80", "File exists"},           // ERROR_FILE_EXISTS
        {87, 87, "I/O error 87", "Not allowed on this file or file system"},
        {1784, 1784, "I/O error 1784", "Windows system error 1784"}, // none of ours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const IoError window = IoError::FromWindowsError(c.error);
        EXPECT_EQ(window.Code(), c.windowCode);
        EXPECT_STREQ(window.what(), c.window);
        const bool previous = NameSystemErrors(true);
        const IoError tool = IoError::FromWindowsError(c.error);
        NameSystemErrors(previous);
        EXPECT_STREQ(tool.what(), c.tool);
    }
    // The layer still decides on the errno value behind Windows' number.
    EXPECT_EQ(IoError::FromWindowsError(80).SystemError(), EEXIST);
    EXPECT_EQ(IoError::FromWindowsError(112).SystemError(), ENOSPC);
}

#ifdef _WIN32
namespace {
int g_writes = 0;
int g_failAt = 0;
/// Stores half of the write numbered g_failAt, then fails the next one as a
/// full disk would.
ssize_t WriteUntilFull(int fd, const void* data, size_t size) {
    ++g_writes;
    if (g_writes == g_failAt) {
        return FileCalls::System().write(fd, data, size / 2);
    }
    if (g_writes == g_failAt + 1) {
        errno = ENOSPC;
        return -1;
    }
    return FileCalls::System().write(fd, data, size);
}
} // namespace

TEST(WindowsReplace, AnOpenImageIsRestoredWhereItStandsOrLeftWhole) {
    // Windows renames over no open file, and the editor keeps its image
    // open: the restore writes the backup over the image in place.
    testutil::TempDir dir;
    const std::string rom = dir.File("x.nes");
    const auto original = testutil::PatternBytes(40976, 1);
    const auto edited = testutil::PatternBytes(40976, 2);
    testutil::WriteFile(rom, original);
    ASSERT_TRUE(CreateBackup(rom));
    testutil::WriteFile(rom, edited);
    ByteFile open;
    open.Bind(rom);
    open.Open();

    // A full disk half-way through the in-place write (the temporary copy's
    // write comes first) puts the image's own bytes back.
    FileCalls calls = FileCalls::System();
    calls.write = &WriteUntilFull;
    g_writes = 0;
    g_failAt = 2;
    const FileCalls previous = SetFileCalls(calls);
    const CopyOutcome failed = CopyWholeFile(BackupPath(rom), rom);
    SetFileCalls(previous);
    EXPECT_FALSE(failed.done);
    EXPECT_EQ(failed.reason, "Disk full");
    EXPECT_EQ(testutil::ReadFile(rom), edited);
    EXPECT_EQ(testutil::FolderEntries(dir.Path().string()),
              (std::vector<std::string>{"x.nes", "x.nes_backup"})); // no temporary file left

    ASSERT_TRUE(RestoreRomImage(rom));
    EXPECT_EQ(testutil::ReadFile(rom), original);
    open.Seek(0);
    EXPECT_EQ(open.ReadByte(), original[0]); // the open handle sees the restored file
}

TEST(WindowsErrors, TheSystemsCodesReadAsTheEditorsMessages) {
    // As the file layer hands them on: errno, then the error built from it.
    struct Case {
        DWORD error;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, 2, "File not found"},
        {ERROR_PATH_NOT_FOUND, 3, "Invalid filename"},
        {ERROR_TOO_MANY_OPEN_FILES, 4, "Too many open files"},
        {ERROR_ACCESS_DENIED, 5, "File access denied"},
        {ERROR_SHARING_VIOLATION, 32, "I/O error 32"},
        {ERROR_DISK_FULL, 112, "I/O error 112"},
        {ERROR_HANDLE_DISK_FULL, 39, "I/O error 39"},
        {ERROR_CRC, 23, "I/O error 23"}, // Windows' own number when it has no meaning here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        NoteWindowsError(ErrnoFromWindowsError(c.error), c.error);
        const IoError e = IoError::FromErrno(ErrnoFromWindowsError(c.error));
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_STREQ(e.what(), c.message);
    }
}

TEST(WindowsErrors, RealFailuresCarryTheirMessages) {
    testutil::TempDir dir;
    const std::string rom = dir.File("x.nes");
    testutil::WriteFile(rom, testutil::PatternBytes(100));
    ByteFile file;
    file.Bind(dir.File("no folder\\x.nes"));
    EXPECT_EQ(CodeOf([&] { file.Open(); }), iocode::InvalidFilename);
    file.Bind(dir.File("missing.nes"));
    EXPECT_EQ(CodeOf([&] { file.Open(); }), iocode::FileNotFound);

    // Another program holding the image without sharing it.
    HANDLE held = ::CreateFileW(FromUtf8(rom).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    file.Bind(rom);
    EXPECT_EQ(CodeOf([&] { file.Open(); }), 32); // the window's "I/O error 32".
    ::CloseHandle(held);
    file.Open();
    EXPECT_EQ(file.ReadByte(), testutil::PatternBytes(100)[0]);
}
#endif
