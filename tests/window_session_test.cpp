// The window's own additions on the edit session: choosing a tile or a
// colour from a right-click, undo and redo, and the question on quitting
// with unsaved edits.

#include "colourpicker.h"
#include "imagecontrol.h"
#include "levelstrip.h"
#include "palette.h"
#include "romlayout.h"
#include "tilecodes.h"
#include "tilepicker.h"
#include "uitestutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;
using uitest::Box;
using uitest::Button;
using uitest::Command;
using uitest::MakeRom;
using uitest::Screen;
using uitest::Slot;
using uitest::Swatch;

namespace {

// Searches the cells in order by accessible name and returns the first match, or null when none
// matches, so callers assert the result before clicking it.
QAbstractButton* CellNamed(const QList<QAbstractButton*>& cells, const QString& name) {
    for (QAbstractButton* cell : cells) {
        if (cell->accessibleName() == name) {
            return cell;
        }
    }
    return nullptr;
}

// With no position given, QTest clicks at the widget's centre, so each slot or swatch is hit in
// its middle.
void RightClick(QWidget* widget) {
    QTest::mouseClick(widget, Qt::RightButton);
}

/// Opens the menu holding action from the menu bar and clicks the item.
void ClickMenuItem(skyreef::MainWindow& window, QAction* action) {
    QMenuBar* bar = window.menuBar();
    // Only the menus directly under the menu bar are searched; an action that sits only in a
    // nested submenu ends in the failure at the bottom.
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        if (!menu || !menu->actions().contains(action)) {
            continue;
        }
        // Opening the menu by clicking its title follows the user's path, so the item's geometry
        // is only read once the menu is shown; a fatal assert here returns from this helper only,
        // and the calling test goes on.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        ASSERT_TRUE(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
    }
    // Reached only when no top-level menu holds the action.
    FAIL() << "no menu holds " << action->objectName().toStdString();
}

} // namespace

// The fixture supplies the window f, the helper w, the ROM path rom, its first contents original
// and Open(), which every test below relies on.
class WindowSession : public uitest::WindowWithRom {};

TEST_F(WindowSession, ARightClickedTileIsChosenAsADoubleClickWouldSetIt) {
    Open();
    // 28 steps right from level 1 reach level 29, where the level-specific tile rule is tested.
    for (int i = 0; i < 28; ++i) {
        w.Click(Button(f, "Right")); // level 29, where tile 0D is fine and 10 is not
    }
    // Slots are numbered from 1 on screen and from 0 in the session, so slot 3 is Slots()[2].
    RightClick(Slot(f, 3));
    auto* picker = f.findChild<TilePicker*>("TilePicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->accessibleName(), "Choose a tile");

    // Escape closes the picker without choosing: the slot keeps 0x02 and no undo step is recorded.
    QTest::keyClick(picker, Qt::Key_Escape); // nothing chosen
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(f.session().Slots()[2], 0x02);
    EXPECT_FALSE(Command(f, "Undo1")->isEnabled());

    RightClick(Slot(f, 3));
    // Cell names use the two-digit code, so "Tile 10" is code 0x10.
    QAbstractButton* cell = CellNamed(picker->cells(), "Tile 10");
    ASSERT_NE(cell, nullptr);
    w.Click(cell);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(f.session().Slots()[2], 0x10);
    // Both the small slot picture and the big screen picture follow the chosen code.
    EXPECT_EQ(Slot(f, 3)->loadedFrom(), "small/s10.bmp");
    EXPECT_EQ(Screen(f)->loadedFrom(), "big/10.bmp");
    EXPECT_EQ(Box(f, "Warning")->text(), " This tile would not work correctly in level 29!");
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo tile in slot 3");
    // The choice lives only in the session until it is saved.
    EXPECT_EQ(ReadFile(rom), original); // nothing reaches the file before Save level

    // Before any ROM image, as the clicks do.
    uitest::WindowFixture fresh;
    // No ROM image is opened in this window, yet the right-click still opens the picker.
    RightClick(Slot(fresh.Window(), 1));
    auto* early = fresh.Window().findChild<TilePicker*>("TilePicker");
    ASSERT_NE(early, nullptr);
    // One Right then Return picks the cell after the one the picker opens on; the expected 0x01
    // means it opened on 0x00 here.
    QTest::keyClick(early, Qt::Key_Right);
    QTest::keyClick(early, Qt::Key_Return);
    EXPECT_EQ(fresh.Window().session().Slots()[0], 0x01);
}

TEST_F(WindowSession, ARightClickedSwatchTakesTheChosenColourByMouseAndKeyboard) {
    Open();
    // Loading the palette first gives every swatch a colour to start from.
    w.Click(Button(f, "Loadpalette"));
    // Swatch 12 is Squares()[11].
    RightClick(Swatch(f, 12));
    auto* picker = f.findChild<ColourPicker*>("ColourPicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->accessibleName(), "Choose a colour");
    QAbstractButton* cell = CellNamed(picker->cells(), "Colour 05");
    ASSERT_NE(cell, nullptr);
    w.Click(cell);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(f.session().Squares()[11], 0x05);

    // Again, from the swatch's own colour: one row down and one to the right.
    RightClick(Swatch(f, 12));
    // The picker opens on the swatch's own colour 0x05; Down adds a row of 16 and Right adds 1,
    // giving 0x05 + 16 + 1 = 0x16.
    QTest::keyClick(picker, Qt::Key_Down);
    QTest::keyClick(picker, Qt::Key_Right);
    QTest::keyClick(picker, Qt::Key_Return);
    const int code = 0x05 + 16 + 1;
    EXPECT_EQ(f.session().Squares()[11], code);
    // The expected pixel comes from the colour table's display value, so the test follows the
    // table rather than fixed RGB numbers.
    const ColourRow* row = ColourRowFor(static_cast<std::uint8_t>(code));
    EXPECT_EQ(Swatch(f, 12)->picture().pixelColor(0, 0),
              QColor(RedOf(row->display), GreenOf(row->display), BlueOf(row->display)));
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo colour 12");

    w.Click(Button(f, "Savepalette"));
    // Each square is one byte, so square 12 lands at PaletteOffset + 11.
    EXPECT_EQ(ReadFile(rom)[PaletteOffset + 11], code);
}

TEST_F(WindowSession, UndoAndRedoFromTheMenuAndTheKeys) {
    Open();
    EXPECT_FALSE(Command(f, "Undo1")->isEnabled());
    EXPECT_FALSE(Command(f, "Redo1")->isEnabled());
    // Slot 1's code is kept so its undo and redo can be checked without knowing the ROM's
    // contents.
    const std::uint8_t slot1 = f.session().Slots()[0];
    // A double-click steps slot 1 to NextTileCode(slot1), as the redo below confirms.
    w.DoubleClick(Slot(f, 1));
    w.Click(Button(f, "Button6")); // + Life: 3 -> 4
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo lives");

    // Keyboard shortcuts reach the window only once it is active.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Ctrl+Z undoes the latest step, the lives, and the Undo text then names the step beneath it.
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Box(f, "life")->text(), "3");
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo tile in slot 1");
    EXPECT_EQ(Command(f, "Redo1")->text(), "Redo lives");

    // The menu item, as a user picks it.
    Command(f, "Undo1")->trigger();
    EXPECT_EQ(f.session().Slots()[0], slot1);
    EXPECT_EQ(Slot(f, 1)->loadedFrom(),
              "small/s" + QString::fromStdString(TileCodeText(slot1)) + ".bmp");
    // With both steps undone the undo stack is empty: the item is disabled and its text is plain
    // "Undo".
    EXPECT_FALSE(Command(f, "Undo1")->isEnabled());
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo");

    // Ctrl+Y and Ctrl+Shift+Z both redo, in the order the steps were undone: the tile first, then
    // the lives.
    QTest::keyClick(&f, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f.session().Slots()[0], NextTileCode(slot1));
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Box(f, "life")->text(), "4");
    EXPECT_FALSE(Command(f, "Redo1")->isEnabled());

    // A square's first change undone: blank again, as before anything was loaded.
    w.Click(Swatch(f, 41));
    Command(f, "Undo1")->trigger();
    EXPECT_EQ(f.session().Squares()[40], std::nullopt);
    // A corner pixel and an inner pixel are both white, so the whole blank swatch is checked
    // rather than a single point.
    EXPECT_EQ(Swatch(f, 41)->picture().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(Swatch(f, 41)->picture().pixelColor(12, 12), QColor(Qt::white));

    // Load level over the unsaved tile is a step of its own above it.
    w.Click(Button(f, "Button1"));
    EXPECT_EQ(f.session().Slots()[0], slot1);
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo Load level 1");
    EXPECT_FALSE(Command(f, "Redo1")->isEnabled());
    // Undoing the load must add no log line, so the log is compared before and after.
    const QStringList log = w.LogLines();
    Command(f, "Undo1")->trigger();
    EXPECT_EQ(f.session().Slots()[0], NextTileCode(slot1));
    EXPECT_EQ(Slot(f, 1)->loadedFrom(),
              "small/s" + QString::fromStdString(TileCodeText(NextTileCode(slot1))) + ".bmp");
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo lives");
    EXPECT_EQ(w.LogLines(), log);
    EXPECT_EQ(ReadFile(rom), original);
}

TEST_F(WindowSession, RestoreRomIsUndoneAndRedoneFromTheEditMenu) {
    // Button4 restores this backup later in the test.
    Open();                        // the backup is the image as opened
    w.Click(Button(f, "Button6")); // + Life: 3 -> 4
    w.Click(Button(f, "Button2")); // saved
    // The saved image with four lives, which undoing Restore ROM should write back.
    const auto hack = ReadFile(rom);
    w.DoubleClick(Slot(f, 2)); // unsaved
    const std::uint8_t slot2 = f.session().Slots()[1];

    w.Click(Button(f, "Button4"));
    EXPECT_EQ(w.LogLines().last(), "Original ROM is restored!");
    EXPECT_EQ(ReadFile(rom), original);
    // Restore ROM rewrites the file but leaves the shown lives as they were.
    EXPECT_EQ(Box(f, "life")->text(), "4"); // as shown
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo Restore ROM");
    EXPECT_FALSE(Command(f, "SaveAll1")->isEnabled()); // Save all: nothing unsaved

    // The undo is driven through a real menu click, not trigger(), so the menu wiring is tested
    // too.
    ClickMenuItem(f, Command(f, "Undo1"));
    EXPECT_EQ(ReadFile(rom), hack);
    EXPECT_EQ(w.LogLines().last(), "Restore ROM undone.");
    EXPECT_EQ(f.session().Slots()[1], slot2);
    EXPECT_EQ(Slot(f, 2)->loadedFrom(),
              "small/s" + QString::fromStdString(TileCodeText(slot2)) + ".bmp");
    EXPECT_TRUE(Command(f, "SaveAll1")->isEnabled()); // the tile is unsaved again
    EXPECT_EQ(Command(f, "Redo1")->text(), "Redo Restore ROM");

    ClickMenuItem(f, Command(f, "Redo1"));
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_EQ(w.LogLines().last(), "Restore ROM redone.");
    EXPECT_EQ(f.session().Slots()[1], 0x01);

    // Another program changes the image: the step stays, nothing is written.
    auto theirs = original;
    theirs[LivesOffset] = 9;
    WriteFile(rom, theirs);
    const QStringList log = w.LogLines();
    ClickMenuItem(f, Command(f, "Undo1"));
    // The refusal is reported as an error, the file and log stay untouched, and the step stays on
    // top of the stack.
    EXPECT_EQ(w.errors.messages,
              QStringList{"x.nes has changed since Restore ROM; it was not undone"});
    EXPECT_EQ(ReadFile(rom), theirs);
    EXPECT_EQ(w.LogLines(), log);
    EXPECT_EQ(Command(f, "Undo1")->text(), "Undo Restore ROM");
}

TEST_F(WindowSession, QuittingWithUnsavedEditsAsksFirst) {
    // Before a ROM image nothing can be saved: the window closes at once.
    {
        // Scoped so this window is gone before the fixture's own window opens a ROM.
        uitest::WindowFixture fresh;
        fresh.DoubleClick(Slot(fresh.Window(), 1));
        Command(fresh.Window(), "Exit1")->trigger();
        EXPECT_TRUE(fresh.questions.asked.isEmpty());
        EXPECT_FALSE(fresh.Window().isVisible());
    }
    Open();
    w.Click(Button(f, "Button6"));
    w.Click(Button(f, "Loadpalette"));
    w.Click(Swatch(f, 1));

    // Answers are button indexes in the order of lastButtons below: 0 Save all, 1 Quit without
    // saving, 2 Cancel.
    w.questions.answers = {2}; // Cancel
    Command(f, "Exit1")->trigger();
    EXPECT_EQ(w.questions.asked,
              QStringList{"The palette and the lives have changes that are not saved."});
    EXPECT_EQ(w.questions.lastButtons, (QStringList{"Save all", "Quit without saving", "Cancel"}));
    EXPECT_TRUE(f.isVisible());

    // Saving the level writes the lives, so only the palette is still unsaved.
    w.Click(Button(f, "Button2")); // Save level
    w.questions.answers = {-1};    // the box closed: as Cancel
    f.close();
    EXPECT_EQ(w.questions.asked.last(), "The palette has changes that are not saved.");
    EXPECT_TRUE(f.isVisible());

    // Quit without saving closes the window and writes nothing.
    w.questions.answers = {1};
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ReadFile(rom)[PaletteOffset],
              original[PaletteOffset]); // nothing saved on the way out

    // Save all on the way out writes the edits of every level, then closes.
    auto start = ReadFile(rom);
    // Both levels' strips are filled with 0 up to StripLength - 1, so every slot holds a known
    // code for a double-click to step.
    for (int k = 0; k < StripLength; ++k) { // codes a double-click steps
        start[StripOffset(1) + k] = start[StripOffset(2) + k] = static_cast<std::uint8_t>(k);
    }
    WriteFile(rom, start);
    uitest::WindowFixture again;
    QWidget& g = again.Window();
    again.OpenRom(rom);
    again.DoubleClick(Slot(g, 1));
    again.Click(Button(g, "Right"));
    // Moving right and loading level 2 keeps level 1's unsaved edit in the session.
    again.Click(Button(g, "Button1")); // level 2: level 1's edit stays
    again.DoubleClick(Slot(g, 2));
    again.questions.answers = {0};
    g.close();
    EXPECT_EQ(again.questions.asked.last(), "Level 1 and level 2 have changes that are not saved.");
    EXPECT_FALSE(g.isVisible());
    const auto written = ReadFile(rom);
    // Save all writes exactly one byte per edited level: slot 1 of level 1 at StripOffset(1) and
    // slot 2 of level 2 at StripOffset(2) + 1.
    EXPECT_EQ(testutil::DiffOffsets(start, written),
              (std::vector<std::size_t>{static_cast<std::size_t>(StripOffset(1)),
                                        static_cast<std::size_t>(StripOffset(2) + 1)}));

    // Saved everything: no question.
    uitest::WindowFixture third;
    third.OpenRom(rom);
    third.Click(Button(third.Window(), "Button6"));
    third.Click(Button(third.Window(), "Button2"));
    third.Window().close();
    EXPECT_TRUE(third.questions.asked.isEmpty());
    EXPECT_FALSE(third.Window().isVisible());
}

TEST(WindowSettings, TheToolkitsDialogsWriteNoSettingsIntoTheUsersFolders) {
    uitest::WindowFixture w;
    // This is the user-scope settings file for organisation QtProject, the one the test name ties
    // to the toolkit's dialogs; creating the fixture must have moved it out of the home folder.
    const QString file = QSettings(QSettings::UserScope, "QtProject").fileName();
    const QString home = QDir::homePath();
    EXPECT_FALSE(file.startsWith(home)) << file.toStdString();
#ifndef Q_OS_WIN
    // In a folder of this run's own among the temporary ones, wherever the
    // user's configuration is.
    const QFileInfo info(file);
    // Outside Windows the file is QtProject.conf in its own folder directly under the temporary
    // directory, and not in the user's generic config location.
    EXPECT_EQ(info.fileName().toStdString(), "QtProject.conf");
    const QString folder = info.absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath().toStdString(),
              QDir(QDir::tempPath()).absolutePath().toStdString());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_NE(folder.toStdString(), QDir(config).absolutePath().toStdString());
#endif
}
