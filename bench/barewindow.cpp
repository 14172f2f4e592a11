// The yardstick for the editor's start-up: a plain Qt Widgets window of the
// editor's size, a menu bar and twenty buttons, nothing loaded from disk. It
// reports its first painted frame as the editor's probe does.
#include "firstframe.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

int main(int argc, char* argv[]) {
    const std::int64_t mainEnteredNs = skyreef::bench::MonotonicNs();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Bare Window");

    QMainWindow window;
    window.setWindowTitle("Bare Window");
    // Four menus with ten commands, as many as the editor's menu bar holds.
    const char* const menus[4][3] = {{"File", "Open", "Save"},
                                     {"Edit", "Undo", "Redo"},
                                     {"View", "Zoom in", "Zoom out"},
                                     {"Help", "Help", "About"}};
    for (const auto& m : menus) {
        QMenu* menu = window.menuBar()->addMenu(m[0]);
        menu->addAction(m[1]);
        menu->addAction(m[2]);
    }
    window.menuBar()->actions().first()->menu()->addAction("Quit");
    window.menuBar()->actions().first()->menu()->addAction("Close");

    constexpr int kWidth = 472;
    constexpr int kHeight = 502;
    auto* client = new QWidget(&window);
    client->setFixedSize(kWidth, kHeight);
    window.setCentralWidget(client);
    for (int i = 0; i < 20; ++i) {
        auto* button = new QPushButton(QString("Button %1").arg(i + 1), client);
        button->setGeometry(10 + (i % 4) * 115, 10 + (i / 4) * 40, 105, 30);
    }
    window.setFixedSize(kWidth, kHeight + window.menuBar()->sizeHint().height());

    skyreef::bench::ReportFirstFrame(window, mainEnteredNs);
    window.show();
    return app.exec();
}
