// The level map's tools: the brush, the selection and the clipboard, moving
// levels, the marks for tiles that would not work, and where the map opens.

#include "editsession.h"
#include "imagecontrol.h"
#include "levelmapwindow.h"
#include "mapblock.h"
#include "mapfit.h"
#include "romlayout.h"
#include "tilecodes.h"
#include "tilepicker.h"
#include "uitestutil.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace skyreef;
using testutil::ReadFile;
using uitest::Box;
using uitest::Command;
using uitest::RomWithLevels;

namespace {


// The centre in the widget's own coordinates; other cells are reached by mapping it through global
// coordinates.
QPoint Centre(QWidget* widget) {
    return widget->rect().center();
}

} // namespace

class WindowMap : public uitest::WindowWithRom {
protected:
    // Replaces the base class's image before Open writes it, so every level holds the known (level
    // + slot) % 0x17 codes that Original reads back.
    WindowMap() { original = RomWithLevels(); }

    // Opens the ROM through Open, which checks for no errors, shows the map through its command,
    // and waits until the map is the active window, as it would be for a user's keys.
    LevelMapWindow* OpenMap() {
        Open();
        Command(f, "LevelMap1")->trigger();
        LevelMapWindow* map = f.levelMap();
        map->activateWindow();
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(map));
        return map;
    }

    // Code is the session's current value. Original is the byte from the image written to disk,
    // and slots count from 1, hence the - 1.
    std::uint8_t Code(int level, int slot) { return f.session().TileCode(level, slot); }
    std::uint8_t Original(int level, int slot) { return original[StripOffset(level) + slot - 1]; }
    QString UndoText() { return Command(f, "Undo1")->text(); }
};

TEST_F(WindowMap, ADragPaintsEveryCellItCrossesAsOneStep) {
    LevelMapWindow* map = OpenMap();
    w.Click(map->brushButton(0x0A));
    EXPECT_EQ(map->brush(), 0x0A);
    EXPECT_TRUE(map->brushButton(0x0A)->isChecked());
    EXPECT_EQ(map->brushButton(0x0A)->accessibleName(), "Tile 0A");

    // From level 3 to level 7 in one move of the pointer: 4, 5 and 6 are crossed.
    // The cell pressed gets the moves and the release, as the pointer's grab gives them.
    MapCell* pressed = map->cell(3, 2);
    // The point over level 7's cell at the same offset as the press, given in the pressed cell's
    // coordinates, because that cell receives every move and the release.
    const QPoint there = pressed->mapFromGlobal(map->cell(7, 2)->mapToGlobal(Centre(pressed)));
    QTest::mousePress(pressed, Qt::LeftButton, {}, Centre(pressed));
    QTest::mouseMove(pressed, there);
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, there);
    // Levels 3 to 7 are five cells, which matches the single undo step "5 tiles" below.
    for (int level = 3; level <= 7; ++level) {
        EXPECT_EQ(Code(level, 2), 0x0A) << level;
        EXPECT_EQ(map->cell(level, 2)->state().code, 0x0A) << level;
        EXPECT_TRUE(map->cell(level, 2)->state().unsaved) << level;
    }
    EXPECT_EQ(Code(8, 2), Original(8, 2));
    EXPECT_EQ(UndoText(), "Undo paint, 5 tiles");
    Command(f, "Undo1")->trigger();
    for (int level = 3; level <= 7; ++level) {
        EXPECT_EQ(Code(level, 2), Original(level, 2)) << level;
    }

    // Past the view's edge the pointer is over no cell, though the strip
    // goes on there out of sight.
    map->setZoom(3.0);
    // At zoom 3 not every level fits in the viewport. Moving the cursor to level 1 scrolls the
    // view there, and processing events lets the scroll settle before coordinates are mapped.
    map->moveCursorTo(1, 2);
    QApplication::processEvents();
    auto* scroll = map->findChild<QScrollArea*>();
    QWidget* view = scroll->viewport();
    pressed = map->cell(1, 2);
    // 20 pixels right of the viewport's right edge, at the height of the pressed cell's centre.
    const QPoint beyond = pressed->mapFromGlobal(
        view->mapToGlobal(QPoint(view->width() + 20, pressed->mapTo(view, Centre(pressed)).y())));
    // childAt looks in the scroll area's whole content widget, so it finds the cell lying under
    // that point even though it is scrolled out of sight; the ASSERT makes sure the check below
    // tests a real cell.
    auto* hidden =
        qobject_cast<MapCell*>(scroll->widget()->childAt(pressed->mapTo(scroll->widget(), beyond)));
    ASSERT_NE(hidden, nullptr);
    QTest::mousePress(pressed, Qt::LeftButton, {}, Centre(pressed));
    QTest::mouseMove(pressed, beyond);
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, beyond);
    EXPECT_EQ(Code(1, 2), 0x0A);
    // Only the pressed cell changed; the cell hidden under the pointer kept its code.
    EXPECT_EQ(Code(hidden->level(), 2), Original(hidden->level(), 2)) << hidden->level();
    map->setZoom(1.0);

    // A double-click paints as a click; Space paints the cursor's cell.
    w.DoubleClick(map->cell(9, 4));
    EXPECT_EQ(Code(9, 4), 0x0A);
    EXPECT_EQ(UndoText(), "Undo paint, 1 tile");
    // From level 9 slot 4, Up moves the cursor to slot 5, so slots count upward, as with Image1 at
    // the bottom.
    QTest::keyClick(map->cursorCell(), Qt::Key_Up);
    QTest::keyClick(map->cursorCell(), Qt::Key_Space);
    EXPECT_EQ(Code(9, 5), 0x0A);

    // Clicking the tile again drops the brush: a click only moves the cursor
    // and Space steps the code, as without one.
    w.Click(map->brushButton(0x0A));
    EXPECT_EQ(map->brush(), std::nullopt);
    EXPECT_FALSE(map->brushButton(0x0A)->isChecked());
    w.Click(map->cell(12, 1));
    EXPECT_EQ(Code(12, 1), Original(12, 1));
    QTest::keyClick(map->cursorCell(), Qt::Key_Space);
    // With no brush, Space steps the cell to NextTileCode of its code rather than painting.
    EXPECT_EQ(Code(12, 1), NextTileCode(Original(12, 1)));
}

TEST_F(WindowMap, ThePaletteWorksFromTheKeysAndTakesAnyCode) {
    LevelMapWindow* map = OpenMap();
    map->brushButton(0x00)->setFocus();
    // Focus moves between the brush buttons with the arrow keys; one step right and one row down
    // lands on 0D.
    QTest::keyClick(map->brushButton(0x00), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // a row below: 0D
    EXPECT_EQ(QApplication::focusWidget(), map->brushButton(0x0D));
    // Return chooses the focused tile, and Space on the current brush clears it again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(map->brush(), 0x0D);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // chosen again: no brush
    EXPECT_EQ(map->brush(), std::nullopt);

    // A code outside the ring, typed.
    map->brushCodeBox()->setFocus();
    // Typed in lower case and read as hex, it gives 0x3F, which no palette button offers.
    QTest::keyClicks(map->brushCodeBox(), "3f");
    QTest::keyClick(map->brushCodeBox(), Qt::Key_Return);
    EXPECT_EQ(map->brush(), 0x3F);
    w.Click(map->cell(2, 2));
    EXPECT_EQ(Code(2, 2), 0x3F);

    // Escape drops the selection first, then the brush.
    QTest::mouseClick(map->cell(4, 4), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(map->selection(), QRect(QPoint(2, 2), QPoint(4, 4)));
    QTest::keyClick(map->cursorCell(), Qt::Key_Escape);
    EXPECT_TRUE(map->selection().isEmpty());
    EXPECT_EQ(map->brush(), 0x3F);
    QTest::keyClick(map->cursorCell(), Qt::Key_Escape);
    EXPECT_EQ(map->brush(), std::nullopt);
}

TEST_F(WindowMap, TheEyedropperTakesACellsCodeAsTheBrush) {
    LevelMapWindow* map = OpenMap();
    // Ctrl+click is the eyedropper: the cell's code becomes the brush and the palette checks that
    // tile's button.
    QTest::mouseClick(map->cell(6, 3), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(map->brush(), Original(6, 3));
    EXPECT_TRUE(map->brushButton(Original(6, 3))->isChecked());
    EXPECT_EQ(Code(6, 3), Original(6, 3)); // taken, not painted
    QTest::keyClick(map->cursorCell(), Qt::Key_Right);
    QTest::keyClick(map->cursorCell(), Qt::Key_I);
    EXPECT_EQ(map->brush(), Original(7, 3));
    EXPECT_FALSE(Command(f, "Undo1")->isEnabled());
}

TEST_F(WindowMap, TheSelectionCopiesAndPastesThroughTheClipboardAsText) {
    LevelMapWindow* map = OpenMap();
    w.Click(map->cell(2, 1));
    // Shift with the arrows grows the selection from (2, 1) to (3, 2).
    QTest::keyClick(map->cursorCell(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(map->cursorCell(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(map->selection(), QRect(QPoint(2, 1), QPoint(3, 2)));
    EXPECT_TRUE(map->cell(3, 2)->selected());
    EXPECT_FALSE(map->cell(4, 2)->selected());
    QTest::keyClick(map->cursorCell(), Qt::Key_C, Qt::ControlModifier);
    // At's first index counts levels and its second counts slots, each from the selection's lower
    // corner.
    MapBlock block(2, 2);
    block.At(0, 0) = Original(2, 1);
    block.At(0, 1) = Original(2, 2);
    block.At(1, 0) = Original(3, 1);
    block.At(1, 1) = Original(3, 2);
    // The copy is the block's text form, compared as std::string.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), MapBlockText(block));

    // A plain move drops the selection; the paste lands on the cursor and up to the right.
    w.Click(map->cell(20, 7));
    EXPECT_TRUE(map->selection().isEmpty());
    QTest::keyClick(map->cursorCell(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Code(20, 7), Original(2, 1));
    EXPECT_EQ(Code(21, 8), Original(3, 2));
    EXPECT_EQ(map->cell(21, 8)->state().code, Original(3, 2));
    EXPECT_EQ(UndoText(), "Undo paste, 4 tiles");
    // A paste that succeeds leaves the map's message line hidden.
    EXPECT_TRUE(map->message()->isHidden());

    // Text typed elsewhere pastes too; what is no block is refused in the
    // map's line and changes nothing.
    QGuiApplication::clipboard()->setText("16\t15\n");
    QTest::keyClick(map->cursorCell(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Code(20, 7), 0x16);
    EXPECT_EQ(Code(21, 7), 0x15);
    const auto before = f.session().UndoText();
    // "zz" is not hex, so the whole paste is refused: no cell changes, no undo step is added, and
    // the reason appears only in the map's own line, not in the error display.
    QGuiApplication::clipboard()->setText("16\tzz\n");
    QTest::keyClick(map->cursorCell(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(map->message()->isHidden());
    EXPECT_TRUE(map->message()->text().startsWith("Nothing pasted: "))
        << map->message()->text().toStdString();
    EXPECT_EQ(f.session().UndoText(), before);
    EXPECT_EQ(Code(21, 7), 0x15);
    EXPECT_TRUE(w.errors.messages.isEmpty());

    // The main window's text boxes keep their own Ctrl+C.
    QApplication::setActiveWindow(&f);
    QLineEdit* levelBox = Box(f, "Level");
    levelBox->setFocus();
    levelBox->selectAll();
    QTest::keyClick(levelBox, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), levelBox->text());
}

TEST_F(WindowMap, FillPutsTheBrushOverTheSelection) {
    LevelMapWindow* map = OpenMap();
    w.Click(map->cell(10, 2));
    QTest::mouseClick(map->cell(12, 4), Qt::LeftButton, Qt::ShiftModifier);
    // Choosing a brush leaves the 3 x 3 selection in place.
    w.Click(map->brushButton(0x03)); // the selection stays
    // Ctrl+Return fills the selection with the brush: 3 levels by 3 slots make 9 tiles in one
    // step.
    QTest::keyClick(map->cursorCell(), Qt::Key_Return, Qt::ControlModifier);
    for (int level = 10; level <= 12; ++level) {
        for (int slot = 2; slot <= 4; ++slot) {
            EXPECT_EQ(Code(level, slot), 0x03) << level << " " << slot;
        }
    }
    EXPECT_EQ(UndoText(), "Undo fill, 9 tiles");
    Command(f, "Undo1")->trigger();
    // After the undo the selection is still there, so the button fills the same 9 cells.
    w.Click(map->fillButton()); // the button does the same
    EXPECT_EQ(UndoText(), "Undo fill, 9 tiles");
}

TEST_F(WindowMap, AltAndTheHeadingsMenuMoveALevel) {
    LevelMapWindow* map = OpenMap();
    w.Click(map->cell(4, 3));
    // Alt+Right swaps the whole strips of levels 4 and 5, and the cursor follows its level to 5.
    QTest::keyClick(map->cursorCell(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Code(5, 1), Original(4, 1));
    EXPECT_EQ(Code(4, 1), Original(5, 1));
    EXPECT_EQ(map->cursorCell(), map->cell(5, 3));
    EXPECT_EQ(UndoText(), "Undo move level 4 right");

    // The heading's menu: neither way off the map.
    for (int level : {1, 32}) {
        // A context menu event is sent straight to the heading, at (3, 3) inside it.
        QContextMenuEvent ask(QContextMenuEvent::Mouse, QPoint(3, 3),
                              map->column(level)->heading()->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(map->column(level)->heading(), &ask);
        auto* menu = map->findChild<QMenu*>("LevelHeadingMenu");
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[0]->text(), "Move left");
        EXPECT_EQ(menu->actions()[1]->text(), "Move right");
        EXPECT_EQ(menu->actions()[0]->isEnabled(), level != 1);
        EXPECT_EQ(menu->actions()[1]->isEnabled(), level != 32);
        // The enabled action is triggered: level 1 moves right and level 32 moves left, and the
        // undo text names the later move.
        menu->actions()[level == 1 ? 1 : 0]->trigger();
        menu->close();
    }
    EXPECT_EQ(Code(2, 1), Original(1, 1));
    EXPECT_EQ(Code(31, 1), Original(32, 1));
    EXPECT_EQ(UndoText(), "Undo move level 32 left");
}

TEST_F(WindowMap, TilesThatWouldNotWorkInTheirLevelAreMarked) {
    LevelMapWindow* map = OpenMap();
    w.Click(map->brushButton(0x0D)); // no good outside levels 29 to 31
    w.Click(map->cell(2, 5));
    // The same code is painted in level 2, where it warns, and in level 30, where it does not.
    w.Click(map->cell(30, 5));
    EXPECT_TRUE(map->cell(2, 5)->state().warns);
    EXPECT_EQ(
        map->cell(2, 5)->accessibleName(),
        "Level 2 slot 5: 0D, unsaved, changed from the original, would not work in this level");
    EXPECT_FALSE(map->cell(30, 5)->state().warns);
    EXPECT_EQ(map->cell(30, 5)->accessibleName(),
              "Level 30 slot 5: 0D, unsaved, changed from the original");

    // The picker marks the tiles for the cell's level, and for the slots the level box's.
    w.Click(map->brushButton(0x0D)); // no brush
    w.Click(map->cell(30, 1));
    // Return on a cell opens the picker for that cell's level, 30 here: 05 warns and 0D does not.
    QTest::keyClick(map->cursorCell(), Qt::Key_Return);
    auto* picker = f.findChild<TilePicker*>("TilePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->warns(0x05));
    EXPECT_FALSE(picker->warns(0x0D));
    picker->close();
    // A right-click on a slot opens the picker for the level box's level, 1, where the marks are
    // reversed.
    QTest::mouseClick(uitest::Slot(f, 1), Qt::RightButton);
    EXPECT_FALSE(picker->warns(0x05));
    EXPECT_TRUE(picker->warns(0x0D));
    picker->close();
}

TEST_F(WindowMap, PaintingTheSlotsLevelIsTheDocumentsEditEverywhere) {
    LevelMapWindow* map = OpenMap();
    w.Click(map->brushButton(0x0D));
    // Level 1 is loaded into the slots, so painting slot 3 sets Slots()[2], which counts from 0,
    // and updates the slot's picture, the screen and the warning box.
    w.Click(map->cell(1, 3)); // level 1 is in the slots
    EXPECT_EQ(f.session().Slots()[2], 0x0D);
    EXPECT_EQ(uitest::Slot(f, 3)->loadedFrom(), "small/s0D.bmp");
    EXPECT_EQ(uitest::Screen(f)->loadedFrom(), "big/0D.bmp");
    EXPECT_EQ(Box(f, "Warning")->text(), QString::fromStdString(TileWarning(1, 0x0D)));
    // Quitting asks about it; Save all writes it.
    w.questions.answers = {2}; // Cancel
    f.close();
    ASSERT_EQ(w.questions.asked.size(), 1);
    EXPECT_TRUE(w.questions.asked[0].startsWith("Level 1 ")) << w.questions.asked[0].toStdString();
    Command(f, "SaveAll1")->trigger();
    auto expected = original;
    // Only level 1's third byte differs from what was written, and saving clears the cell's
    // unsaved mark.
    expected[StripOffset(1) + 2] = 0x0D;
    EXPECT_EQ(ReadFile(rom), expected);
    EXPECT_FALSE(map->cell(1, 3)->state().unsaved);
}

// ---- where the map opens ----

TEST(MapFit, BesideTheMainWindowElseAcrossTheScreenElseScrolled) {
    // The chrome is added to the cells' area. The frame is 4 pixels wide on the left, right and
    // bottom and 24 on top.
    const QSize chrome(30, 200);
    const QMargins frame(4, 24, 4, 4);
    using Where = MapPlace::Where;
    struct Case {
        const char* what;
        QRect screen, main;
        MapPlace expected;
    };
    // In the first case, zoom 2/3 gives a width of 32 × 43 + 30 = 1406 and a height of 22 + 320 +
    // 200 = 542. The left edge is 480 + 8 + 4 = 492: past the main window, then 8, then the
    // frame's left 4. "Low on the screen" puts the outer bottom at 1080, so y = 1080 − (542 + 28)
    // + 24.
    const Case cases[] = {
        {"1920 x 1080, room on the right",
         QRect(0, 0, 1920, 1080),
         QRect(0, 0, 480, 560),
         {QRect(492, 24, 32 * 43 + 30, 22 + 8 * 40 + 200), 2.0 / 3.0, Where::Beside}},
        {"the main window on the right: the left",
         QRect(0, 0, 1920, 1080),
         QRect(1440, 0, 480, 560),
         {QRect(1440 - 8 - 1414 + 4, 24, 1406, 542), 2.0 / 3.0, Where::Beside}},
        {"low on the screen: moved up to fit",
         QRect(0, 0, 1920, 1080),
         QRect(0, 700, 480, 560),
         {QRect(492, 1080 - 570 + 24, 1406, 542), 2.0 / 3.0, Where::Beside}},
        {"a short wide screen: the height decides",
         QRect(0, 0, 2560, 600),
         QRect(0, 0, 480, 560),
         {QRect(492, 24, 1406, 542), 2.0 / 3.0, Where::Beside}},
        {"1024 x 768: across, over the main window",
         QRect(0, 0, 1024, 768),
         QRect(0, 0, 480, 560),
         {QRect(4, 24, 1016, 22 + 8 * 20 + 200), 1.0 / 3.0, Where::Across}},
        {"a second screen's offset",
         QRect(1920, 40, 1024, 728),
         QRect(1920, 40, 480, 560),
         {QRect(1924, 64, 1016, 382), 1.0 / 3.0, Where::Across}},
        {"nothing fits: the smallest, scrolled",
         QRect(0, 0, 400, 300),
         QRect(0, 0, 300, 200),
         {QRect(4, 24, 392, 272), 0.25, Where::Scrolled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MapPlace place = fitLevelMap(c.screen, c.main, chrome, frame);
        EXPECT_EQ(place.where, c.expected.where);
        EXPECT_DOUBLE_EQ(place.zoom, c.expected.zoom);
        EXPECT_EQ(place.geometry, c.expected.geometry);
        // Whatever the case, the map's frame must lie within the screen.
        EXPECT_TRUE(c.screen.contains(place.geometry.marginsAdded(frame)));
    }
}

TEST(MapFit, TheLargestStepThatFitsAndASavedPlaceKeptOnTheScreen) {
    const QSize chrome(30, 200);
    // At zoom 1 the width is 32 × 64 + 30 = 2078, and one pixel less drops to 0.75. At 1/2 the
    // height 22 + 8 × 30 + 200 = 462 exceeds 400, while 1/3 needs 382. At 0.25 the width is 32 ×
    // 16 + 30 = 542, so 541 fits no step.
    EXPECT_EQ(largestFittingZoom(QSize(2078, 1000), chrome), 1.0);
    EXPECT_EQ(largestFittingZoom(QSize(2077, 1000), chrome), 0.75);
    EXPECT_EQ(largestFittingZoom(QSize(3000, 400), chrome), 1.0 / 3.0); // a half is 462 high
    EXPECT_EQ(largestFittingZoom(QSize(541, 1000), chrome), std::nullopt);

    const QRect screen(0, 0, 1024, 768);
    const QMargins frame(4, 24, 4, 4);
    EXPECT_EQ(keepOnScreen(QRect(100, 100, 600, 400), screen, frame), QRect(100, 100, 600, 400));
    // The window is pushed back so its frame ends at the screen edge: 1024 − 4 − 600 = 420 and 768
    // − 4 − 400 = 364.
    EXPECT_EQ(keepOnScreen(QRect(900, 700, 600, 400), screen, frame), QRect(420, 364, 600, 400));
    // Too large a window is cut to the screen less the frame: 1024 − 8 = 1016 and 768 − 28 = 740.
    EXPECT_EQ(keepOnScreen(QRect(-50, -50, 3000, 2000), screen, frame), QRect(4, 24, 1016, 740));
}

TEST_F(WindowMap, TheMapOpensFittedZoomsInStepsAndFitsItsWindowAgain) {
    f.move(0, 0);
    LevelMapWindow* map = OpenMap();
    const QRect screen = f.screen()->availableGeometry();
    const QRect inner = f.geometry(), outer = f.frameGeometry();
    // The frame's margins are the gaps between the outer and inner geometries, as the window
    // system draws them.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // The map must have opened where fitLevelMap places it for the real screen and the main
    // window's outer rectangle.
    const MapPlace place = fitLevelMap(screen, outer, map->chrome(), frame);
    EXPECT_DOUBLE_EQ(map->zoom(), place.zoom);
    EXPECT_EQ(map->geometry(), place.geometry);
    EXPECT_EQ(map->cell(1, 1)->size(), mapCellSize(place.zoom));

    // Each Ctrl+Minus goes down one zoom step, and 0.25 is the lowest.
    QTest::keyClick(map, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(map, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(map, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(map->zoom(), 0.25); // and no further
    // The last 3.0 is repeated because 3.0 is the highest step and another Ctrl+Plus keeps it.
    const double upwards[] = {1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0, 1.5, 2.0, 2.5, 3.0, 3.0};
    for (double step : upwards) {
        QTest::keyClick(map, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(map->zoom(), step);
    }
    // At zoom 3 a cell is 3 × (64, 60).
    EXPECT_EQ(map->cell(1, 1)->size(), QSize(192, 180));

    // Ctrl+0 fits the window as it is now.
    map->resize(640, 700);
    QTest::keyClick(map, Qt::Key_0, Qt::ControlModifier);
    // largestFittingZoom returns nullopt when no step fits, and Ctrl+0 then keeps 0.25.
    EXPECT_DOUBLE_EQ(map->zoom(), largestFittingZoom(map->size(), map->chrome()).value_or(0.25));
    // 32 columns of 64 pixels in a window this narrow (or as narrow as its
    // controls allow): a third or less.
    EXPECT_LE(map->zoom(), 1.0 / 3.0);

    // A saved place comes back on the screen.
    map->restorePlace(QRect(screen.right() - 100, screen.top() + 10, 600, 450), 1.5);
    EXPECT_DOUBLE_EQ(map->zoom(), 1.5);
    EXPECT_EQ(map->size(), QSize(600, 450).expandedTo(map->minimumSizeHint()));
    EXPECT_TRUE(screen.contains(map->geometry()));
}

TEST_F(WindowMap, ViewLevelMapBringsBackAMinimisedMap) {
    LevelMapWindow* map = OpenMap();
    map->showMinimized();
    ASSERT_TRUE(map->isMinimized());
    // The main window is the active one, as after a click on it.
    QApplication::setActiveWindow(&f);
    ASSERT_EQ(QApplication::activeWindow(), &f);
    QTest::keyClick(&f, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(map->isMinimized());
    EXPECT_TRUE(map->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(map));
}
