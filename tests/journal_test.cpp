// The write every save goes through: a journaled write that changes the
// image's size leaves, across a kill at any system call, all the old
// content and size or all the new; the file written is the file locked; a
// half-written image is never copied.
#include "backup.h"
#include "bytefile.h"
#include "editsession.h"
#include "fileops.h"
#include "imagewrite.h"
#include "journal.h"
#include "romlayout.h"
#include "romlock.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;

#ifndef _WIN32
namespace {

// Each forked child inherits zero from the parent, because only the children install the counting
// wrappers. g_calls counts their wrapped write, fsync and ftruncate calls, and g_killAt picks the
// call that dies.
int g_calls = 0;
int g_killAt = 0;

// The counter is incremented before the comparison, so g_killAt = 1 kills the very first wrapped
// call. SIGKILL cannot be caught, so no destructor, flush or handler runs in the dying process.
void MaybeDie() {
    if (++g_calls == g_killAt) {
        ::kill(::getpid(), SIGKILL);
    }
}
// Each wrapper counts itself before it forwards the call. Being killed at call n therefore means
// calls 1 to n-1 took effect and call n did not.
ssize_t DyingWrite(int fd, const void* data, size_t size) {
    MaybeDie();
    return FileCalls::System().write(fd, data, size);
}
int DyingSync(int fd) {
    MaybeDie();
    return FileCalls::System().fsync(fd);
}
int DyingTruncate(int fd, off_t length) {
    MaybeDie();
    return FileCalls::System().ftruncate(fd, length);
}

} // namespace

// Each case forks a child that writes through the journal and dies at call 1, then 2, 3 and so on.
// After each child the parent recovers the image and checks it. The loop ends with the first child
// that is not killed, because its kill number lies past its last call.
TEST(JournalNewSize, AKillLeavesAllTheOldContentAndSizeOrAllTheNew) {
    testutil::TempDir dir("skyreef-journal");
    const std::string image = dir.File("g.nes");
    const auto old = testutil::PatternBytes(1000, 5);
    struct Case {
        const char* what;
        std::vector<ByteRun> runs;
        std::int64_t newSize;
        std::vector<std::uint8_t> expected;
    };
    // Grown: the run reaches past the old end; the bytes between stay zero.
    auto grown = old;
    // Grown: the 1000 old bytes are padded with zeros to 1500. The 500-byte run at 900 then covers
    // the last 100 old bytes and 400 new ones, so bytes 1400 to 1499 stay zero.
    grown.resize(1500, 0);
    std::fill(grown.begin() + 900, grown.begin() + 1400, 0x5A);
    // Cut: a run inside what stays, the rest gone.
    std::vector<std::uint8_t> cut(old.begin(), old.begin() + 600);
    std::fill(cut.begin() + 500, cut.begin() + 550, 0xA5);
    const Case cases[] = {
        {"grown", {{900, std::vector<std::uint8_t>(500, 0x5A)}}, 1500, grown},
        {"cut", {{500, std::vector<std::uint8_t>(50, 0xA5)}}, 600, cut},
    };
    for (const Case& c : cases) {
        int kills = 0;
        for (int at = 1;; ++at) {
            SCOPED_TRACE(std::string(c.what) + ", killed at call " + std::to_string(at));
            // This bounds the loop in case a child never runs to a normal exit.
            ASSERT_LT(at, 100);
            // The image is rewritten every round, because the previous child may have left it new
            // or half-recovered.
            WriteFile(image, old);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            // The child swaps the calls process-wide and then writes. _exit skips atexit handlers
            // and gtest's own teardown in the forked copy of the test runner.
            if (child == 0) {
                g_killAt = at;
                FileCalls calls = FileCalls::System();
                calls.write = &DyingWrite;
                calls.fsync = &DyingSync;
                calls.ftruncate = &DyingTruncate;
                SetFileCalls(calls);
                ByteFile file;
                file.Bind(image);
                file.Open();
                WriteRunsThroughJournal(file, c.runs, c.newSize);
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            { RomLock lock(image); } // puts back an interrupted write
            const auto now = ReadFile(image);
            EXPECT_FALSE(std::filesystem::exists(JournalPath(image)));
            // A child that was not signalled ran through every call, so its image must be exactly
            // the new content.
            if (!WIFSIGNALED(status)) {
                EXPECT_EQ(now, c.expected);
                break;
            }
            ++kills;
            // A killed child leaves either of the two whole states. On failure the size is printed
            // to show what a partial mix looked like.
            EXPECT_TRUE(now == old || now == c.expected) << now.size() << " bytes";
        }
        // More than three kills shows that the write made at least four wrapped calls, so the test
        // really did cut it at several points.
        EXPECT_GT(kills, 3);
    }
}
#endif

#ifndef _WIN32
namespace {

// When g_renameOver is set, the next read-write open of exactly g_image first renames that file
// over the image path. It is cleared so the swap happens once.
std::string g_renameOver; // the file renamed over the image at its first open for writing
std::string g_image;
// g_lockedWhenWritten is set at the first write if a fresh open of the path's current file cannot
// take an exclusive lock.
bool g_lockedWhenWritten = false;
bool g_sawWrite = false;

// The rename changes which file the name points to at the moment of opening. The hard link made by
// the test keeps the replaced file reachable.
int RenamingOpen(const char* path, int flags, mode_t mode) {
    if (!g_renameOver.empty() && (flags & O_ACCMODE) == O_RDWR && g_image == path) {
        ::rename(g_renameOver.c_str(), path);
        g_renameOver.clear();
    }
    return FileCalls::System().open(path, flags, mode);
}

/// At the first write, whether another program could lock what the path names.
ssize_t LookingWrite(int fd, const void* data, size_t size) {
    if (!g_sawWrite) {
        g_sawWrite = true;
        // The path is opened anew, so the check reaches whatever file the name points to now and
        // not the descriptor being written. flock locks belong to an open file description, so
        // this second open conflicts even inside the same process.
        const int other = ::open(g_image.c_str(), O_RDONLY | O_CLOEXEC);
        g_lockedWhenWritten = ::flock(other, LOCK_EX | LOCK_NB) != 0;
        ::close(other);
    }
    return FileCalls::System().write(fd, data, size);
}

} // namespace

// The image name is swapped to a new file as it is opened for writing. The lock must then sit on
// the new file, the write must land there, and the replaced file must keep its old bytes. This is
// checked both byte by byte and through the journal.
TEST(ImageWrite, TheLockedFileIsTheWrittenFileWhenTheImageIsRenamedOverMeanwhile) {
    testutil::TempDir dir("skyreef-imagewrite");
    g_image = dir.File("g.nes");
    const std::string before = dir.File("before.nes");
    const auto old = testutil::PatternBytes(24576, 1);
    for (bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "through the journal" : "byte by byte");
        std::filesystem::remove(before);
        WriteFile(g_image, old);
        std::filesystem::create_hard_link(g_image, before); // the replaced file, kept to look at
        g_renameOver = dir.File("new.nes");
        WriteFile(g_renameOver, testutil::PatternBytes(24576, 2));
        g_sawWrite = false;
        g_lockedWhenWritten = false;
        FileCalls calls = FileCalls::System();
        calls.open = &RenamingOpen;
        calls.write = &LookingWrite;
        // SetFileCalls returns the table it replaced, and that table is put back after the write
        // so later tests use the real calls.
        const FileCalls previous = SetFileCalls(calls);
        ByteFile image;
        image.Bind(g_image);
        ImageWriteSteps steps;
        steps.journal = journal;
        // There is one run: the byte 0x42 at LivesOffset.
        steps.runs = [](ByteFile&) { return std::vector<ByteRun>{{LivesOffset, {0x42}}}; };
        WriteImage(image, steps);
        image.Close();
        SetFileCalls(previous);
        EXPECT_TRUE(g_lockedWhenWritten);
        EXPECT_EQ(ReadFile(g_image)[LivesOffset], 0x42);
        EXPECT_EQ(ReadFile(before), old);
    }
}

TEST(ImageWrite, AHalfWrittenImageIsNeverCopiedToTheBackupOrTheOriginal) {
    testutil::TempDir dir("skyreef-halfwritten");
    const std::string image = dir.File("g.nes");
    WriteFile(image, testutil::PatternBytes(24576, 4));
    // Only a file at the unmatched-journal path is set up; the image beside it is whole.
    WriteFile(UnmatchedJournalPath(image), {1, 2, 3});
    EXPECT_FALSE(CreateBackup(image));
    FileDescriptor in = OpenRegular(image, O_RDONLY);
    EXPECT_EQ(KeepOriginal(in.Get(), image, true),
              "The clean original was not made: " + image +
                  " may be half-written (a journal of it is beside it)");
    EXPECT_FALSE(std::filesystem::exists(BackupPath(image)));
    EXPECT_FALSE(std::filesystem::exists(OriginalPath(image)));
}
#endif

#ifndef _WIN32
namespace {

// LogView keeps only the log lines and ignores all other view calls, so each test compares the
// exact log sequence.
struct LogView : SessionView {
    void ShowLogo() override {}
    void ShowTile(std::uint8_t) override {}
    void ShowThumbnails() override {}
    void ShowThumbnail(int) override {}
    void ShowSwatch(int) override {}
    void ShowLog(const std::string& line) override { log.push_back(line); }
    std::vector<std::string> log;
};

// Only renames whose target ends in "_original" fail, with ENOSPC; all others go through. The
// length check keeps compare from starting before the name's first character.
int NoRoomForTheOriginal(const char* from, const char* to, unsigned int flags) {
    const std::string target = to;
    if (target.size() >= 9 && target.compare(target.size() - 9, 9, "_original") == 0) {
        errno = ENOSPC;
        return -1;
    }
    return FileCalls::System().rename2(from, to, flags);
}

} // namespace

TEST(ImageWrite, TheWindowLogsAJournalKeptAsideAndAnOriginalNotMade) {
    testutil::TempDir dir("skyreef-windowlog");
    const std::string rom = dir.File("g.nes");
    WriteFile(rom, testutil::PatternBytes(24576, 6));
    // Ours by its mark, torn: it fits nothing.
    std::vector<std::uint8_t> torn = {'S', 'K', 'Y', 'R', 'E', 'E', 'F', ' ', 'J',
                                      'O', 'U', 'R', 'N', 'A', 'L', 2,   9,   9};
    // The torn journal is written before the session opens the image, so opening meets it.
    WriteFile(JournalPath(rom), torn);
    EditSession session(dir.Path().string());
    // The expected save line is rebuilt from the image's bytes, so it also checks that the lives
    // and rolls reached the file.
    auto saved = [&] {
        const auto bytes = ReadFile(rom);
        return "Level 1 saved! L=" + std::to_string(bytes[LivesOffset]) +
               "; R=" + std::to_string(bytes[RollsOffset]) + ".";
    };
    {
        // Expected order: the journal is kept aside as unmatched, then the backup and the original
        // are both refused, yet the save still succeeds.
        SCOPED_TRACE("a journal that fits nothing: kept aside, and the image never copied");
        LogView view;
        session.OpenRom(rom, view);
        session.LivesUp();
        session.SaveLevel(view);
        const std::vector<std::string> expected = {
            "Loaded file: g.nes",
            JournalPath(rom) + " does not fit " + rom + " and was not put back; it was kept as " +
                UnmatchedJournalPath(rom),
            "Reserve copy of the file \"g.nes_backup\" is not created!",
            "The clean original was not made: " + rom +
                " may be half-written (a journal of it is beside it)",
            saved(),
        };
        EXPECT_EQ(view.log, expected);
    }
    // The unmatched journal is removed, so the second open has nothing left to refuse.
    std::filesystem::remove(UnmatchedJournalPath(rom));
    {
        // The backup is made, while the failed rename of the original is reported with ENOSPC
        // shown as "Disk full".
        SCOPED_TRACE("no room for the original at the first save");
        FileCalls calls = FileCalls::System();
        calls.rename2 = &NoRoomForTheOriginal;
        const FileCalls previous = SetFileCalls(calls);
        LogView view;
        session.OpenRom(rom, view);
        session.LivesUp();
        session.SaveLevel(view);
        SetFileCalls(previous);
        const std::vector<std::string> expected = {
            "Loaded file: g.nes",
            "Reserve copy of the file is created: g.nes_backup",
            "The clean original could not be made (Disk full): " + rom +
                "_original; patch and diff start from the backup",
            saved(),
        };
        EXPECT_EQ(view.log, expected);
    }
    // Never taken later from the changed image.
    LogView view;
    session.OpenRom(rom, view);
    session.LivesUp();
    session.SaveLevel(view);
    // There are exactly three log lines and no original file: a later save neither reports the
    // original nor makes it.
    EXPECT_EQ(view.log.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(OriginalPath(rom)));
}
#endif
