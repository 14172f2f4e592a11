#include "editsession.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(skyreef::kAppTitle);
    // One optional argument: a ROM image to open, as a file manager's
    // "Open with" passes it.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // The pictures are read from the folder the program starts in (the
    // launcher starts it in theirs).
    skyreef::Platform platform;
    std::vector<std::string> folders{QDir::currentPath().toStdString()};
#ifdef Q_OS_WIN
    // Started from Explorer the current folder is the program's, where its
    // pictures are; started through a file association, a shortcut or a file
    // dropped on the program it is another one. Then the pictures are looked
    // for beside the program, as the Linux launcher does.
    folders.push_back(QCoreApplication::applicationDirPath().toStdString());
#endif
    platform.startFolder = QString::fromStdString(skyreef::EditSession::StartFolderAmong(folders));
    if (platform.startFolder != QDir::currentPath()) {
        // Named from the current folder, which is no longer the start folder.
        for (QString& argument : arguments) {
            argument = QFileInfo(argument).absoluteFilePath();
        }
    }
    if (arguments.size() > 1) {
        std::fputs("skyreef-editor: give at most one ROM image to open\n"
                   "usage: skyreef-editor [ROM.nes]\n",
                   stderr);
        return 2;
    }
    skyreef::MainWindow window(platform);
    window.show();
    if (!arguments.isEmpty()) {
        window.openRomFile(arguments.first());
    }
    return app.exec();
}
