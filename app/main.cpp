#include "editsession.h"
#include "mainwindow.h"
#include "version.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

constexpr char kUsage[] = "usage: skyreef-editor [--help | --version] [--] [ROM.nes]\n";

constexpr char kHelp[] =
    "Edits the levels, palette, lives and rolls of a Skyreef ROM image.\n"
    "\n"
    "  ROM.nes     the image to open at once, as Open ROM would\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          what follows is a file name, even if it starts with -\n";

/// Gives the program a standard output where it has none: a window program
/// on Windows prints to the console it was started from, if any.
void ReachConsole() {
#ifdef Q_OS_WIN
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

/// Answers the options before the toolkit starts, so no display is needed:
/// the exit status when the program is done, or -1 to go on and open the
/// window.
int AnswerOptions(int argc, char* argv[]) {
    int files = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            ++files;
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (std::strcmp(argument, "--help") == 0) {
            ReachConsole();
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argument, "--version") == 0) {
            ReachConsole();
            std::printf("%s %s\n", skyreef::kAppTitle.toUtf8().constData(), skyreef::kVersion);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        ReachConsole();
        std::fprintf(stderr, "skyreef-editor: unknown option '%s'\n%s", argument, kUsage);
        return 2;
    }
    if (files > 1) {
        ReachConsole();
        std::fputs("skyreef-editor: give at most one ROM image to open\n", stderr);
        std::fputs(kUsage, stderr);
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (const int done = AnswerOptions(argc, argv); done >= 0) {
        return done;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(skyreef::kAppTitle);
    // One optional argument: a ROM image to open, as a file manager's
    // "Open with" passes it.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.removeOne(QStringLiteral("--")); // the first one ends the options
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
    skyreef::EditorSettings settings(skyreef::EditorSettings::defaultFile());
    platform.settings = &settings;
    skyreef::MainWindow window(platform);
    window.show();
    if (!arguments.isEmpty()) {
        window.openRomFile(arguments.first());
    }
    return app.exec();
}
