// The window's tools around the editing: the level map, patch export,
// play-test, and opening an image named on the command line or dropped.

#include "editsession.h"
#include "imagecontrol.h"
#include "levelmap.h"
#include "levelmapwindow.h"
#include "patchdecoders.h"
#include "patchexport.h"
#include "picturenames.h"
#include "romlayout.h"
#include "tilecodes.h"
#include "tilepicker.h"
#include "uitestutil.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;
using uitest::Box;
using uitest::Button;
using uitest::Command;
using uitest::RomWithLevels;
using uitest::Slot;
using uitest::Swatch;

namespace {


/// The thumbnail a cell of the map shows.
QImage SlotInColumn(const LevelColumn* column, int slot) {
    return column->cell(slot)->thumbnail().convertToFormat(QImage::Format_RGB32);
}

TilePicker* TilePickerOf(QWidget& window) {
    return window.findChild<TilePicker*>("TilePicker");
}

QImage Thumbnail(std::uint8_t code) {
    const QString path =
        uitest::PicturesDir() + "/" + QString::fromStdString(ThumbnailPicture(code));
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class WindowRomTools : public uitest::WindowWithRom {
protected:
    WindowRomTools() { original = RomWithLevels(); }
};

TEST_F(WindowRomTools, TheToolsWaitForAnOpenImage) {
    for (QAction* tool :
         {Command(f, "LevelMap1"), Command(f, "ExportPatch1"), Command(f, "Playtest1")}) {
        EXPECT_FALSE(tool->isEnabled()) << tool->objectName().toStdString();
    }
    Open();
    for (QAction* tool :
         {Command(f, "LevelMap1"), Command(f, "ExportPatch1"), Command(f, "Playtest1")}) {
        EXPECT_TRUE(tool->isEnabled()) << tool->objectName().toStdString();
    }
    EXPECT_EQ(Command(f, "LevelMap1")->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_EQ(Command(f, "Playtest1")->shortcut(), QKeySequence("F5"));
}

TEST_F(WindowRomTools, TheLevelMapShowsTheDocumentAndItsHeadingsLoadALevel) {
    Open();
    Command(f, "LevelMap1")->trigger();
    LevelMapWindow* map = f.levelMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->isVisible());
    EXPECT_EQ(map->windowTitle(), "Level map");
    for (int level = 1; level <= LevelCount; ++level) {
        EXPECT_EQ(map->column(level)->heading()->accessibleName(), QString("Level %1").arg(level));
        EXPECT_EQ(map->column(level)->highlighted(), level == 1);
    }
    for (int level : {1, 17, 32}) {
        for (int slot : {1, 8}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " slot " << slot);
            const std::uint8_t code = original[StripOffset(level) + slot - 1];
            EXPECT_EQ(SlotInColumn(map->column(level), slot), Thumbnail(code));
            EXPECT_EQ(map->cell(level, slot)->accessibleName(),
                      QString("Level %1 slot %2: %3")
                          .arg(level)
                          .arg(slot)
                          .arg(QString::fromStdString(TileCodeText(code))));
        }
    }
    // The highlight follows the level box.
    w.Click(Button(f, "Right"));
    EXPECT_TRUE(map->column(2)->highlighted());
    EXPECT_FALSE(map->column(1)->highlighted());

    // A click on a heading goes to the level as the buttons would, and loads it.
    w.Click(map->column(5)->heading());
    EXPECT_EQ(Box(f, "Level")->text(), "5");
    EXPECT_EQ(w.LogLines().last(), "Level 5 loaded!");
    EXPECT_TRUE(Button(f, "Button2")->isEnabled());
    EXPECT_TRUE(map->column(5)->highlighted());
    EXPECT_EQ(f.session().Slots()[0], original[StripOffset(5)]);
    // A click on a cell only moves the cell cursor.
    const QStringList log = w.LogLines();
    w.Click(map->cell(9, 4));
    EXPECT_EQ(w.LogLines(), log);
    EXPECT_EQ(map->cursorCell(), map->cell(9, 4));

    // A slot edit shows at once in the map, marked unsaved and changed.
    w.DoubleClick(Slot(f, 1));
    const std::uint8_t edited = f.session().Slots()[0];
    EXPECT_EQ(SlotInColumn(map->column(5), 1), Thumbnail(edited));
    EXPECT_TRUE(map->cell(5, 1)->state().unsaved);
    EXPECT_TRUE(map->cell(5, 1)->state().changed);
    EXPECT_TRUE(map->cell(5, 1)->accessibleName().endsWith(", unsaved, changed from the original"));
    w.Click(Button(f, "Button2")); // saved: still changed from the original
    EXPECT_FALSE(map->cell(5, 1)->state().unsaved);
    EXPECT_TRUE(map->cell(5, 1)->state().changed);

    // Restore ROM puts the backup back: no mark is left.
    w.Click(Button(f, "Button4"));
    EXPECT_EQ(SlotInColumn(map->column(5), 1), Thumbnail(original[StripOffset(5)]));
    EXPECT_EQ(map->cell(5, 1)->state(), (MapCellState{original[StripOffset(5)], false, false}));

    // Asked for again, the one window comes back.
    map->close();
    Command(f, "LevelMap1")->trigger();
    EXPECT_EQ(f.levelMap(), map);
    EXPECT_TRUE(map->isVisible());
}

TEST_F(WindowRomTools, TheMapNamesAnImageNotLaidOutAsTheGame) {
    // The game's layout: an iNES header (2 PRG banks, 1 CHR bank, mapper 0,
    // no trainer) and 40,976 bytes; the strips where they always are.
    auto game = original;
    game.resize(40976);
    const std::uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1};
    std::copy(std::begin(header), std::end(header), game.begin());
    auto mapper = game;
    mapper[6] = 0x40;
    const QString end = ": the bytes at the edited places may be something else.";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        QString notice; // empty: none shown
    };
    const Case cases[] = {
        {"headerless", original, "x.nes has no iNES header" + end},
        {"the game's layout", game, ""},
        {"another mapper", mapper, "x.nes has mapper 4 (not 0)" + end},
    };
    Open();
    Command(f, "LevelMap1")->trigger();
    LevelMapWindow* map = f.levelMap();
    ASSERT_NE(map, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        original = c.bytes;
        const qsizetype logged = w.LogLines().size();
        Open(); // nothing is refused
        EXPECT_EQ(map->notice()->isVisible(), !c.notice.isEmpty());
        if (!c.notice.isEmpty()) {
            EXPECT_EQ(map->notice()->text(), c.notice);
        }
        // Open ROM's log says nothing of it.
        EXPECT_EQ(w.LogLines().mid(logged),
                  (QStringList{"Loaded file: x.nes",
                               "Reserve copy of the file is created: x.nes_backup"}));
        // The map goes on showing the strips as they are.
        EXPECT_EQ(SlotInColumn(map->column(3), 2), Thumbnail(c.bytes[StripOffset(3) + 1]));
    }
}

TEST_F(WindowRomTools, TheMapEditsAnyLevelByMouseAndKeysSharingUndoWithTheSlots) {
    for (int k = 0; k < StripLength; ++k) { // codes a step moves along the ring
        original[StripOffset(20) + k] = original[StripOffset(1) + k] = static_cast<std::uint8_t>(k);
    }
    Open();
    Command(f, "LevelMap1")->trigger();
    LevelMapWindow* map = f.levelMap();
    ASSERT_NE(map, nullptr);
    struct Case {
        const char* name;
        std::function<void()> act;
        int level, slot;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"double-click", [&] { w.DoubleClick(map->cell(20, 3)); }, 20, 3, 0x03},
        {"double-clicks in a run", [&] { w.DoubleClick(map->cell(20, 3)); }, 20, 3, 0x04},
        {"Space at the cursor",
         [&] {
             w.Click(map->cell(20, 5));
             QTest::keyClick(map->cell(20, 5), Qt::Key_Up); // slot 6, above
             QTest::keyClick(map->cursorCell(), Qt::Key_Space);
         },
         20, 6, 0x06},
        {"the picker by Return",
         [&] {
             QTest::keyClick(map->cursorCell(), Qt::Key_Left); // level 19
             QTest::keyClick(map->cursorCell(), Qt::Key_Return);
             ASSERT_NE(TilePickerOf(f), nullptr);
             QTest::mouseClick(TilePickerOf(f)->cells()[0x0C], Qt::LeftButton);
         },
         19, 6, 0x0C},
        {"the level in the slots, by a right-click and the picker",
         [&] {
             QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    map->cell(1, 2)->mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(map->cell(1, 2), &menu);
             QTest::mouseClick(TilePickerOf(f)->cells()[0x0A], Qt::LeftButton);
         },
         1, 2, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(f.session().TileCode(c.level, c.slot), c.code);
        EXPECT_EQ(map->cell(c.level, c.slot)->state().code, c.code);
        EXPECT_TRUE(map->cell(c.level, c.slot)->state().unsaved);
        EXPECT_EQ(Command(f, "Undo1")->text().toStdString(), "Undo tile in level " +
                                                                 std::to_string(c.level) +
                                                                 " slot " + std::to_string(c.slot));
    }
    // The slots' level drew as a slot edit draws: slot, main screen, warning.
    EXPECT_EQ(f.session().Slots()[1], 0x0A);
    EXPECT_EQ(Slot(f, 2)->loadedFrom(), "small/s0A.bmp");
    EXPECT_EQ(uitest::Screen(f)->loadedFrom(), "big/0A.bmp");

    // One Undo per step, shared with the window's Edit menu; its key works in the map.
    map->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(map));
    QTest::keyClick(map->cursorCell(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.session().Slots()[1], 0x01);
    EXPECT_FALSE(map->cell(1, 2)->state().unsaved);
    Command(f, "Undo1")->trigger();
    Command(f, "Undo1")->trigger();
    Command(f, "Undo1")->trigger(); // both double-clicks at once
    EXPECT_EQ(f.session().TileCode(20, 3), 0x02);
    EXPECT_FALSE(Command(f, "Undo1")->isEnabled());
    Command(f, "Redo1")->trigger(); // level 20 slot 3
    Command(f, "Redo1")->trigger(); // level 20 slot 6

    // Save all writes them.
    Command(f, "SaveAll1")->trigger();
    auto expected = original;
    expected[StripOffset(20) + 2] = 4;
    expected[StripOffset(20) + 5] = 6;
    EXPECT_EQ(ReadFile(rom), expected);
    EXPECT_EQ(w.LogLines().last(), "Saved: level 20");
    EXPECT_FALSE(map->cell(20, 3)->state().unsaved);
    EXPECT_TRUE(map->cell(20, 3)->state().changed);
}

TEST_F(WindowRomTools, TheMapOpensAcrossAScreenWithNoRoomBesideAndZoomsInSteps) {
    Open();
    f.move(0, 0); // 800 pixels wide: even a quarter leaves no room beside the window
    Command(f, "LevelMap1")->trigger();
    LevelMapWindow* map = f.levelMap();
    ASSERT_NE(map, nullptr);
    const QRect screen = f.screen()->availableGeometry();
    EXPECT_EQ(map->frameGeometry().left(), screen.left());
    EXPECT_EQ(map->frameGeometry().width(), screen.width());
    EXPECT_TRUE(screen.contains(map->geometry()));
    const double opened = map->zoom();
    EXPECT_DOUBLE_EQ(opened, 1.0 / 3.0);
    map->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(map));
    map->setZoom(1.0);
    const QSize one = map->cell(1, 1)->size();
    for (int k = 0; k < 6; ++k) {
        QTest::keyClick(map, Qt::Key_Plus, Qt::ControlModifier);
    }
    EXPECT_EQ(map->zoom(), 3.0);
    EXPECT_EQ(map->cell(1, 1)->size(), one * 3);
    QTest::keyClick(map, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(map->zoom(), 2.5);
    // Fitted again to the window, unchanged since it opened.
    QTest::keyClick(map, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(map->zoom(), opened);
    EXPECT_EQ(map->cell(1, 1)->size(), QSize(21, 20));
}

TEST_F(WindowRomTools, ADoubleClickOnACellAtTheMapsEdgeStepsThatCell) {
    Open();
    f.move(0, 0);
    Command(f, "LevelMap1")->trigger();
    LevelMapWindow* map = f.levelMap();
    ASSERT_NE(map, nullptr);
    map->resize(500, 400);
    map->setZoom(2.0);
    QApplication::processEvents();
    // A cell cut by the right edge of the view, which a click must not scroll.
    auto* view = map->findChild<QScrollArea*>()->viewport();
    MapCell* edge = nullptr;
    for (int level = 1; level <= LevelCount && !edge; ++level) {
        MapCell* cell = map->cell(level, 8);
        const QRect shown(cell->mapTo(view, QPoint(0, 0)), cell->size());
        if (shown.left() < view->width() - 10 && shown.right() > view->width()) {
            edge = cell;
        }
    }
    ASSERT_NE(edge, nullptr);
    const QPoint inside(edge->mapFrom(view, QPoint(view->width() - 5, 0)).x(), 20);
    const std::uint8_t before = f.session().TileCode(edge->level(), 8);
    const std::uint8_t neighbour = f.session().TileCode(edge->level() + 1, 8);
    QTest::mouseDClick(edge, Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.session().TileCode(edge->level(), 8), NextTileCode(before));
    EXPECT_EQ(f.session().TileCode(edge->level() + 1, 8), neighbour);
    EXPECT_EQ(map->cursorCell(), edge);
}

TEST(WindowMapPictures, ACellWithoutItsPictureShowsItsCodeAndTheOthersAreAllDrawn) {
    // Pictures of our own build, less the one for code 80.
    testutil::TempDir dir;
    const std::filesystem::path pictures = dir.Path() / "pictures";
    std::filesystem::copy(uitest::PicturesDir().toStdString(), pictures,
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(pictures / "small" / "s80.bmp");
    uitest::WindowFixture w(QString::fromStdString(pictures.string()));
    auto first = RomWithLevels();
    first[StripOffset(2)] = 0x80;
    auto second = RomWithLevels();
    for (int level = 3; level <= LevelCount; ++level) {
        second[StripOffset(level) + 7] = 0x16;
    }
    second[StripOffset(2)] = 0x80;
    WriteFile(dir.File("first.nes"), first);
    WriteFile(dir.File("second.nes"), second);
    w.OpenRom(dir.File("first.nes"));
    Command(w.Window(), "LevelMap1")->trigger();
    LevelMapWindow* map = w.Window().levelMap();
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->problem()->isHidden());
    EXPECT_TRUE(map->problem()->text().startsWith("The map cannot show this image: "));
    // The picture is named after the reason.
    EXPECT_TRUE(
        map->problem()->text().startsWith("The map cannot show this image: File not found: " +
                                          QString::fromStdString(pictures.string())))
        << map->problem()->text().toStdString();
    EXPECT_TRUE(map->problem()->text().endsWith("s80.bmp"));
    w.OpenRom(dir.File("second.nes"));
    EXPECT_EQ(map->cell(2, 1)->accessibleName(), "Level 2 slot 1: 80");
    EXPECT_TRUE(map->cell(2, 1)->thumbnail().isNull());
    for (int level = 3; level <= LevelCount; ++level) {
        EXPECT_EQ(map->cell(level, 8)->state().code, 0x16) << level;
        EXPECT_EQ(SlotInColumn(map->column(level), 8), Thumbnail(0x16)) << level;
    }
    EXPECT_FALSE(map->problem()->isHidden());
}

TEST(WindowMapPictures, TheMapDrawsItselfFromTheSessionReadingEachPictureOnce) {
    const EditSession session(uitest::PicturesDir().toStdString());
    LevelMapWindow map(session);
    map.refresh(); // hidden: nothing is read or drawn
    EXPECT_EQ(map.cell(1, 1)->state().code, std::nullopt);
    map.show();
    map.refresh();
    // A fresh session's slots hold level 1, every other level tile 00.
    for (int slot = 1; slot <= StripLength; ++slot) {
        const std::uint8_t code = session.TileCode(1, slot);
        EXPECT_EQ(map.cell(1, slot)->state().code, code) << slot;
        EXPECT_EQ(map.cell(1, slot)->thumbnail().convertToFormat(QImage::Format_RGB32),
                  Thumbnail(code))
            << slot;
    }
    EXPECT_TRUE(map.problem()->isHidden());
    // One picture per code, kept: every cell of code 00 shows the same one,
    // and a second redraw reads nothing anew.
    const qint64 zero = map.cell(2, 1)->thumbnail().cacheKey();
    EXPECT_EQ(map.cell(32, 8)->thumbnail().cacheKey(), zero);
    map.refresh();
    EXPECT_EQ(map.cell(2, 1)->thumbnail().cacheKey(), zero);
}

TEST_F(WindowRomTools, ExportWritesEitherPatchFromTheBaseAndAsksBeforeReplacing) {
    Open();
    w.DoubleClick(Slot(f, 3));
    w.Click(Button(f, "Button6"));
    w.Click(Button(f, "Button2")); // the image on disk now differs from its backup
    const auto edited = ReadFile(rom);
    ASSERT_NE(edited, original);

    struct Case {
        PatchRequest::Format format;
        const char* file;
    };
    for (const Case& c :
         {Case{PatchRequest::Format::Bps, "x.bps"}, Case{PatchRequest::Format::Ips, "x.ips"}}) {
        SCOPED_TRACE(c.file);
        w.exporter.answers.clear();
        Command(f, "ExportPatch1")->trigger();
        ASSERT_FALSE(w.exporter.prefills.empty());
        PatchRequest request = w.exporter.prefills.back();
        // The original Open ROM kept, not the backup it takes anew each time.
        EXPECT_EQ(request.base.toStdString(), rom + "_original");
        EXPECT_EQ(request.baseNote, "From the original: the image as it was when this editor "
                                    "first opened it.");
        EXPECT_EQ(request.format, PatchRequest::Format::Bps);
        EXPECT_EQ(request.patch.toStdString(), dir.File("x.bps"));
        // Where Browse… looks for a name without a folder: where the open
        // dialog would start, the ROM's folder after Save level.
        EXPECT_EQ(uitest::QtPath(request.folder), uitest::QtPath(dir.Path().string()));
        request.format = c.format;
        request.patch = QString::fromStdString(dir.File(c.file));
        w.exporter.answers.push_back(request);
        Command(f, "ExportPatch1")->trigger();
        const auto patch = ReadFile(dir.File(c.file));
        EXPECT_EQ(w.LogLines().last(),
                  QString("Patch written: %1 (%2 bytes)").arg(c.file).arg(patch.size()));
        const auto rebuilt = c.format == PatchRequest::Format::Bps
                                 ? patchtest::DecodeBps(original, patch)
                                 : patchtest::DecodeIps(original, patch);
        EXPECT_EQ(rebuilt, edited);
    }

    // An existing file is replaced only when the user says so; Cancel goes
    // back to the dialog with what was typed, for another name or a Cancel.
    PatchRequest again = w.exporter.prefills.back();
    again.format = PatchRequest::Format::Ips;
    again.patch = QString::fromStdString(dir.File("x.bps"));
    WriteFile(dir.File("x.bps"), {1, 2, 3});
    const QStringList log = w.LogLines();
    w.exporter.answers = {again};
    w.questions.answers = {1}; // Cancel
    const std::size_t shown = w.exporter.prefills.size();
    Command(f, "ExportPatch1")->trigger();
    EXPECT_EQ(w.questions.asked.last(), "x.bps already exists. Replace it?");
    EXPECT_EQ(w.questions.lastButtons, (QStringList{"Replace", "Cancel"}));
    ASSERT_EQ(w.exporter.prefills.size(), shown + 2); // the dialog again, cancelled there
    const PatchRequest back = w.exporter.prefills.back();
    EXPECT_EQ(back.patch, again.patch);
    EXPECT_EQ(back.base, again.base);
    EXPECT_EQ(back.format, PatchRequest::Format::Ips);
    EXPECT_EQ(back.noteBase.toStdString(), rom + "_original"); // the note still knows its base
    EXPECT_EQ(ReadFile(dir.File("x.bps")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(w.LogLines(), log);
    PatchRequest renamed = again;
    renamed.patch = QString::fromStdString(dir.File("y.ips"));
    w.exporter.answers = {again, renamed};
    w.questions.answers = {1}; // Cancel, then another name
    Command(f, "ExportPatch1")->trigger();
    EXPECT_TRUE(w.LogLines().last().startsWith("Patch written: y.ips ("))
        << w.LogLines().last().toStdString();
    EXPECT_EQ(patchtest::DecodeIps(original, ReadFile(dir.File("y.ips"))), edited);
    EXPECT_EQ(ReadFile(dir.File("x.bps")), (std::vector<std::uint8_t>{1, 2, 3}));
    again.format = PatchRequest::Format::Bps;
    w.exporter.answers = {again};
    w.questions.answers = {0}; // Replace
    Command(f, "ExportPatch1")->trigger();
    EXPECT_EQ(patchtest::DecodeBps(original, ReadFile(dir.File("x.bps"))), edited);

    // A base that is not there: the error, and no patch.
    PatchRequest missing = again;
    missing.base = QString::fromStdString(dir.File("clean.nes"));
    missing.patch = QString::fromStdString(dir.File("other.bps"));
    w.exporter.answers = {missing};
    Command(f, "ExportPatch1")->trigger();
    EXPECT_EQ(w.errors.messages.last().toStdString(), "File not found: " + dir.File("clean.nes"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.bps")));
}

TEST_F(WindowRomTools, PlayTestOpensACopyOfTheDocumentWithTheDesktopsProgramAskingNothing) {
    Open();
    w.launcher.handler = "some-emulator.desktop";
    // The program that opens a file as the desktop would, on each system.
#ifdef Q_OS_WIN
    const QString program = "explorer";
#else
    const QString program = "xdg-open";
#endif
    Command(f, "Playtest1")->trigger();
    ASSERT_EQ(w.launcher.launches.size(), 1);
    const QString first = w.launcher.lastArguments.value(0);
    EXPECT_EQ(w.launcher.launches[0], program + "|" + first);
    EXPECT_NE(uitest::QtPath(first), uitest::QtPath(rom)); // a copy, never the image itself
    EXPECT_EQ(QFileInfo(first).fileName(), "x.nes");
    EXPECT_EQ(ReadFile(first.toStdString()), original);
    EXPECT_EQ(w.LogLines().last(), "Play-test: x.nes");

    // Unsaved edits are played without a question and stay unsaved.
    w.Click(Button(f, "Button6")); // lives 3 -> 4
    Command(f, "Playtest1")->trigger();
    EXPECT_TRUE(w.questions.asked.isEmpty());
    ASSERT_EQ(w.launcher.launches.size(), 2);
    const QString second = w.launcher.lastArguments.value(0);
    EXPECT_NE(second, first);
    auto played = original;
    played[LivesOffset] = 4;
    EXPECT_EQ(ReadFile(second.toStdString()), played);
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_TRUE(Command(f, "SaveAll1")->isEnabled());
    EXPECT_EQ(w.LogLines().last(), "Play-test: x.nes (with unsaved edits)");
    EXPECT_TRUE(w.launcher.ended.isEmpty()); // the desktop's program is never ended

    // A program that does not start: the error, and no play-test line.
    w.launcher.starts = false;
    const QStringList before = w.LogLines();
    Command(f, "Playtest1")->trigger();
    EXPECT_EQ(w.errors.messages.last(), "Cannot start " + program);
    EXPECT_EQ(w.LogLines(), before);
}

TEST_F(WindowRomTools, PlayTestWithoutAnEmulatorSaysWhereToChooseOne) {
    Open();
    const QString message = "No emulator is set: choose one in Edit > Preferences\u2026";
    // None set, or this editor: opening the copy would start no emulator.
    for (const QString& handler : {QStringLiteral("skyreef-level-editor.desktop"), QString()}) {
        w.launcher.handler = handler;
        w.errors.messages.clear();
        Command(f, "Playtest1")->trigger();
        EXPECT_EQ(w.errors.messages, QStringList{message}) << handler.toStdString();
        EXPECT_EQ(w.LogLines().last(), message);
    }
    EXPECT_EQ(w.launcher.handlerQueries,
              (QStringList{"application/x-nes-rom", "application/x-nes-rom"}));
    EXPECT_TRUE(w.launcher.launches.isEmpty());
}

TEST_F(WindowRomTools, ADroppedImageOpensAsOpenRomOpensIt) {
    WriteFile(rom, original);
    WriteFile(dir.File("notes.txt"), {1});
    auto dragging = [&](const std::string& path) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        return data;
    };
    for (const auto& [path, accepted] :
         {std::pair{dir.File("notes.txt"), false}, std::pair{rom, true}}) {
        SCOPED_TRACE(path);
        std::unique_ptr<QMimeData> data(dragging(path));
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        EXPECT_EQ(enter.isAccepted(), accepted);
        if (accepted) {
            QDropEvent drop(QPointF(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(&f, &drop);
        }
    }
    EXPECT_TRUE(w.errors.messages.isEmpty());
    EXPECT_EQ(w.LogLines(),
              (QStringList{"Please open file: Skyreef (JU) [!].nes", "Loaded file: x.nes",
                           "Reserve copy of the file is created: x.nes_backup"}));
    EXPECT_EQ(ReadFile(rom + "_backup"), original);
    EXPECT_TRUE(Command(f, "LevelMap1")->isEnabled());
    EXPECT_EQ(uitest::QtPath(w.dialog.fileName()),
              uitest::QtPath(rom)); // offered by the next Open ROM
}

TEST_F(WindowRomTools, SaveAllWritesEveryLevelAndAsksBeforeAMapClickOrADropDropsEdits) {
    // Codes a double-click steps, in the two levels edited below.
    for (int k = 0; k < StripLength; ++k) {
        original[StripOffset(1) + k] = original[StripOffset(4) + k] = static_cast<std::uint8_t>(k);
    }
    Open();
    QAction* saveAll = Command(f, "SaveAll1");
    EXPECT_EQ(saveAll->text(), "Save all");
    EXPECT_EQ(saveAll->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_FALSE(saveAll->isEnabled());

    w.DoubleClick(Slot(f, 2)); // level 1
    EXPECT_TRUE(saveAll->isEnabled());
    Command(f, "LevelMap1")->trigger();
    LevelMapWindow* map = f.levelMap();
    ASSERT_NE(map, nullptr);
    // Level 4 has nothing unsaved: the click loads it without a question.
    w.Click(map->column(4)->heading());
    EXPECT_TRUE(w.questions.asked.isEmpty());
    EXPECT_EQ(w.LogLines().last(), "Level 4 loaded!");
    w.DoubleClick(Slot(f, 3)); // level 4

    // A click on a level with unsaved edits asks; Cancel keeps everything.
    w.questions.answers = {2};
    w.Click(map->column(1)->heading());
    EXPECT_EQ(w.questions.asked.last(), "Level 1 and level 4 have changes that are not saved.");
    EXPECT_EQ(w.questions.lastButtons, (QStringList{"Save all", "Discard", "Cancel"}));
    EXPECT_EQ(Box(f, "Level")->text(), "4");
    EXPECT_EQ(ReadFile(rom), original);

    // Save all by its key: both levels in one step, one log line.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    auto expected = original;
    expected[StripOffset(1) + 1] = 2;
    expected[StripOffset(4) + 2] = 3;
    EXPECT_EQ(ReadFile(rom), expected);
    EXPECT_EQ(w.LogLines().last(), "Saved: level 1, level 4");
    EXPECT_FALSE(saveAll->isEnabled());
    EXPECT_EQ(SlotInColumn(map->column(1), 2), Thumbnail(2)); // the map shows the image anew

    // Discard: the level is read from the file as the click asks.
    w.DoubleClick(Slot(f, 3));
    const QStringList asked = w.questions.asked;
    w.questions.answers = {1};
    w.Click(map->column(4)->heading());
    EXPECT_EQ(w.questions.asked.size(), asked.size() + 1);
    EXPECT_EQ(w.LogLines().last(), "Level 4 loaded!");
    EXPECT_EQ(f.session().Slots()[2], expected[StripOffset(4) + 2]);
    EXPECT_FALSE(saveAll->isEnabled());
    EXPECT_EQ(ReadFile(rom), expected);

    // A dropped image while anything is unsaved: Save all first, then it opens.
    w.DoubleClick(Slot(f, 1));
    const std::string other = dir.File("other.nes");
    WriteFile(other, original);
    std::unique_ptr<QMimeData> data(new QMimeData);
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
    w.questions.answers = {0};
    auto dropOther = [&] {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&f, &drop);
    };
    dropOther();
    EXPECT_EQ(w.errors.messages, QStringList{});
    EXPECT_EQ(w.questions.asked.last(), "Level 4 has changes that are not saved.");
    EXPECT_EQ(ReadFile(rom)[StripOffset(4)], 1);
    EXPECT_EQ(w.LogLines().last(), "Reserve copy of the file is created: other.nes_backup");
    // Cancel: nothing opens.
    w.DoubleClick(Slot(f, 1));
    w.questions.answers = {2};
    dropOther();
    EXPECT_EQ(w.LogLines().last(), "Reserve copy of the file is created: other.nes_backup");
    EXPECT_TRUE(f.session().AnythingUnsaved());
}

namespace {

/// The editor program started with arguments in the pictures' folder on
/// Qt's offscreen platform, its errors going to a file.
std::unique_ptr<QProcess> StartEditor(const QStringList& arguments, const std::string& errorFile) {
    auto editor = std::make_unique<QProcess>();
    editor->setWorkingDirectory(QStringLiteral(SKYREEF_PICTURES_DIR));
    qputenv("QT_QPA_PLATFORM", "offscreen"); // inherited by the editor
    editor->setStandardErrorFile(QString::fromStdString(errorFile));
    editor->start(QStringLiteral(SKYREEF_EDITOR_EXE), arguments);
    return editor;
}

/// Waits up to seconds for done(); true when it came.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

} // namespace

TEST(OpenWith, TheProgramOpensTheImageItIsGivenAndRefusesMoreThanOne) {
#ifdef _WIN32
    GTEST_SKIP() << "under Wine without an X server a second window program fails to start; "
                    "the real-window check under Wine starts the editor with an image";
#endif
    testutil::TempDir dir;
    const std::string rom = dir.File("named game.nes");
    const auto bytes = uitest::MakeRom();
    WriteFile(rom, bytes);
    const std::string errors = dir.File("stderr.txt");
    const QString romArgument = QString::fromStdString(rom);

    auto two = StartEditor({romArgument, romArgument}, errors);
    ASSERT_TRUE(two->waitForFinished(60000));
    EXPECT_EQ(two->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(two->exitCode(), 2);
    const auto said = ReadFile(errors);
    EXPECT_NE(std::string(said.begin(), said.end()).find("at most one ROM image"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(rom + "_backup"));

    // One image: opened as Open ROM opens it, backup and all.
    auto one = StartEditor({romArgument}, errors);
    const bool opened = WaitFor([&] { return std::filesystem::exists(rom + "_backup"); }, 60);
    one->kill();
    one->waitForFinished(30000);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(rom + "_backup") == bytes; }, 5));
}

TEST(ExportDialog, PrefilledFieldsTheirNamesAndANameThatFollowsTheFormat) {
    PatchRequest prefill;
    prefill.base = "/games/Reef.nes_backup";
    prefill.baseNote = "From the backup: there is no original of this image.";
    prefill.patch = QString::fromStdString(PatchPathFor("/games/Reef.nes", PatchKind::Bps));
    EXPECT_EQ(prefill.patch, "/games/Reef.bps");
    EXPECT_EQ(PatchPathFor("/games/plain", PatchKind::Ips), "/games/plain.ips");
    PatchExportDialog dialog(prefill);
    EXPECT_EQ(dialog.windowTitle(), "Export patch");
    EXPECT_EQ(dialog.baseFile->accessibleName(), "Base file");
    EXPECT_EQ(dialog.patchFile->accessibleName(), "Patch file");
    EXPECT_EQ(dialog.bps->accessibleName(), "BPS");
    EXPECT_EQ(dialog.ips->accessibleName(), "IPS");
    EXPECT_EQ(dialog.exportButton->accessibleName(), "Export");
    EXPECT_EQ(dialog.cancelButton->accessibleName(), "Cancel");
    EXPECT_TRUE(dialog.bps->isChecked());

    // The suggested name follows the format; a name the user typed stays.
    dialog.show();
    // On the round button itself, at the left of each choice.
    auto pick = [](QRadioButton* choice) {
        QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(6, choice->height() / 2));
    };
    pick(dialog.ips);
    EXPECT_EQ(dialog.request().patch, "/games/Reef.ips");
    EXPECT_EQ(dialog.request().format, PatchRequest::Format::Ips);
    dialog.patchFile->setText("/tmp/mine.patch");
    pick(dialog.bps);
    EXPECT_EQ(dialog.request().patch, "/tmp/mine.patch");
    EXPECT_EQ(dialog.request().base, "/games/Reef.nes_backup");
    // The note speaks of the prefilled base, and of no other.
    auto* note = dialog.findChild<QLabel*>("baseNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), prefill.baseNote);
    EXPECT_TRUE(note->isVisible());
    dialog.baseFile->setText("/games/other.nes");
    EXPECT_FALSE(note->isVisible());
    dialog.baseFile->setText(prefill.base);
    EXPECT_TRUE(note->isVisible());

    QTest::mouseClick(dialog.exportButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ExportDialog, LongPathsAreShownWholeAndTheNoteFollowsItsOwnBase) {
    const QString deep = "/home/someone/a folder with a long name/games and more games/"
                         "nes images kept here/one more level of folders/";
    PatchRequest prefill;
    prefill.base = deep + "Reef.nes_original";
    prefill.baseNote = "From the original: the image as it was when this editor first opened it.";
    prefill.patch = deep + "Reef.bps";
    PatchExportDialog dialog(prefill);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* note = dialog.findChild<QLabel*>("baseNote");
    ASSERT_NE(note, nullptr);
    struct Case {
        QLineEdit* box;
        QString path;
    };
    for (const Case& c :
         {Case{dialog.baseFile, prefill.base}, Case{dialog.patchFile, prefill.patch}}) {
        SCOPED_TRACE(c.box->accessibleName().toStdString());
        EXPECT_EQ(c.box->text(), c.path);
        EXPECT_EQ(c.box->toolTip(), QDir::toNativeSeparators(c.path));
        EXPECT_EQ(c.box->cursorPosition(), c.path.size()); // a path cut short shows its file
        // Wide enough for a path of some depth, whatever the font.
        EXPECT_GE(c.box->width(), c.box->fontMetrics().horizontalAdvance(QString(50, 'x')));
        c.box->setText(deep + "typed.nes");
        EXPECT_EQ(c.box->toolTip(), QDir::toNativeSeparators(deep + "typed.nes"));
    }
    // Shown again after a refused replace, with a base the user typed: the
    // note speaks of the prefilled base, not of the typed one.
    PatchRequest typed = dialog.request();
    EXPECT_EQ(typed.baseNote, prefill.baseNote);
    EXPECT_EQ(typed.noteBase, prefill.base);
    PatchExportDialog again(typed);
    again.show();
    auto* againNote = again.findChild<QLabel*>("baseNote");
    EXPECT_FALSE(againNote->isVisible());
    again.baseFile->setText(prefill.base);
    EXPECT_TRUE(againNote->isVisible());
    EXPECT_EQ(againNote->text(), prefill.baseNote);
}

TEST(ExportDialog, BrowseLooksForANameWithoutAFolderInTheRequestsFolder) {
    testutil::TempDir folder;
    testutil::TempDir elsewhere;
    WriteFile(elsewhere.File("other.bps"), {1});
    PatchRequest prefill;
    prefill.base = QString::fromStdString(elsewhere.File("other.bps"));
    prefill.patch = "mine.bps";
    prefill.folder = QString::fromStdString(folder.Path().string());
    PatchExportDialog dialog(prefill);
    dialog.show();
    struct Case {
        const char* browse;
        QString shown; // the folder the file dialog opens in
    };
    const Case cases[] = {
        {"Patch file: browse", prefill.folder},
        {"Base file: browse", QString::fromStdString(elsewhere.Path().string())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browse);
        QPushButton* browse = nullptr;
        for (auto* button : dialog.findChildren<QPushButton*>()) {
            if (button->accessibleName() == c.browse) {
                browse = button;
            }
        }
        ASSERT_NE(browse, nullptr);
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(files, nullptr);
            shown = files->directory().absolutePath();
            files->reject();
        });
        QTest::mouseClick(browse, Qt::LeftButton);
        EXPECT_EQ(uitest::QtPath(shown), uitest::QtPath(c.shown));
    }
    EXPECT_EQ(dialog.request().patch, "mine.bps"); // nothing chosen, nothing changed
    EXPECT_EQ(dialog.request().folder, prefill.folder);
}
