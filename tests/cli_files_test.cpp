// What the command-line tool does with paths that are not plain files: bad
// backups, outputs it must not replace, inputs it must not wait on, and a
// ROM renamed over while set writes it.
#include "clitestutil.h"
#include "commands.h"
#include "fileops.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using testutil::ReadFile;
using testutil::WriteFile;

using clitest::Cli;
using clitest::kLives;
using clitest::kRolls;
using clitest::Result;

namespace {

/// Runs the command in a child process, so one that waits on a FIFO is
/// killed by its alarm and fails the test instead of hanging it.
/// unprivileged: as testutil::RunUnprivileged's user. Windows has no FIFOs
/// to wait on and no users to drop to: there the command runs here.
Result CliInChild(const std::vector<std::string>& args, bool unprivileged = false) {
#ifdef _WIN32
    static_cast<void>(unprivileged);
    return Cli(args);
#else
    int fds[2];
    if (pipe(fds) != 0) {
        return {-2, "", "pipe failed"};
    }
    auto body = [&] {
        close(fds[0]);
        alarm(10);
        Result r = Cli(args);
        std::string text = r.out + '\0' + r.err;
        skyreef::WriteAll(fds[1], text.data(), text.size());
        return r.code;
    };
    int code = -1;
    if (unprivileged) {
        code = testutil::RunUnprivileged(body);
    } else if (pid_t pid = fork(); pid == 0) {
        _exit(body());
    } else {
        int status = 0;
        waitpid(pid, &status, 0);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    auto nul = text.find('\0');
    if (nul == std::string::npos) {
        return {code, "", "(the child wrote nothing)"};
    }
    return {code, text.substr(0, nul), text.substr(nul + 1)};
#endif
}

enum class Thing { Folder, DanglingLink, Fifo, Device, Socket };

/// A symbolic link at path to target. Windows lets only some accounts make
/// one (an administrator, or any with developer mode on): false there, with
/// why, when this one may not.
bool MakeLink(const std::string& target, const std::string& path, std::string* why) {
#ifdef _WIN32
    // Straight to Windows: the C++ library makes no links there. Wine's call
    // reports success without making one, so only a link seen counts.
    const std::wstring link = std::filesystem::path(path).wstring();
    if (!::CreateSymbolicLinkW(link.c_str(), std::filesystem::path(target).wstring().c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        *why =
            "cannot make a symbolic link (Windows error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *why = "the system reported a symbolic link made, yet none is there";
        return false;
    }
#else
    static_cast<void>(why);
    std::filesystem::create_symlink(target, path);
#endif
    return true;
}

/// Empty where this account may make symbolic links in dir; else why not.
std::string NoLinksIn(const testutil::TempDir& dir) {
    const std::string probe = dir.File("link-probe");
    std::string why;
    if (MakeLink(probe + "-nowhere", probe, &why)) {
        std::filesystem::remove(probe);
    }
    return why;
}

/// Makes a thing that is not a regular file at path; false, with why, when
/// it could not.
bool Make(Thing thing, const std::string& path, std::string* why) {
    switch (thing) {
    case Thing::Folder:
        std::filesystem::create_directory(path);
        return true;
    case Thing::DanglingLink:
        return MakeLink(path + "-nowhere", path, why);
    case Thing::Fifo:
        return testutil::MakeFifo(path) || (*why = "mkfifo failed", false);
    case Thing::Device:
        return testutil::MakeNullDevice(path) ||
               (*why = std::string("cannot make a device: ") + std::strerror(errno), false);
    case Thing::Socket:
        return testutil::MakeSocket(path) || (*why = "cannot make a socket there", false);
    }
    return false;
}

const char* KindText(Thing thing) {
    switch (thing) {
    case Thing::Folder:
        return "a folder";
    case Thing::DanglingLink:
        return "a link to nothing";
    case Thing::Fifo:
        return "a FIFO";
    case Thing::Device:
        return "a device";
    case Thing::Socket:
        return "a socket";
    }
    return "";
}

#ifdef _WIN32
// No FIFO, device node or socket can stand in a Windows folder.
constexpr Thing kAllThings[] = {Thing::Folder, Thing::DanglingLink};
#else
constexpr Thing kAllThings[] = {Thing::Folder, Thing::DanglingLink, Thing::Fifo, Thing::Device,
                                Thing::Socket};
#endif

/// What stands at path, without following a link: kind, identity, size,
/// link target and a regular file's content. Equal snapshots: untouched.
std::string Snapshot(const std::string& path) {
#ifdef _WIN32
    // The file layer's own lstat: the file's index stands for its inode.
    skyreef::FileStat info{};
    if (skyreef::FileCalls::System().lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    std::ostringstream s;
    s << (info.st_mode & S_IFMT) << " " << info.st_dev << " " << info.st_ino << " " << info.st_size;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (!error) {
        s << " " << written.time_since_epoch().count();
    }
#else
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    std::ostringstream s;
    s << (info.st_mode & S_IFMT) << " " << info.st_ino << " " << info.st_rdev << " " << info.st_size
      << " " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
#endif
    if (S_ISLNK(info.st_mode)) {
        s << " -> " << std::filesystem::read_symlink(path).string();
    }
    if (S_ISREG(info.st_mode)) {
        auto bytes = ReadFile(path);
        s << " " << std::string(bytes.begin(), bytes.end());
    }
    if (S_ISDIR(info.st_mode)) {
        s << " entries " << std::distance(std::filesystem::directory_iterator(path), {});
    }
    return s.str();
}

std::set<std::string> Entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

class CliFilesTest : public clitest::RomTest {
protected:
    CliFilesTest() : RomTest("skyreef-cli-files", "game.nes", 5) {}

    /// Every command that writes an output, each writing out with --force,
    /// after an edit and its IPS patch that apply can use.
    std::vector<std::vector<std::string>> CommandsWriting(const std::string& out) {
        EXPECT_EQ(Cli({"set", rom, "rolls=3"}).code, 0);
        patch = dir.File("edit.ips");
        EXPECT_EQ(Cli({"patch", rom, "--ips", patch}).code, 0);
        return {
            {"apply", backup, patch, out, "--force"},
            {"patch", rom, "--ips", out, "--force"},
            {"patch", rom, "--bps", out, "--force"},
            {"map", rom, out, "--pictures", clitest::PicturesDir(), "--force"},
        };
    }
    std::string patch;
};

} // namespace

TEST_F(CliFilesTest, SetRefusesABackupPathThatHoldsNoUsableBackup) {
    const std::string noLinks = NoLinksIn(dir);
    struct Case {
        std::string name;
        std::function<bool(const std::string& path, std::string* why)> make;
        std::string message;
        bool retakeWorks; // --retake-backup may replace it
    };
    std::vector<Case> cases;
    for (Thing thing : kAllThings) {
        if (thing == Thing::DanglingLink && !noLinks.empty()) {
            continue; // this account makes no links: the row is left out
        }
        std::string kind = KindText(thing);
        std::string message = thing == Thing::DanglingLink
                                  ? "Backup is a link to nothing (move it away)"
                                  : "Backup is " + kind + ", not a file (move it away)";
        cases.push_back(
            {kind, [thing](const std::string& p, std::string* why) { return Make(thing, p, why); },
             message, false});
    }
    if (noLinks.empty()) {
        cases.push_back(
            {"a link to the image itself",
             [&](const std::string& p, std::string* why) { return MakeLink(rom, p, why); },
             "Backup is the image itself (move it away)", false});
    }
    cases.push_back({"an empty file",
                     [](const std::string& p, std::string*) {
                         WriteFile(p, {});
                         return true;
                     },
                     "Backup does not fit the image (0 bytes, the image has 24576; "
                     "--retake-backup replaces it)",
                     true});
    cases.push_back({"a file of another size",
                     [&](const std::string& p, std::string*) {
                         WriteFile(p,
                                   std::vector<std::uint8_t>(original.begin(), original.end() - 1));
                         return true;
                     },
                     "Backup does not fit the image (24575 bytes, the image has 24576; "
                     "--retake-backup replaces it)",
                     true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(backup);
        std::string why;
        ASSERT_TRUE(c.make(backup, &why)) << why;
        const std::string before = Snapshot(backup);
        const auto names = Entries(dir.Path());
        for (bool retake : {false, true}) {
            SCOPED_TRACE(retake ? "with --retake-backup" : "without --retake-backup");
            std::vector<std::string> args = {"set", rom, "lives=7", "level=2:slot=1:code=0A"};
            if (retake) {
                args.push_back("--retake-backup");
            }
            Result r = CliInChild(args);
            if (retake && c.retakeWorks) {
                EXPECT_EQ(r.code, 0) << r.err;
                EXPECT_EQ(r.out.rfind("Backup retaken: " + backup + "\n", 0), 0u) << r.out;
                EXPECT_EQ(ReadFile(backup), original);
                WriteFile(rom, original);
                continue;
            }
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "skyreef-cli: " + c.message + ": " + backup + "\n");
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_EQ(ReadFile(rom), original);
            EXPECT_EQ(Snapshot(backup), before);
            EXPECT_EQ(Entries(dir.Path()), names);
        }
    }
    if (!noLinks.empty()) {
        GTEST_SKIP() << "the rows with links were left out: " << noLinks;
    }
}

TEST_F(CliFilesTest, SetRefusesABackupItCannotRead) {
    SKIP_ON_WINDOWS("no mode makes a file unreadable to its owner there");
    WriteFile(backup, original);
    for (const auto& p : {dir.Path().string(), rom, backup}) {
        testutil::GiveToUnprivilegedUser(p);
    }
    // Write-only: unreadable, yet --retake-backup may still replace it.
    ASSERT_EQ(chmod(backup.c_str(), 0200), 0);
    Result r = CliInChild({"set", rom, "lives=7"}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "skyreef-cli: Backup cannot be read (File access denied; --retake-backup "
                     "replaces it): " +
                         backup + "\n");
    EXPECT_EQ(ReadFile(rom), original);

    // Retaking replaces it, as the message says.
    r = CliInChild({"set", rom, "lives=7", "--retake-backup"}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(backup), original);
    EXPECT_EQ(ReadFile(rom)[kLives], 7);
}

TEST_F(CliFilesTest, SetTellsWhyTheBackupCouldNotBeWritten) {
    skyreef::FileCalls calls = skyreef::Calls();
    calls.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    skyreef::FileCalls previous = skyreef::SetFileCalls(calls);
    Result r = Cli({"set", rom, "lives=7"});
    skyreef::SetFileCalls(previous);

    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "skyreef-cli: Cannot write the backup (Disk full): " + backup + "\n");
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"game.nes"});
}

TEST_F(CliFilesTest, OutputsAreOnlyNewPathsOrRegularFiles) {
    const std::string out = dir.File("out");
    const auto commands = CommandsWriting(out);
    const std::string noLinks = NoLinksIn(dir);
    for (Thing thing : kAllThings) {
        if (thing == Thing::DanglingLink && !noLinks.empty()) {
            continue; // this account makes no links: the row is left out
        }
        SCOPED_TRACE(KindText(thing));
        std::filesystem::remove_all(out);
        std::string why;
        ASSERT_TRUE(Make(thing, out, &why)) << why;
        const std::string before = Snapshot(out);
        const auto names = Entries(dir.Path());
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + " " + args[2]);
            Result r = CliInChild(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, std::string("skyreef-cli: Refusing to write over ") + KindText(thing) +
                                 " (only a regular file is replaced): " + out + "\n");
            EXPECT_EQ(Snapshot(out), before);
            EXPECT_EQ(Entries(dir.Path()), names);
        }
    }

    // A link to a regular file is followed: the file is replaced, the link stays.
    std::filesystem::remove_all(out);
    const std::string target = dir.File("target.nes");
    WriteFile(target, {1, 2, 3});
    if (!noLinks.empty()) {
        GTEST_SKIP() << "the rows with links were left out: " << noLinks;
    }
    std::string why;
    ASSERT_TRUE(MakeLink(target, out, &why)) << why;
    Result r = Cli({"apply", backup, patch, out, "--force"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(out));
    EXPECT_EQ(ReadFile(target), ReadFile(rom));
}

TEST_F(CliFilesTest, AnOutputThatCannotBeWrittenLeavesNothingBehind) {
    const std::string out = dir.File("out");
    const auto commands = CommandsWriting(out);
    // Every write fails, as on a full disk; the tool writes nothing else here.
    skyreef::FileCalls calls = skyreef::Calls();
    calls.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    for (bool existing : {false, true}) {
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + (existing ? " over a file" : " to a new path"));
            std::filesystem::remove(out);
            if (existing) {
                WriteFile(out, {9, 9, 9});
            }
            const auto names = Entries(dir.Path());
            skyreef::FileCalls previous = skyreef::SetFileCalls(calls);
            Result r = Cli(args);
            skyreef::SetFileCalls(previous);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "skyreef-cli: Disk full: " + out + "\n");
            EXPECT_EQ(Entries(dir.Path()), names); // no temporary file, no half output
            if (existing) {
                EXPECT_EQ(ReadFile(out), (std::vector<std::uint8_t>{9, 9, 9}));
            }
        }
    }
}

TEST_F(CliFilesTest, PatchRefusesTwoOutputsThatAreOneFile) {
    const std::string ips = dir.File("p");
    WriteFile(ips, {9});
    std::filesystem::create_hard_link(ips, dir.File("hard"));
    std::vector<std::string> names = {dir.File(".") + "/p", dir.File("hard"),
                                      dir.File("sub") + "/../p"};
    const std::string noLinks = NoLinksIn(dir);
    if (noLinks.empty()) {
        std::string why;
        ASSERT_TRUE(MakeLink(ips, dir.File("link"), &why)) << why;
        names.push_back(dir.File("link"));
    }
    for (const std::string& bps : names) {
        SCOPED_TRACE(bps);
        std::filesystem::create_directory(dir.File("sub"));
        Result r = Cli({"patch", rom, "--ips", ips, "--bps", bps, "--force"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("--ips and --bps name the same file"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(ips), std::vector<std::uint8_t>{9});
    }
    if (!noLinks.empty()) {
        GTEST_SKIP() << "the row with a link was left out: " << noLinks;
    }
}

TEST_F(CliFilesTest, InputsThatAreNotRegularFilesFailAtOnce) {
    WriteFile(backup, original);
    const std::string patch = dir.File("edit.ips");
    ASSERT_EQ(Cli({"patch", rom, "--ips", patch}).code, 0);
    // Over the limit for files read whole, yet costing no disk space.
    const std::string huge = dir.File("huge.nes");
    WriteFile(huge, {});
    std::filesystem::resize_file(huge, (64u << 20) + 1);
    const std::string out = dir.File("out");

    const std::string tooLarge = "File too large (over 64 MiB): " + huge;
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int code = 1; // diff's 1 says the images differ: it cannot compare with 2
    };
    std::vector<Case> cases = {
        {{"diff", huge, backup}, tooLarge, 2},
        {{"apply", rom, huge, out}, tooLarge},
    };
#ifndef _WIN32 // no FIFOs on Windows
    const std::string fifo = dir.File("fifo.nes");
    ASSERT_TRUE(testutil::MakeFifo(fifo));
    const std::string notFile = "Not a regular file (a FIFO): " + fifo;
    cases.insert(cases.begin(),
                 {
                     {{"info", fifo}, notFile},
                     {{"set", fifo, "lives=1"}, notFile},
                     {{"diff", fifo, backup}, notFile, 2},
                     {{"diff", rom, fifo}, notFile, 2},
                     {{"map", fifo, out, "--pictures", clitest::PicturesDir()}, notFile},
                     {{"apply", fifo, patch, out}, notFile},
                     {{"apply", rom, fifo, out}, notFile},
                     {{"patch", rom, "--bps", out, "--from", fifo}, notFile},
                 });
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Result r = CliInChild(c.args);
        EXPECT_EQ(r.code, c.code) << "-1: killed by its alarm, waiting on the FIFO";
        EXPECT_EQ(r.err, "skyreef-cli: " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_EQ(ReadFile(rom), original);
}

namespace {

// The rename a test has done in the middle of set's first write to the ROM.
struct RenameDuringWrite {
    static inline std::string from;
    static inline std::string to;
    static inline decltype(skyreef::FileStat::st_ino) romInode = 0;
    static inline bool done = false;
    static inline bool renamed = false;

    static ssize_t Write(int fd, const void* data, size_t size) {
        const skyreef::FileCalls& system = skyreef::FileCalls::System();
        skyreef::FileStat info{};
        if (!done && system.fstat(fd, &info) == 0 && info.st_ino == romInode) {
            done = true;
            renamed = system.rename(from.c_str(), to.c_str()) == 0;
#ifndef _WIN32
            if (!renamed) {
                ADD_FAILURE() << "rename failed";
            }
#endif
        }
        return system.write(fd, data, size);
    }
};

} // namespace

TEST_F(CliFilesTest, SetFailsWhenTheRomIsReplacedWhileItIsWritten) {
    const std::string other = dir.File("other.nes");
    const auto otherBytes = testutil::PatternBytes(original.size(), 6);
    WriteFile(other, otherBytes);
    skyreef::FileStat info{};
    ASSERT_EQ(skyreef::FileCalls::System().stat(rom.c_str(), &info), 0);
    RenameDuringWrite::from = other;
    RenameDuringWrite::to = rom;
    RenameDuringWrite::romInode = info.st_ino;
    RenameDuringWrite::done = false;
    RenameDuringWrite::renamed = false;

    skyreef::FileCalls calls = skyreef::Calls();
    calls.write = &RenameDuringWrite::Write;
    skyreef::FileCalls previous = skyreef::SetFileCalls(calls);
    Result r = Cli({"set", rom, "lives=7", "rolls=8"});
    skyreef::SetFileCalls(previous);

    ASSERT_TRUE(RenameDuringWrite::done);
#ifdef _WIN32
    if (!RenameDuringWrite::renamed) {
        // Windows may refuse to replace a file that is open, which the file
        // layer counts on there: set then writes the ROM it opened, whole,
        // and the other file stays where it was.
        EXPECT_EQ(r.code, 0) << r.err;
        auto edited = original;
        edited[kLives] = 7;
        edited[kRolls] = 8;
        EXPECT_EQ(ReadFile(rom), edited);
        EXPECT_EQ(ReadFile(other), otherBytes);
        return;
    }
#endif
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "skyreef-cli: " + rom + " was replaced while it was being written\n");
    EXPECT_EQ(r.out.find("lives:"), std::string::npos) << r.out;
    // The file now at the path was never touched.
    EXPECT_EQ(ReadFile(rom), otherBytes);
}
