/*
 * Tests for the byte-file handle, the I/O error table and whole-file reads. IoError turns a code
 * or errno into a message, and About attaches a path that only Located and ErrorText show.
 * ByteFile moves from unbound to bound-and-closed to open. Once open it seeks to absolute offsets
 * and reads or writes one byte at a time, and it refuses any write at or past the end.
 * SetFileCalls swaps the table of system calls so that tests can inject failures or count opens,
 * and CallsGuard puts the old table back. ReadWholeFile shares the open checks and also refuses
 * files over WholeFileLimit.
 */
#include "bytefile.h"
#include "fileops.h"
#include "ioerror.h"
#include "outputfiles.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace skyreef;
using testutil::CodeOf;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// Only the difference between two counts is ever compared, so any descriptor or handle the
// counting itself holds cancels out. On Windows it returns the process handle count; elsewhere it
// counts the entries of /proc/self/fd.
int OpenFdCount() {
#ifdef _WIN32
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return static_cast<int>(handles);
#endif
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

} // namespace

// Codes with their own text map to it, and any other code reads "I/O error N". Code() must give
// back the number the error was built from.
TEST(IoErrorTable, MessagesForEachCode) {
    struct Case {
        int code;
        const char* message;
    };
    const Case cases[] = {{2, "File not found"},
                          {3, "Invalid filename"},
                          {4, "Too many open files"},
                          {5, "File access denied"},
                          {100, "Read beyond end of file"},
                          {101, "Disk full"},
                          {102, "I/O error 102"},
                          {103, "I/O error 103"},
                          {32, "I/O error 32"},
                          {104, "Write beyond end of file"},
                          {105, "Not a regular file"},
                          {106, "File too large"},
                          {107, "File in use by another program"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IoError::FromCode(c.code).what(), std::string(c.message));
        EXPECT_EQ(IoError::FromCode(c.code).Code(), c.code);
    }
    // IoCodeFromErrno folds system errno values into the table's codes. EROFS counts as access
    // denied because the file cannot be written.
    EXPECT_EQ(IoCodeFromErrno(ENOENT), 2);
    EXPECT_EQ(IoCodeFromErrno(ENAMETOOLONG), 3);
    EXPECT_EQ(IoCodeFromErrno(EMFILE), 4);
    EXPECT_EQ(IoCodeFromErrno(EROFS), 5);
    // FromErrno prints an errno that has no mapping with its own number, so the errno's value is
    // never looked up as a table code.
    EXPECT_STREQ(IoError::FromErrno(EIO).what(), "I/O error 5"); // not "File access denied"
    EXPECT_EQ(IoError::FromErrno(ENETUNREACH).what(), "I/O error " + std::to_string(ENETUNREACH));
    EXPECT_STREQ(IoError::FromErrno(EACCES).what(), "File access denied");
}

// what() always stays the bare message. Located appends ": path", shows an empty path quoted with
// a note, and never shows the detail.
TEST(IoErrorTable, APathIsShownAfterTheMessageNeverInIt) {
    struct Case {
        const char* what;
        IoError error;
        bool hasPath;
        const char* located;
    };
    const IoError missing = IoError::FromErrno(ENOENT);
    const Case cases[] = {
        {"about no file", missing, false, "File not found"},
        {"about a file", missing.About("/roms/a b.nes"), true, "File not found: /roms/a b.nes"},
        {"about an empty path", missing.About(""), true, "File not found: \"\" (an empty path)"},
        {"about a file, with a detail", missing.About("x.bmp", "damaged BMP"), true,
         "File not found: x.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(c.error.what(), "File not found");
        EXPECT_EQ(c.error.HasPath(), c.hasPath);
        EXPECT_EQ(c.error.Located(), c.located);
        EXPECT_EQ(ErrorText(c.error), c.located);
        // The code and the system's number go with it to the file.
        EXPECT_EQ(c.error.Code(), iocode::FileNotFound);
        EXPECT_EQ(c.error.SystemError(), ENOENT);
    }
    EXPECT_EQ(cases[3].error.Path(), "x.bmp");
    EXPECT_EQ(cases[3].error.Detail(), "damaged BMP");
    EXPECT_EQ(ErrorText(std::runtime_error("No patch file given")), "No patch file given");
}

// ForPath returns the callable's result. If the callable throws an IoError that has no path yet,
// ForPath gives it the path it was passed.
TEST(IoErrorTable, ForPathNamesOnlyAFailureNotAboutAFileYet) {
    // The callable returns int so that ForPath has a result type; it only ever throws a copy of e.
    const auto fail = [](const IoError& e) { return [e]() -> int { throw e; }; };
    const IoError denied = IoError::FromCode(iocode::AccessDenied);
    const struct {
        IoError thrown;
        const char* located;
    } cases[] = {
        {denied, "File access denied: rom.nes"},
        // A record or a backup named inside keeps its own name.
        {denied.About("rom.nes_backup"), "File access denied: rom.nes_backup"},
        {denied.About(""), "File access denied: \"\" (an empty path)"},
    };
    for (const auto& c : cases) {
        try {
            ForPath("rom.nes", fail(c.thrown));
            ADD_FAILURE() << "no failure";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Located(), c.located);
            EXPECT_EQ(e.Code(), iocode::AccessDenied);
        }
    }
    EXPECT_EQ(ForPath("rom.nes", [] { return 7; }), 7);
}

// Each test starts from a fresh four-byte file, 10 20 30 40, in its own temporary folder.
class ByteFileTest : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string path = dir.File("rom.nes");
    void SetUp() override { WriteFile(path, {10, 20, 30, 40}); }
};

TEST_F(ByteFileTest, ReadsAndWritesSingleBytesAtAbsoluteOffsets) {
    ByteFile f;
    f.Bind(path);
    f.Open();
    f.Seek(2);
    EXPECT_EQ(f.ReadByte(), 30);
    EXPECT_EQ(f.ReadByte(), 40); // a read advances by one
    f.Seek(1);
    f.WriteByte(99);
    // Straight through: another descriptor sees it while the handle is open.
    EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{10, 99, 30, 40}));
    // CodeOf gives 0 when nothing was thrown. The write at offset 1 left the position at 2, so
    // this read is inside the file.
    EXPECT_EQ(CodeOf([&] { f.ReadByte(); }), 0);
    f.Seek(4);
    // Offset 4 equals the file size, so the first byte to read would be the fifth.
    EXPECT_EQ(CodeOf([&] { f.ReadByte(); }), iocode::ReadBeyondEnd);
}

TEST_F(ByteFileTest, WritesAtOrPastTheEndAreRefusedAndTheFileKeepsItsSize) {
    ByteFile f;
    f.Bind(path);
    f.Open();
    // Offset 4 is one past the last byte; 7 and 100000 are further out. None may extend the file.
    for (std::int64_t offset : {4, 7, 100000}) {
        SCOPED_TRACE(offset);
        f.Seek(offset);
        EXPECT_EQ(CodeOf([&] { f.WriteByte(0xAB); }), iocode::WriteBeyondEnd);
        // RequireWithin applies the same test as WriteByte without writing, and it fails with the
        // write code.
        EXPECT_EQ(CodeOf([&] { f.RequireWithin(offset); }), iocode::WriteBeyondEnd);
    }
    EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{10, 20, 30, 40}));
    // The last byte is still the file's own; a read moves the position on.
    EXPECT_EQ(CodeOf([&] { f.RequireWithin(3); }), 0);
    // The read at 2 moves the position to 3, the last byte. The write there succeeds and moves the
    // position to 4, where the next write is refused.
    f.Seek(2);
    f.ReadByte();
    f.WriteByte(0xAB);
    EXPECT_EQ(CodeOf([&] { f.WriteByte(0xCD); }), iocode::WriteBeyondEnd);
    EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{10, 20, 30, 0xAB}));
}

TEST_F(ByteFileTest, ReopenSeesAnotherWritersChange) {
    ByteFile f;
    f.Bind(path);
    f.Open();
    f.Seek(0);
    EXPECT_EQ(f.ReadByte(), 10);
    // Changed where it stands, and then replaced by a new file of that name,
    // as another program saving it may do.
    WriteFile(path, {11, 20, 30, 40});
    // Open on a handle that is already open reopens it by path. A later replacement of the file
    // under the same name is therefore picked up, not the old file.
    f.Open();
    f.Seek(0);
    EXPECT_EQ(f.ReadByte(), 11);
#ifndef _WIN32 // Windows renames over no file that is open
    WriteFile(path + ".new", {12, 20, 30, 40});
    std::filesystem::rename(path + ".new", path);
    f.Open();
    f.Seek(0);
    EXPECT_EQ(f.ReadByte(), 12);
#endif
}

// CodeOf turns each wrong-state call into its code. An unbound handle fails Open with NotBound,
// while every other call on a closed handle fails with NotOpen.
TEST_F(ByteFileTest, StatesAndWrongStateCodes) {
    // Unbound: not open, and Open has no file to open.
    ByteFile f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(CodeOf([&] { f.Open(); }), iocode::NotBound);
    EXPECT_EQ(CodeOf([&] { f.Seek(0); }), iocode::NotOpen);
    // Closed: bound, holding no descriptor on the file.
    f.Bind(path);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(testutil::OpenDescriptorsOn(path), 0);
    EXPECT_EQ(CodeOf([&] { f.ReadByte(); }), iocode::NotOpen);
    EXPECT_EQ(CodeOf([&] { f.WriteByte(1); }), iocode::NotOpen);
    EXPECT_EQ(CodeOf([&] { f.Close(); }), iocode::NotOpen);
    f.Open();
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(testutil::OpenDescriptorsOn(path), 1);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(testutil::OpenDescriptorsOn(path), 0);
    EXPECT_EQ(f.Path(), path);
    EXPECT_EQ(CodeOf([&] { f.Open(); }), 0); // closed, not unbound: it opens again
}

// Twenty rounds of reopen, rebind and reopen. Any descriptor left unclosed would raise the count
// by up to forty.
TEST_F(ByteFileTest, ReopenAndRebindNeverLeakDescriptors) {
    ByteFile f;
    f.Bind(path);
    f.Open();
    int baseline = OpenFdCount();
    for (int i = 0; i < 20; ++i) {
        f.Open();
        f.Bind(path);
        f.Open();
    }
    EXPECT_EQ(OpenFdCount(), baseline);
}

TEST_F(ByteFileTest, OpenFailuresCarryTheirCodes) {
    struct Case {
        std::string path;
        int code;
    };
    // Three hundred characters is longer than a single name may be on common file systems.
    std::string longName(300, 'x');
    const Case cases[] = {
        {dir.File("missing.nes"), iocode::FileNotFound},
#ifdef _WIN32
        // The window shows Windows' own number for a name too long.
        {dir.File(longName), 206},
#else
        {dir.File(longName), iocode::InvalidFilename},
#endif
        {path + "/inside", iocode::InvalidFilename}, // a file used as a folder
        {std::string("a\0b", 3), iocode::InvalidFilename},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ByteFile f;
        f.Bind(c.path);
        EXPECT_EQ(CodeOf([&] { f.Open(); }), c.code);
        // Closed and still bound: not open, and Open tries the same path again.
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(CodeOf([&] { f.Open(); }), c.code);
    }
    // Open never creates a file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.nes")));
}

// The mode bits only hold against an unprivileged user, so the open is made as one.
TEST_F(ByteFileTest, ReadOnlyFileIsAccessDenied) {
    testutil::GiveToUnprivilegedUser(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    int code = testutil::RunUnprivileged([&] {
        ByteFile f;
        f.Bind(path);
        return CodeOf([&] { f.Open(); });
    });
    EXPECT_EQ(code, iocode::AccessDenied);
}

namespace {
// Shared by FlakyWrite and FlakyRead: this many next calls fail with g_failErrno, and after that
// the real system call runs.
int g_failuresLeft = 0;
int g_failErrno = 0;
ssize_t FlakyWrite(int fd, const void* buf, size_t n) {
    if (g_failuresLeft > 0) {
        --g_failuresLeft;
        errno = g_failErrno;
        return -1;
    }
    return FileCalls::System().write(fd, buf, n);
}
ssize_t FlakyRead(int fd, void* buf, size_t n) {
    if (g_failuresLeft > 0) {
        --g_failuresLeft;
        errno = g_failErrno;
        return -1;
    }
    return FileCalls::System().read(fd, buf, n);
}
// Reports no bytes written and no error, as a stalled device might.
ssize_t ZeroWrite(int, const void*, size_t) {
    return 0;
}

// SetFileCalls returns the previous table. The destructor puts it back, so later tests use the
// real calls even when an assertion leaves the test early.
struct CallsGuard {
    FileCalls saved;
    explicit CallsGuard(FileCalls calls) : saved(SetFileCalls(calls)) {}
    ~CallsGuard() { SetFileCalls(saved); }
};
} // namespace

TEST_F(ByteFileTest, InterruptedCallsAreRetriedOtherFailuresReported) {
    FileCalls calls = FileCalls::System();
    calls.write = &FlakyWrite;
    calls.read = &FlakyRead;
    CallsGuard guard(calls);
    ByteFile f;
    f.Bind(path);
    f.Open();

    // Three interrupted writes and then two interrupted reads must each be retried until they
    // succeed, leaving 77 at offset 0.
    g_failErrno = EINTR;
    g_failuresLeft = 3;
    f.Seek(0);
    f.WriteByte(77);
    f.Seek(0);
    g_failuresLeft = 2;
    EXPECT_EQ(f.ReadByte(), 77);

    // EIO has no code of its own, so it keeps the generic text, while ENOSPC becomes DiskFull.
    g_failErrno = EIO;
    g_failuresLeft = 1;
    try {
        f.WriteByte(1);
        ADD_FAILURE() << "write succeeded";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "I/O error 5");
    }
    g_failErrno = ENOSPC;
    g_failuresLeft = 1;
    EXPECT_EQ(CodeOf([&] { f.WriteByte(1); }), iocode::DiskFull);

    // A write that reports zero bytes also counts as DiskFull. The guard still holds the system
    // table from before the test.
    calls.write = &ZeroWrite;
    SetFileCalls(calls);
    EXPECT_EQ(CodeOf([&] { f.WriteByte(1); }), iocode::DiskFull);
}

namespace {
// Counts every open made through the injected table.
int g_opens = 0;
int CountingOpen(const char* path, int flags, mode_t mode) {
    ++g_opens;
    return FileCalls::System().open(path, flags, mode);
}
} // namespace

TEST_F(ByteFileTest, OnlyRegularFilesAreOpenedAnythingElseIsRefusedUnopened) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;
        const char* message;
        // When set, this name is used instead of a file in the temporary folder, and make is null.
        const char* fixedPath = nullptr; // a name the system reserves
    };
    const auto folder = [](const std::string& p) { return std::filesystem::create_directory(p); };
#ifdef _WIN32
    // No FIFOs or sockets in Windows folders; devices have reserved names.
    const Case cases[] = {
        {"folder", folder, "Not a regular file (a folder)"},
        {"device", nullptr, "Not a regular file (a device)", "NUL"},
    };
#else
    const std::string fifo = dir.File("fifo");
    ASSERT_TRUE(testutil::MakeFifo(fifo));
    const Case cases[] = {
        {"folder", folder, "Not a regular file (a folder)"},
        {"FIFO", testutil::MakeFifo, "Not a regular file (a FIFO)"},
        {"link to a FIFO",
         [&](const std::string& p) { return symlink(fifo.c_str(), p.c_str()) == 0; },
         "Not a regular file (a FIFO)"},
        {"socket", testutil::MakeSocket, "Not a regular file (a socket)"},
        {"device", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
         "Not a regular file (a device)"},
    };
#endif
    FileCalls calls = FileCalls::System();
    calls.open = &CountingOpen;
    CallsGuard guard(calls);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            c.fixedPath ? c.fixedPath : dir.File(std::string("thing-") + c.what);
        if (c.make) {
            ASSERT_TRUE(c.make(path));
        }
        g_opens = 0;
        ByteFile f;
        f.Bind(path);
        // ByteFile::Open and ReadWholeFile must refuse the same way.
        for (const auto& open :
             std::vector<std::function<void()>>{[&] { f.Open(); }, [&] { ReadWholeFile(path); }}) {
            try {
                open();
                ADD_FAILURE() << "opened";
            } catch (const IoError& e) {
                EXPECT_EQ(e.Code(), iocode::NotRegularFile);
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        // Closed and still bound: not open, and Open refuses the same thing again.
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(CodeOf([&] { f.Open(); }), iocode::NotRegularFile);
        // The file's type is checked before any open call, so neither a FIFO nor a device is ever
        // opened.
        EXPECT_EQ(g_opens, 0); // a FIFO never waited on, a device never touched
    }
}

TEST(WholeFileRead, ReadsEveryByteAndRefusesFilesOverTheLimit) {
    testutil::TempDir dir;
    const std::string path = dir.File("f.bin");
    const auto bytes = testutil::PatternBytes(200000, 3);
    WriteFile(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    WriteFile(path, {});
    EXPECT_TRUE(ReadWholeFile(path).empty());
    // Sparse where the file system allows, so the test writes little.
    std::filesystem::resize_file(path, WholeFileLimit + 1);
    try {
        ReadWholeFile(path);
        ADD_FAILURE() << "read a file over the limit";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), iocode::FileTooLarge);
        EXPECT_STREQ(e.what(), "File too large (over 64 MiB)");
    }
}
