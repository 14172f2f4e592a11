// The files kept beside an image never harm it: a journal is put back only
// onto the content it was written for, what is not ours at the journal's
// name is left alone, and the clean original is taken only from an image
// this editor has not changed.
#include "backup.h"
#include "clitestutil.h"
#include "fileops.h"
#include "journal.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <zlib.h>
#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using clitest::Cli;
using testutil::ReadFile;
using testutil::WriteFile;
namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

// The inode of the image a killed child writes, and how many of its
// writes to it have gone through.
ino_t g_imageInode = 0;
// Counts only writes whose descriptor has g_imageInode, so journal writes never count. Only forked
// children install the hook, so each child gets its own copy, still 0, and the parent's count
// never moves.
int g_imageWrites = 0;

/// Dies at the second write to the image: the journal is whole and synced,
/// the image half new.
ssize_t KillAtSecondImageWrite(int fd, const void* data, size_t size) {
    // The file is identified by inode rather than by path, because the write call receives only a
    // descriptor.
    struct stat info {};
    // The count goes up only after the inode matches, because && short-circuits. On the second
    // image write, SIGKILL stops the process before that write is passed on. The first image write
    // has landed and the second never does.
    if (::fstat(fd, &info) == 0 && info.st_ino == g_imageInode && ++g_imageWrites == 2) {
        ::kill(::getpid(), SIGKILL);
    }
    // Every other write goes to the real call unchanged, including the journal's writes and the
    // first image write.
    return skyreef::FileCalls::System().write(fd, data, size);
}

// This is a plain suffix test on C strings.
bool EndsWith(const char* text, const char* end) {
    const std::size_t a = std::strlen(text), b = std::strlen(end);
    // Checking a >= b first keeps text + a - b from pointing before the start of text when end is
    // the longer string.
    return a >= b && std::strcmp(text + a - b, end) == 0;
}

/// A disk with no room left for the clean original.
int NoRoomForTheOriginal(const char* from, const char* to, unsigned int flags) {
    // Only renames whose target name ends in "_original" fail. Every other rename still works, so
    // the backup and the edit go through.
    if (EndsWith(to, "_original")) {
        errno = ENOSPC;
        return -1;
    }
    // The test installs this hook for rename2 and the next one for rename. The failure therefore
    // holds whichever of the two the file layer uses.
    return skyreef::FileCalls::System().rename2(from, to, flags);
}
// This does the same as NoRoomForTheOriginal, for the two-argument rename.
int NoRoomForTheOriginalPlain(const char* from, const char* to) {
    if (EndsWith(to, "_original")) {
        errno = ENOSPC;
        return -1;
    }
    // Renames to any other target pass through to the real call.
    return skyreef::FileCalls::System().rename(from, to);
}

/// A disk with room for neither the clean original nor the journal.
bool NoRoomFor(const char* to) {
    // A target ending in either "_original" or "_journal" counts as a companion that finds no
    // room.
    return EndsWith(to, "_original") || EndsWith(to, "_journal");
}
// This is the rename2 variant of the no-room disk.
int NoRoomForEither(const char* from, const char* to, unsigned int flags) {
    if (NoRoomFor(to)) {
        errno = ENOSPC;
        return -1;
    }
    return skyreef::FileCalls::System().rename2(from, to, flags);
}
// This is the plain rename variant.
int NoRoomForEitherPlain(const char* from, const char* to) {
    if (NoRoomFor(to)) {
        errno = ENOSPC;
        return -1;
    }
    return skyreef::FileCalls::System().rename(from, to);
}
// linkat is failed as well, so a companion that is made by linking a temporary file into place
// also meets the full disk.
int NoRoomForEitherLink(int fromDir, const char* from, int toDir, const char* to, int flags) {
    if (NoRoomFor(to)) {
        errno = ENOSPC;
        return -1;
    }
    // Links to other names go through unchanged.
    return skyreef::FileCalls::System().linkat(fromDir, from, toDir, to, flags);
}

/// A folder where no new file can be made.
int NoNewFiles(const char* path, int flags, mode_t mode) {
    // O_TMPFILE spans more than one bit on Linux, so all of its bits must be present to match. A
    // nonzero test would also catch O_DIRECTORY. Opens that create nothing still pass, so the
    // image and the backup can still be read and written.
    if ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0) {
        errno = EACCES;
        return -1;
    }
    // Opens without O_CREAT or O_TMPFILE reach the real open call unchanged.
    return skyreef::FileCalls::System().open(path, flags, mode);
}

/// Closing the image reports an error, as a network file system may.
int FailingImageClose(int fd) {
    // The inode is taken before the close, because after close the descriptor can no longer be
    // asked about.
    struct stat info {};
    const bool image = ::fstat(fd, &info) == 0 && info.st_ino == g_imageInode;
    // The descriptor is really closed even for the image, so nothing leaks. Only the result that
    // is reported is false.
    const int status = skyreef::FileCalls::System().close(fd);
    if (image) {
        // EIO is set after the real close, so errno from that close cannot overwrite it.
        errno = EIO;
        return -1;
    }
    return status;
}

/// The calls given in force for a scope.
class Calls {
public:
    // The hooks always start from the system calls, not from whatever is installed now. Nested
    // scopes therefore do not stack their changes.
    explicit Calls(const std::function<void(skyreef::FileCalls&)>& change) {
        skyreef::FileCalls calls = skyreef::FileCalls::System();
        change(calls);
        // The calls that were in force are kept and put back by the destructor, even when an
        // assertion leaves the scope early.
        previous_ = skyreef::SetFileCalls(calls);
    }
    ~Calls() { skyreef::SetFileCalls(previous_); }
    // Copying is deleted so that no two objects restore the same previous calls twice.
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

private:
    skyreef::FileCalls previous_;
};

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    // Returns 0 when stat fails, so the hooks then compare against inode 0.
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class CompanionsTest : public clitest::RomTest {
protected:
    CompanionsTest() : RomTest("skyreef-cli-companions", "g.nes", 29) {}

    // Both companion paths are derived from rom alone.
    std::string Journal() const { return skyreef::JournalPath(rom); }
    std::string Aside() const { return skyreef::UnmatchedJournalPath(rom); }

    /// The image once set_ has done its work.
    std::vector<std::uint8_t> Edited() const {
        // The three changes match the arguments that KillSetHalfWay gives to set.
        auto bytes = original;
        bytes[clitest::TileAt(1, 1)] = 0xAA;
        bytes[clitest::kLives] = 9;
        bytes[clitest::kRolls] = 4;
        return bytes;
    }

    /// Runs set_ in a child killed half-way through writing the image, and
    /// keeps what it left: the image half new and its journal.
    void KillSetHalfWay() {
        // The child is forked so that the SIGKILL ends only the child, and the parent can examine
        // what it left.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The inode is read after the fork, from the image that the child's set will write.
            g_imageInode = InodeOf(rom);
            Calls calls([](skyreef::FileCalls& c) { c.write = &KillAtSecondImageWrite; });
            // _exit runs only if set finishes without being killed. The WIFSIGNALED check below
            // then fails.
            _exit(Cli({"set", rom, "level=1:slot=1:code=AA", "lives=9", "rolls=4"}).code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must have died from a signal. A normal exit would mean the second image write
        // never happened.
        ASSERT_TRUE(WIFSIGNALED(status));
        halfWritten = ReadFile(rom);
        journal = ReadFile(Journal());
        // A half-written image differs from the original and from the finished edit. This proves
        // the kill fell between the two writes.
        ASSERT_NE(halfWritten, original);
        ASSERT_NE(halfWritten, Edited());
    }

    std::vector<std::uint8_t> halfWritten;
    std::vector<std::uint8_t> journal;
};

} // namespace

TEST_F(CompanionsTest, AJournalIsPutBackOnlyOntoTheContentItWasWrittenFor) {
    // The replacement image has the same size as the ROM but a different pattern, so only its
    // content tells it apart.
    const auto other = testutil::PatternBytes(kImageSize, 77);
    struct Case {
        const char* what;
        std::function<std::string()> change; // returns the image's path now
        // The old bytes put back; the image left as it is, the journal
        // gone (its write had reached its end); or the journal kept aside.
        enum { PutBack, Stands, KeptAside } outcome;
    };
    const Case cases[] = {
        {"the image replaced by a copy", [&] {
             WriteFile(rom, other);
             return rom;
         }, Case::KeptAside},
        {"the image deleted, then a copy made in its place", [&] {
             fs::remove(rom);
             WriteFile(rom, other);
             return rom;
         }, Case::KeptAside},
        {"image and journal copied to another file (a new inode, as a remount)", [&] {
             const std::string moved = dir.File("moved.nes");
             fs::copy_file(rom, moved);
             fs::copy_file(Journal(), skyreef::JournalPath(moved));
             fs::remove(rom);
             fs::remove(Journal());
             return moved;
         }, Case::PutBack},
        {"a later set through a hard link in another folder", [&] {
             fs::create_directory(dir.File("linked"));
             const std::string linked = dir.File("linked/h.nes");
             fs::create_hard_link(rom, linked);
             EXPECT_EQ(Cli({"set", linked, "rolls=7"}).code, 0);
             return rom;
         }, Case::KeptAside},
        {"the same set, done through a hard link in another folder", [&] {
             fs::create_directory(dir.File("linked"));
             const std::string linked = dir.File("linked/h.nes");
             fs::create_hard_link(rom, linked);
             EXPECT_EQ(Cli({"set", linked, "level=1:slot=1:code=AA", "lives=9", "rolls=4"}).code, 0);
             EXPECT_EQ(ReadFile(rom), Edited());
             return rom;
         }, Case::Stands},
    };
    // The fixture has no iNES header, which info names after any journal.
    auto noHeader = [](const std::string& image) {
        return "skyreef-cli: " + image +
               " has no iNES header: the bytes at the edited places may be something else.\n";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied each round, so no companion is left over from the previous case.
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            fs::remove_all(entry.path());
        }
        WriteFile(rom, original);
        ASSERT_NO_FATAL_FAILURE(KillSetHalfWay());
        const std::string image = c.change();
        const auto before = ReadFile(image);

        const clitest::Result info = Cli({"info", image});
        ASSERT_EQ(info.code, 0) << info.err;
        // Under every outcome, info leaves no journal at the image's name. It has been applied,
        // removed, or renamed aside.
        EXPECT_FALSE(fs::exists(skyreef::JournalPath(image)));
        if (c.outcome != Case::KeptAside) {
            EXPECT_EQ(ReadFile(image), c.outcome == Case::PutBack ? original : before);
            EXPECT_EQ(info.err, noHeader(image));
            EXPECT_FALSE(fs::exists(skyreef::UnmatchedJournalPath(image)));
            continue;
        }
        // Left as it was, the journal kept aside and told once.
        EXPECT_EQ(ReadFile(image), before);
        const std::string aside = skyreef::UnmatchedJournalPath(image);
        EXPECT_EQ(ReadFile(aside), journal);
        EXPECT_EQ(info.err, "skyreef-cli: " + skyreef::JournalPath(image) + " does not fit " +
                                image + " and was not put back; it was kept as " + aside + "\n" +
                                noHeader(image));
        // The second info prints only the header warning, because the journal now sits at the
        // aside name and is not reported again.
        EXPECT_EQ(Cli({"info", image}).err, noHeader(image));
    }
}

TEST_F(CompanionsTest, ACraftedJournalWhoseRunOverflowsIsKeptAsideAndJamsNothing) {
    ASSERT_NO_FATAL_FAILURE(KillSetHalfWay());
    // The first run's offset (after the mark, kind, two sizes, a CRC and the
    // count) made to overflow with its length; the journal's own CRC made
    // right again.
    auto crafted = journal;
    // This puts the first run's offset at byte 41 of the journal.
    const std::size_t runOffset = 16 + 1 + 8 + 8 + 4 + 4;
    // Byte 41 becomes 0xF8 and bytes 42 to 48 become 0xFF.
    for (int i = 0; i < 8; ++i) {
        crafted[runOffset + i] = i == 0 ? 0xF8 : 0xFF;
    }
    // The last four bytes hold the CRC-32 of everything before them, stored lowest byte first.
    const std::size_t body = crafted.size() - 4;
    // Without a matching CRC, the journal would be rejected for its checksum and the overflow
    // would never be examined.
    const uLong crc = crc32(0L, crafted.data(), static_cast<uInt>(body));
    for (int i = 0; i < 4; ++i) {
        crafted[body + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    WriteFile(Journal(), crafted);

    const clitest::Result info = Cli({"info", rom});
    EXPECT_EQ(info.code, 0) << info.err;
    // The image is left half-written: the run is never applied.
    EXPECT_EQ(ReadFile(rom), halfWritten);
    EXPECT_EQ(ReadFile(Aside()), crafted);
    // Later commands run normally, so the crafted journal blocks nothing once it is set aside.
    EXPECT_EQ(Cli({"info", rom}).code, 0);
    EXPECT_EQ(Cli({"set", rom, "lives=9"}).code, 0);
}

TEST_F(CompanionsTest, WhatIsNotOursAtTheJournalsNameIsLeftAndASetRefusesNamingIt) {
    const std::string other = dir.File("notes.txt");
    const std::vector<std::uint8_t> notes = {'m', 'i', 'n', 'e', '\n'};
    struct Case {
        const char* what;
        std::function<bool()> make; // false: the system does not let us
    };
    const Case cases[] = {
        {"a small file of the user's", [&] { WriteFile(Journal(), notes); return true; }},
        {"a large file of the user's", [&] {
             WriteFile(Journal(), testutil::PatternBytes(70000, 3));
             return true;
         }},
        {"a hard link to another file", [&] {
             WriteFile(other, notes);
             fs::create_hard_link(other, Journal());
             return true;
         }},
        {"a symbolic link to another file", [&] {
             WriteFile(other, notes);
             fs::create_symlink(other, Journal());
             return true;
         }},
        {"a folder", [&] { return fs::create_directory(Journal()); }},
        {"a FIFO", [&] { return testutil::MakeFifo(Journal()); }},
        {"a device", [&] { return testutil::MakeNullDevice(Journal()); }},
    };
    // Each case starts from the original image with nothing at the journal's name and no other
    // file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Journal());
        fs::remove(other);
        WriteFile(rom, original);
        // make returns false when this system will not create that kind of file.
        if (!c.make()) {
            continue; // a kind this system cannot make here
        }
        const unsigned kind = testutil::FileTypeAt(Journal());
        // symlink_status does not follow links, so a link to a regular file counts as not regular
        // here. Its target is checked through other below.
        const bool regular = fs::is_regular_file(fs::symlink_status(Journal()));
        const auto content = regular ? ReadFile(Journal()) : std::vector<std::uint8_t>{};

        // info still succeeds. It neither reads nor moves the foreign file.
        EXPECT_EQ(Cli({"info", rom}).code, 0);
        const clitest::Result set = Cli({"set", rom, "lives=5"});
        // set refuses, with exit code 1, rather than replace or write through the foreign file.
        EXPECT_EQ(set.code, 1);
        EXPECT_EQ(set.err,
                  "skyreef-cli: " + Journal() + " is not this editor's journal; move it away\n");
        EXPECT_EQ(ReadFile(rom), original);
        // The kind at the path is unchanged, so nothing was replaced, removed or followed.
        EXPECT_EQ(testutil::FileTypeAt(Journal()), kind);
        if (regular) {
            EXPECT_EQ(ReadFile(Journal()), content);
        }
        if (fs::exists(other)) {
            EXPECT_EQ(ReadFile(other), notes);
        }
    }
}

TEST_F(CompanionsTest, AnotherUsersJournalIsNeverObeyed) {
    // Only root can drop to another user to write the journal.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to write the journal as another user";
    }
    ASSERT_NO_FATAL_FAILURE(KillSetHalfWay());
    // The journal that root's killed child wrote is removed, so the next one is owned by the other
    // user.
    fs::remove(Journal());
    // The folder is opened to all users so the unprivileged user can create the journal in it.
    fs::permissions(dir.Path(), fs::perms::all);
    const std::string journalPath = Journal();
    const auto bytes = journal;
    ASSERT_EQ(testutil::RunUnprivileged([&] {
                  try {
                      WriteFile(journalPath, bytes);
                      return 0;
                  } catch (...) {
                      return 1;
                  }
              }),
              0);
    // info neither applies this journal nor moves it aside: both files keep their bytes.
    EXPECT_EQ(Cli({"info", rom}).code, 0);
    EXPECT_EQ(ReadFile(rom), halfWritten);
    EXPECT_EQ(ReadFile(Journal()), journal);
    const clitest::Result set = Cli({"set", rom, "lives=5"});
    EXPECT_EQ(set.code, 1);
    EXPECT_NE(set.err.find(Journal() + " is not this editor's journal"), std::string::npos)
        << set.err;
    EXPECT_EQ(ReadFile(rom), halfWritten);
}

TEST_F(CompanionsTest, TheCleanOriginalIsTakenOnlyFromAnImageThisEditorHasNotChanged) {
    // The clean original sits beside the real image, under the image's name with "_original"
    // added.
    const std::string kept = rom + "_original";
    {
        SCOPED_TRACE("through a symbolic link: the real file's original");
        const std::string link = dir.File("link.nes");
        fs::create_symlink(rom, link);
        // The set runs through the link, yet the original is made beside the link's target.
        ASSERT_EQ(Cli({"set", link, "lives=9"}).code, 0);
        ASSERT_EQ(Cli({"set", rom, "rolls=2"}).code, 0);
        EXPECT_FALSE(fs::exists(link + "_original"));
        EXPECT_EQ(ReadFile(kept), original);
        // An output over it, through the link's name, is the real file's companion.
        const clitest::Result r = Cli({"patch", link, "--against-backup", "--ips", kept, "--force"});
        EXPECT_EQ(r.err, "skyreef-cli: Refusing to write over the image's clean original: " + kept +
                             "\n");
        EXPECT_EQ(ReadFile(kept), original);
        fs::remove(link);
    }
    {
        SCOPED_TRACE("through a backup that is a link to the original");
        fs::remove(backup);
        // The backup is replaced by a link to the original.
        fs::create_symlink(kept, backup);
        const clitest::Result r = Cli({"set", rom, "--retake-backup", "rolls=3"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "skyreef-cli: Backup is one of the files kept beside the image (move "
                         "it away): " + backup + "\n");
        // The window's Open ROM copies the image over the backup the same way.
        EXPECT_FALSE(skyreef::CreateBackup(rom));
        EXPECT_EQ(ReadFile(kept), original);
    }
    {
        SCOPED_TRACE("after a first set with no room for it");
        fs::remove(backup);
        fs::remove(kept);
        WriteFile(rom, original);
        {
            // Only the rename to the "_original" name fails, so the first set still succeeds with
            // a warning.
            Calls calls([](skyreef::FileCalls& c) {
                c.rename2 = &NoRoomForTheOriginal;
                c.rename = &NoRoomForTheOriginalPlain;
            });
            const clitest::Result first = Cli({"set", rom, "lives=9"});
            EXPECT_EQ(first.code, 0) << first.err;
            EXPECT_EQ(first.err, "skyreef-cli: The clean original could not be made (Disk full): " +
                                     kept + "; patch and diff start from the backup\n");
        }
        // The second set sees an image that has already been edited, so it makes no original.
        // patch and diff fall back to the backup.
        EXPECT_EQ(Cli({"set", rom, "rolls=2"}).code, 0);
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_EQ(skyreef::DefaultPatchBase(rom), backup);
    }
    {
        SCOPED_TRACE("after a first set that changed nothing, with no room for either");
        fs::remove(backup);
        fs::remove(skyreef::OriginalMissingPath(rom));
        WriteFile(rom, original);
        {
            // Neither the original nor the journal can be created, so the first set fails before
            // it writes the image.
            Calls calls([](skyreef::FileCalls& c) {
                c.rename2 = &NoRoomForEither;
                c.rename = &NoRoomForEitherPlain;
                c.linkat = &NoRoomForEitherLink;
            });
            EXPECT_EQ(Cli({"set", rom, "lives=9"}).code, 1);
        }
        EXPECT_EQ(ReadFile(rom), original);
        // The image never changed: no mark, and the next set keeps it.
        EXPECT_FALSE(fs::exists(skyreef::OriginalMissingPath(rom)));
        EXPECT_EQ(Cli({"set", rom, "rolls=2"}).code, 0);
        EXPECT_EQ(ReadFile(kept), original);
    }
}

TEST_F(CompanionsTest, SetNamesTheJournalsFolderAndOnlyWarnsOfACloseAfterTheWrite) {
    // After this set, the backup and the original exist, so later sets in this test only need to
    // create the journal.
    ASSERT_EQ(Cli({"set", rom, "lives=1"}).code, 0); // the backup and the original made
    {
        SCOPED_TRACE("a folder where no file can be made");
        // Any open that would create a file fails, so the journal cannot be made and the image is
        // not touched.
        Calls calls([](skyreef::FileCalls& c) { c.open = &NoNewFiles; });
        const clitest::Result r = Cli({"set", rom, "lives=9"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "skyreef-cli: Cannot make the journal (File access denied): " + Journal() +
                             " (the image was left as it was)\n");
    }
    auto expected = original;
    expected[clitest::kLives] = 1;
    // lives is still 1 from the first set, so the refused set wrote nothing.
    EXPECT_EQ(ReadFile(rom), expected);
    {
        SCOPED_TRACE("closing the image fails once it is written");
        // Here no process is forked, so the inode is set in this process for FailingImageClose to
        // match.
        g_imageInode = InodeOf(rom);
        Calls calls([](skyreef::FileCalls& c) { c.close = &FailingImageClose; });
        const clitest::Result r = Cli({"set", rom, "lives=9"});
        // A failed close after a complete write only warns: the exit code stays 0.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "skyreef-cli: warning: " + rom +
                             " was written, but closing it failed: Input/output error (the disk "
                             "or device failed)\n");
    }
    expected[clitest::kLives] = 9;
    // The write landed even though its close reported an error.
    EXPECT_EQ(ReadFile(rom), expected);
}
#endif
