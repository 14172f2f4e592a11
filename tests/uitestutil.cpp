#include "uitestutil.h"

#include "romlayout.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace uitest {

QString PicturesDir() {
    return QStringLiteral(SKYREEF_PICTURES_DIR);
}

WindowFixture::WindowFixture(const QString& startDir, const QString& programFolder) {
    savedDir = QDir::currentPath();
    QDir::setCurrent(startDir.isEmpty() ? PicturesDir() : startDir);
    skyreef::Platform platform;
    platform.errorDisplay = &errors;
    platform.openDialog = &dialog;
    platform.launcher = &launcher;
    platform.questions = &questions;
    platform.exportAsker = &exporter;
    platform.programFolder = programFolder;
    form = std::make_unique<skyreef::MainWindow>(platform);
    form->show();
}

WindowFixture::~WindowFixture() {
    form.reset();
    QDir::setCurrent(savedDir);
}

QStringList WindowFixture::LogLines() const {
    return form->Memo1->toPlainText().split('\n');
}

void WindowFixture::OpenRom(const std::string& path) {
    dialog.answers.push_back(QString::fromStdString(path));
    Click(form->Button3);
}

void WindowFixture::Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void WindowFixture::DoubleClick(QWidget* widget) {
    QTest::mouseDClick(widget, Qt::LeftButton);
}

std::vector<std::uint8_t> MakeRom(std::size_t size) {
    auto bytes = testutil::PatternBytes(size, 42);
    for (std::size_t k = 0; k < 8 && 1115 + k < size; ++k) {
        bytes[1115 + k] = static_cast<std::uint8_t>(k);
    }
    if (size > skyreef::LivesOffset) {
        bytes[skyreef::LivesOffset] = 3;
    }
    if (size > skyreef::RollsOffset) {
        bytes[skyreef::RollsOffset] = 5;
    }
    return bytes;
}

} // namespace uitest
