/*
 * Finds the main window's controls by the object names its form gives them, starts a MainWindow
 * whose Platform points at the fixture's fake dialogs, and builds ROM byte images for the tests to
 * write and open. Each finder goes through Named, which throws when a name is missing, so a
 * renamed control fails the test instead of returning null. The fakes are fixture members that the
 * Platform only points at, so the window must not outlive the fixture.
 */
#include "uitestutil.h"

#include "imagecontrol.h"
#include "levelstrip.h"
#include "romlayout.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace uitest {

QString PicturesDir() {
    return QStringLiteral(SKYREEF_PICTURES_DIR);
}

QPushButton* Button(const QObject& window, const char* name) {
    return Named<QPushButton>(window, name);
}

QLineEdit* Box(const QObject& window, const char* name) {
    return Named<QLineEdit>(window, name);
}

QAction* Command(const QObject& window, const char* name) {
    return Named<QAction>(window, name);
}

skyreef::ImageControl* Slot(const QObject& window, int slot) {
    // The slot number becomes part of the object name, so slot 3 looks up "Image3".
    return Named<skyreef::ImageControl>(window, QStringLiteral("Image%1").arg(slot));
}

skyreef::ImageControl* Swatch(const QObject& window, int swatch) {
    return Named<skyreef::ImageControl>(window, QStringLiteral("Color%1").arg(swatch));
}

skyreef::ImageControl* Screen(const QObject& window) {
    return Named<skyreef::ImageControl>(window, "logo");
}

QPlainTextEdit* LogView(const QObject& window) {
    return Named<QPlainTextEdit>(window, "Memo1");
}

// The settings object is created in the initialiser so that the Platform below can be given its
// raw pointer before the window exists.
WindowFixture::WindowFixture(const QString& startFolder, const QString& programFolder,
                             const QString& settingsFile)
    : settings(std::make_unique<skyreef::EditorSettings>(settingsFile)) {
    skyreef::Platform platform;
    platform.settings = settings.get();
    platform.preferencesAsker = &preferences;
    platform.saveDialog = &saveDialog;
    platform.errorDisplay = &errors;
    platform.openDialog = &dialog;
    platform.launcher = &launcher;
    platform.questions = &questions;
    platform.exportAsker = &exporter;
    platform.programFolder = programFolder;
    platform.startFolder = startFolder;
    // The window is declared last in the header, so it is destroyed before the fakes and settings
    // it points at.
    window = std::make_unique<skyreef::MainWindow>(platform);
    window->show();
}

QStringList WindowFixture::LogLines() const {
    // One entry per line of the log, split on '\n'.
    return LogView(*window)->toPlainText().split('\n');
}

void WindowFixture::OpenRom(const std::string& path) {
    // The path is queued before the click, because the button's handler calls the fake dialog's
    // execute, which takes the front of the queue.
    dialog.answers.push_back(QString::fromStdString(path));
    Click(Button(*window, "Button3"));
}

void WindowFixture::Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void WindowFixture::DoubleClick(QWidget* widget) {
    QTest::mouseDClick(widget, Qt::LeftButton);
}

void WindowWithRom::Open() {
    testutil::WriteFile(rom, original);
    w.OpenRom(rom);
    // A fatal assertion here returns only from Open, as gtest's rule for helpers, and then lists
    // every error shown.
    ASSERT_TRUE(w.errors.messages.isEmpty()) << w.errors.messages.join("; ").toStdString();
}

std::vector<std::uint8_t> MakeRom(std::size_t size) {
    auto bytes = testutil::PatternBytes(size, 42);
    const auto strip = static_cast<std::size_t>(skyreef::StripOffset(1));
    // The check on strip + k keeps short images, such as 5000 bytes, from being written past their
    // end.
    for (std::size_t k = 0; k < 8 && strip + k < size; ++k) {
        bytes[strip + k] = static_cast<std::uint8_t>(k);
    }
    if (size > skyreef::LivesOffset) {
        bytes[skyreef::LivesOffset] = 3;
    }
    if (size > skyreef::RollsOffset) {
        bytes[skyreef::RollsOffset] = 5;
    }
    return bytes;
}

std::vector<std::uint8_t> RomWithLevels() {
    auto bytes = MakeRom();
    for (int level = 1; level <= skyreef::LevelCount; ++level) {
        for (int slot = 1; slot <= skyreef::StripLength; ++slot) {
            // Writes with no bounds check, so every level's strip must lie within MakeRom's
            // default size. Level 1 slot 1 gets 2, and level 32 slot 8 gets 40 % 23 = 0x11.
            bytes[static_cast<std::size_t>(skyreef::StripOffset(level) + slot - 1)] =
                static_cast<std::uint8_t>((level + slot) % 0x17);
        }
    }
    return bytes;
}

} // namespace uitest
