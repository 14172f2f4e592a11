// Help and About.
#include "mainwindow.h"
#include "helpwindow.h"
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
#ifdef Q_OS_WIN
    platform_.launcher->launch(systemTextViewer(), {QDir::toNativeSeparators(helpFile)});
#else
    // The desktop's viewer for text may be missing or may open an editor:
    // the guide has a window of its own, one for every F1.
    auto* help = findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!help) {
        help = new HelpWindow(this);
    }
    help->showGuide(helpFile);
    help->show();
    help->raise();
    help->activateWindow();
#endif
}

void MainWindow::showAbout() {
    // No parent: the box centres on the screen rather than on the window.
    QMessageBox box(QMessageBox::NoIcon, kAppTitle, AboutText(), QMessageBox::Ok);
    box.setObjectName("AboutBox");
    box.exec();
}

} // namespace skyreef
