// Failing system calls under whole commands: a disk that fills part-way, I/O
// errors, interrupted calls. What was written before the failure must stay,
// nothing may be written after it, and the user must see the failure.

#include "backup.h"
#include "fileops.h"
#include "imagecontrol.h"
#include "ioerror.h"
#include "model_faults.h"
#include "romfiles.h"
#include "romlayout.h"
#include "tilecodes.h"
#include "uitestutil.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;
using uitest::Button;
using uitest::Named;
using uitest::Slot;
using uitest::Swatch;

namespace {

constexpr std::size_t kFullRom = 22626;

/// The error a call ends with, or nullopt.
std::optional<IoError> ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const IoError& e) {
        return e;
    }
    return std::nullopt;
}

struct Write {
    std::int64_t offset;
    std::uint8_t value;
};

/// Save level's bytes in the order they go to the file.
std::vector<Write> SaveLevelWrites(int level, const Strip& codes, std::uint8_t lives,
                                   std::uint8_t rolls) {
    std::vector<Write> out;
    for (int k = 0; k < 8; ++k) {
        out.push_back({StripOffset(level) + k, codes[k]});
    }
    out.push_back({LivesOffset, lives});
    out.push_back({RollsOffset, rolls});
    return out;
}

std::vector<std::uint8_t> Apply(std::vector<std::uint8_t> bytes, const std::vector<Write>& writes,
                                std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        bytes.at(writes[k].offset) = writes[k].value;
    }
    return bytes;
}

std::vector<std::int64_t> OffsetsOf(const std::vector<Write>& writes, std::size_t count) {
    std::vector<std::int64_t> out;
    for (std::size_t k = 0; k < count; ++k) {
        out.push_back(writes[k].offset);
    }
    return out;
}

const Strip kCodes = {0x01, 0x16, 0x0D, 0xFF, 0x00, 0x0A, 0x17, 0x10};

} // namespace

class CommandFaults : public ::testing::Test {
protected:
    void Start(std::size_t length) {
        original = testutil::PatternBytes(length, 7);
        WriteFile(rom, original);
        state.BindRom(rom);
    }
    testutil::TempDir dir;
    std::string rom = dir.File("rom.nes");
    std::vector<std::uint8_t> original;
    RomFiles state;
};

TEST_F(CommandFaults, SaveLevelStopsAtTheWriteThatFailsKeepingTheBytesBefore) {
    struct Case {
        std::size_t length;
        int at; // which of the ten writes fails
        int err;
        const char* message;
    };
    const Case cases[] = {
        {kFullRom, 1, ENOSPC, "Disk full"},
        {kFullRom, 2, 0, "Disk full"},
#ifdef EDQUOT // a quota (not on Windows)
        {kFullRom, 8, EDQUOT, "Disk full"},
#endif
        {kFullRom, 9, ENOSPC, "Disk full"},
        {kFullRom, 10, 0, "Disk full"},
        {kFullRom, 4, EIO, "I/O error 5"},
        {kFullRom, 10, EFBIG, "I/O error 27"},
        // A short file is refused before the first byte, whatever the disk does.
        {1000, 5, ENOSPC, "Write beyond end of file"},
        {14000, 10, ENOSPC, "Write beyond end of file"},
        {kFullRom - 1, 1, 0, "Write beyond end of file"},
    };
    const auto writes = SaveLevelWrites(3, kCodes, 200, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "length " << c.length << ", write " << c.at << ", errno " << c.err);
        Start(c.length);
        faults::Injector injector(faults::FailWrite(c.at, c.err));
        auto error = ErrorOf([&] { state.SaveLevel(3, kCodes, 200, 9); });
        ASSERT_TRUE(error.has_value());
        EXPECT_STREQ(error->what(), c.message);
        if (std::string(c.message) == "Disk full") {
            EXPECT_EQ(error->Code(), iocode::DiskFull);
        }
        const bool shortFile = c.length < kFullRom;
        const std::size_t written = shortFile ? 0 : c.at - 1;
        EXPECT_EQ(ReadFile(rom), Apply(original, writes, written));
        EXPECT_EQ(injector.GetCounts().writtenAt, OffsetsOf(writes, written));
        // None tried after the failure, and none at all on a short file.
        EXPECT_EQ(injector.GetCounts().writes, shortFile ? 0 : c.at);
    }
}

TEST_F(CommandFaults, SavePaletteStopsAtTheFailingEntryAndNeverWritesEmptyOnes) {
    Start(kFullRom);
    PaletteSquares squares{};
    std::vector<Write> writes;
    for (int k = 0; k < 64; ++k) {
        if (k % 3 != 0) { // some empty, some past the colour codes
            squares[k] = static_cast<std::uint8_t>(k * 4);
            writes.push_back({PaletteOffset + k, *squares[k]});
        }
    }
    for (int at : {1, 5, static_cast<int>(writes.size())}) {
        SCOPED_TRACE(at);
        WriteFile(rom, original);
        faults::Injector injector(faults::FailWrite(at, ENOSPC));
        auto error = ErrorOf([&] { state.SavePalette(squares); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Code(), iocode::DiskFull);
        EXPECT_EQ(ReadFile(rom), Apply(original, writes, at - 1));
    }
}

TEST_F(CommandFaults, ReadErrorsEndTheCommandWithWhatWasReadSoFar) {
    Start(kFullRom);
    ASSERT_TRUE(state.MakeBackup());
    struct Case {
        const char* command;
        int at;
        int err;
        const char* message;
    };
    const Case cases[] = {{"load level", 1, EIO, "I/O error 5"},
#ifdef ESTALE // a network file system's (not on Windows)
                          {"load level", 6, ESTALE, "I/O error 116"},
#endif
                          {"restore level", 8, EIO, "I/O error 5"},
                          {"load palette", 40, EIO, "I/O error 5"},
                          {"restore palette", 64, EIO, "I/O error 5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " read " << c.at);
        std::vector<int> delivered;
        std::array<int, 64> squares;
        squares.fill(-1);
        auto toSlot = [&](int position, std::uint8_t) { delivered.push_back(position); };
        auto toSwatch = [&](int swatch, std::uint8_t byte) {
            squares[swatch - 1] = byte;
            delivered.push_back(swatch);
        };
        const std::string command = c.command;
        faults::Injector injector(faults::FailRead(c.at, c.err));
        auto error = ErrorOf([&] {
            if (command == "load level") {
                state.LoadLevel(5, toSlot);
            } else if (command == "restore level") {
                state.RestoreLevel(5, toSlot);
            } else if (command == "load palette") {
                state.LoadPalette(toSwatch);
            } else {
                state.RestorePalette(toSwatch);
            }
        });
        ASSERT_TRUE(error.has_value());
        EXPECT_STREQ(error->what(), c.message);
        std::vector<int> expected;
        for (int k = 1; k < c.at; ++k) {
            expected.push_back(k);
        }
        EXPECT_EQ(delivered, expected);
        if (command.find("palette") != std::string::npos) {
            for (int k = 0; k < 64; ++k) {
                EXPECT_EQ(squares[k], k + 1 < c.at ? original[PaletteOffset + k] : -1) << k;
            }
        }
        // Restore level has named its reader once the backup is open; a failed
        // Restore palette leaves the mark as it was. Shut-down shows which
        // reader is named: it closes that one and leaves the other open. (The
        // commands that follow open the ROM handle anew.)
        if (command != "load level" && command != "load palette") {
            ASSERT_EQ(testutil::OpenDescriptorsOn(BackupPath(rom)), 1); // the reader just used
            state.Shutdown();
            EXPECT_EQ(testutil::OpenDescriptorsOn(BackupPath(rom)),
                      command == "restore level" ? 0 : 1);
        }
        EXPECT_EQ(ReadFile(rom), original);
    }
}

TEST_F(CommandFaults, RebindingWhenTheOldFileFailsToCloseStillMovesToTheNewFile) {
    Start(kFullRom);
    state.LoadLevel(1, [](int, std::uint8_t) {});
    const std::string other = dir.File("other.nes");
    auto otherBytes = testutil::PatternBytes(kFullRom, 99);
    WriteFile(other, otherBytes);

    faults::Plan plan;
    plan.close = {1, EIO};
    std::optional<IoError> error;
    {
        faults::Injector injector(plan);
        error = ErrorOf([&] { state.BindRom(other); });
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->what(), "I/O error 5");
    // The handle is closed, on neither file.
    EXPECT_EQ(testutil::OpenDescriptorsOn(rom), 0);
    EXPECT_EQ(testutil::OpenDescriptorsOn(other), 0);

    // Every later command works on the newly chosen file, never the old one.
    int first = -1;
    state.LoadLevel(1, [&](int position, std::uint8_t code) {
        if (position == 1) {
            first = code;
        }
    });
    EXPECT_EQ(first, otherBytes[StripOffset(1)]);
    EXPECT_EQ(testutil::OpenDescriptorsOn(other), 1);
    EXPECT_EQ(testutil::OpenDescriptorsOn(rom), 0);
    EXPECT_EQ(ReadFile(rom), original);
}

TEST_F(CommandFaults, InterruptedCallsAreRetriedAndEveryCommandEndsAsWithoutThem) {
    // The same commands on two copies, one with most calls interrupted once or
    // more; files, strips and squares must come out the same.
    auto runAll = [&](const std::string& path) {
        RomFiles s;
        s.BindRom(path);
        std::vector<int> seen;
        auto sink = [&](int, std::uint8_t code) { seen.push_back(code); };
        auto toSwatch = [&](int, std::uint8_t byte) { seen.push_back(byte); };
        PaletteSquares squares{};
        squares[3] = 0x10;
        s.LoadLevel(2, sink);
        s.SaveLevel(4, kCodes, 1, 255);
        s.SavePalette(squares);
        EXPECT_TRUE(s.MakeBackup());
        s.LoadPalette(toSwatch);
        s.RestoreLevel(4, sink);
        s.RestorePalette(toSwatch);
        s.Shutdown();
        return std::make_pair(seen, ReadFile(path));
    };
    Start(kFullRom);
    const std::string copy = dir.File("copy.nes");
    WriteFile(copy, original);
    const auto plain = runAll(copy);

    faults::Injector injector(faults::Interrupting(60));
    const auto interrupted = runAll(rom);
    EXPECT_GT(injector.GetCounts().interrupts, 50);
    EXPECT_EQ(interrupted, plain);
    // close() is never repeated: the descriptor is gone even when it reports EINTR.
    EXPECT_EQ(injector.GetCounts().strayCloses, 0);
}

TEST(WindowFaults, FullDiskDuringSaveIsShownAndTheSaveCanBeRepeated) {
    testutil::TempDir dir;
    const std::string rom = dir.File("x.nes");
    const auto original = uitest::MakeRom();
    WriteFile(rom, original);
    uitest::WindowFixture w;
    auto& f = w.Window();
    w.OpenRom(rom);
    w.Click(Button(f, "Right"));
    w.Click(Button(f, "Button1"));
    w.DoubleClick(Slot(f, 1));
    w.Click(Button(f, "Button6"));
    const QStringList log = w.LogLines();
    {
        // The disk fills at the lives byte: the strip is in, lives and rolls are not.
        faults::Injector injector(faults::Interrupting(30, faults::FailWrite(9, ENOSPC)));
        w.Click(Button(f, "Button2"));
    }
    EXPECT_EQ(w.errors.messages, QStringList{"Disk full"});
    EXPECT_EQ(w.LogLines(), log);
    auto partly = ReadFile(rom);
    EXPECT_EQ(partly[StripOffset(2)], f.session().Slots()[0]);
    EXPECT_EQ(partly[LivesOffset], original[LivesOffset]);
    EXPECT_EQ(partly[RollsOffset], original[RollsOffset]);
    EXPECT_TRUE(Button(f, "Button2")->isEnabled());

    {
        faults::Injector injector(faults::FailWrite(3, 0)); // a write that stores nothing
        w.Click(Button(f, "Loadpalette"));
        w.Click(Swatch(f, 1));
        w.Click(Button(f, "Savepalette"));
    }
    EXPECT_EQ(w.errors.messages, (QStringList{"Disk full", "Disk full"}));
    EXPECT_NE(w.LogLines().last(), "Palette saved!");

    w.Click(Button(f, "Button2")); // room again
    EXPECT_EQ(w.errors.messages.size(), 2);
    EXPECT_EQ(w.LogLines().last(), "Level 2 saved! L=4; R=5.");
    EXPECT_EQ(ReadFile(rom)[LivesOffset], 4);
}

// ---- whole-file copies, through the same calls -----------------------------

#ifdef _WIN32
TEST(CopyFaults, RoutesOfTheCopy) {
    GTEST_SKIP() << "POSIX only: the copy's nameless temporary file and a killed child process; "
                    "the core tests cover the Windows copy";
}
#else

namespace {

// Stand-ins that the copy tests put in front of the calls in force.
skyreef::FileCalls g_underlying;
int g_writesBeforeKill = 0;

int OpenWithoutNamelessFiles(const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP; // as on a file system without them
        return -1;
    }
    return g_underlying.open(path, flags, mode);
}

ssize_t KillingWrite(int fd, const void* buf, size_t count) {
    if (--g_writesBeforeKill < 0) {
        raise(SIGKILL);
    }
    return g_underlying.write(fd, buf, count);
}

/// Puts the stand-ins named in front of the calls now in force.
void UseStandIns(bool withoutNamelessFiles, bool killing) {
    g_underlying = Calls();
    FileCalls calls = g_underlying;
    if (withoutNamelessFiles) {
        calls.open = &OpenWithoutNamelessFiles;
    }
    if (killing) {
        calls.write = &KillingWrite;
    }
    SetFileCalls(calls);
}

} // namespace

class CopyFaults : public ::testing::TestWithParam<bool> {
protected:
    bool Named() const { return GetParam(); } // the route without nameless files
    testutil::TempDir dir;
    std::string rom = dir.File("x.nes");
    std::string backup = dir.File("x.nes_backup");
    // Several chunks' worth, so a copy can stop between two of them.
    std::vector<std::uint8_t> original = testutil::PatternBytes(200000, 1);
    std::vector<std::uint8_t> older = testutil::PatternBytes(22626, 2);
    void SetUp() override {
        WriteFile(rom, original);
        WriteFile(backup, older);
    }
    std::vector<std::string> Both() const { return {"x.nes", "x.nes_backup"}; }
};

TEST_P(CopyFaults, AFailingCallEndsTheCopyWithItsReasonAndLeavesBothFilesAsTheyWere) {
    struct Case {
        const char* what;
        faults::Plan plan;
        const char* reason;
    };
    auto plan = [](faults::Fault faults::Plan::*which, int at, int err) {
        faults::Plan p;
        p.*which = {at, err};
        p.everyFile = true;
        return p;
    };
    const Case cases[] = {
        {"source open", plan(&faults::Plan::open, 1, EMFILE), "Too many open files"},
        {"temporary file open", plan(&faults::Plan::open, 2, ENOSPC), "Disk full"},
        {"first read", plan(&faults::Plan::read, 1, EIO), "I/O error 5"},
        {"third read", plan(&faults::Plan::read, 3, ESTALE), "I/O error 116"},
        {"first write", plan(&faults::Plan::write, 1, ENOSPC), "Disk full"},
        {"a write that stores nothing", plan(&faults::Plan::write, 2, 0), "Disk full"},
        {"last write", plan(&faults::Plan::write, 4, EFBIG), "I/O error 27"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        faults::Injector injector(c.plan);
        UseStandIns(Named(), false);
        const CopyOutcome backedUp = CopyWholeFile(rom, backup);
        EXPECT_EQ(injector.GetCounts().fired, 1);
        EXPECT_FALSE(backedUp.done);
        EXPECT_EQ(backedUp.reason, c.reason);
        EXPECT_EQ(ReadFile(backup), older);
        EXPECT_EQ(ReadFile(rom), original);
        EXPECT_EQ(testutil::FolderEntries(dir.Path().string()), Both());
    }
    // The other way, the ROM is what must survive.
    faults::Injector injector(faults::Plan{});
    faults::Plan failing = faults::FailWrite(1, ENOSPC);
    failing.everyFile = true;
    injector.Arm(failing);
    UseStandIns(Named(), false);
    EXPECT_FALSE(RestoreRomImage(rom));
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_EQ(testutil::FolderEntries(dir.Path().string()), Both());
}

TEST_P(CopyFaults, AKilledCopyLeavesNothingThatOutlivesTheNextCopy) {
    const pid_t child = fork();
    if (child == 0) {
        g_writesBeforeKill = 2; // killed during its third chunk
        UseStandIns(Named(), true);
        CopyWholeFile(rom, backup);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(ReadFile(backup), older);

    auto entries = testutil::FolderEntries(dir.Path().string());
    if (Named()) {
        // The named route leaves the dead process's file; it names its owner.
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].rfind(".skyreef-tmp-" + std::to_string(child) + "-", 0), 0u);
    } else {
        EXPECT_EQ(entries, Both()); // nameless until complete: nothing to leave
    }
    // One of a live process's own stays; the dead one's goes with the next copy.
    const std::string live = ".skyreef-tmp-" + std::to_string(getpid()) + "-inuse";
    WriteFile(dir.File(live), {1});
    ASSERT_TRUE(CreateBackup(rom));
    EXPECT_EQ(ReadFile(backup), original);
    EXPECT_EQ(testutil::FolderEntries(dir.Path().string()),
              (std::vector<std::string>{live, "x.nes", "x.nes_backup"}));
}

INSTANTIATE_TEST_SUITE_P(Routes, CopyFaults, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "NamedTemporaryFile" : "NamelessTemporaryFile";
                         });

#endif // _WIN32
