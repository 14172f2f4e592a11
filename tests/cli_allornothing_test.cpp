// set and patch write all or nothing: under a failing write, a kill, and
// with a torn roll-back journal left behind.
#include "clitestutil.h"
#include "fileops.h"
#include "journal.h"
#include "patchdecoders.h"
#include "patchexport.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <functional>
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

int KillingRename(const char* from, const char* to) {
    Fire();
    return skyreef::FileCalls::System().rename(from, to);
}

int KillingRename2(const char* from, const char* to, unsigned int flags) {
    Fire();
    return skyreef::FileCalls::System().rename2(from, to, flags);
}

int KillingUnlink(const char* path) {
    Fire();
    return skyreef::FileCalls::System().unlink(path);
}

/// The calls above in force for a scope.
class Failing {
public:
    /// With renames, the renames and removals count too.
    Failing(int at, int err, bool kill = false, bool renames = false) {
        g_calls = 0;
        g_at = at;
        g_err = err;
        g_kill = kill;
        g_fired = false;
        skyreef::FileCalls calls = skyreef::FileCalls::System();
        calls.write = &FailingWrite;
        calls.fsync = &FailingSync;
        if (renames) {
            calls.rename = &KillingRename;
            calls.rename2 = &KillingRename2;
            calls.unlink = &KillingUnlink;
        }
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
        return KilledAt(at, set_, false);
    }

    /// Runs a command in a child killed at its at-th write or sync (or,
    /// with renames, rename or removal); returns the child's wait status.
    int KilledAt(int at, const std::vector<std::string>& args, bool renames) {
        const pid_t child = fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return 0;
        }
        if (child == 0) {
            Failing failing(at, 0, true, renames);
            _exit(Cli(args).code);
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
    // The image as a write the journal covers left it when killed halfway:
    // the strip new, the rest old.
    auto halfway = original;
    halfway[clitest::TileAt(1, 1)] = 0xAA;
    ASSERT_NE(halfway, original);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> journal;
        bool replayed;
        bool noLocks = false;
        bool staysAsItIs = false; // no mark: not ours, so never removed
        bool allNew = false;      // the write had reached its end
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
        // All new is as whole as all old: that write stands.
        {"complete, after its write reached its end", journal, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = c.allNew ? Edited() : halfway;
        WriteFile(rom, before);
        WriteFile(skyreef::JournalPath(rom), c.journal);
        skyreef::FileCalls calls = skyreef::FileCalls::System();
        if (c.noLocks) {
            calls.flock = &NoFlock;
        }
        const skyreef::FileCalls previous = skyreef::SetFileCalls(calls);
        const clitest::Result info = Cli({"info", rom});
        skyreef::SetFileCalls(previous);
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_EQ(ReadFile(rom), c.replayed ? original : before);
        EXPECT_EQ(std::filesystem::exists(skyreef::JournalPath(rom)), c.staysAsItIs);
        // A torn journal is kept aside, never applied nor deleted.
        EXPECT_EQ(std::filesystem::exists(skyreef::UnmatchedJournalPath(rom)),
                  !c.replayed && !c.staysAsItIs && !c.allNew);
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
            // The record of the renames is one write and one sync, then
            // each patch the same; the second patch's write fails.
            Failing failing(5, ENOSPC);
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

#ifndef _WIN32
TEST_F(AllOrNothingTest, APatchKilledBetweenItsRenamesIsFinishedByTheNextCommand) {
    ASSERT_EQ(Cli({"set", rom, "lives=3", "level=2:slot=5:code=3C"}).code, 0);
    const auto image = ReadFile(rom);
    const auto base = ReadFile(rom + "_original");
    const std::string ips = dir.File("both.ips");
    const std::string bps = dir.File("both.bps");
    const std::vector<std::uint8_t> oldIps = {1, 2, 3};
    const std::vector<std::uint8_t> oldBps = {4, 5, 6};
    enum class Holds { Old, New, Other };
    // What an output holds: what it held, or a patch to the image now.
    auto holds = [&](const std::string& path, const std::vector<std::uint8_t>& old, bool ipsKind) {
        if (!std::filesystem::exists(path)) {
            return old.empty() ? Holds::Old : Holds::Other;
        }
        const auto bytes = ReadFile(path);
        if (bytes == old) {
            return Holds::Old;
        }
        const auto decoded = ipsKind ? patchtest::DecodeIps(base, bytes)
                                     : patchtest::DecodeBps(base, bytes);
        return decoded == image ? Holds::New : Holds::Other;
    };
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".skyreef-", 0) == 0 || name == "game.nes_patching") {
                names.push_back(name);
            }
        }
        return names;
    };
    for (bool existed : {false, true}) {
        for (const char* next : {"info", "patch"}) {
            SCOPED_TRACE(std::string(existed ? "replacing files" : "new files") + ", then " + next);
            int mixed = 0; // kills that left one output new and one old
            for (int at = 1;; ++at) {
                ASSERT_LT(at, 200);
                SCOPED_TRACE("killed at call " + std::to_string(at));
                std::filesystem::remove(ips);
                std::filesystem::remove(bps);
                if (existed) {
                    WriteFile(ips, oldIps);
                    WriteFile(bps, oldBps);
                }
                const int status =
                    KilledAt(at, {"patch", rom, "--ips", ips, "--bps", bps, "--force"}, true);
                const std::vector<std::uint8_t> noOld;
                const auto& ipsOld = existed ? oldIps : noOld;
                const auto& bpsOld = existed ? oldBps : noOld;
                const Holds ipsNow = holds(ips, ipsOld, true);
                const Holds bpsNow = holds(bps, bpsOld, false);
                ASSERT_NE(ipsNow, Holds::Other);
                ASSERT_NE(bpsNow, Holds::Other);
                mixed += ipsNow != bpsNow ? 1 : 0;
                if (!WIFSIGNALED(status)) {
                    ASSERT_EQ(WEXITSTATUS(status), 0);
                    EXPECT_EQ(ipsNow, Holds::New);
                    EXPECT_EQ(bpsNow, Holds::New);
                    EXPECT_TRUE(leftovers().empty());
                    break;
                }
                clitest::Result r{};
                if (std::string(next) == "info") {
                    r = Cli({"info", rom});
                } else {
                    // Another pair of outputs: the first pair is put right on the way.
                    r = Cli({"patch", rom, "--ips", dir.File("again.ips"), "--bps",
                             dir.File("again.bps"), "--force"});
                }
                ASSERT_EQ(r.code, 0) << r.err;
                const Holds ipsAfter = holds(ips, ipsOld, true);
                const Holds bpsAfter = holds(bps, bpsOld, false);
                EXPECT_EQ(ipsAfter, bpsAfter);
                EXPECT_NE(ipsAfter, Holds::Other);
                if (ipsNow != bpsNow) {
                    // Between the renames: finished, and said so.
                    EXPECT_EQ(ipsAfter, Holds::New);
                    EXPECT_EQ(r.err.rfind("skyreef-cli: an interrupted patch command was "
                                          "finished: " +
                                              ips + ", " + bps + "\n",
                                          0),
                              0u)
                        << r.err;
                }
                EXPECT_EQ(leftovers(), std::vector<std::string>{});
            }
            EXPECT_GT(mixed, 0);
        }
    }
}

TEST_F(AllOrNothingTest, ARecordOfUnfinishedPatchesNotOursIsLeftAlone) {
    ASSERT_EQ(Cli({"set", rom, "lives=3"}).code, 0);
    const std::string record = rom + "_patching";
    const std::string ips = dir.File("a.ips");
    const std::string bps = dir.File("a.bps");
    const std::string victim = dir.File("victim.txt");
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a file of the user's", [&] { WriteFile(record, {'n', 'o', 't', 'e', 's'}); }},
        {"a link to a file", [&] {
             WriteFile(victim, {'k', 'e', 'e', 'p'});
             std::filesystem::create_symlink(victim, record);
         }},
        {"a folder", [&] { std::filesystem::create_directory(record); }},
        {"ours in all but a name's length, which runs past its end", [&] {
             const std::string mark = "SKYREEF-PATCHING 1\n";
             std::vector<std::uint8_t> bytes(mark.begin(), mark.end());
             // Two entries; the first's size and CRC, then a length of 2^32 - 4.
             const std::uint8_t rest[] = {2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,
                                          1, 2, 3, 4, 0xFC, 0xFF, 0xFF, 0xFF, 'x'};
             bytes.insert(bytes.end(), std::begin(rest), std::end(rest));
             const auto crc = static_cast<std::uint32_t>(
                 crc32(0, bytes.data(), static_cast<unsigned>(bytes.size())));
             for (int i = 0; i < 4; ++i) {
                 bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
             }
             WriteFile(record, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(record);
        std::filesystem::remove(ips);
        std::filesystem::remove(bps);
        c.make();
        const auto kind = std::filesystem::symlink_status(record).type();
        const clitest::Result info = Cli({"info", rom});
        EXPECT_EQ(info.code, 0);
        EXPECT_NE(info.err.find("skyreef-cli: " + record +
                                " is not this editor's record of unfinished patches; it is left "
                                "alone\n"),
                  std::string::npos)
            << info.err;
        const clitest::Result patch = Cli({"patch", rom, "--ips", ips, "--bps", bps});
        EXPECT_EQ(patch.code, 1);
        EXPECT_NE(patch.err.find("skyreef-cli: Not this editor's record of unfinished patches "
                                 "(move it away): " +
                                 record + "\n"),
                  std::string::npos)
            << patch.err;
        EXPECT_FALSE(std::filesystem::exists(ips));
        EXPECT_EQ(std::filesystem::symlink_status(record).type(), kind);
    }
    EXPECT_EQ(ReadFile(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
}
TEST_F(AllOrNothingTest, AnotherUsersRecordOfUnfinishedPatchesIsNeverObeyed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    ASSERT_EQ(Cli({"set", rom, "lives=3"}).code, 0);
    const std::string ips = dir.File("b.ips");
    const std::string bps = dir.File("b.bps");
    const std::string record = rom + "_patching";
    // A real record: a patch killed at its first rename into place (the
    // last call before an output appears) leaves it, with both new files
    // complete.
    auto killedAt = [&](int at) {
        std::filesystem::remove(ips);
        std::filesystem::remove(bps);
        std::filesystem::remove(record);
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            if (entry.path().filename().string().rfind(".skyreef-", 0) == 0) {
                std::filesystem::remove(entry.path());
            }
        }
        KilledAt(at, {"patch", rom, "--ips", ips, "--bps", bps}, true);
        return !std::filesystem::exists(ips) && !std::filesystem::exists(bps);
    };
    int last = 0;
    for (int at = 1; killedAt(at); ++at) {
        ASSERT_LT(at, 100);
        last = at;
    }
    ASSERT_TRUE(killedAt(last));
    ASSERT_TRUE(std::filesystem::exists(record));
    ASSERT_FALSE(std::filesystem::exists(ips));
    const auto recordBytes = ReadFile(record);
    // The same record, but another user's.
    ASSERT_EQ(chown(record.c_str(), 65534, 65534), 0);
    const clitest::Result info = Cli({"info", rom});
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.err.rfind("skyreef-cli: " + record +
                                 " is not this editor's record of unfinished patches; it is left "
                                 "alone\n",
                             0),
              0u)
        << info.err;
    EXPECT_FALSE(std::filesystem::exists(ips));
    EXPECT_FALSE(std::filesystem::exists(bps));
    EXPECT_EQ(ReadFile(record), recordBytes);

    // Given back to us, it is finished.
    ASSERT_EQ(chown(record.c_str(), 0, 0), 0);
    const clitest::Result again = Cli({"info", rom});
    EXPECT_EQ(again.err.rfind("skyreef-cli: an interrupted patch command was finished: ", 0), 0u)
        << again.err;
    EXPECT_TRUE(std::filesystem::exists(ips));
    EXPECT_TRUE(std::filesystem::exists(bps));
    EXPECT_FALSE(std::filesystem::exists(record));
}
#endif
