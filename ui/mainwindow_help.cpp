// Help and About.
#include "mainwindow.h"
#include "version.h"

#include <QDir>
#include <QMessageBox>

namespace skyreef {

QString AboutText() {
    return QStringLiteral("Skyreef Level Editor  version ") + QString::fromLatin1(kVersion) +
           QStringLiteral("\r\n"
                          "\r\n"
                          "Web site: none yet; the guide is help.txt beside the program\r\n"
                          "Forum: none yet\r\n"
                          "\r\n"
                          "Copyright (c) 2026 the Skyreef Level Editor developers");
}

void MainWindow::showHelp() {
    session_.EnterFolder(session_.StartFolder()); // the open dialog starts there next

    const QString helpFile = QDir(platform_.programFolder).filePath("help.txt");
    platform_.launcher->launch(systemTextViewer(), {QDir::toNativeSeparators(helpFile)});
}

void MainWindow::showAbout() {
    // No parent: the box centres on the screen rather than on the window.
    QMessageBox box(QMessageBox::NoIcon, kAppTitle, AboutText(), QMessageBox::Ok);
    box.setObjectName("AboutBox");
    box.exec();
}

} // namespace skyreef
