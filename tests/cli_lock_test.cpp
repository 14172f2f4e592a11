// Two programs' set commands on one image: both edits land and the backup
// stays the image as it was, or the second one gives up after its wait.
#include "clitestprocess.h"
#include "clitestutil.h"
#include "commands.h"
#include "fileops.h"
#include "testutil.h"
#include "romlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using testutil::ReadFile;
using testutil::WriteFile;

namespace {

using clitest::kLives;
using clitest::kRolls;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 30; // each start of the checked program costs several times more
#else
constexpr int kRounds = 100;
#endif

/// The real program, its standard output discarded, its standard error to errFile.
clitest::Launch Tool(const std::vector<std::string>& args, const std::string& errFile) {
    return {clitest::ToolPath(), args, "", errFile};
}

class CliLockTest : public clitest::RomTest {
protected:
    CliLockTest() : RomTest("skyreef-cli-lock", "game.nes", 9) {}
};

} // namespace

TEST_F(CliLockTest, TwoProgramsSettingOneImageKeepBothEdits) {
    // Each command writes lives and rolls together, from what it read: run
    // at the same time without the lock, one would put back the other's old
    // value, or back up the image after the other's edit. The lock is the
    // file's own, whatever path reaches it.
    std::filesystem::create_directories(dir.File("a"));
    std::filesystem::create_directories(dir.File("b"));
    struct Case {
        const char* what;
        std::string pathA, pathB; // the two programs' paths to the image
        int rounds;
    };
    const Case cases[] = {
        {"one path", rom, rom, kRounds},
        {"hard links in two folders", dir.File("a/game.nes"), dir.File("b/game.nes"),
         kRounds / 2},
    };
    const std::string errA = dir.File("a.err");
    const std::string errB = dir.File("b.err");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string backupA = c.pathA + "_backup";
        const std::string backupB = c.pathB + "_backup";
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            for (const std::string& path : {c.pathA, c.pathB, backupA, backupB}) {
                std::filesystem::remove(path);
            }
            WriteFile(c.pathA, original);
            if (c.pathB != c.pathA) {
                std::filesystem::create_hard_link(c.pathA, c.pathB);
            }
            const int lives = (original[kLives] + 1 + round) % 256;
            const int rolls = (original[kRolls] + 1 + round) % 256;

            clitest::Process a(Tool({"set", c.pathA, "lives=" + std::to_string(lives)}, errA));
            clitest::Process b(Tool({"set", c.pathB, "rolls=" + std::to_string(rolls)}, errB));
            int codeA = a.Finish();
            int codeB = b.Finish();
            ASSERT_EQ(codeA, 0) << clitest::ReadText(errA);
            ASSERT_EQ(codeB, 0) << clitest::ReadText(errB);

            auto now = ReadFile(c.pathA);
            ASSERT_EQ(now.size(), original.size());
            ASSERT_EQ(now[kLives], lives);
            ASSERT_EQ(now[kRolls], rolls);
            ASSERT_EQ(testutil::DiffOffsets(original, now),
                      (std::vector<std::size_t>{kLives, kRolls}));
            if (c.pathB == c.pathA) {
                ASSERT_EQ(ReadFile(backupA), original);
                continue;
            }
            // Each path has its own backup, taken by its command from the
            // image as it found it: the first the original, the second the
            // image with the first's edit.
            auto withLives = original;
            withLives[kLives] = static_cast<std::uint8_t>(lives);
            auto withRolls = original;
            withRolls[kRolls] = static_cast<std::uint8_t>(rolls);
            const auto keptA = ReadFile(backupA);
            const auto keptB = ReadFile(backupB);
            ASSERT_TRUE((keptA == original && keptB == withLives) ||
                        (keptB == original && keptA == withRolls))
                << "backups differ from the original at "
                << ::testing::PrintToString(testutil::DiffOffsets(original, keptA)) << " and "
                << ::testing::PrintToString(testutil::DiffOffsets(original, keptB));
        }
    }
}

TEST_F(CliLockTest, SetGivesUpAfterItsWaitAndWritesNothing) {
    clitest::Result r{-1, "", ""};
    std::chrono::milliseconds wait{};
    std::chrono::steady_clock::duration waited{};
#ifdef _WIN32
    {
        // Another program's command holding the image. Windows has no fork,
        // so the lock is held here and the tool runs as the other program,
        // with its own wait.
        skyreef::RomLock lock(rom);
        ASSERT_TRUE(lock.Held()) << "this file system offers no locks";
        wait = std::chrono::seconds(5);
        const std::string outFile = dir.File("set.out");
        const std::string errFile = dir.File("set.err");
        const auto start = std::chrono::steady_clock::now();
        r.code = clitest::Run({clitest::ToolPath(), {"set", rom, "lives=7"}, outFile, errFile});
        waited = std::chrono::steady_clock::now() - start;
        auto out = ReadFile(outFile);
        r.out.assign(out.begin(), out.end());
        r.err = clitest::ReadText(errFile);
    }
#else
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Another program's command, holding the image until told to stop.
        close(ready[0]);
        close(release[1]);
        alarm(20);
        skyreef::RomLock lock(rom);
        char c = lock.Held() ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) < 0) {
            _exit(1);
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 'y') << "this file system offers no locks";

    wait = std::chrono::milliseconds(200);
    const auto previous = skyreef::SetLockWait(wait);
    const auto start = std::chrono::steady_clock::now();
    r = clitest::Cli({"set", rom, "lives=7"});
    waited = std::chrono::steady_clock::now() - start;
    skyreef::SetLockWait(previous);
    close(release[1]);
    int status = 0;
    EXPECT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif

    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "skyreef-cli: File in use by another program: " + rom + "\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_GE(waited, wait);
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_FALSE(std::filesystem::exists(backup));

    // The lock goes with the program that held it.
    std::ostringstream out2, err2;
    EXPECT_EQ(skyreef::cli::Run({"set", rom, "lives=7"}, out2, err2), 0) << err2.str();
    EXPECT_EQ(ReadFile(rom)[kLives], 7);
}
