// The window against files that are not what they should be, and against
// another program working on the same ROM image.

#include "fileops.h"
#include "imagecontrol.h"
#include "romlayout.h"
#include "uitestutil.h"
#include "romlock.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;
using uitest::Button;
using uitest::MakeRom;
using uitest::Slot;
using uitest::Swatch;

namespace {

#ifdef _WIN32
/// Another program holding the ROM image's lock while it lives. A Windows
/// lock belongs to the handle it was taken on, so a second handle in this
/// process meets it as another program's would.
class LockHolder {
public:
    explicit LockHolder(const std::string& rom) : lock_(std::make_unique<RomLock>(rom)) {}
    bool Held() const { return lock_->Held(); }

private:
    std::unique_ptr<RomLock> lock_;
};
#else
/// Another program holding the ROM image's lock while it lives. A POSIX
/// lock belongs to the process, so the holder is a child process.
class LockHolder {
public:
    explicit LockHolder(const std::string& rom) {
        int locked[2], release[2];
        if (pipe(locked) != 0 || pipe(release) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(release[1]); // so the parent's close ends the wait below
            close(locked[0]);
            RomLock lock(rom);
            char c = lock.Held() ? 'y' : 'n';
            [[maybe_unused]] auto w = write(locked[1], &c, 1);
            [[maybe_unused]] auto r = read(release[0], &c, 1); // until told to go
            _exit(0);
        }
        close(locked[1]);
        close(release[0]);
        release_ = release[1];
        char c = 'n';
        held_ = read(locked[0], &c, 1) == 1 && c == 'y';
        close(locked[0]);
    }
    ~LockHolder() {
        close(release_);
        waitpid(pid_, nullptr, 0);
    }
    bool Held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};
#endif

} // namespace

class WindowFiles : public uitest::WindowWithRom {};

TEST_F(WindowFiles, SaveLevelAndSavePaletteRefuseAShortFileAndChangeNoByte) {
    // Long enough for level 1 and the backup, too short for the lives byte
    // and for the palette.
    const auto original = MakeRom(5000);
    WriteFile(rom, original);
    w.OpenRom(rom);
    EXPECT_EQ(w.errors.messages, QStringList{"Read beyond end of file"});
    w.Click(Button(f, "Loadpalette"));
    EXPECT_EQ(w.errors.messages.size(), 2);
    w.DoubleClick(Slot(f, 1));
    w.Click(Swatch(f, 1));
    const QStringList log = w.LogLines();

    w.Click(Button(f, "Button2"));
    w.Click(Button(f, "Savepalette"));
    EXPECT_EQ(w.errors.messages.mid(2),
              (QStringList{"Write beyond end of file", "Write beyond end of file"}));
    EXPECT_EQ(ReadFile(rom), original); // not a byte changed, not a byte added
    EXPECT_EQ(w.LogLines(), log);
    EXPECT_TRUE(Button(f, "Button2")->isEnabled());
    EXPECT_TRUE(Button(f, "Savepalette")->isEnabled());
}

TEST_F(WindowFiles, AFifoIsNeverWaitedOnAsRomOrAsBackup) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
    alarm(30); // a regression would hang rather than fail
    const std::string fifo = dir.File("pipe.nes");
    ASSERT_TRUE(testutil::MakeFifo(fifo));
    w.OpenRom(fifo);
    EXPECT_EQ(w.errors.messages, QStringList{"Not a regular file (a FIFO)"});
    EXPECT_FALSE(std::filesystem::exists(fifo + "_backup"));

    // A FIFO where the backup goes is left standing; Restore ROM reads
    // nothing from it and keeps the ROM.
    const auto original = MakeRom();
    WriteFile(rom, original);
    ASSERT_TRUE(testutil::MakeFifo(rom + "_backup"));
    w.OpenRom(rom);
    EXPECT_EQ(w.LogLines().last(), "Reserve copy of the file \"x.nes_backup\" is not created!");
    w.Click(Button(f, "Button4"));
    alarm(0);
    EXPECT_TRUE(w.LogLines().contains("Original ROM is not restored!"));
    EXPECT_EQ(testutil::FileTypeAt(rom + "_backup"), static_cast<unsigned>(S_IFIFO));
    EXPECT_EQ(ReadFile(rom), original);
#endif
}

TEST_F(WindowFiles, CommandsThatWriteWaitForAnotherProgramsCommandThenGiveUp) {
    const auto original = MakeRom();
    WriteFile(rom, original);
    w.OpenRom(rom);
    ASSERT_TRUE(w.errors.messages.isEmpty());
    w.DoubleClick(Slot(f, 1));
    w.Click(Button(f, "Button6"));
    w.Click(Button(f, "Loadpalette"));
    w.Click(Swatch(f, 6));
    WriteFile(rom + "_backup", MakeRom(30000)); // so Restore ROM would change the ROM
    const QStringList log = w.LogLines();

    const auto previousWait = SetLockWait(std::chrono::milliseconds(200));
    {
        LockHolder other(rom);
        ASSERT_TRUE(other.Held());
        for (QPushButton* command : {Button(f, "Button2"), Button(f, "Savepalette"),
                                     Button(f, "Button4"), Button(f, "Button3")}) {
            SCOPED_TRACE(command->text().toStdString());
            const auto shown = w.errors.messages.size();
            if (command == Button(f, "Button3")) {
                w.dialog.answers.push_back(QString::fromStdString(rom));
            }
            w.Click(command);
            EXPECT_EQ(w.errors.messages.mid(shown), QStringList{"File in use by another program"});
            EXPECT_EQ(ReadFile(rom), original);
            // Open ROM fails where opening the file would: after its first line.
            EXPECT_EQ(w.LogLines(), command == Button(f, "Button3")
                                        ? QStringList(log) << "Loaded file: x.nes"
                                        : log);
        }
    }
    // The other program is done: the same command goes through.
    w.Click(Button(f, "Button2"));
    SetLockWait(previousWait);
    EXPECT_EQ(w.LogLines().last(), "Level 1 saved! L=4; R=5.");
    EXPECT_EQ(ReadFile(rom)[LivesOffset], 4);
}

TEST_F(WindowFiles, OpenRomUnderAnotherProgramsLockFailsAtItsOpenStep) {
    WriteFile(rom, MakeRom());
    const auto previousWait = SetLockWait(std::chrono::milliseconds(200));
    {
        LockHolder other(rom);
        ASSERT_TRUE(other.Held());
        w.OpenRom(rom);
    }
    SetLockWait(previousWait);
    EXPECT_EQ(w.errors.messages, QStringList{"File in use by another program"});
    EXPECT_EQ(w.LogLines(),
              (QStringList{"Please open file: Skyreef (JU) [!].nes", "Loaded file: x.nes"}));
    EXPECT_TRUE(Button(f, "Button1")->isEnabled()); // Load level, as soon as a file is chosen
    EXPECT_FALSE(Button(f, "Button2")->isEnabled());
    EXPECT_FALSE(Button(f, "Button4")->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(rom + "_backup"));
    // The other program is done: Load level reads the file.
    w.Click(Button(f, "Button1"));
    EXPECT_EQ(w.LogLines().last(), "Level 1 loaded!");
}
