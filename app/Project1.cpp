#include "Unit1.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(skyreef::kAppTitle);
    // One optional argument: a ROM image to open, as a file manager's
    // "Open with" passes it.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() > 1) {
        std::fputs("skyreef-editor: give at most one ROM image to open\n"
                   "usage: skyreef-editor [ROM.nes]\n",
                   stderr);
        return 2;
    }
    skyreef::TForm1 Form1;
    Form1.show();
    if (!arguments.isEmpty()) {
        Form1.OpenRomFile(arguments.first());
    }
    return app.exec();
}
