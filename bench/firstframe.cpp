#include "firstframe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace skyreef::bench {

namespace {

long PeakResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

/// Sees every event of the application, so the first paint of any widget of
/// the window counts, whichever of them Qt paints first.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget& window, std::int64_t mainEnteredNs)
        : QObject(&window), window_(&window), mainEnteredNs_(mainEnteredNs) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!paintNs_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            paintNs_ = MonotonicNs();
            // The rest of the window is painted and the frame flushed within
            // the same pass; a queued call runs once that pass is over.
            QMetaObject::invokeMethod(
                this, [this] { Report(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Report() {
        const std::int64_t frameNs = MonotonicNs();
        std::printf("main-ns %lld\npaint-ns %lld\nframe-ns %lld\nhwm-kib %ld\n",
                    static_cast<long long>(mainEnteredNs_), static_cast<long long>(paintNs_),
                    static_cast<long long>(frameNs), PeakResidentKib());
        std::fflush(stdout);
        QApplication::quit();
    }

    QWidget* window_;
    std::int64_t mainEnteredNs_;
    std::int64_t paintNs_ = 0;
};

} // namespace

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void ReportFirstFrame(QWidget& window, std::int64_t mainEnteredNs) {
    qApp->installEventFilter(new FirstFrameWatch(window, mainEnteredNs));
    // A window that never paints must not leave the benchmark waiting.
    QTimer::singleShot(30000, qApp, [] { QApplication::exit(3); });
}

} // namespace skyreef::bench
