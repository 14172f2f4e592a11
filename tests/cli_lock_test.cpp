// Two programs' set commands on one image: both edits land and the backup
// stays the image as it was, or the second one gives up after its wait.
#include "commands.h"
#include "fileops.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using testutil::ReadFile;
using testutil::WriteFile;

namespace {

constexpr std::size_t kLives = 14318;
constexpr std::size_t kRolls = 22625;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 30; // each start of the checked program costs several times more
#else
constexpr int kRounds = 100;
#endif

/// Starts the real program with its standard error to errFile.
pid_t Start(const std::vector<std::string>& args, const std::string& errFile) {
    std::vector<std::string> all = {SKYREEF_CLI_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, SKYREEF_CLI_EXE, &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Finish(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const std::string& path) {
    auto bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

class CliLockTest : public ::testing::Test {
protected:
    testutil::TempDir dir{"skyreef-cli-lock"};
    std::string rom = dir.File("game.nes");
    std::string backup = rom + "_backup";
    std::vector<std::uint8_t> original = testutil::PatternBytes(24576, 9);
};

} // namespace

TEST_F(CliLockTest, TwoProgramsSettingOneImageKeepBothEdits) {
    // Each command writes lives and rolls together, from what it read: run
    // at the same time without the lock, one would put back the other's old
    // value, or back up the image after the other's edit.
    const std::string errA = dir.File("a.err");
    const std::string errB = dir.File("b.err");
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteFile(rom, original);
        std::filesystem::remove(backup);
        const int lives = (original[kLives] + 1 + round) % 256;
        const int rolls = (original[kRolls] + 1 + round) % 256;

        pid_t a = Start({"set", rom, "lives=" + std::to_string(lives)}, errA);
        pid_t b = Start({"set", rom, "rolls=" + std::to_string(rolls)}, errB);
        int codeA = Finish(a);
        int codeB = Finish(b);
        ASSERT_EQ(codeA, 0) << Text(errA);
        ASSERT_EQ(codeB, 0) << Text(errB);

        auto now = ReadFile(rom);
        ASSERT_EQ(now.size(), original.size());
        ASSERT_EQ(now[kLives], lives);
        ASSERT_EQ(now[kRolls], rolls);
        ASSERT_EQ(testutil::DiffOffsets(original, now), (std::vector<std::size_t>{kLives, kRolls}));
        ASSERT_EQ(ReadFile(backup), original);
    }
}

TEST_F(CliLockTest, SetGivesUpAfterItsWaitAndWritesNothing) {
    WriteFile(rom, original);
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

    const auto wait = std::chrono::milliseconds(200);
    const auto previous = skyreef::SetLockWait(wait);
    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out, err;
    int code = skyreef::cli::Run({"set", rom, "lives=7"}, out, err);
    const auto waited = std::chrono::steady_clock::now() - start;
    skyreef::SetLockWait(previous);
    close(release[1]);
    EXPECT_EQ(Finish(holder), 0);

    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.str(), "skyreef-cli: File in use by another program: " + rom + "\n");
    EXPECT_TRUE(out.str().empty()) << out.str();
    EXPECT_GE(waited, wait);
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_FALSE(std::filesystem::exists(backup));

    // The lock goes with the program that held it.
    std::ostringstream out2, err2;
    EXPECT_EQ(skyreef::cli::Run({"set", rom, "lives=7"}, out2, err2), 0) << err2.str();
    EXPECT_EQ(ReadFile(rom)[kLives], 7);
}
