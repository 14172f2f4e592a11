#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(skyreef::kAppTitle);
    skyreef::TForm1 Form1;
    Form1.show();
    return app.exec();
}
