#pragma once

#include "mainwindow.h"
#include "platform.h"
#include "testutil.h"

#include <QDir>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace skyreef {
class ImageControl;
}

namespace uitest {

/// The pictures the build generates.
QString PicturesDir();

/// A path in Qt's own form, with forward slashes: Qt gives folders so on
/// every system, the tests' files give them in the system's own form.
inline QString QtPath(const QString& path) {
    return QDir::fromNativeSeparators(path);
}
inline QString QtPath(const std::string& path) {
    return QtPath(QString::fromStdString(path));
}

/// A relative path as the window's messages write it, in the system's form.
inline QString Shown(const char* path) {
    return QDir::toNativeSeparators(QString(path));
}

/// A control of the window found by the object name the form gives it, as
/// accessibility tools find it. A name that is not there ends the test.
template <typename T = QWidget> T* Named(const QObject& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    if (!found) {
        throw std::logic_error("the window has no control named " + name.toStdString());
    }
    return found;
}

QPushButton* Button(const QObject& window, const char* name);
QLineEdit* Box(const QObject& window, const char* name);
/// A command: a menu item, with its button where it has one.
QAction* Command(const QObject& window, const char* name);
/// Tile slot 1..8 ("Image1" is the bottom one).
skyreef::ImageControl* Slot(const QObject& window, int slot);
/// Swatch 1..64 ("Color1" .. "Color64").
skyreef::ImageControl* Swatch(const QObject& window, int swatch);
/// The main screen's picture ("logo").
skyreef::ImageControl* Screen(const QObject& window);
/// The information log ("Memo1").
QPlainTextEdit* LogView(const QObject& window);

class FakeErrorDisplay : public skyreef::ErrorDisplay {
public:
    void showError(const QString& message) override { messages.append(message); }
    QStringList messages;
};

/// Answers each Execute with the next queued path, or cancels when the
/// queue holds nullopt (or is empty).
class FakeOpenDialog : public skyreef::OpenFileDialog {
public:
    bool execute(QWidget*, const QString& title, const QString& filter,
                 const QString& startFolder) override {
        lastTitle = title;
        lastFilter = filter;
        lastFolder = startFolder;
        std::optional<QString> next;
        if (!answers.empty()) {
            next = answers.front();
            answers.pop_front();
        }
        if (!next) {
            return false;
        }
        accept(*next);
        return true;
    }
    std::deque<std::optional<QString>> answers;
    QString lastTitle, lastFilter, lastFolder;
};

class FakeLauncher : public skyreef::DesktopLauncher {
public:
    bool launch(const QString& program, const QStringList& arguments) override {
        launches.append(program + "|" + arguments.join("|"));
        lastArguments = arguments;
        return starts;
    }
    QString desktopHandler(const QString& mimeType) override {
        handlerQueries.append(mimeType);
        return handler;
    }
    /// A stand-in emulator: recorded, running until end() or until the
    /// test says it ended.
    qint64 start(const QString& program, const QStringList& arguments) override {
        launches.append(program + "|" + arguments.join("|"));
        lastArguments = arguments;
        if (!starts) {
            return 0;
        }
        running.append(++lastHandle);
        return lastHandle;
    }
    bool isRunning(qint64 handle) override { return running.contains(handle); }
    void end(qint64 handle) override {
        ended.append(handle);
        running.removeAll(handle);
    }
    bool starts = true; // false: as when the program is missing
    qint64 lastHandle = 0;
    QList<qint64> running; // started and not ended
    QList<qint64> ended;   // what the window ended
    QStringList launches;
    QStringList lastArguments;
    QString handler; // the desktop's program for every kind of file
    QStringList handlerQueries;
};

/// Records each question and answers with the next queued button index
/// (-1, the box closed, when none is queued).
class FakeQuestions : public skyreef::QuestionDisplay {
public:
    int ask(QWidget*, const QString& text, const QStringList& buttons) override {
        asked.append(text);
        lastButtons = buttons;
        if (answers.empty()) {
            return -1;
        }
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QStringList asked;
    QStringList lastButtons;
    std::deque<int> answers;
};

/// Answers the Export patch dialog: records the prefilled request and
/// returns the next queued one (cancels when nothing is queued).
class FakeExportAsker : public skyreef::PatchExportAsker {
public:
    bool ask(QWidget*, skyreef::PatchRequest& request) override {
        prefills.push_back(request);
        if (answers.empty()) {
            return false;
        }
        request = answers.front();
        answers.pop_front();
        return true;
    }
    std::vector<skyreef::PatchRequest> prefills;
    std::deque<skyreef::PatchRequest> answers;
};

/// Answers Preferences: records what it was shown and, when an answer is
/// queued, returns it as if OK was pressed (else cancels).
class FakePreferencesAsker : public skyreef::PreferencesAsker {
public:
    bool ask(QWidget*, skyreef::Preferences& preferences) override {
        shown.push_back(preferences);
        if (answers.empty()) {
            return false;
        }
        preferences = answers.front();
        answers.pop_front();
        return true;
    }
    std::vector<skyreef::Preferences> shown;
    std::deque<skyreef::Preferences> answers;
};

/// Answers each save dialog with the next queued path (empty: cancelled).
class FakeSaveDialog : public skyreef::SaveFileDialog {
public:
    QString execute(QWidget*, const QString& title, const QString&, const QString&) override {
        titles.append(title);
        if (answers.empty()) {
            return {};
        }
        QString next = answers.front();
        answers.pop_front();
        return next;
    }
    QStringList titles;
    std::deque<QString> answers;
};

/// A window over the generated pictures, with every system dialog faked.
class WindowFixture {
public:
    /// startFolder holds the pictures; an empty one leaves the window's
    /// default, the current folder.
    /// settingsFile: where the editor keeps its settings; empty keeps
    /// them for this window only.
    explicit WindowFixture(const QString& startFolder = PicturesDir(),
                           const QString& programFolder = QString(),
                           const QString& settingsFile = QString());

    skyreef::MainWindow& Window() { return *window; }
    QStringList LogLines() const;
    /// Opens path through the Open ROM button as a user would.
    void OpenRom(const std::string& path);
    void Click(QWidget* widget);
    void DoubleClick(QWidget* widget);

    FakeErrorDisplay errors;
    FakeOpenDialog dialog;
    FakeLauncher launcher;
    FakeQuestions questions;
    FakeExportAsker exporter;
    FakePreferencesAsker preferences;
    FakeSaveDialog saveDialog;
    std::unique_ptr<skyreef::EditorSettings> settings;
    std::unique_ptr<skyreef::MainWindow> window;
};

/// A ROM image of size bytes: patterned content, level 1's strip set to
/// 00 01 .. 07 where it fits, lives 3 and rolls 5 where they fit.
std::vector<std::uint8_t> MakeRom(std::size_t size = 22626);

/// A full image whose level L holds the codes (L + slot) % 0x17.
std::vector<std::uint8_t> RomWithLevels();

/// A window with a temporary folder for the ROM image it works on.
class WindowWithRom : public ::testing::Test {
protected:
    /// Writes original as the ROM image and opens it through Open ROM,
    /// which must report no error.
    void Open();

    testutil::TempDir dir;
    std::string rom = dir.File("x.nes");
    std::vector<std::uint8_t> original = MakeRom();
    WindowFixture w;
    skyreef::MainWindow& f = w.Window();
};

} // namespace uitest
