// set and patch write all or nothing: under a failing write, a kill, and
// with a torn roll-back journal left behind.
#include "clitestutil.h"
#include "fileops.h"
#include "journal.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using clitest::Cli;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// Every call that stores something, counted; the one numbered g_at fails
// with g_err (0: stores nothing, as a full disk may), or with g_kill the
// process dies there instead.
int g_calls = 0;
int g_at = 0;
int g_err = 0;
bool g_kill = false;
bool g_fired = false;

bool Fire() {
    if (++g_calls != g_at) {
        return false;
    }
    g_fired = true;
#ifndef _WIN32
    if (g_kill) {
        ::kill(::getpid(), SIGKILL);
    }
#endif
    return true;
}

ssize_t FailingWrite(int fd, const void* data, size_t size) {
    if (Fire()) {
        if (g_err == 0) {
            return 0;
        }
        errno = g_err;
        return -1;
    }
    return skyreef::FileCalls::System().write(fd, data, size);
}

int FailingSync(int fd) {
    if (Fire()) {
        errno = g_err == 0 ? EIO : g_err;
        return -1;
    }
    return skyreef::FileCalls::System().fsync(fd);
}

/// A file system that has no locks.
int NoFlock(int, int) {
    errno = ENOLCK;
    return -1;
}

/// The calls above in force for a scope.
class Failing {
public:
    Failing(int at, int err, bool kill = false) {
        g_calls = 0;
        g_at = at;
        g_err = err;
        g_kill = kill;
        g_fired = false;
        skyreef::FileCalls calls = skyreef::FileCalls::System();
        calls.write = &FailingWrite;
        calls.fsync = &FailingSync;
        previous_ = skyreef::SetFileCalls(calls);
    }
    ~Failing() { skyreef::SetFileCalls(previous_); }
    Failing(const Failing&) = delete;
    Failing& operator=(const Failing&) = delete;

private:
    skyreef::FileCalls previous_;
};

class AllOrNothingTest : public clitest::RomTest {
protected:
    AllOrNothingTest() : RomTest("skyreef-cli-all", "game.nes", 11) {}

    // A strip, a palette entry, lives and rolls: the runs set writes apart.
    const std::vector<std::string> set_ = {"set", rom, "level=1:slot=1:code=AA",
                                           "palette=1:code=21", "lives=9", "rolls=4"};

    /// The image once set_ has done its work.
    std::vector<std::uint8_t> Edited() {
        auto bytes = original;
        bytes[clitest::TileAt(1, 1)] = 0xAA;
        bytes[clitest::PaletteAt(1)] = 0x21;
        bytes[clitest::kLives] = 9;
        bytes[clitest::kRolls] = 4;
        return bytes;
    }

    void Fresh() {
        WriteFile(rom, original);
        std::filesystem::remove(backup);
        std::filesystem::remove(rom + "_original");
        std::filesystem::remove(skyreef::JournalPath(rom));
    }

#ifndef _WIN32
    /// Runs set_ on a fresh image in a child killed at its at-th write or
    /// sync; returns the child's wait status.
    int SetKilledAt(int at) {
        Fresh();
        const pid_t child = fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return 0;
        }
        if (child == 0) {
            Failing failing(at, 0, true);
            _exit(Cli(set_).code);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    }
#endif
};

} // namespace

TEST_F(AllOrNothingTest, SetPutsEveryByteBackWhenAnyWriteOrSyncFails) {
    for (int err : {EIO, ENOSPC, 0}) {
        for (int at = 1;; ++at) {
            SCOPED_TRACE("error " + std::to_string(err) + " at call " + std::to_string(at));
            Fresh();
            clitest::Result r{};
            bool fired = false;
            {
                Failing failing(at, err);
                r = Cli(set_);
                fired = g_fired;
            }
            EXPECT_FALSE(std::filesystem::exists(skyreef::JournalPath(rom)));
            if (!fired) {
                EXPECT_EQ(r.code, 0) << r.err;
                EXPECT_EQ(ReadFile(rom), Edited());
                EXPECT_GT(at, 4); // the journal and image steps were all reached
                break;
            }
            if (r.code == 0) {
                // Only the clean original's copy failed, which set lets be.
                EXPECT_EQ(ReadFile(rom), Edited());
                EXPECT_FALSE(std::filesystem::exists(rom + "_original"));
                continue;
            }
            ASSERT_EQ(r.code, 1) << r.out;
            ASSERT_EQ(ReadFile(rom), original) << r.err;
            // Named in words, never a bare number.
            EXPECT_EQ(r.err.find("I/O error"), std::string::npos) << r.err;
            if (r.err.find("Cannot write the backup") == std::string::npos) {
                EXPECT_NE(r.err.find("(the image was left as it was)"), std::string::npos)
                    << r.err;
            }
        }
    }
}

#ifndef _WIN32
TEST_F(AllOrNothingTest, AKilledSetLeavesTheImageAllOldOrAllNewForTheNextCommand) {
    int kills = 0;
    for (int at = 1;; ++at) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        const bool killed = WIFSIGNALED(SetKilledAt(at));
        kills += killed ? 1 : 0;

        // The next command puts back an interrupted write first.
        const clitest::Result info = Cli({"info", rom});
        ASSERT_EQ(info.code, 0) << info.err;
        const auto now = ReadFile(rom);
        EXPECT_TRUE(now == original || now == Edited());
        if (!killed) {
            EXPECT_EQ(now, Edited());
            break;
        }
        EXPECT_FALSE(std::filesystem::exists(skyreef::JournalPath(rom)));
    }
    EXPECT_GT(kills, 4);
}

TEST_F(AllOrNothingTest, ATornJournalIsIgnoredAndACompleteOneReplayed) {
    // A journal as a set killed at its first write to the image leaves it.
    std::vector<std::uint8_t> journal;
    for (int at = 1; journal.empty(); ++at) {
        ASSERT_LT(at, 100);
        SetKilledAt(at);
        if (std::filesystem::exists(skyreef::JournalPath(rom)) &&
            std::filesystem::file_size(skyreef::JournalPath(rom)) > 0) {
            journal = ReadFile(skyreef::JournalPath(rom));
        }
    }
    // The image as a write the journal covers left it: all new.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> journal;
        bool replayed;
        bool noLocks = false;
        bool staysAsItIs = false; // no mark: not ours, so never removed
    };
    ASSERT_GT(journal.size(), 16u);
    auto cut = journal;
    cut.resize(journal.size() - 1);
    auto changed = journal;
    changed[changed.size() / 2] ^= 0x40;
    const Case cases[] = {
        {"complete", journal, true},
        {"complete, on a file system without locks", journal, true, true},
        {"cut short", cut, false},
        {"a byte changed", changed, false},
        {"empty", {}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(rom, Edited());
        WriteFile(skyreef::JournalPath(rom), c.journal);
        skyreef::FileCalls calls = skyreef::FileCalls::System();
        if (c.noLocks) {
            calls.flock = &NoFlock;
        }
        const skyreef::FileCalls previous = skyreef::SetFileCalls(calls);
        const clitest::Result info = Cli({"info", rom});
        skyreef::SetFileCalls(previous);
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_EQ(ReadFile(rom), c.replayed ? original : Edited());
        EXPECT_EQ(std::filesystem::exists(skyreef::JournalPath(rom)), c.staysAsItIs);
        std::filesystem::remove(skyreef::JournalPath(rom));
        std::filesystem::remove(skyreef::UnmatchedJournalPath(rom));
    }
}
#endif

TEST_F(AllOrNothingTest, PatchWritesBothOutputsOrNeither) {
    ASSERT_EQ(Cli({"set", rom, "lives=3"}).code, 0);
    const std::string ips = dir.File("ok.ips");
    const std::string bps = dir.File("ok.bps");
    // Refused before any is written.
    clitest::Result r = Cli({"patch", rom, "--ips", ips, "--bps", dir.File("nodir/x.bps")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "skyreef-cli: File not found: " + dir.File("nodir/x.bps") + "\n");
    EXPECT_FALSE(std::filesystem::exists(ips));

    // The second fails while written: the first is taken back, as new or
    // as the file it replaced.
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing a file" : "a new file");
        std::filesystem::remove(ips);
        if (existed) {
            WriteFile(ips, {1, 2, 3});
        }
        {
            // Each patch is one write and one sync; the second one's write fails.
            Failing failing(3, ENOSPC);
            r = Cli({"patch", rom, "--ips", ips, "--bps", bps, "--force"});
        }
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "skyreef-cli: Disk full: " + bps + "\n");
        EXPECT_FALSE(std::filesystem::exists(bps));
        EXPECT_EQ(std::filesystem::exists(ips), existed);
        if (existed) {
            EXPECT_EQ(ReadFile(ips), (std::vector<std::uint8_t>{1, 2, 3}));
        }
    }
}
