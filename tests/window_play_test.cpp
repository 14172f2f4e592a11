// Playing the document in an emulator, the preferences that choose it, the
// image changed by another program, Open Recent and Save a copy as.

#include "levelmapwindow.h"
#include "preferencesdialog.h"
#include "romlayout.h"
#include "settings.h"
#include "uitestutil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace skyreef;
using namespace uitest;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

/// A program that exists and may be run on every system: the test itself.
QString RunnableProgram() {
    // In native separators, because the launcher's record of a launch is compared against this
    // same string.
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

// Quoting keeps a path with spaces together as one program when it is put into an emulator
// command.
QString Quoted(const QString& text) {
    return '"' + text + '"';
}

/// The path the emulator was given: where %f stood.
QString PlayedCopy(const FakeLauncher& launcher) {
    // Argument 1 because argument 0 is the command's first word after the program: with "
    // --fullscreen %f" that is "--fullscreen", and argument 1 is the copy. value() gives an empty
    // string when fewer arguments were recorded.
    return launcher.lastArguments.value(1);
}

QMenu* RecentMenu(const QObject& window) {
    return Named<QMenu>(window, "OpenRecent1");
}

/// Open Recent's entries as the menu shows them, without the numbers.
QStringList RecentEntries(const QObject& window) {
    QStringList entries;
    for (QAction* action : RecentMenu(window)->actions()) {
        // Only actions named "Recent…" are entries, so any other action in the menu, ClearRecent1
        // among them, is not counted.
        if (action->objectName().startsWith("Recent")) {
            // section(' ', 1) keeps everything after the first space, so "1 /d/a b.nes" gives
            // "/d/a b.nes" and spaces inside a path survive. QtPath makes the result comparable
            // with QtPath of a path.
            entries.append(QtPath(action->text().section(' ', 1)));
        }
    }
    return entries;
}

QAction* RecentEntry(const QObject& window, int number) {
    // Numbered in menu order from 1, the newest first: after opening a, b, a, entry 2 is b.
    return Named<QAction>(window, QStringLiteral("Recent%1").arg(number));
}

/// A key pressed in the window, as the user presses it: the window active.
void PressKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The window must be active before the key is sent, or the shortcut may not reach it; the
    // ASSERT returns from this function only, not from the test.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focus = QApplication::focusWidget();
    // Sent to the focused widget so that shortcuts resolve as they do for a real key press, and to
    // the window itself when nothing has focus.
    QTest::keyClick(focus ? focus : &window, key, modifiers);
}

} // namespace

class WindowPlay : public WindowWithRom {
protected:
    // F5 is pressed rather than the action triggered, so the shortcut itself is exercised.
    void Play() { PressKey(f, Qt::Key_F5); }
    /// Waits for the notice to come; false when it did not within the time
    /// (a second where none is expected, enough for the watcher to report).
    bool NoticeShown(int milliseconds = 5000) {
        // qWaitFor keeps processing events while it polls, which lets the file watcher's report
        // arrive.
        return QTest::qWaitFor([&] { return Named<QWidget>(f, "diskNotice")->isVisible(); },
                               milliseconds);
    }
};

TEST_F(WindowPlay, TheEmulatorPlaysACopyOfTheDocumentAndTheLastOneEndsFirst) {
    Open();
    // %f is replaced by the copy's path. The fake launcher records a launch as the program and its
    // arguments joined by '|'.
    w.settings->setEmulatorCommand(Quoted(RunnableProgram()) + " --fullscreen %f");
    w.Click(Button(f, "Button6")); // lives 3 -> 4, unsaved
    Play();
    ASSERT_EQ(w.launcher.launches.size(), 1) << w.errors.messages.join("; ").toStdString();
    const QString first = PlayedCopy(w.launcher);
    EXPECT_EQ(w.launcher.launches[0], RunnableProgram() + "|--fullscreen|" + first);
    // The copy holds the unsaved edit while the image on disk keeps its old bytes, and Save all
    // stays enabled, so playing saves nothing.
    auto played = original;
    played[LivesOffset] = 4;
    EXPECT_EQ(ReadFile(first.toStdString()), played);
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_TRUE(Command(f, "SaveAll1")->isEnabled());
    EXPECT_EQ(w.LogLines().last(), "Play-test: x.nes (with unsaved edits)");
    EXPECT_TRUE(w.questions.asked.isEmpty());

    // Again: the first emulator ends, and a fresh copy is played.
    Play();
    // Launches are counted from 1: the first emulator is ended and the second one runs.
    EXPECT_EQ(w.launcher.ended, QList<qint64>{1});
    EXPECT_NE(PlayedCopy(w.launcher), first);
    EXPECT_EQ(w.launcher.running, QList<qint64>{2});

    // With the setting off the last one keeps running.
    w.settings->setCloseEmulatorBeforePlaying(false);
    Play();
    EXPECT_EQ(w.launcher.running, (QList<qint64>{2, 3}));
    // One that ended by itself is not ended again.
    w.settings->setCloseEmulatorBeforePlaying(true);
    // Emptying the running list stands for both emulators having exited by themselves, so the next
    // Play has nothing to end.
    w.launcher.running.clear();
    Play();
    EXPECT_EQ(w.launcher.ended, QList<qint64>{1});

    // What the desktop's program got is never ended.
    w.settings->setEmulatorCommand(QString());
    // With no command set, the copy goes to the desktop's handler, which must be known for Play to
    // go ahead.
    w.launcher.handler = "some-emulator.desktop";
    Play();
    // The first desktop launch is cleared, but the later launches stay running, and still none of
    // them is ended.
    w.launcher.running.clear();
    const QList<qint64> endedBefore = w.launcher.ended;
    Play();
    Play();
    EXPECT_EQ(w.launcher.ended, endedBefore);
    EXPECT_TRUE(w.errors.messages.isEmpty()) << w.errors.messages.join("; ").toStdString();

    // Quitting removes the copies.
    w.window->closeFiles();
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST_F(WindowPlay, AProgramThatCannotStartIsNamedWithTheReason) {
    Open();
    const std::string notes = dir.File("notes.txt");
    WriteFile(notes, {'h', 'i'});
    const QString missing = QDir::toNativeSeparators(QString::fromStdString(dir.File("none/emu")));
    // Only the last case reaches the launcher: the other three are refused by a check of the path
    // or name first, each with its reason. The last is made to fail by the fake launcher, so its
    // message gives no reason.
    const struct {
        QString command;
        bool starts;
        QString error;
    } cases[] = {
        {Quoted(missing) + " %f", true, "Cannot start " + missing + ": not found"},
        {"no-such-emulator-anywhere", true, "Cannot start no-such-emulator-anywhere: not found"},
        {Quoted(QString::fromStdString(notes)), true,
         "Cannot start " + QString::fromStdString(notes) + ": not executable"},
        {Quoted(RunnableProgram()), false, "Cannot start " + RunnableProgram()},
    };
    for (const auto& c : cases) {
        w.settings->setEmulatorCommand(c.command);
        w.launcher.starts = c.starts;
        const QStringList log = w.LogLines();
        Play();
        // value() yields an empty string instead of failing when no error was raised at all.
        EXPECT_EQ(w.errors.messages.value(w.errors.messages.size() - 1), c.error)
            << c.command.toStdString();
        // A failed start adds no log line.
        EXPECT_EQ(w.LogLines(), log) << c.command.toStdString();
    }
    EXPECT_EQ(w.errors.messages.size(), 4);
    EXPECT_EQ(w.launcher.launches.size(), 1); // only the program that exists was tried
}

TEST_F(WindowPlay, PreferencesStoreOnOkAndChangeNothingOnCancel) {
    QAction* preferences = Command(f, "Preferences1");
    EXPECT_EQ(preferences->text(), "Preferences\u2026");
    EXPECT_TRUE(Named<QMenu>(f, "Edit1")->actions().contains(preferences));
    EXPECT_TRUE(preferences->shortcuts().contains(QKeySequence("Ctrl+,")));

    // With no answer queued, the fake dialog counts as cancelled, but it still records what it was
    // shown: the defaults, an empty command and closing on.
    preferences->trigger(); // cancelled
    ASSERT_EQ(w.preferences.shown.size(), 1U);
    EXPECT_EQ(w.preferences.shown[0].emulatorCommand, "");
    EXPECT_TRUE(w.preferences.shown[0].closeEmulatorBeforePlaying);
    EXPECT_EQ(w.settings->emulatorCommand(), "");
    EXPECT_TRUE(w.settings->closeEmulatorBeforePlaying());

    // An answer queued here is taken as OK, and it is stored in the settings.
    w.preferences.answers.push_back({"emu --full %f", false, {}});
    PressKey(f, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_EQ(w.preferences.shown.size(), 2U);
    EXPECT_EQ(w.settings->emulatorCommand(), "emu --full %f");
    EXPECT_FALSE(w.settings->closeEmulatorBeforePlaying());
    preferences->trigger(); // shows what was stored
    // shown[2] is the third showing, prefilled with what the second one stored.
    EXPECT_EQ(w.preferences.shown[2].emulatorCommand, "emu --full %f");
    EXPECT_FALSE(w.preferences.shown[2].closeEmulatorBeforePlaying);
}

TEST(PreferencesDialog, TheListFillsTheCommandAndTheDesktopsProgramIsTheEmptyOne) {
    Preferences current;
    current.known = {{"Alpha", "alpha --rom=%f"}, {"Beta", "beta"}};
    current.emulatorCommand = "beta";
    PreferencesDialog dialog(current);
    EXPECT_EQ(dialog.windowTitle(), "Preferences");
    EXPECT_EQ(dialog.command->accessibleName(), "Emulator command");
    EXPECT_EQ(dialog.browse->text(), "Browse\u2026");
    // Row 0 is the empty command, which stands for the desktop's program. The rows after it follow
    // the known list, and the current row is the one whose command matches.
    ASSERT_EQ(dialog.emulators->count(), 3);
    EXPECT_EQ(dialog.emulators->item(0)->text(), "the desktop's program for .nes files");
    EXPECT_EQ(dialog.emulators->currentRow(), 2); // the command is Beta's
    EXPECT_EQ(dialog.closeBefore->text(),
              "Close the emulator this editor started before playing again");
    EXPECT_TRUE(dialog.closeBefore->isChecked());

    dialog.emulators->setCurrentRow(1);
    EXPECT_EQ(dialog.command->text(), "alpha --rom=%f");
    dialog.emulators->setCurrentRow(0);
    EXPECT_EQ(dialog.command->text(), "");
    QTest::keyClicks(dialog.command, "my-emu %f");
    // Typed text that matches no row clears the selection instead of choosing one.
    EXPECT_EQ(dialog.emulators->currentRow(), -1); // none of the list's
    dialog.closeBefore->setChecked(false);
    const Preferences chosen = dialog.preferences();
    EXPECT_EQ(chosen.emulatorCommand, "my-emu %f");
    EXPECT_FALSE(chosen.closeEmulatorBeforePlaying);
}

TEST_F(WindowPlay, ReloadTakesTheOtherProgramsValuesAndKeepsTheEditsMadeHere) {
    Open();
    const QRect form = Button(f, "Button3")->geometry();
    const int height = f.height();
    // Lives is edited only here, while the other program changes rolls and lives. After Reload,
    // rolls take the disk's 9 and lives keep this window's 4, and the log says lives changed on
    // both sides.
    w.Click(Button(f, "Button6")); // lives 3 -> 4 here
    auto changed = original;
    changed[RollsOffset] = 9;
    changed[LivesOffset] = 7;
    WriteFile(rom, changed);
    ASSERT_TRUE(NoticeShown());
    EXPECT_EQ(Named<QLabel>(f, "diskNoticeText")->text(), "x.nes was changed by another program.");
    // The notice does not move the form but makes the window taller, and it gives the height back
    // when it closes.
    EXPECT_EQ(Button(f, "Button3")->geometry(), form);
    EXPECT_GT(f.height(), height);
    QPushButton* reload = Button(f, "diskReload");
    EXPECT_EQ(reload->accessibleName(), "Reload");
    w.Click(reload);
    EXPECT_FALSE(Named<QWidget>(f, "diskNotice")->isVisible());
    EXPECT_EQ(f.height(), height);
    EXPECT_EQ(Box(f, "roll")->text(), "9");
    EXPECT_EQ(Box(f, "life")->text(), "4");
    EXPECT_EQ(w.LogLines().last(), "Reloaded x.nes; kept your edits of: lives (changed there too).");
    EXPECT_TRUE(w.errors.messages.isEmpty()) << w.errors.messages.join("; ").toStdString();

    // Ignored, the same bytes raise nothing; other bytes do.
    changed[RollsOffset] = 2;
    WriteFile(rom, changed);
    ASSERT_TRUE(NoticeShown());
    w.Click(Button(f, "diskIgnore"));
    EXPECT_FALSE(Named<QWidget>(f, "diskNotice")->isVisible());
    WriteFile(rom, changed);
    EXPECT_FALSE(NoticeShown(1000));
    changed[RollsOffset] = 1;
    WriteFile(rom, changed);
    EXPECT_TRUE(NoticeShown());
    // A new notice loads nothing: rolls keep the value from the last Reload.
    EXPECT_EQ(Box(f, "roll")->text(), "9"); // nothing taken unasked

    // Gone: said so, and nothing to reload.
    std::filesystem::rename(rom, dir.File("moved.nes"));
    // The wait is on the text and not on visibility, because the notice is already visible from
    // before.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Named<QLabel>(f, "diskNoticeText")->text() ==
                   "x.nes was deleted or moved by another program.";
        },
        5000));
    EXPECT_TRUE(Named<QWidget>(f, "diskNotice")->isVisible());
    // There is no file left to read, so only the notice stays and Reload is hidden.
    EXPECT_FALSE(reload->isVisible());
}

TEST_F(WindowPlay, TheWindowsOwnSavesRaiseNoNotice) {
    Open();
    w.Click(Button(f, "Button6"));
    w.Click(Button(f, "Button2")); // Save level
    w.Click(Button(f, "Button6"));
    Command(f, "SaveAll1")->trigger();
    // Two raises from 3 give 5, written by Save level and then Save all. The watcher reports
    // neither write.
    ASSERT_EQ(ReadFile(rom)[LivesOffset], 5);
    EXPECT_FALSE(NoticeShown(1000));
}

TEST(WindowRecent, OpenRecentListsTheImagesAcrossARestart) {
    testutil::TempDir dir;
    const std::string a = dir.File("a.nes");
    const std::string b = dir.File("b.nes");
    WriteFile(a, MakeRom());
    WriteFile(b, MakeRom());
    const QString settings = QString::fromStdString(dir.File("editor.ini"));
    {
        WindowFixture first(PicturesDir(), QString(), settings);
        EXPECT_TRUE(RecentEntries(first.Window()).isEmpty());
        EXPECT_FALSE(Named<QAction>(first.Window(), "ClearRecent1")->isEnabled());
        first.OpenRom(a);
        first.OpenRom(b);
        first.OpenRom(a);
        ASSERT_TRUE(first.errors.messages.isEmpty());
        // Reopening a moves it to the front without duplicating it.
        EXPECT_EQ(RecentEntries(first.Window()), (QStringList{QtPath(a), QtPath(b)}));
    }
    WindowFixture second(PicturesDir(), QString(), settings);
    MainWindow& window = second.Window();
    EXPECT_EQ(RecentEntries(window), (QStringList{QtPath(a), QtPath(b)}));
    // As the open dialog opens it.
    RecentEntry(window, 2)->trigger();
    EXPECT_EQ(QtPath(window.session().RomPath()), QtPath(b));
    EXPECT_EQ(QtPath(second.dialog.fileName()), QtPath(b));
    EXPECT_EQ(RecentEntries(window), (QStringList{QtPath(b), QtPath(a)}));

    // Unsaved edits: the question a drop asks.
    second.Click(Button(window, "Button6"));
    // The answer is an index into the buttons: 0 Save all, 1 Discard, 2 Cancel.
    second.questions.answers = {2}; // Cancel
    RecentEntry(window, 2)->trigger();
    EXPECT_EQ(second.questions.lastButtons, (QStringList{"Save all", "Discard", "Cancel"}));
    EXPECT_EQ(QtPath(window.session().RomPath()), QtPath(b));
    second.questions.answers = {1}; // Discard
    RecentEntry(window, 2)->trigger();
    EXPECT_EQ(QtPath(window.session().RomPath()), QtPath(a));
    // Discard opens a and leaves b's file as it was.
    EXPECT_EQ(ReadFile(b), MakeRom());
    EXPECT_TRUE(second.errors.messages.isEmpty()) << second.errors.messages.join("; ").toStdString();

    // A file that is gone: its error, and it leaves the list.
    std::filesystem::remove(b);
    RecentEntry(window, 2)->trigger();
    EXPECT_EQ(second.errors.messages.size(), 1);
    EXPECT_EQ(RecentEntries(window), QStringList{QtPath(a)});
    // A missing file leaves both the menu and the stored list.
    EXPECT_EQ(second.settings->recentImages().size(), 1);

    Named<QAction>(window, "ClearRecent1")->trigger();
    EXPECT_TRUE(RecentEntries(window).isEmpty());
    // A fresh EditorSettings read from the file shows that Clear was stored, not just shown.
    EXPECT_TRUE(EditorSettings(settings).recentImages().isEmpty());
}

TEST_F(WindowPlay, SaveACopyAsWritesTheDocumentAndLeavesTheImageAndItsEdits) {
    Open();
    QAction* saveCopy = Command(f, "SaveCopyAs1");
    const QList<QAction*> file = Named<QMenu>(f, "N1")->actions();
    // Placed straight after Save all in the menu, and without a shortcut of its own.
    EXPECT_EQ(file.indexOf(saveCopy), file.indexOf(Command(f, "SaveAll1")) + 1);
    EXPECT_TRUE(saveCopy->shortcut().isEmpty());
    w.Click(Button(f, "Button6")); // lives 3 -> 4
    const std::string copy = dir.File("copy.nes");
    w.saveDialog.answers = {QString::fromStdString(copy)};
    saveCopy->trigger();
    auto edited = original;
    edited[LivesOffset] = 4;
    EXPECT_EQ(ReadFile(copy), edited);
    EXPECT_EQ(ReadFile(rom), original);
    // As with Play, the copy takes the unsaved edits, and they stay unsaved in the window.
    EXPECT_TRUE(Command(f, "SaveAll1")->isEnabled());
    EXPECT_EQ(w.LogLines().last(), "Copy saved: copy.nes");
    EXPECT_TRUE(w.questions.asked.isEmpty());

    // A file there is replaced only when the user says so.
    WriteFile(copy, {1, 2, 3});
    w.saveDialog.answers = {QString::fromStdString(copy)};
    // Here the buttons are Replace (0) and Cancel (1).
    w.questions.answers = {1}; // Cancel
    saveCopy->trigger();
    EXPECT_EQ(w.questions.asked.last(), "copy.nes already exists. Replace it?");
    EXPECT_EQ(ReadFile(copy), (std::vector<std::uint8_t>{1, 2, 3}));
    w.saveDialog.answers = {QString::fromStdString(copy)};
    w.questions.answers = {0}; // Replace
    saveCopy->trigger();
    EXPECT_EQ(ReadFile(copy), edited);

    // The image itself is refused.
    w.saveDialog.answers = {QString::fromStdString(rom)};
    saveCopy->trigger();
    // Choosing the open image as the copy's name is an error, and the image is not written.
    EXPECT_EQ(w.errors.messages.size(), 1);
    EXPECT_EQ(ReadFile(rom), original);
}

TEST(WindowMapPlace, TheLevelMapOpensWhereItWasLeftAndTheMainWindowWhereItAlwaysIs) {
    testutil::TempDir dir;
    const std::string rom = dir.File("x.nes");
    WriteFile(rom, MakeRom());
    const QString settings = QString::fromStdString(dir.File("editor.ini"));
    QRect left;
    double zoom = 0;
    QPoint mainPlace;
    {
        WindowFixture first(PicturesDir(), QString(), settings);
        first.OpenRom(rom);
        mainPlace = first.Window().pos();
        Command(first.Window(), "LevelMap1")->trigger();
        LevelMapWindow* map = first.Window().levelMap();
        // The zoom is changed before closing, so the stored zoom is one the map set and not its
        // opening value.
        map->zoomOut();
        // Near the left edge: however wide its controls make it, it stays on the screen.
        map->setGeometry(10, 70, 300, 250);
        left = map->geometry();
        zoom = map->zoom();
        map->close();
        // Closing the map writes its place and zoom into the settings.
        const auto kept = first.settings->mapPlace();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->geometry, left);
        EXPECT_EQ(kept->zoom, zoom);
        map->show();
        // Changed again after it is shown once more: at quit the shown map's newer zoom must
        // replace the one stored on close.
        map->zoomIn();
        zoom = map->zoom();
    } // quitting keeps the place of a map still shown
    WindowFixture second(PicturesDir(), QString(), settings);
    // The main window's place is the same in both runs, whatever was stored for the map.
    EXPECT_EQ(second.Window().pos(), mainPlace);
    second.OpenRom(rom);
    Command(second.Window(), "LevelMap1")->trigger();
    EXPECT_EQ(second.Window().levelMap()->geometry(), left);
    EXPECT_EQ(second.Window().levelMap()->zoom(), zoom);
}
