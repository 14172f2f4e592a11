/*
 * Exercises the level editor's main window through its widgets and menu commands: what it shows at
 * start-up, where its controls sit, how opening, loading, saving and restoring a ROM change the
 * log, the slots, the value boxes and which commands are enabled, and which files it leaves open
 * at shut-down. Most tests build a ROM with MakeRom, write it into the fixture's temporary folder,
 * open it, and then click buttons or trigger actions found by object name. File I/O is watched by
 * installing hook functions with SetFileCalls, which hands back the previous set so it can be put
 * back afterwards. The globals those hooks fill are shared by every test, so each test clears them
 * before use. Open descriptors counted on a file show which readers a command left open.
 */
#include "fileops.h"
#include "imagecontrol.h"
#include "imagelist.h"
#include "ioerror.h"
#include "romlayout.h"
#include "tilecodes.h"
#include "uitestutil.h"
#include "valuestepper.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace skyreef;
using testutil::OpenDescriptorsOn;
using testutil::ReadFile;
using testutil::WriteFile;
using uitest::Box;
using uitest::Button;
using uitest::Command;
using uitest::LogView;
using uitest::MakeRom;
using uitest::Named;
using uitest::Screen;
using uitest::Slot;
using uitest::Swatch;
using uitest::WindowFixture;

namespace {

// The first log line after start-up, before any ROM is opened; several tests expect the log to
// hold only this line.
const QString kPrompt = "Please open file: Skyreef (JU) [!].nes";

// One flag per command whose enabled state changes during a session, in the order ExpectEnabled
// checks them.
struct EnableStates {
    bool loadLevel, saveLevel, restoreRom, restoreLevel, loadPalette, savePalette, restorePalette;
};

// Checks each command's button and, where one exists, its menu action against the expected flags.
// Load level has a button only. Open ROM, the level arrows and the life and roll steppers must
// stay enabled in every state.
void ExpectEnabled(MainWindow& f, const EnableStates& e) {
    // Button and menu item of one command always agree.
    EXPECT_EQ(Button(f, "Button1")->isEnabled(), e.loadLevel);
    EXPECT_EQ(Button(f, "Button2")->isEnabled(), e.saveLevel);
    EXPECT_EQ(Command(f, "N3")->isEnabled(), e.saveLevel);
    EXPECT_EQ(Button(f, "Button4")->isEnabled(), e.restoreRom);
    EXPECT_EQ(Command(f, "RestoreRom1")->isEnabled(), e.restoreRom);
    EXPECT_EQ(Button(f, "Button9")->isEnabled(), e.restoreLevel);
    EXPECT_EQ(Command(f, "Restorelevel1")->isEnabled(), e.restoreLevel);
    EXPECT_EQ(Button(f, "Loadpalette")->isEnabled(), e.loadPalette);
    EXPECT_EQ(Command(f, "Loadpalette1")->isEnabled(), e.loadPalette);
    EXPECT_EQ(Button(f, "Savepalette")->isEnabled(), e.savePalette);
    EXPECT_EQ(Command(f, "Savepalette1")->isEnabled(), e.savePalette);
    EXPECT_EQ(Button(f, "Restorepalette")->isEnabled(), e.restorePalette);
    EXPECT_EQ(Command(f, "Restorepalette1")->isEnabled(), e.restorePalette);
    // Never disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Button(f, "Button3"), Button(f, "Left"), Button(f, "Right"), Button(f, "Button5"),
             Button(f, "Button6"), Button(f, "Button7"), Button(f, "Button8")}) {
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
}

// Before any ROM is opened, every command listed in EnableStates is disabled.
constexpr EnableStates kStartup{false, false, false, false, false, false, false};
// After a successful open, everything is enabled except Save palette and Restore palette, which
// need a Load palette first.
constexpr EnableStates kOpened{true, true, true, true, true, false, false};

// Turns the strip's tile bytes into their printed codes, so that a mismatch shows up as readable
// text; as the tests show, byte 0x16 prints as "16".
std::vector<std::string> Codes(const Strip& s) {
    std::vector<std::string> codes;
    for (std::uint8_t code : s) {
        codes.push_back(TileCodeText(code));
    }
    return codes;
}

// Gathers the picture file each of the eight slot thumbnails was loaded from, slot 1 first.
std::vector<std::string> ThumbnailFiles(MainWindow& f) {
    std::vector<std::string> out;
    for (int slot = 1; slot <= 8; ++slot) {
        out.push_back(Slot(f, slot)->loadedFrom().toStdString());
    }
    return out;
}

} // namespace

// Every test gets a fresh window and a temporary folder holding the rom path, so no state carries
// over from one test to the next.
class WindowTest : public uitest::WindowWithRom {};

// Without a ROM, the window shows preset values: level 1, two lives, three rolls, a fixed strip of
// eight codes with their thumbnails, and the logo on the main screen.
TEST_F(WindowTest, StartupState) {
    EXPECT_EQ(w.LogLines(), QStringList{kPrompt});
    EXPECT_EQ(Box(f, "Level")->text(), "1");
    EXPECT_EQ(Box(f, "life")->text(), "2");
    EXPECT_EQ(Box(f, "roll")->text(), "3");
    EXPECT_EQ(Box(f, "Warning")->text(), "");
    EXPECT_EQ(Codes(f.session().Slots()),
              (std::vector<std::string>{"00", "10", "11", "06", "07", "09", "04", "02"}));
    EXPECT_EQ(ThumbnailFiles(f),
              (std::vector<std::string>{"small/s00.bmp", "small/s10.bmp", "small/s11.bmp",
                                        "small/s06.bmp", "small/s07.bmp", "small/s09.bmp",
                                        "small/s04.bmp", "small/s02.bmp"}));
    EXPECT_EQ(Screen(f)->loadedFrom(), "big/logo.bmp");
    ExpectEnabled(f, kStartup);
    EXPECT_TRUE(w.errors.messages.isEmpty());
    EXPECT_EQ(f.windowTitle(), "Skyreef Level Editor");

    // The restore marker starts on neither reader: until a restore is done,
    // shut-down leaves open the palette reader a cut-short Restore palette
    // left open.
    WriteFile(rom, MakeRom());
    w.OpenRom(rom);
    w.Click(Button(f, "Loadpalette"));
    auto cut = MakeRom();
    // Cutting the backup ten bytes past PaletteOffset makes Restore palette start reading and then
    // run out of data partway through.
    cut.resize(PaletteOffset + 10);
    WriteFile(rom + "_backup", cut);
    w.Click(Button(f, "Restorepalette"));
    ASSERT_EQ(w.errors.messages, QStringList{"Read beyond end of file"});
    // The failed restore still holds one descriptor on the backup, and the steps below check that
    // closeFiles leaves it that way.
    ASSERT_EQ(OpenDescriptorsOn(rom + "_backup"), 1);
    f.closeFiles();
    EXPECT_EQ(OpenDescriptorsOn(rom), 0);
    EXPECT_EQ(OpenDescriptorsOn(rom + "_backup"), 1);
}

// Each expected rectangle is x, y, width, height relative to the widget's parent, so the screen
// and the log view are placed inside their group boxes rather than the window.
TEST_F(WindowTest, LayoutFollowsTheDesign) {
    struct Case {
        QWidget* widget;
        QRect rect;
        QString text;
    };
    const Case cases[] = {
        {Named(f, "GroupBox1"), {7, 2, 271, 285}, "Main screen: "},
        {Screen(f), {7, 14, 256, 240}, ""},
        {Box(f, "Warning"), {7, 258, 258, 21}, ""},
        {Button(f, "Button3"), {8, 289, 64, 22}, "Open ROM"},
        {Button(f, "Button4"), {72, 289, 72, 22}, "Restore ROM"},
        {Button(f, "Button9"), {144, 289, 72, 22}, "Restore level"},
        {Button(f, "Button2"), {213, 289, 64, 22}, "Save level"},
        {Button(f, "Left"), {8, 314, 46, 22}, "- level"},
        {Box(f, "Level"), {56, 314, 40, 21}, "1"},
        {Button(f, "Right"), {98, 314, 46, 22}, "+ level"},
        {Button(f, "Button1"), {144, 314, 133, 22}, ">> Load level "},
        {Button(f, "Button5"), {8, 339, 46, 22}, "- Life "},
        {Box(f, "life"), {56, 339, 40, 21}, "2"},
        {Button(f, "Button6"), {98, 339, 46, 22}, "+ Life "},
        {Button(f, "Button7"), {144, 339, 45, 22}, "- Roll "},
        {Box(f, "roll"), {191, 339, 40, 21}, "3"},
        {Button(f, "Button8"), {232, 339, 45, 22}, "+ Roll "},
        {Named(f, "GroupBox2"), {7, 364, 271, 132}, "Information: "},
        {LogView(f), {7, 17, 257, 106}, ""},
        {Slot(f, 8), {283, 8, 64, 60}, ""},
        {Slot(f, 1), {283, 435, 64, 60}, ""},
        {Swatch(f, 1), {352, 8, 25, 25}, ""},
        {Swatch(f, 17), {379, 8, 25, 25}, ""},
        {Swatch(f, 64), {433, 398, 25, 25}, ""},
        {Button(f, "Loadpalette"), {352, 429, 107, 22}, "Load palette"},
        {Button(f, "Restorepalette"), {352, 451, 107, 22}, "Restore palette"},
        {Button(f, "Savepalette"), {352, 473, 107, 22}, "Save palette"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->geometry(), c.rect);
        // The widget's type decides which text is compared: a button's caption, a group box's
        // title, or a line edit's text together with its read-only bold 12-pixel font. Slots,
        // swatches and the screen get only their geometry and accessible name checked.
        if (auto* b = qobject_cast<QPushButton*>(c.widget)) {
            EXPECT_EQ(b->text(), c.text);
        } else if (auto* g = qobject_cast<QGroupBox*>(c.widget)) {
            EXPECT_EQ(g->title(), c.text);
        } else if (auto* e = qobject_cast<QLineEdit*>(c.widget)) {
            EXPECT_EQ(e->text(), c.text);
            EXPECT_TRUE(e->isReadOnly());
            EXPECT_EQ(e->font().pixelSize(), 12);
            EXPECT_TRUE(e->font().bold());
        }
        EXPECT_FALSE(c.widget->accessibleName().isEmpty());
    }
    EXPECT_EQ(LogView(f)->font().pixelSize(), 15);
    // The warning box draws its text in light red.
    EXPECT_EQ(Box(f, "Warning")->palette().color(QPalette::Text), QColor(255, 128, 128));
    // A window whose minimum and maximum sizes are equal cannot be resized.
    EXPECT_EQ(f.minimumSize(), f.maximumSize()); // cannot be resized
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Only some swatches carry a tooltip; swatch 5 has none.
    EXPECT_EQ(Swatch(f, 6)->toolTip(), "Sand on grass (and boss)");
    EXPECT_EQ(Swatch(f, 5)->toolTip(), "");

    // The controls in the form's order, the order accessibility tools list them in.
    QStringList formOrder = {"GroupBox1", "Button3", "Button4", "Button9",  "Button2", "Left",
                             "Level",     "Right",   "Button1", "Button5",  "life",    "Button6",
                             "Button7",   "roll",    "Button8", "GroupBox2"};
    for (int k = 1; k <= 8; ++k) {
        formOrder << QString("Image%1").arg(k);
    }
    for (int n = 1; n <= 64; ++n) {
        formOrder << QString("Color%1").arg(n);
    }
    formOrder << "Loadpalette"
              << "Restorepalette"
              << "Savepalette";
    QStringList shownOrder;
    // children() lists widgets in the order they were added, so this compares creation order with
    // the form's order: the value row, the two group boxes, slots Image1–Image8, swatches
    // Color1–Color64 and the three palette buttons.
    for (QObject* child : f.centralWidget()->children()) {
        if (child->isWidgetType()) {
            shownOrder << child->objectName();
        }
    }
    EXPECT_EQ(shownOrder, formOrder);
}

// Expects the menu bar to hold exactly these menus and items, in this order. A -1 image marks a
// separator, kNoImage an item with no icon, and any other value is an index into makeImageList.
TEST_F(WindowTest, MenusFollowTheDesign) {
    struct Item {
        const char* name; // "" for a separator
        const char* caption;
        int image; // index into the window's image list
    };
    constexpr int kNoImage = -2;
    struct Menu {
        const char* name;
        const char* caption;
        std::vector<Item> items;
    };
    const std::vector<Menu> menus = {
        {"N1",
         "File",
         {{"N2", "Open ROM", 0},
          {"OpenRecent1", "Open Recent", kNoImage},
          {"N3", "Save level", 1},
          {"SaveAll1", "Save all", kNoImage},
          {"SaveCopyAs1", "Save a copy as…", kNoImage},
          {"ExportPatch1", "Export patch…", kNoImage},
          {"Playtest1", "Play-test", kNoImage},
          {"", "", -1},
          {"Exit1", "Exit", 3}}},
        {"Edit1",
         "Edit",
         {{"RestoreRom1", "Restore ROM", 5},
          {"Restorelevel1", "Restore level", 4},
          {"", "", -1},
          {"Undo1", "Undo", kNoImage},
          {"Redo1", "Redo", kNoImage},
          {"", "", -1},
          {"Preferences1", "Preferences…", kNoImage}}},
        {"Palette1",
         "Palette",
         {{"Loadpalette1", "Load palette", 8},
          {"Restorepalette1", "Restore palette", 6},
          {"Savepalette1", "Save palette", 9}}},
        {"View1", "View", {{"LevelMap1", "Level map", kNoImage}}},
        {"N4", "Help", {{"Help1", "Help", 2}, {"N5", "About", 10}}},
    };
    const QList<QIcon> images = makeImageList();
    // Twelve icons are expected, so every image index in the table is in range.
    ASSERT_EQ(images.size(), 12);
    const QList<QAction*> bar = f.menuBar()->actions();
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(menus.size()));
    for (std::size_t m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE(menus[m].name);
        // A top-level entry without a submenu returns null here, which stops this menu's checks.
        QMenu* menu = bar[m]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), menus[m].name);
        EXPECT_EQ(bar[m]->text(), menus[m].caption);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].items.size()));
        for (qsizetype k = 0; k < items.size(); ++k) {
            const Item& want = menus[m].items[static_cast<std::size_t>(k)];
            SCOPED_TRACE(want.caption);
            if (want.image == -1) {
                EXPECT_TRUE(items[k]->isSeparator());
                continue;
            }
            EXPECT_EQ(items[k]->objectName(), want.name);
            EXPECT_EQ(items[k]->text(), want.caption);
            if (want.image == kNoImage) {
                EXPECT_TRUE(items[k]->icon().isNull());
                continue;
            }
            // QIcon has no equality, so both icons are drawn at 16 pixels and the resulting images
            // are compared.
            EXPECT_EQ(items[k]->icon().pixmap(16).toImage(),
                      images[want.image].pixmap(16).toImage());
        }
    }
}

// The focus chain also runs through widgets not listed here, such as the slots and swatches. Only
// the listed ones are collected, each the first time it is reached, starting from the warning box.
TEST_F(WindowTest, TabOrderFollowsTheDesign) {
    const QList<QWidget*> expected = {Box(f, "Warning"),
                                      Button(f, "Left"),
                                      Button(f, "Right"),
                                      Box(f, "Level"),
                                      Button(f, "Button1"),
                                      Button(f, "Button2"),
                                      Button(f, "Button3"),
                                      Button(f, "Button4"),
                                      LogView(f),
                                      Button(f, "Button5"),
                                      Button(f, "Button6"),
                                      Button(f, "Button7"),
                                      Button(f, "Button8"),
                                      Box(f, "life"),
                                      Box(f, "roll"),
                                      Button(f, "Button9"),
                                      Button(f, "Restorepalette"),
                                      Button(f, "Loadpalette"),
                                      Button(f, "Savepalette")};
    QList<QWidget*> seen;
    QWidget* w = expected.first();
    // The focus chain is circular, so the walk is capped at 200 hops in case a listed widget is
    // never reached.
    for (int i = 0; i < 200 && seen.size() < expected.size(); ++i) {
        if (expected.contains(w) && !seen.contains(w)) {
            seen.append(w);
        }
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowTest, ActivationFocusesOpenRom) {
    // Activating the window should put focus on Open ROM whatever had it before.
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(QApplication::focusWidget(), Button(f, "Button3"));

    // Back from a message box of ours: Open ROM has the focus again.
    Button(f, "Right")->setFocus();
    // The zero-delay timer runs only once the About box's own event loop is going, and it closes
    // that box so trigger() can return.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    Command(f, "N5")->trigger();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(QApplication::focusWidget(), Button(f, "Button3"));

    // Back from another program: the user's focus stays where it was.
    Button(f, "Right")->setFocus();
    // Deactivating and reactivating without a dialog models a switch to another program and back.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(QApplication::focusWidget(), Button(f, "Right"));
}

// The clicks before opening move level, life and roll away from their start values. Opening must
// replace all three with the file's data: level 1, three lives and five rolls.
TEST_F(WindowTest, OpenRomReadsLevelOneMakesBackupAndShowsLivesAndRolls) {
    WriteFile(rom, MakeRom());
    w.Click(Button(f, "Right"));
    w.Click(Button(f, "Right"));
    w.Click(Button(f, "Button6")); // stepped values are replaced by the file's
    w.OpenRom(rom);
    EXPECT_TRUE(w.errors.messages.isEmpty()) << w.errors.messages.join(";").toStdString();
    EXPECT_EQ(w.LogLines(), (QStringList{kPrompt, "Loaded file: x.nes",
                                         "Reserve copy of the file is created: x.nes_backup"}));
    EXPECT_EQ(Codes(f.session().Slots()),
              (std::vector<std::string>{"00", "01", "02", "03", "04", "05", "06", "07"}));
    EXPECT_EQ(Slot(f, 8)->loadedFrom(), "small/s07.bmp");
    EXPECT_EQ(ReadFile(rom + "_backup"), ReadFile(rom));
    EXPECT_EQ(Box(f, "Level")->text(), "1");
    EXPECT_EQ(Box(f, "life")->text(), "3");
    EXPECT_EQ(Box(f, "roll")->text(), "5");
    ExpectEnabled(f, kOpened);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Both paths are made canonical so that symlinks or relative forms of the same folder still
    // compare equal.
    EXPECT_EQ(std::filesystem::canonical(f.session().RomFolder()),
              std::filesystem::canonical(dir.Path()));
    // The dialog title and filter are checked exactly as the window passes them, including the
    // leading space.
    EXPECT_EQ(w.dialog.lastTitle, " Please open file: Skyreef_(JU)_[!].nes");
    EXPECT_EQ(w.dialog.lastFilter, "Nes file (*.nes)");
}

// A cancelled Open ROM must leave every value, the log and the backup as they were. It does
// redraw.
TEST_F(WindowTest, CancelChangesNothingButTheRedraw) {
    w.Click(Button(f, "Button3")); // cancel the very first
    EXPECT_EQ(w.LogLines(), QStringList{kPrompt});
    ExpectEnabled(f, kStartup);

    WriteFile(rom, MakeRom());
    w.OpenRom(rom);
    w.Click(Button(f, "Right"));
    w.Click(Button(f, "Button8"));
    w.Click(Button(f, "Button5"));
    // At level 2, double-clicking slot 8 changes its code and puts a warning in the box, which the
    // cancel must leave alone.
    w.DoubleClick(Slot(f, 8)); // "07" steps to "08", which warns at level 2
    const QString warning = " This tile would not work correctly in level 2!";
    ASSERT_EQ(Box(f, "Warning")->text(), warning);
    auto backup = ReadFile(rom + "_backup");
    // The ROM on disk is replaced by a different one, so an unwanted re-read or re-copy would show
    // up in the slots or the backup.
    WriteFile(rom, MakeRom(30000)); // a changed ROM must not reach the backup on cancel
    auto log = w.LogLines();
    auto codes = Codes(f.session().Slots());
    w.Click(Button(f, "Button3"));
    EXPECT_EQ(w.LogLines(), log);
    EXPECT_EQ(Codes(f.session().Slots()), codes);
    EXPECT_EQ(Box(f, "Level")->text(), "2");
    EXPECT_EQ(Box(f, "life")->text(), "2");
    EXPECT_EQ(Box(f, "roll")->text(), "6");
    EXPECT_EQ(Box(f, "Warning")->text(), warning);
    EXPECT_EQ(ReadFile(rom + "_backup"), backup);
    // Save level is off because the level was stepped after the open and never loaded; the restore
    // commands and Load palette stay on.
    ExpectEnabled(f, {true, false, true, true, true, false, false});
}

// Even for a missing file, the "Loaded file" line is logged and Load level becomes available, but
// every command that needs an open ROM stays disabled.
TEST_F(WindowTest, MissingFileReportsAndEnablesOnlyLoadLevel) {
    w.OpenRom(dir.File("nothere.nes"));
    EXPECT_EQ(w.errors.messages, QStringList{"File not found"});
    EXPECT_EQ(w.LogLines(), (QStringList{kPrompt, "Loaded file: nothere.nes"}));
    ExpectEnabled(f, {true, false, false, false, false, false, false});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // a failed command still restores it
}

TEST_F(WindowTest, ShortFilesFailWhereTheirDataEnds) {
    // 1118 bytes: level 1's strip ends at 1122, so slots 1-3 are read and 4 fails.
    WriteFile(rom, MakeRom(1118));
    w.OpenRom(rom);
    EXPECT_EQ(w.errors.messages, QStringList{"Read beyond end of file"});
    EXPECT_EQ(Codes(f.session().Slots()),
              (std::vector<std::string>{"00", "01", "02", "06", "07", "09", "04", "02"}));
    // The thumbnails show what the slots now hold, so nothing unseen is saved.
    EXPECT_EQ(Slot(f, 2)->loadedFrom(), "small/s01.bmp");
    EXPECT_EQ(Slot(f, 4)->loadedFrom(), "small/s06.bmp");
    ExpectEnabled(f, {true, false, false, false, false, false, false});
    // A failed read stops the open before the backup copy is made.
    EXPECT_FALSE(std::filesystem::exists(rom + "_backup"));

    // 22625 bytes: everything but the rolls byte; the backup was already made.
    WriteFile(rom, MakeRom(22625));
    w.OpenRom(rom);
    // The first open's error stays in the list, so a second error from this open makes two.
    EXPECT_EQ(w.errors.messages.size(), 2);
    EXPECT_EQ(w.LogLines().last(), "Reserve copy of the file is created: x.nes_backup");
    // Lives come from the file as 3, but the roll box keeps its previous "3" because the rolls
    // byte lies past the end of the file.
    EXPECT_EQ(Box(f, "life")->text(), "3");
    EXPECT_EQ(Box(f, "roll")->text(), "3");
    ExpectEnabled(f, kOpened);
}

TEST_F(WindowTest, ReadOnlyRomIsAccessDenied) {
    WriteFile(rom, MakeRom());
#ifdef _WIN32
    // The read-only attribute binds every user, the administrator too.
    ASSERT_EQ(chmod(rom.c_str(), _S_IREAD), 0);
    w.OpenRom(rom);
    EXPECT_EQ(w.errors.messages, QStringList{"File access denied"});
    EXPECT_EQ(w.LogLines().last(), "Loaded file: x.nes");
    EXPECT_TRUE(Button(f, "Button1")->isEnabled());
    EXPECT_FALSE(Button(f, "Button2")->isEnabled());
    chmod(rom.c_str(), _S_IREAD | _S_IWRITE); // so the folder can be removed
#else
    testutil::GiveToUnprivilegedUser(rom);
    ASSERT_EQ(chmod(rom.c_str(), 0444), 0);
    // The window runs as an unprivileged user in a child process, so the
    // file's mode applies even when the tests run as root.
    int code = testutil::RunUnprivileged([&] {
        w.OpenRom(rom);
        bool ok = w.errors.messages == QStringList{"File access denied"} &&
                  w.LogLines().last() == "Loaded file: x.nes" &&
                  Button(f, "Button1")->isEnabled() && !Button(f, "Button2")->isEnabled();
        return ok ? 7 : 1;
    });
    EXPECT_EQ(code, 7);
#endif
}

TEST_F(WindowTest, BackupFailureIsLoggedAndOpenGoesOn) {
    WriteFile(rom, MakeRom());
    // A folder at the backup path makes the copy fail, yet the open must go on to read rolls and
    // report no error dialog.
    std::filesystem::create_directory(rom + "_backup"); // a folder cannot be replaced by the copy
    w.OpenRom(rom);
    EXPECT_TRUE(w.errors.messages.isEmpty());
    EXPECT_EQ(w.LogLines().last(), "Reserve copy of the file \"x.nes_backup\" is not created!");
    EXPECT_EQ(Box(f, "roll")->text(), "5");
}

// Levels run from 1 to 32, and the arrows stop at either end. Any arrow click turns Save level off
// until the shown level is loaded again.
TEST_F(WindowTest, LevelButtonsStepWithinBoundsAndDisableSaveLevel) {
    WriteFile(rom, MakeRom());
    w.OpenRom(rom);
    w.Click(Button(f, "Left"));
    EXPECT_EQ(Box(f, "Level")->text(), "1");
    EXPECT_FALSE(Button(f, "Button2")->isEnabled());
    // Forty clicks from level 1 would pass 32, so the box shows that the value stops at 32.
    for (int i = 0; i < 40; ++i) {
        w.Click(Button(f, "Right"));
    }
    EXPECT_EQ(Box(f, "Level")->text(), "32");
    w.Click(Button(f, "Button1"));
    EXPECT_TRUE(Button(f, "Button2")->isEnabled());
    // At 32, Right leaves the number unchanged but still turns Save level off, both the button and
    // the N3 menu item.
    w.Click(Button(f, "Right"));
    EXPECT_EQ(Box(f, "Level")->text(), "32");
    EXPECT_FALSE(Command(f, "N3")->isEnabled());
    // Coming back to the loaded level by Left and then Right does not turn saving back on; only
    // Load level does.
    w.Click(Button(f, "Left"));
    w.Click(Button(f, "Right"));
    EXPECT_FALSE(Button(f, "Button2")->isEnabled());
}

// Load level reads the eight strip bytes at StripOffset of the level in the box. Each slot's
// thumbnail becomes small/s<code>.bmp.
TEST_F(WindowTest, LoadLevelReadsTheBoxesLevel) {
    auto bytes = MakeRom();
    WriteFile(rom, bytes);
    w.OpenRom(rom);
    w.Click(Button(f, "Right"));
    w.Click(Button(f, "Right"));
    w.Click(Slot(f, 3)); // a preview the load must not clear
    w.Click(Button(f, "Button1"));
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(f.session().Slots()[k], bytes[StripOffset(3) + k]);
        EXPECT_EQ(Slot(f, k + 1)->loadedFrom().toStdString(),
                  "small/s" + TileCodeText(f.session().Slots()[k]) + ".bmp");
    }
    EXPECT_EQ(w.LogLines().last(), "Level 3 loaded!");
    // The preview of slot 3 taken before the load stays on screen: after the open, slot 3 held
    // "02", so the screen still shows big/02.bmp.
    EXPECT_EQ(Screen(f)->loadedFrom(), "big/02.bmp");
}

namespace {
// Hooks for SaveLevel. Each seek records the offset it was given, and each write logs that last
// recorded offset, whatever whence was passed.
std::vector<std::int64_t> g_writeOffsets;
std::int64_t g_position = 0;
// The system's own calls, to pass on to on either system.
const FileCalls g_system = FileCalls::System();
using Offset = decltype(g_system.lseek(0, 0, 0)); // off_t, or 64 bits on Windows
Offset RecordingSeek(int fd, Offset offset, int whence) {
    g_position = offset;
    return g_system.lseek(fd, offset, whence);
}
ssize_t RecordingWrite(int fd, const void* buf, size_t n) {
    g_writeOffsets.push_back(g_position);
    return g_system.write(fd, buf, n);
}
} // namespace

// Level 7 is reached with six Right clicks from 1, then loaded, and slot 1 is changed. Lives go
// from the file's 3 to 4 with one + Life, and rolls from 5 to 4 with one - Roll.
TEST_F(WindowTest, SaveLevelWritesTheTenBytesInOrderAndLogsTheBoxes) {
    auto before = MakeRom();
    WriteFile(rom, before);
    w.OpenRom(rom);
    for (int i = 0; i < 6; ++i) {
        w.Click(Button(f, "Right"));
    }
    w.Click(Button(f, "Button1"));
    w.DoubleClick(Slot(f, 1));
    w.Click(Button(f, "Button6"));
    w.Click(Button(f, "Button7"));
    // The file is re-read after the open so that only the save's own changes appear in the diff
    // below.
    before = ReadFile(rom);

    FileCalls calls = FileCalls::System();
    calls.lseek = &RecordingSeek;
    calls.write = &RecordingWrite;
    // SetFileCalls returns the calls in effect before; they are put back straight after the single
    // Save level click.
    FileCalls saved = SetFileCalls(calls);
    g_writeOffsets.clear();
    w.Click(Button(f, "Button2"));
    SetFileCalls(saved);

    // Expected order: the eight strip bytes of level 7 one by one, then the lives byte, then the
    // rolls byte.
    std::vector<std::int64_t> expected;
    for (int k = 0; k < 8; ++k) {
        expected.push_back(StripOffset(7) + k);
    }
    expected.push_back(LivesOffset);
    expected.push_back(RollsOffset);
    EXPECT_EQ(g_writeOffsets, expected);
    auto after = ReadFile(rom);
    // Any byte that changed must be one of the ten written offsets.
    for (auto off : testutil::DiffOffsets(before, after)) {
        EXPECT_TRUE(std::find(expected.begin(), expected.end(), std::int64_t(off)) !=
                    expected.end())
            << off;
    }
    EXPECT_EQ(after[StripOffset(7)], f.session().Slots()[0]);
    EXPECT_EQ(after[LivesOffset], 4);
    EXPECT_EQ(after[RollsOffset], 4);
    EXPECT_EQ(w.LogLines().last(), "Level 7 saved! L=4; R=4.");
}

// No ROM is opened, so the start-up strip is used. Slot 2's "10" warns at levels 29, 30 and 31 and
// is fine at 12, 28 and 32.
TEST_F(WindowTest, PreviewAndWarnings) {
    struct Case {
        int level;
        int slot; // start-up codes: slot 2 holds "10", slot 1 holds "00"
        bool warns;
    };
    const Case cases[] = {{30, 2, true},  {29, 2, true},  {31, 2, true},
                          {28, 2, false}, {12, 2, false}, {32, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // The level box is stepped one click at a time until it shows the case's level; only one
        // of these two loops runs per case.
        while (Box(f, "Level")->text().toInt() < c.level) {
            w.Click(Button(f, "Right"));
        }
        while (Box(f, "Level")->text().toInt() > c.level) {
            w.Click(Button(f, "Left"));
        }
        w.Click(Slot(f, c.slot));
        EXPECT_EQ(Screen(f)->loadedFrom().toStdString(),
                  "big/" + TileCodeText(f.session().Slots()[c.slot - 1]) + ".bmp");
        // The warning text names the current level, for example " This tile would not work
        // correctly in level 30!".
        EXPECT_EQ(Box(f, "Warning")->text(),
                  c.warns ? QString(" This tile would not work correctly in level %1!").arg(c.level)
                          : QString());
    }
    // At level 32 the second list applies: slot 5 steps from "07" to "08".
    w.DoubleClick(Slot(f, 5));
    EXPECT_EQ(f.session().Slots()[4], 0x08);
    EXPECT_EQ(Box(f, "Warning")->text(), " This tile would not work correctly in level 32!");
}

// Double-clicking a slot advances its code one step in a fixed cycle. A step updates the
// thumbnail, the main screen and the warning, and writes nothing to the log.
TEST_F(WindowTest, DoubleClickStepsThroughTheCycle) {
    // Slot 2 starts at "10": six steps reach "16", the seventh wraps to "00".
    for (int i = 0; i < 6; ++i) {
        w.DoubleClick(Slot(f, 2));
    }
    EXPECT_EQ(f.session().Slots()[1], 0x16);
    // Twenty-nine Right clicks from level 1 reach level 30.
    for (int i = 0; i < 29; ++i) {
        w.Click(Button(f, "Right"));
    }
    w.Click(Slot(f, 2));
    ASSERT_EQ(Box(f, "Warning")->text(), " This tile would not work correctly in level 30!");
    w.DoubleClick(Slot(f, 2)); // at level 30 "16" warns, "00" does not
    EXPECT_EQ(f.session().Slots()[1], 0x00);
    EXPECT_EQ(Box(f, "Warning")->text(), "");
    EXPECT_EQ(Slot(f, 2)->loadedFrom(), "small/s00.bmp");
    EXPECT_EQ(Screen(f)->loadedFrom(), "big/00.bmp");
    EXPECT_EQ(w.LogLines(), QStringList{kPrompt});
}

// Both values stop at 0 on the way down and at 255 on the way up, and the saved byte and log line
// show the clamped value.
TEST_F(WindowTest, LivesAndRollsStayWithin0And255) {
    struct Case {
        QLineEdit* box;
        QPushButton* down;
        QPushButton* up;
        std::int64_t offset;
        const char* logged;
    };
    const Case cases[] = {{Box(f, "life"), Button(f, "Button5"), Button(f, "Button6"), LivesOffset,
                           "Level 1 saved! L=255; R=5."},
                          {Box(f, "roll"), Button(f, "Button7"), Button(f, "Button8"), RollsOffset,
                           "Level 1 saved! L=3; R=255."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        // Five down clicks from the start values 2 or 3 would go below zero, so the box shows 0.
        for (int i = 0; i < 5; ++i) {
            w.Click(c.down);
        }
        EXPECT_EQ(c.box->text(), "0");
        auto bytes = MakeRom();
        // The file's byte starts at 254, so the first up click reaches 255 and the second must not
        // move past it.
        bytes[c.offset] = 254;
        WriteFile(rom, bytes);
        w.OpenRom(rom);
        w.Click(c.up);
        w.Click(c.up);
        EXPECT_EQ(c.box->text(), "255");
        w.Click(Button(f, "Button2"));
        EXPECT_EQ(ReadFile(rom)[c.offset], 255);
        EXPECT_EQ(w.LogLines().last(), c.logged);
    }
}

namespace {
// Whether the hourglass was up at each read and write a command made.
std::vector<bool> g_busyAtCall;
bool HourglassUp() {
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}
} // namespace

TEST_F(WindowTest, HourglassWhileFileCommandsWorkButNotForLoadLevel) {
    WriteFile(rom, MakeRom());
    FileCalls calls = FileCalls::System();
    // These lambdas capture nothing, since they use only globals, so they convert to the plain
    // function pointers FileCalls holds.
    calls.read = [](int fd, void* buf, size_t n) {
        g_busyAtCall.push_back(HourglassUp());
        return g_system.read(fd, buf, n);
    };
    calls.write = [](int fd, const void* buf, size_t n) {
        g_busyAtCall.push_back(HourglassUp());
        return g_system.write(fd, buf, n);
    };
    // The destructor puts back the previous calls even when an ASSERT below ends the test early,
    // so the hooks never leak into other tests.
    struct Restore {
        FileCalls previous;
        ~Restore() { SetFileCalls(previous); }
    } restore{SetFileCalls(calls)};

    struct Case {
        const char* command;
        std::function<void()> run;
        bool hourglass;
    };
    // The order matters: Open ROM comes first so the other commands are enabled, and Load palette
    // precedes Save palette and Restore palette.
    const Case cases[] = {
        {"Open ROM", [&] { w.OpenRom(rom); }, true},
        {"Load level", [&] { w.Click(Button(f, "Button1")); }, false},
        {"Save level", [&] { w.Click(Button(f, "Button2")); }, true},
        {"Load palette", [&] { w.Click(Button(f, "Loadpalette")); }, true},
        {"Save palette", [&] { w.Click(Button(f, "Savepalette")); }, true},
        {"Restore palette", [&] { w.Click(Button(f, "Restorepalette")); }, true},
        {"Restore level", [&] { w.Click(Button(f, "Button9")); }, true},
        {"Restore ROM", [&] { w.Click(Button(f, "Button4")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        g_busyAtCall.clear();
        c.run();
        // A command that made no call at all would pass the all-equal check with nothing in it, so
        // at least one recorded call is required.
        ASSERT_FALSE(g_busyAtCall.empty());
        // Every call within one command must agree: all made under the wait cursor, or, for Load
        // level, none.
        EXPECT_EQ(g_busyAtCall, std::vector<bool>(g_busyAtCall.size(), c.hourglass));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(w.errors.messages.isEmpty());
}

// Starting from an empty folder, the window reports the missing logo, still prompts for a ROM, and
// reports each further missing picture when it is needed. Here that is big/00.bmp for slot 1's
// code "00".
TEST(WindowStartup, MissingPicturesAreReportedAndTheWindowStillWaitsForARom) {
    testutil::TempDir empty;
    WindowFixture w(QString::fromStdString(empty.Path().string()));
    EXPECT_EQ(w.errors.messages, QStringList{"Cannot open file " + uitest::Shown("big/logo.bmp")});
    EXPECT_EQ(w.LogLines(), QStringList{kPrompt});
    ExpectEnabled(w.Window(), kStartup);
    w.Click(Slot(w.Window(), 1));
    EXPECT_EQ(w.errors.messages.last(), "Cannot open file " + uitest::Shown("big/00.bmp"));
}

TEST(WindowStartup, PicturesComeFromTheStartFolderTheCurrentOneUnlessGiven) {
    {
        // An empty folder argument falls back to the process's current folder.
        WindowFixture w{QString()};
        EXPECT_EQ(w.Window().session().StartFolder(), QDir::currentPath().toStdString());
    }
    // A start folder of our own, holding the title picture only, away from
    // the current folder: the picture is its own, a missing one is named
    // as under the folder.
    testutil::TempDir start;
    std::filesystem::create_directory(start.Path() / "big");
    QImage logo(256, 240, QImage::Format_RGB32);
    logo.fill(QColor(0, 200, 100));
    // The logo is filled with a colour checked below, so the picture shown on screen is proven to
    // come from this folder.
    ASSERT_TRUE(logo.save(QString::fromStdString(start.File("big/logo.bmp")), "BMP"));
    const QString current = QDir::currentPath();
    WindowFixture w(QString::fromStdString(start.Path().string()));
    EXPECT_EQ(Screen(w.Window())->picture().pixelColor(100, 100), QColor(0, 200, 100));
    // The one reported missing file is named relative to the start folder, with the platform's
    // separators.
    EXPECT_EQ(w.errors.messages,
              QStringList{"Cannot open file " + QDir::toNativeSeparators("small/s02.bmp")});
    // Loading pictures from another folder must not change the current folder.
    EXPECT_EQ(QDir::currentPath(), current);
}

TEST(WindowStartup, APictureTheCoreDecoderRefusesIsToldAsOneThatCannotBeOpened) {
    // An 8-bit title picture, which the toolkit's own reader would show.
    testutil::TempDir start;
    std::filesystem::create_directory(start.Path() / "big");
    QImage logo(256, 240, QImage::Format_RGB32);
    logo.fill(QColor(0, 200, 100));
    // Saved as 8-bit indexed, the file is still a valid BMP.
    ASSERT_TRUE(logo.convertToFormat(QImage::Format_Indexed8)
                    .save(QString::fromStdString(start.File("big/logo.bmp")), "BMP"));
    // The toolkit's own reader can load the file, so the error below comes from the window's
    // decoder rather than from a broken file.
    ASSERT_FALSE(QImage(QString::fromStdString(start.File("big/logo.bmp"))).isNull());
    WindowFixture w(QString::fromStdString(start.Path().string()));
    ASSERT_FALSE(w.errors.messages.isEmpty());
    EXPECT_EQ(w.errors.messages.first(), "Cannot open file " + uitest::Shown("big/logo.bmp"));
    // The logo's colour must not appear on screen when the picture was refused.
    EXPECT_NE(Screen(w.Window())->picture().pixelColor(100, 100), QColor(0, 200, 100));
}

TEST_F(WindowTest, TheOpenDialogStartsWhereTheCommandsStepsLeaveIt) {
    const QString start = uitest::PicturesDir();
    const QString romFolder = QString::fromStdString(dir.Path().string());
    const QString current = QDir::currentPath();
    // The folder the next Open ROM starts in, asked with a cancel, which
    // itself ends in the ROM's folder once one was chosen.
    auto nextStart = [&] {
        w.Click(Button(f, "Button3"));
        return w.dialog.lastFolder;
    };
    EXPECT_EQ(nextStart(), start);
    WriteFile(rom, MakeRom());
    w.OpenRom(rom);
    EXPECT_EQ(w.dialog.lastFolder, start);
    struct Case {
        const char* name;
        std::function<void()> step;
        QString folder;
    };
    // The cases run in order, and each starts after the previous nextStart, whose cancel leaves
    // the ROM folder. A case that expects start is one whose step moves back to the pictures
    // folder; one that expects romFolder left it there or moved to it.
    const Case cases[] = {
        {"after Open ROM", [] {}, romFolder},
        {"Help", [&] { Command(f, "Help1")->trigger(); }, start},
        {"a click on a slot shows its tile", [&] { w.Click(Slot(f, 1)); }, start},
        {"Load palette", [&] { w.Click(Button(f, "Loadpalette")); }, romFolder},
        {"a double-click on a slot", [&] { w.DoubleClick(Slot(f, 2)); }, start},
        {"Save level", [&] { w.Click(Button(f, "Button2")); }, romFolder},
        {"Undo", [&] { Command(f, "Undo1")->trigger(); }, start},
        {"Save palette", [&] { w.Click(Button(f, "Savepalette")); }, romFolder},
        {"Load level", [&] { w.Click(Button(f, "Button1")); }, start},
        {"Restore palette", [&] { w.Click(Button(f, "Restorepalette")); }, romFolder},
        {"Restore level", [&] { w.Click(Button(f, "Button9")); }, start},
        {"+ level", [&] { w.Click(Button(f, "Right")); }, romFolder},
        {"Restore ROM", [&] { w.Click(Button(f, "Button4")); }, start},
    };
    for (const auto& c : cases) {
        c.step();
        // Both paths are normalised, so separators and spelling differences between the two forms
        // do not fail the comparison.
        EXPECT_EQ(uitest::QtPath(nextStart()), uitest::QtPath(c.folder)) << c.name;
    }
    // A file opened without the dialog (an argument, a drop): its folder.
    testutil::TempDir other;
    WriteFile(other.File("y.nes"), MakeRom());
    // A ROM opened directly rather than through the dialog still sets the next dialog folder to
    // that file's folder.
    f.openRomFile(QString::fromStdString(other.File("y.nes")));
    EXPECT_EQ(uitest::QtPath(nextStart()), uitest::QtPath(other.Path().string()));
    EXPECT_TRUE(w.errors.messages.isEmpty()) << w.errors.messages.join("; ").toStdString();
    EXPECT_EQ(QDir::currentPath(), current);
}

// Shut-down closes the ROM and the reader of whichever restore ran last. A reader from an earlier
// restore of the other kind is left open.
TEST(WindowShutdown, ClosesTheRomAndTheReaderOfTheLatestRestoreOnly) {
    testutil::TempDir dir;
    // Each restore runs on an image of its own, so each reader holds a backup
    // of its own: the descriptors left on the backups say which reader stayed.
    const std::vector<std::string> roms = {dir.File("x.nes"), dir.File("y.nes")};
    for (const std::string& rom : roms) {
        WriteFile(rom, MakeRom());
    }
    struct Case {
        const char* name;
        bool openRom;
        std::vector<const char*> restores; // in the order they run, the k-th on roms[k]
        bool levelReaderOpenAfter, paletteReaderOpenAfter;
    };
    // In "palette, then level", level ran last, so its reader is closed and the palette reader
    // stays open; the fourth case is the reverse.
    const Case cases[] = {
        {"failed open only", false, {}, false, false},
        {"restore level", true, {"level"}, false, false},
        {"palette, then level", true, {"palette", "level"}, false, true},
        {"level, then palette", true, {"level", "palette"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture w;
        auto& f = w.Window();
        std::string image = dir.File("missing.nes");
        // Starting every case from a failed open means that, with no restore, no ROM handle is
        // ever open.
        w.OpenRom(image); // leaves the ROM handle closed
        std::map<std::string, std::string> readerFile; // "level", "palette": the backup it read
        // The loop runs only when the case opens a ROM; the k-th restore uses roms[k], so each
        // reader's backup is a different file.
        for (std::size_t k = 0; c.openRom && k < c.restores.size(); ++k) {
            image = roms.at(k);
            w.OpenRom(image);
            // Load palette comes first because Restore palette stays disabled until a palette has
            // been loaded.
            w.Click(Button(f, "Loadpalette"));
            const std::string reader = c.restores[k];
            w.Click(reader == "level" ? Button(f, "Button9") : Button(f, "Restorepalette"));
            readerFile[reader] = image + "_backup";
            // Each restore must leave exactly one descriptor open on its backup before shut-down.
            ASSERT_EQ(OpenDescriptorsOn(image + "_backup"), 1) << reader;
        }
        const auto errorsBefore = w.errors.messages;
        EXPECT_EQ(OpenDescriptorsOn(image), c.openRom ? 1 : 0);

        f.closeFiles();
        for (const std::string& rom : roms) {
            EXPECT_EQ(OpenDescriptorsOn(rom), 0);
        }
        // A reader that never ran counts as closed; otherwise any descriptor still open on its
        // backup means it stayed open.
        auto openAfter = [&](const char* reader) {
            const auto held = readerFile.find(reader);
            return held != readerFile.end() && OpenDescriptorsOn(held->second) > 0;
        };
        EXPECT_EQ(openAfter("level"), c.levelReaderOpenAfter);
        EXPECT_EQ(openAfter("palette"), c.paletteReaderOpenAfter);
        EXPECT_EQ(w.errors.messages, errorsBefore); // closing never reports
    }
}

TEST(WindowShutdown, ExitClosesTheWindow) {
    WindowFixture w;
    // Exit has no button, so the menu action is triggered directly.
    Command(w.Window(), "Exit1")->trigger();
    EXPECT_FALSE(w.Window().isVisible());
}

namespace {

/// One turn of the wheel over widget, in eighths of a degree.
void Wheel(QWidget* widget, int delta) {
    // The event is aimed at the widget's centre with no pixel delta. A delta of 120 is one
    // standard notch.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent turn(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event at once, so the box has already changed when this returns.
    QApplication::sendEvent(widget, &turn);
}

} // namespace

// Holding a step button waits kRepeatDelay and then repeats every kRepeatInterval. The test holds
// for the delay plus five intervals but asks for only three steps, which leaves room for timer
// slack.
TEST_F(WindowTest, HeldStepButtonsRepeatUntilLetGo) {
    Open();
    struct Case {
        const char* button;
        const char* box;
        int direction;
    };
    const Case cases[] = {{"Right", "Level", 1},
                          {"Button6", "life", 1},
                          {"Button5", "life", -1},
                          {"Button8", "roll", 1},
                          {"Left", "Level", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const int before = Box(f, c.box)->text().toInt();
        QTest::mousePress(Button(f, c.button), Qt::LeftButton);
        QTest::qWait(ValueStepper::kRepeatDelay + 5 * ValueStepper::kRepeatInterval);
        QTest::mouseRelease(Button(f, c.button), Qt::LeftButton);
        const int after = Box(f, c.box)->text().toInt();
        EXPECT_GE((after - before) * c.direction, 3);
        // The test waits three more intervals after release, and the value must not change in that
        // time.
        QTest::qWait(3 * ValueStepper::kRepeatInterval);
        EXPECT_EQ(Box(f, c.box)->text().toInt(), after); // no step once let go
    }
}

// Each 120-unit notch over a value box counts as one click of its + or - button, and smaller turns
// build up until they reach a whole notch.
TEST_F(WindowTest, TheWheelOverAValueBoxClicksItsButtonsOncePerNotch) {
    Open();
    for (const char* box : {"Level", "life", "roll"}) {
        SCOPED_TRACE(box);
        const int start = Box(f, box)->text().toInt();
        Wheel(Box(f, box), 120);
        EXPECT_EQ(Box(f, box)->text().toInt(), start + 1);
        Wheel(Box(f, box), -120);
        EXPECT_EQ(Box(f, box)->text().toInt(), start);
        // A fine wheel's small turns add up to a step at each whole notch.
        for (int turn = 1; turn <= 8; ++turn) {
            Wheel(Box(f, box), 30);
            EXPECT_EQ(Box(f, box)->text().toInt(), start + turn / 4) << turn;
        }
        // One turn of -240 takes back both steps at once.
        Wheel(Box(f, box), -240);
        EXPECT_EQ(Box(f, box)->text().toInt(), start);
    }

    // Each notch is a click of the button: undone as clicks are.
    auto lives = [&] { return Box(f, "life")->text().toInt(); };
    const int start = lives();
    Wheel(Box(f, "life"), 120);
    Wheel(Box(f, "life"), 120);
    Command(f, "Undo1")->trigger();
    const int undoneByWheel = start + 2 - lives();
    const int between = lives();
    w.Click(Button(f, "Button6"));
    w.Click(Button(f, "Button6"));
    Command(f, "Undo1")->trigger();
    EXPECT_EQ(between + 2 - lives(), undoneByWheel);

    // A button that cannot be clicked takes no step from the wheel.
    Button(f, "Right")->setEnabled(false);
    const QString level = Box(f, "Level")->text();
    Wheel(Box(f, "Level"), 120);
    EXPECT_EQ(Box(f, "Level")->text(), level);
}
