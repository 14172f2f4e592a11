// Folders and file names with spaces, accents, other scripts and shell
// characters, through the window: every command must reach the very file the
// user chose, and Help must hand over its path as one argument.

#include "helpwindow.h"
#include "imagecontrol.h"
#include "romlayout.h"
#include "tilecodes.h"
#include "uitestutil.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;
using uitest::Button;
using uitest::Command;
using uitest::Slot;
using uitest::Swatch;

namespace {

// Collects each entry's file name as UTF-8, so names are compared by their text rather than by
// platform path encoding.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        out.insert(testutil::Utf8(entry.path().filename()));
    }
    return out;
}

// Palette byte k holds code k, so swatch 3 starts at 0x02. The Save palette check below shows it
// stepping to 3.
std::vector<std::uint8_t> RomWithPalette() {
    auto bytes = uitest::MakeRom();
    for (int k = 0; k < 64; ++k) {
        bytes[PaletteOffset + k] = static_cast<std::uint8_t>(k);
    }
    return bytes;
}

} // namespace

TEST(Paths, EveryCommandReachesAFileWhoseNameNeedsCare) {
    struct Case {
        const char* folder;
        const char* name;
    };
    // Non-ASCII folder and file names, names with spaces and brackets, and on POSIX shell quotes,
    // $, *, ?, ; and &. All of these must be carried verbatim to the file calls.
    const Case cases[] = {
        {"dossier \xC3\xA9t\xC3\xA9", "jeu \xC3\xBC.nes"},
        {"mes jeux", "Skyreef (JU) [!].nes"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 1.nes"},
#ifndef _WIN32 // Windows forbids " * and ? in names
        {"it's \"quoted\" $HOME", "a*b?;c&d.nes"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir base;
        // Paths are built from UTF-8 through FromUtf8 and turned back with Utf8, so the bytes on
        // disk match the names in the cases on every platform.
        const fs::path folder = base.Path() / testutil::FromUtf8(c.folder);
        fs::create_directory(folder);
        const std::string rom = testutil::Utf8(folder / testutil::FromUtf8(c.name));
        const std::string name = c.name;
        const auto original = RomWithPalette();
        WriteFile(rom, original);

        uitest::WindowFixture w;
        auto& f = w.Window();
        w.OpenRom(rom);
        ASSERT_TRUE(w.errors.messages.isEmpty()) << w.errors.messages.join(";").toStdString();
        // Skipping the first log line, the next two must show the bare file name exactly as given,
        // with the backup named name_backup beside it.
        EXPECT_EQ(w.LogLines().mid(1),
                  (QStringList{QString::fromStdString("Loaded file: " + name),
                               QString::fromStdString(
                                   "Reserve copy of the file is created: " + name + "_backup")}));
        EXPECT_EQ(ReadFile(rom + "_backup"), original);
        // Both sides are canonicalised, so links or differing separators in the temporary base
        // cannot fail the comparison.
        EXPECT_EQ(fs::canonical(testutil::FromUtf8(f.session().RomFolder())),
                  fs::canonical(folder));
        EXPECT_EQ(f.session().Slots()[1], 0x01);

        // The double click steps slot 2 from 0x01 to 0x02. Level 1 is then saved with lives 4, and
        // the palette goes through load, one swatch click and save. Exactly three bytes of the ROM
        // then differ.
        w.DoubleClick(Slot(f, 2));
        w.Click(Button(f, "Button6"));
        w.Click(Button(f, "Button2"));
        w.Click(Button(f, "Loadpalette"));
        w.Click(Swatch(f, 3));
        w.Click(Button(f, "Savepalette"));
        auto saved = ReadFile(rom);
        EXPECT_EQ(saved[StripOffset(1) + 1], 0x02);
        EXPECT_EQ(saved[LivesOffset], 4);
        EXPECT_EQ(saved[PaletteOffset + 2], 3);
        EXPECT_EQ(testutil::DiffOffsets(original, saved).size(), 3u);

        // The restores come in this order: level 1 from the backup, the palette from the backup,
        // then the whole original ROM. At the end the file must match what was written at the
        // start.
        w.Click(Button(f, "Button9"));
        EXPECT_EQ(f.session().Slots()[1], 0x01);
        w.Click(Button(f, "Restorepalette"));
        EXPECT_EQ(f.session().Squares()[2], 0x02);
        w.Click(Button(f, "Button4"));
        EXPECT_EQ(ReadFile(rom), original);
        // The six lines follow the clicks one for one, so a command that silently reached another
        // file would show up as a missing or extra line.
        EXPECT_EQ(w.LogLines().mid(3),
                  (QStringList{"Level 1 saved! L=4; R=5.", "Palette loaded!", "Palette saved!",
                               "Level 1 is restored!", "Palette restored!",
                               "Original ROM is restored!"}));
        EXPECT_TRUE(w.errors.messages.isEmpty()) << w.errors.messages.join(";").toStdString();
        // Nothing beside the three files: no copy left half-way, no file under a mangled name.
        EXPECT_EQ(Names(folder),
                  (std::set<std::string>{name, name + "_backup", name + "_original"}));
    }
}

TEST(Paths, HelpHandsOverTheGuidesExactPathAsOneArgument) {
    testutil::TempDir base;
    // The program folder is two levels deep and has accents, spaces and parentheses, so the help
    // path would break if it were split or re-encoded.
    const fs::path program = base.Path() / testutil::FromUtf8("programme \xC3\xA9t\xC3\xA9") /
                             testutil::FromUtf8("bin \xC3\xBC (x86)");
    fs::create_directories(program);
    const QString folder = QString::fromStdString(testutil::Utf8(program));
    testutil::WriteFile(testutil::Utf8(program / "help.txt"), std::vector<std::uint8_t>{'o', 'k'});
    // The second argument makes this folder the program's own, so Help looks for help.txt there.
    uitest::WindowFixture w(uitest::PicturesDir(), folder);
    // Help is triggered through the menu action. This test does not send the F1 key.
    Command(w.Window(), "Help1")->trigger();
#ifdef Q_OS_WIN
    // In the system's own form: Notepad is given a Windows path.
    EXPECT_EQ(w.launcher.lastArguments,
              QStringList{QDir::toNativeSeparators(folder + "/help.txt")});
#else
    EXPECT_EQ(uitest::Named<skyreef::HelpWindow>(w.Window(), "HelpWindow")->text->toPlainText(),
              "ok");
#endif
    EXPECT_TRUE(w.errors.messages.isEmpty());
}

TEST(Paths, ViewerLauncherPassesThePathWithoutAShell) {
    SKIP_ON_WINDOWS("the stand-in viewer is a shell script");
    // A stand-in viewer that writes down how many arguments it got and the first.
    testutil::TempDir base;
    const fs::path folder = base.Path() / "dossier \xC3\xA9t\xC3\xA9";
    fs::create_directory(folder);
    const fs::path viewer = folder / "viewer";
    const fs::path record = folder / "got.txt";
    {
        // The script writes to a .tmp file and renames it, so the polling loop never sees a
        // half-written record. $# gives the argument count and $1 the first argument.
        std::ofstream script(viewer);
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".tmp'\nmv '"
               << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    fs::permissions(viewer, fs::perms::owner_all);
    // The guide's name holds a space, $HOME and a semicolon. Through a shell it would split,
    // expand or end the command, giving a count other than 1 or a different first argument.
    const std::string guide = (folder / "help $HOME; ü.txt").string();

    ProcessDesktopLauncher launcher;
    launcher.launch(QString::fromStdString(viewer.string()), {QString::fromStdString(guide)});
    // The launch does not wait for the viewer, so the test polls every 10 ms for up to 10 seconds
    // until the record appears.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(fs::exists(record)) << "the viewer never ran";
    std::ifstream in(record);
    std::string count, first;
    std::getline(in, count);
    std::getline(in, first);
    // Exactly one argument, equal byte for byte to the guide's path, shows the launcher called the
    // viewer directly with no shell in between.
    EXPECT_EQ(count, "1");
    EXPECT_EQ(first, guide);
}
