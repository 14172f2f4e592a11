#pragma once

#include "mainwindow.h"
#include "platform.h"
#include "testutil.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace uitest {

class FakeErrorDisplay : public skyreef::ErrorDisplay {
public:
    void ShowError(const QString& message) override { messages.append(message); }
    QStringList messages;
};

/// Answers each Execute with the next queued path, or cancels when the
/// queue holds nullopt (or is empty).
class FakeOpenDialog : public skyreef::OpenFileDialog {
public:
    bool Execute(QWidget*, const QString& title, const QString& filter) override {
        lastTitle = title;
        lastFilter = filter;
        std::optional<QString> next;
        if (!answers.empty()) {
            next = answers.front();
            answers.pop_front();
        }
        if (!next) {
            return false;
        }
        Accept(*next);
        return true;
    }
    std::deque<std::optional<QString>> answers;
    QString lastTitle, lastFilter;
};

class FakeLauncher : public skyreef::TextViewerLauncher {
public:
    bool Launch(const QString& program, const QStringList& arguments) override {
        launches.append(program + "|" + arguments.join("|"));
        lastArguments = arguments;
        return starts;
    }
    bool starts = true; // false: as when the program is missing
    QStringList launches;
    QStringList lastArguments;
};

/// Records each question and answers with the next queued button index
/// (-1, the box closed, when none is queued).
class FakeQuestions : public skyreef::QuestionDisplay {
public:
    int Ask(QWidget*, const QString& text, const QStringList& buttons) override {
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
    bool Ask(QWidget*, skyreef::PatchRequest& request) override {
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

/// A window over the generated pictures, with every system dialog faked.
class WindowFixture {
public:
    explicit WindowFixture(const QString& startDir = QString(),
                           const QString& programFolder = QString());
    ~WindowFixture();

    skyreef::MainWindow& Form() { return *form; }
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
    QString savedDir;
    std::unique_ptr<skyreef::MainWindow> form;
};

/// A window with a temporary folder for the ROM image it works on.
class WindowWithRom : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string rom = dir.File("x.nes");
    WindowFixture w;
    skyreef::MainWindow& f = w.Form();
};

/// A ROM image of size bytes: patterned content, level 1's strip set to
/// 00 01 .. 07 where it fits, lives 3 and rolls 5 where they fit.
std::vector<std::uint8_t> MakeRom(std::size_t size = 22626);

QString PicturesDir();

} // namespace uitest
