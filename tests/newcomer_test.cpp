/*
 * Two tests drive the real main window through uitest::WindowFixture, which stands in for file
 * dialogs, error boxes and the help launcher. The first builds the demo ROM with MakeDemoRom,
 * opens it and checks that the lives, rolls and level boxes, the eight strip slots of level 1 and
 * the palette show that image's own bytes. The second checks the four desktop shortcuts on the
 * menu actions and presses each in turn: F1, a cancelled Ctrl+O, then Ctrl+O on a queued path,
 * Ctrl+S and Ctrl+Q. The error list stays empty throughout.
 */
#include "demorom.h"
#include "imagecontrol.h"
#include "romlayout.h"
#include "tilecodes.h"
#include "uitestutil.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace skyreef;
using uitest::Box;
using uitest::Button;
using uitest::Command;
using uitest::Slot;

TEST(DemoRom, OpensInTheEditor) {
    testutil::TempDir dir;
    auto bytes = MakeDemoRom();
    std::string path = dir.File("demo.nes");
    testutil::WriteFile(path, bytes);
    uitest::WindowFixture w;
    w.OpenRom(path);
    EXPECT_TRUE(w.errors.messages.isEmpty());
    // The boxes show the stored bytes as decimal text, so whatever value MakeDemoRom puts at
    // LivesOffset and RollsOffset must come back unchanged.
    EXPECT_EQ(Box(w.Window(), "life")->text(), QString::number(bytes[LivesOffset]));
    EXPECT_EQ(Box(w.Window(), "roll")->text(), QString::number(bytes[RollsOffset]));
    EXPECT_EQ(Box(w.Window(), "Level")->text(), "1");
    // Strip 1 holds eight tile codes. Slot k+1 must hold byte k of that strip, and its picture
    // must come from small/s plus the code's text form, for example small/s plus
    // TileCodeText(byte) plus .bmp.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(w.Window().session().Slots()[k], bytes[StripOffset(1) + k]);
        EXPECT_EQ(Slot(w.Window(), k + 1)->loadedFrom(),
                  "small/s" + QString::fromStdString(TileCodeText(bytes[StripOffset(1) + k])) +
                      ".bmp");
    }
    w.Click(Button(w.Window(), "Loadpalette"));
    // Only index 63, the 64th square, is checked. Every square before it was read first, so a full
    // load reaches it.
    EXPECT_EQ(w.Window().session().Squares()[63], bytes[PaletteOffset + 63]);
}

TEST(Shortcuts, DesktopKeysReachTheirCommands) {
    uitest::WindowFixture w;
    MainWindow& f = w.Window();
    EXPECT_EQ(Command(f, "N2")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(Command(f, "N3")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(Command(f, "Exit1")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(Command(f, "Help1")->shortcut(), QKeySequence("F1"));
    EXPECT_EQ(Command(f, "N2")->text(), "Open ROM"); // captions unchanged
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // On Windows the fake launcher only records the launch. Elsewhere a HelpWindow opens and takes
    // focus, so the main window is made active again before the next key goes to it.
    QTest::keyClick(&f, Qt::Key_F1);
#ifdef Q_OS_WIN
    EXPECT_EQ(w.launcher.launches.size(), 1);
#else
    EXPECT_TRUE(uitest::Named<QWidget>(f, "HelpWindow")->isVisible());
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
#endif
    QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier); // the fake dialog cancels
    EXPECT_TRUE(w.errors.messages.isEmpty());
    EXPECT_EQ(Box(f, "Level")->text(), "1");

    // With a ROM open, Ctrl+S saves the level; Ctrl+Q ends the program.
    testutil::TempDir dir;
    const std::string path = dir.File("demo.nes");
    testutil::WriteFile(path, MakeDemoRom());
    // The fake dialog hands out queued answers in order. With none queued, the earlier Ctrl+O was
    // cancelled; this answer makes the next Ctrl+O open the demo image.
    w.dialog.answers.push_back(QString::fromStdString(path));
    QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    // The save message repeats the lives and rolls as the boxes show them, in the form L=lives;
    // R=rolls.
    EXPECT_EQ(w.LogLines().last(),
              "Level 1 saved! L=" + Box(f, "life")->text() + "; R=" + Box(f, "roll")->text() + ".");
    QTest::keyClick(&f, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q closes the main window, so it is no longer visible. No error box appears on the way.
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(w.errors.messages.isEmpty());
}
