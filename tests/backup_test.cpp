#include "backup.h"
#include "bytefile.h"
#include "fileops.h"
#include "ioerror.h"
#include "romfiles.h"
#include "romlayout.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;

class BackupTest : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string rom = dir.File("x.nes");
    std::vector<std::uint8_t> original = testutil::PatternBytes(22626, 1);
    void SetUp() override { WriteFile(rom, original); }
};

TEST_F(BackupTest, BackupSitsBesideTheRomAndReplacesAnOlderOne) {
    EXPECT_EQ(BackupPath(rom), dir.File("x.nes_backup"));
    // An older backup of another length, then one of the same length that
    // differs in a single byte, then an identical one.
    auto sameLength = original;
    sameLength[12345] ^= 0xFF;
    for (const auto& older : {testutil::PatternBytes(50000, 9), sameLength, original}) {
        WriteFile(BackupPath(rom), older);
        ASSERT_TRUE(CreateBackup(rom));
        EXPECT_EQ(ReadFile(BackupPath(rom)), original);
    }
    // Nothing else is left behind in the folder.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

TEST_F(BackupTest, RestoreWithoutBackupFailsAndLeavesTheRom) {
    EXPECT_FALSE(RestoreRomImage(rom));
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_FALSE(CreateBackup(dir.File("missing.nes")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.nes_backup")));
}

TEST_F(BackupTest, RestoreBringsBackEveryByteAndLength) {
    ASSERT_TRUE(CreateBackup(rom));
    WriteFile(rom, testutil::PatternBytes(30000, 3));
    ASSERT_TRUE(RestoreRomImage(rom));
    EXPECT_EQ(ReadFile(rom), original);
}

TEST_F(BackupTest, ReadOnlyTargetIsRefusedNotReplaced) {
    ASSERT_TRUE(CreateBackup(rom));
    WriteFile(rom, testutil::PatternBytes(22626, 4));
    auto edited = ReadFile(rom);
    testutil::GiveToUnprivilegedUser(rom);
    testutil::GiveToUnprivilegedUser(dir.Path().string());
    ASSERT_EQ(chmod(rom.c_str(), 0444), 0);
    int restored = testutil::RunUnprivileged([&] { return RestoreRomImage(rom) ? 1 : 0; });
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(ReadFile(rom), edited);
}

TEST_F(BackupTest, WritableTargetInAFolderWithoutCreateRightsIsOverwrittenInPlace) {
    SKIP_ON_WINDOWS("a folder's mode closes it to new files");
    ASSERT_TRUE(CreateBackup(rom));
    auto edited = testutil::PatternBytes(30000, 6);
    WriteFile(rom, edited);
    // The files are the user's; the folder is closed to them.
    testutil::GiveToUnprivilegedUser(rom);
    testutil::GiveToUnprivilegedUser(BackupPath(rom));
    ASSERT_EQ(chmod(dir.Path().string().c_str(), 0555), 0);
    int restored = testutil::RunUnprivileged([&] { return RestoreRomImage(rom) ? 1 : 0; });
    ASSERT_EQ(chmod(dir.Path().string().c_str(), 0755), 0);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(ReadFile(rom), original); // shortened back to the backup's length too
}

TEST_F(BackupTest, FailedCopyHalfWayReportsFailureAndKeepsTheTarget) {
    // A file-size limit makes the write stop part-way, as a full disk would:
    // through a new file beside the target, and overwriting the target in
    // place where the folder refuses new files.
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: a file-size limit for one process";
#else
    ASSERT_TRUE(CreateBackup(rom));
    auto big = testutil::PatternBytes(200000, 5);
    for (const auto& p : {dir.Path().string(), rom, BackupPath(rom)}) {
        testutil::GiveToUnprivilegedUser(p);
    }
    auto restoreWithLimit = [&](rlim_t bytes) {
        return testutil::RunUnprivileged([&] {
            struct rlimit limit {
                bytes, bytes
            };
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
            return RestoreRomImage(rom) ? 1 : 0;
        });
    };
    for (mode_t folderMode : {0755, 0555}) {
        SCOPED_TRACE(folderMode == 0755 ? "open folder" : "closed folder");
        WriteFile(rom, original);
        WriteFile(BackupPath(rom), big);
        ASSERT_EQ(chmod(dir.Path().c_str(), folderMode), 0);
        EXPECT_EQ(restoreWithLimit(100000), 0);
        EXPECT_EQ(ReadFile(rom), original);
        EXPECT_EQ(restoreWithLimit(RLIM_INFINITY), 1); // the same copy without the limit works
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        EXPECT_EQ(ReadFile(rom), big);
    }
#endif
}

TEST_F(BackupTest, RomFilesRestoreAndShutDownWhatIsOpen) {
    RomFiles state;
    state.BindRom(rom);
    ASSERT_TRUE(state.MakeBackup());
    const Strip edited = {0x16, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16};
    state.SaveLevel(3, edited, 9, 8);
    ASSERT_NE(ReadFile(rom), original);

    // Restore level reads the backup's strip into the slots, not the ROM.
    Strip slots{};
    state.RestoreLevel(3, [&](int pos, std::uint8_t c) { slots[pos - 1] = c; });
    EXPECT_EQ(slots[0], original[StripOffset(3)]);
    EXPECT_EQ(testutil::OpenDescriptorsOn(BackupPath(rom)), 1); // the level reader

    ASSERT_TRUE(state.RestoreRomFile());
    EXPECT_EQ(ReadFile(rom), original);
    state.LoadLevel(3, [&](int pos, std::uint8_t c) { slots[pos - 1] = c; });
    EXPECT_EQ(slots[7], original[StripOffset(3) + 7]);
    ASSERT_EQ(testutil::OpenDescriptorsOn(rom), 1); // the ROM handle, on the restored image

    // Restore level marked its reader: shut-down closes it with the ROM handle.
    state.Shutdown();
    EXPECT_EQ(testutil::OpenDescriptorsOn(rom), 0);
    EXPECT_EQ(testutil::OpenDescriptorsOn(BackupPath(rom)), 0);
    state.Shutdown(); // twice is harmless
}

TEST_F(BackupTest, ShutdownAfterFailedOpenDoesNotThrow) {
    RomFiles state;
    state.BindRom(dir.File("missing.nes"));
    EXPECT_THROW(state.LoadLevel(1, [](int, std::uint8_t) {}), IoError);
    EXPECT_THROW(state.RestoreLevel(1, [](int, std::uint8_t) {}), IoError);
    EXPECT_NO_THROW(state.Shutdown());
    RomFiles untouched;
    EXPECT_NO_THROW(untouched.Shutdown());
}

TEST_F(BackupTest, OnlyARegularFileOrNothingAtTheTargetIsReplaced) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;
        const char* reason;
    };
    // Windows lets only some accounts make links: decided here, once.
    std::error_code noLinks;
    std::filesystem::create_symlink("/nonexistent/x", dir.File("link-probe"), noLinks);
    std::filesystem::remove(dir.File("link-probe"));
    std::vector<Case> cases = {
        {"folder", [](const std::string& p) { return std::filesystem::create_directory(p); },
         "Not a regular file (a folder)"},
    };
    if (!noLinks) {
        cases.push_back({"link to nothing",
                         [](const std::string& p) {
                             std::error_code ec;
                             std::filesystem::create_symlink("/nonexistent/x", p, ec);
                             return !ec;
                         },
                         "Not a regular file (a link to nothing)"});
    }
#ifndef _WIN32
    // None of these can stand in a Windows folder.
    cases.push_back({"FIFO", testutil::MakeFifo, "Not a regular file (a FIFO)"});
    cases.push_back({"socket", testutil::MakeSocket, "Not a regular file (a socket)"});
    cases.push_back({"device", testutil::MakeNullDevice, "Not a regular file (a device)"});
#endif
    const std::string backup = BackupPath(rom);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(backup);
        ASSERT_TRUE(c.make(backup)) << std::strerror(errno);
        const unsigned type = testutil::FileTypeAt(backup);
        const CopyOutcome outcome = CopyWholeFile(rom, backup);
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(testutil::FileTypeAt(backup), type); // left as it stood
        EXPECT_EQ(ReadFile(rom), original);
    }
    if (noLinks) {
        GTEST_SKIP() << "the row with a link was left out: " << noLinks.message();
    }
}

TEST_F(BackupTest, ANonRegularSourceIsRefusedAtOnceAndTheTargetKept) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: FIFOs";
#else
    const std::string backup = BackupPath(rom);
    ASSERT_TRUE(testutil::MakeFifo(backup));
    alarm(20); // a copy that waited on the FIFO would hang here for good
    EXPECT_FALSE(RestoreRomImage(rom));
    EXPECT_EQ(CopyWholeFile(backup, rom).reason, "Not a regular file (a FIFO)");
    alarm(0);
    EXPECT_EQ(ReadFile(rom), original);
#endif
}

TEST_F(BackupTest, ACopyFromAnOpenFileCopiesThatFileEvenWhenItsNameMovesOn) {
    SKIP_ON_WINDOWS("another program cannot rename over a file that is open");
    ByteFile file;
    file.Bind(rom);
    file.Open();
    // Another program renames a new file over the name; the open file is the
    // one the command works on, and the one backed up.
    WriteFile(rom + ".new", testutil::PatternBytes(22626, 8));
    std::filesystem::rename(rom + ".new", rom);
    EXPECT_FALSE(PathNamesFile(rom, file.Descriptor()));
    ASSERT_TRUE(CopyOpenFile(file.Descriptor(), BackupPath(rom)).done);
    EXPECT_EQ(ReadFile(BackupPath(rom)), original);
}
