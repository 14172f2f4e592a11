// The editor started as app/main.cpp starts it, reporting when its window
// was first painted (see firstframe.h). The editor itself stays free of any
// timing switch.
#include "firstframe.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    const std::int64_t mainEnteredNs = skyreef::bench::MonotonicNs();
    QApplication app(argc, argv);
    QApplication::setApplicationName(skyreef::kAppTitle);
    skyreef::MainWindow window;
    skyreef::bench::ReportFirstFrame(window, mainEnteredNs);
    window.show();
    return app.exec();
}
