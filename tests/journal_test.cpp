// A journaled write that changes the image's size leaves, across a kill at
// any system call, all the old content and size or all the new.
#include "bytefile.h"
#include "fileops.h"
#include "journal.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;

#ifndef _WIN32
namespace {

int g_calls = 0;
int g_killAt = 0;

void MaybeDie() {
    if (++g_calls == g_killAt) {
        ::kill(::getpid(), SIGKILL);
    }
}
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
            ASSERT_LT(at, 100);
            WriteFile(image, old);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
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
            if (!WIFSIGNALED(status)) {
                EXPECT_EQ(now, c.expected);
                break;
            }
            ++kills;
            EXPECT_TRUE(now == old || now == c.expected) << now.size() << " bytes";
        }
        EXPECT_GT(kills, 3);
    }
}
#endif
