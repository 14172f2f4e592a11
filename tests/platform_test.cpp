/*
 * Tests the desktop-facing pieces against real Qt widgets, processes and files: the error box,
 * picture loading, click handling, the open dialog, finding and starting emulators, and the
 * settings file. A call that opens a modal dialog blocks until the dialog closes, so each such
 * test queues its check with OnNextModal before making that call. Tests that touch the search
 * path, the current folder or a settings file work in a temporary folder and check or restore what
 * they changed.
 */
#include "editsession.h"
#include "emulator.h"
#include "imagecontrol.h"
#include "platform.h"
#include "settings.h"
#include "testutil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace skyreef;

namespace {

/// Runs check on the next modal widget that opens, then closes it.
template <typename Widget> void OnNextModal(const std::function<void(Widget*)>& check) {
    // A zero-delay timer fires once an event loop turns, which first happens inside the modal's
    // own loop, so the dialog is already the active modal widget when the lambda runs.
    QTimer::singleShot(0, [check] {
        auto* w = qobject_cast<Widget*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        check(w);
    });
}

} // namespace

TEST(Platform, ErrorDisplayIsAnErrorBoxWithTheTitleAndAPeriod) {
    MessageBoxErrorDisplay display;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Queued before showError because showError does not return until the box is accepted here.
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->accept();
    });
    display.showError("File not found");
    // The display adds a period to a message given without one.
    EXPECT_EQ(text, "File not found.");
    EXPECT_EQ(title, "Skyreef Level Editor");
    EXPECT_EQ(icon, QMessageBox::Critical);
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->accept();
    });
    display.showError(QStringLiteral("No emulator is set: choose one in Edit > Preferences\u2026"));
    // A message already ending in an ellipsis character gets no period added.
    EXPECT_EQ(text, QStringLiteral("No emulator is set: choose one in Edit > Preferences\u2026"));
}

TEST(Platform, PictureLoadingUnderAFolderAndItsError) {
    testutil::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "big");
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("big/p.bmp")), "BMP"));
    // Relative picture names are resolved under this session's folder.
    const EditSession folder(dir.Path().string());
    const QString elsewhere = QDir::currentPath();
    ImageControl control;
    control.resize(8, 8);
    control.loadFromFile(folder, "big/p.bmp");
    EXPECT_EQ(control.picture().size(), QSize(3, 2));
    EXPECT_EQ(control.picture().pixelColor(2, 1), QColor(10, 20, 30));
    EXPECT_EQ(control.loadedFrom(), "big/p.bmp");
    // FAIL is reached only if loading a missing file throws nothing.
    try {
        control.loadFromFile(folder, "big/nothere.bmp");
        FAIL();
    } catch (const PictureError& e) {
        // Named as under the folder, in the system's own separator.
        EXPECT_EQ(QString(e.what()),
                  "Cannot open file " + QDir::toNativeSeparators("big/nothere.bmp"));
    }
    // A failed load leaves the earlier picture in place, and neither load moves the process's
    // current folder.
    EXPECT_EQ(control.picture().size(), QSize(3, 2)); // the old picture stays
    EXPECT_EQ(QDir::currentPath(), elsewhere);
}

TEST(Platform, ImageControlTellsClicksFromDoubleClicks) {
    ImageControl control;
    control.resize(20, 20);
    control.show();
    int clicks = 0, doubles = 0;
    QObject::connect(&control, &ImageControl::clicked, [&] { ++clicks; });
    QObject::connect(&control, &ImageControl::doubleClicked, [&] { ++doubles; });
    QTest::mouseClick(&control, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Waiting past the double-click interval keeps the earlier click from pairing with the coming
    // press into a double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(&control, Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
    // The first press of the double-click may count as one click, so clicks may reach 2 but not 3.
    EXPECT_LE(clicks, 2); // the double-click's first press may click once, never twice
    const int beforeRight = clicks;
    QTest::mouseClick(&control, Qt::RightButton);
    EXPECT_EQ(clicks, beforeRight); // a right-click is no click
    EXPECT_EQ(doubles, 1);
}

TEST(Platform, OpenDialogStartsInTheFolderGivenAndMatchesNesInAnyCase) {
    testutil::TempDir dir;
    // Two names differ only in the case of their extension; c.txt should not match the filter.
    for (const char* name : {"a.nes", "B.NES", "c.txt"}) {
        testutil::WriteFile(dir.File(name), {1});
    }
    const QString folder = QString::fromStdString(dir.Path().string());
    const QString current = QDir::currentPath();
    QtOpenFileDialog dialog;
    QStringList shown;
    QString title;
    QString shownFolder;
    OnNextModal<QFileDialog>([&](QFileDialog* fd) {
        title = fd->windowTitle();
        shownFolder = fd->directory().absolutePath();
        auto* model = fd->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The model fills this folder in the background, so its row count is polled for up to 100
        // × 50 ms, or five seconds.
        QModelIndex root = model->index(QString::fromStdString(dir.Path().string()));
        // The folder loads in the background; wait a bounded time for it.
        for (int i = 0; i < 100 && model->rowCount(root) < 2; ++i) {
            QTest::qWait(50);
        }
        for (int r = 0; r < model->rowCount(root); ++r) {
            QModelIndex i = model->index(r, 0, root);
            // The dialog lists names that fail the filter as disabled entries, so only enabled
            // ones count as shown.
            if (model->flags(i) & Qt::ItemIsEnabled) {
                shown << model->fileName(i);
            }
        }
        auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
        // Without the name box the dialog is rejected, so execute still returns rather than
        // blocking the test.
        if (!edit) {
            ADD_FAILURE() << "no file name box";
            QMetaObject::invokeMethod(fd, "reject");
            return;
        }
        edit->setText("B.NES");
        QMetaObject::invokeMethod(fd, "accept");
    });
    // The title's leading space is kept and checked verbatim below.
    ASSERT_TRUE(dialog.execute(nullptr, " Please open file: Skyreef_(JU)_[!].nes",
                               "Nes file (*.nes)", folder));
    // Sorting removes the model's order; by code unit "B.NES" comes before "a.nes".
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QStringList{"B.NES", "a.nes"}));
    EXPECT_EQ(title, " Please open file: Skyreef_(JU)_[!].nes");
    EXPECT_EQ(QDir::fromNativeSeparators(shownFolder), QDir::fromNativeSeparators(folder));
    EXPECT_EQ(QDir::fromNativeSeparators(dialog.fileName()),
              QDir::fromNativeSeparators(QString::fromStdString(dir.File("B.NES"))));
    EXPECT_EQ(QDir::currentPath(), current); // the choice changes no folder of the process
}

TEST(Platform, DesktopHandlerIsTheFirstEntryXdgMimeNamesOrNothing) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no xdg-mime; its shell finds the program itself";
#else
    // Stand-ins for xdg-mime, first on the search path: each records its
    // arguments and answers as one system would.
    struct Case {
        const char* answer; // the script's body after recording
        QString handler;
    };
    const Case cases[] = {
        {"echo some-emulator.desktop", "some-emulator.desktop"},
        {"echo 'skyreef-level-editor.desktop;other.desktop;'", "skyreef-level-editor.desktop"},
        {"exit 0", ""},                 // no default set
        {"echo x.desktop; exit 4", ""}, // xdg-mime's own failure
        {"kill -9 $$", ""},             // it crashed
    };
    // Each case rewrites the same script in this folder, which is made the whole search path so
    // the script is the only xdg-mime found.
    testutil::TempDir dir;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.Path().string()));
    ProcessDesktopLauncher launcher;
    for (const Case& c : cases) {
        const std::string script = dir.File("xdg-mime");
        const std::string body =
            std::string("#!/bin/sh\necho \"$@\" > '") + dir.File("args") + "'\n" + c.answer + "\n";
        testutil::WriteFile(script, std::vector<std::uint8_t>(body.begin(), body.end()));
        // owner_all gives the owner execute permission, which the shell needs to run the script.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        EXPECT_EQ(launcher.desktopHandler("application/x-nes-rom"), c.handler) << c.answer;
        const auto args = testutil::ReadFile(dir.File("args"));
        EXPECT_EQ(std::string(args.begin(), args.end()), "query default application/x-nes-rom\n");
    }
    // With no xdg-mime on the path the handler is empty rather than an error.
    std::filesystem::remove(dir.File("xdg-mime")); // none on the system
    EXPECT_EQ(launcher.desktopHandler("application/x-nes-rom"), "");
    // The caller's search path is put back for the tests that follow.
    qputenv("PATH", path);
#endif
}

TEST(Platform, AStartedProgramIsSeenRunningAndEndsWhenEnded) {
#ifndef Q_OS_WIN
    ProcessDesktopLauncher launcher;
    const qint64 handle = launcher.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    // A handle of 0 means the program did not start.
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(launcher.isRunning(handle));
    launcher.end(handle);
    // Ending is waited on for up to five seconds, since the process stops after end returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher.isRunning(handle); }, 5000));
    EXPECT_EQ(launcher.start(QStringLiteral("/no/such/program"), {}), 0);
#endif
    // Where a play-test's program cannot start, and why.
    testutil::TempDir dir;
    const std::string notes = dir.File("notes.txt");
    testutil::WriteFile(notes, {'x'});
    // A bare name is looked up on the search path; an empty result means the program can run.
    EXPECT_EQ(programProblem(QString::fromStdString(dir.File("none"))), "not found");
    EXPECT_EQ(programProblem(QStringLiteral("no-such-program-anywhere")), "not found");
    EXPECT_EQ(programProblem(QString::fromStdString(notes)), "not executable");
    // A folder is reported as not executable, like a plain file without execute permission.
    EXPECT_EQ(programProblem(QString::fromStdString(dir.Path().string())), "not executable");
    EXPECT_EQ(programProblem(QCoreApplication::applicationFilePath()), "");
}

TEST(EmulatorCommand, SplitOutsideQuotesWithTheFileForPercentF) {
    // The file name holds a space and quotes so each case shows it passed as one untouched
    // argument.
    const QString file = QStringLiteral("/tmp/play 1/Game \"x\".nes");
    struct Case {
        const char* command;
        std::optional<EmulatorLaunch> launch;
    };
    const auto L = [](const char* program, QStringList arguments) {
        return std::optional<EmulatorLaunch>(EmulatorLaunch{QString::fromUtf8(program), arguments});
    };
    // A command with no %f gets the file appended as its last argument; %% becomes a single %, and
    // a quoted empty string is still an argument, but an empty program name yields no launch.
    const Case cases[] = {
        {"fceux", L("fceux", {file})},                                  // no %f: the last argument
        {"fceux %f", L("fceux", {file})},
        {"  emu\t-fs   %f  ", L("emu", {"-fs", file})},                  // blanks between
        {"\"/opt/my emu/emu\" --rom=%f -v", L("/opt/my emu/emu", {"--rom=" + file, "-v"})},
        {"C:\\Emu\\emu.exe \"%f\"", L("C:\\Emu\\emu.exe", {file})},  // backslashes kept
        {"emu --scale=100%% %f", L("emu", {"--scale=100%", file})},
        {"emu %%f", L("emu", {"%f", file})},                            // an escaped one is text
        {"emu %x 50%", L("emu", {"%x", "50%", file})},                  // other percents stay
        {"emu \"\" %f", L("emu", {"", file})},                          // quotes make an argument
        {"a\"b c\"d", L("ab cd", {file})},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"\" %f", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(emulatorLaunch(QString::fromUtf8(c.command), file), c.launch);
    }
}

TEST(EmulatorCommand, DesktopEntriesForRomImagesAreOfferedButNeverThisEditor) {
    // An unclosed quote or an escaped quote inside quotes makes the whole Exec line unusable,
    // giving an empty command.
    EXPECT_EQ(commandFromDesktopExec(QStringLiteral("emu \"unclosed %f")), QString());
    EXPECT_EQ(commandFromDesktopExec(QStringLiteral("emu --name=\"a\\\"b\" %f")), QString());
    // Field codes %c and %k are dropped, %F becomes %f, and %% is kept as written.
    EXPECT_EQ(commandFromDesktopExec(QStringLiteral("emu 100%% %c %k %F")), QStringLiteral("emu 100%% %f"));
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows offers the program its registry names for .nes files instead";
#endif
    testutil::TempDir user, system;
    const auto entry = [](const testutil::TempDir& dir, const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dir.Path() / "applications" / "sub");
        const std::string body = "[Desktop Entry]\nType=Application\n" + text;
        testutil::WriteFile(dir.File("applications/" + name),
                            std::vector<std::uint8_t>(body.begin(), body.end()));
    };
    // The user folder is searched first, so its "Emu" hides the system entry of the same file
    // name.
    entry(user, "emu.desktop", "Name=Emu\nExec=emu --full %U\nMimeType=application/x-nes-rom;\n");
    entry(system, "emu.desktop", "Name=Older Emu\nExec=old-emu %f\nMimeType=application/x-nes-rom;\n");
    // Entries in subfolders are found, %i is dropped, and a MimeType list without a trailing
    // semicolon still matches.
    entry(system, "sub/spaced.desktop",
          "Name=Spaced\nExec=\"/opt/an emu/run\" %i --rom %f\nMimeType=text/plain;application/x-nes-rom\n");
    // Entries that run this editor, under either program name, are never offered, and neither are
    // hidden entries or ones without the NES type.
    entry(system, "skyreef-level-editor.desktop",
          "Name=Ours\nExec=skyreef-level-editor %f\nMimeType=application/x-nes-rom;\n");
    entry(system, "copy.desktop", "Name=Copy\nExec=/usr/bin/skyreef-editor %f\nMimeType=application/x-nes-rom;\n");
    entry(system, "viewer.desktop", "Name=Viewer\nExec=view %f\nMimeType=text/plain;\n");
    entry(system, "gone.desktop", "Name=Gone\nHidden=true\nExec=gone %f\nMimeType=application/x-nes-rom;\n");
    std::vector<KnownEmulator> found = knownEmulators(
        {QString::fromStdString(user.Path().string()), QString::fromStdString(system.Path().string())});
    // Emulators on this machine's search path come after the entries.
    found.resize(std::min<std::size_t>(found.size(), 2));
    EXPECT_EQ(found, (std::vector<KnownEmulator>{{"Emu", "emu --full %f"},
                                                 {"Spaced", "\"/opt/an emu/run\" --rom %f"}}));
}

TEST(EditorSettingsFile, KeptAcrossARestartWithTheRecentListInOrder) {
    testutil::TempDir dir;
    const QString file = QString::fromStdString(dir.File("config/settings.ini"));
    {
        EditorSettings first(file);
        EXPECT_EQ(first.emulatorCommand(), QString()); // the desktop's program
        EXPECT_TRUE(first.closeEmulatorBeforePlaying());
        EXPECT_EQ(first.mapPlace(), std::nullopt);
        first.setEmulatorCommand(QStringLiteral("\"/opt/my emu/emu\" %f"));
        first.setCloseEmulatorBeforePlaying(false);
        for (int i = 1; i <= 10; ++i) {
            first.addRecentImage(QStringLiteral("/games/%1.nes").arg(i));
        }
        // The expected list shows at most eight names are kept: after 1 to 10 it holds 10 down to
        // 3, re-adding 5 moves it to the top, the accented name pushes 3 out, and removing 9
        // leaves seven names.
        first.addRecentImage(QStringLiteral("/games/5.nes"));       // moves to the top
        first.addRecentImage(QStringLiteral("/games/\u00e9t\u00e9.nes")); // text kept whole
        first.addRecentImage(QString(QChar::ReplacementCharacter) + QStringLiteral(".nes"));
        first.removeRecentImage(QStringLiteral("/games/9.nes"));
        first.setMapPlace({QRect(10, 20, 800, 400), 2.0 / 3.0});
        EXPECT_TRUE(first.kept());
    }
    EditorSettings second(file);
    EXPECT_EQ(second.emulatorCommand(), QStringLiteral("\"/opt/my emu/emu\" %f"));
    EXPECT_FALSE(second.closeEmulatorBeforePlaying());
    EXPECT_EQ(second.recentImages(),
              (QStringList{"/games/\u00e9t\u00e9.nes", "/games/5.nes", "/games/10.nes", "/games/8.nes",
                           "/games/7.nes", "/games/6.nes", "/games/4.nes"}));
    const auto place = second.mapPlace();
    ASSERT_TRUE(place);
    EXPECT_EQ(place->geometry, QRect(10, 20, 800, 400));
    EXPECT_DOUBLE_EQ(place->zoom, 2.0 / 3.0);
    // Clearing is written at once, so a fresh object reading the file finds no recent images.
    second.clearRecentImages();
    EXPECT_TRUE(EditorSettings(file).recentImages().isEmpty());
}

TEST(EditorSettingsFile, AFileThatCannotBeWrittenKeepsTheSettingsForTheRunOnly) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("plain"), {1, 2, 3});
    // Its folder would have to be a file that is already there.
    const QString file = QString::fromStdString(dir.File("plain/settings.ini"));
    EditorSettings settings(file);
    settings.addRecentImage(QStringLiteral("/games/a.nes"));
    EXPECT_FALSE(settings.kept());
    EXPECT_EQ(settings.recentImages(), QStringList{"/games/a.nes"});
    // The blocking file's bytes are left as they were.
    EXPECT_EQ(testutil::ReadFile(dir.File("plain")), (std::vector<std::uint8_t>{1, 2, 3}));
    // An empty path gives settings that live only for this run.
    EditorSettings forRun({});
    forRun.setEmulatorCommand(QStringLiteral("emu"));
    EXPECT_EQ(forRun.emulatorCommand(), QStringLiteral("emu"));
}
