#include "commands.h"

#include "backup.h"
#include "demorom.h"
#include "imagecontrol.h"
#include "levelmapwindow.h"
#include "levelstrip.h"
#include "mainwindow.h"
#include "mapblock.h"
#include "romlayout.h"
#include "table.h"
#include "testutil.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace skyreef::bench {

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

/// This thread's processor time: what the command itself cost, without the
/// time the system gave to other processes or the thread spent waiting.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

/// Confirms the ROM image at once, and notes when it gave the answer: Open
/// ROM is timed from there, as the user's wait starts when the dialog closes.
class AnsweringDialog : public OpenFileDialog {
public:
    explicit AnsweringDialog(QString path) : path_(std::move(path)) {}
    bool execute(QWidget*, const QString&, const QString&, const QString&) override {
        accept(path_);
        answeredCpuMs = ThreadCpuMs();
        answeredAt = Clock::now();
        return true;
    }
    void SetPath(QString path) { path_ = std::move(path); }
    Clock::time_point answeredAt;
    double answeredCpuMs = 0;

private:
    QString path_;
};

class RecordingErrorDisplay : public ErrorDisplay {
public:
    void showError(const QString& message) override { messages.append(message); }
    QStringList messages;
};

class IdleLauncher : public DesktopLauncher {
public:
    bool launch(const QString&, const QStringList&) override { return true; }
};

class Driver {
public:
    Driver(AnsweringDialog& dialog, RecordingErrorDisplay& errors, const CommandOptions& options)
        : dialog_(dialog), errors_(errors), options_(options) {
        if (!options.tracePath.empty()) {
            trace_.reset(std::fopen(options.tracePath.c_str(), "w"));
            if (!trace_) {
                throw std::runtime_error("cannot write " + options.tracePath);
            }
            std::fprintf(trace_.get(), "command\trun\thandler_ms\tpainted_ms\tcpu_ms\t"
                                       "voluntary_switches\tinvoluntary_switches\n");
        }
    }

    /// Runs a command warmup + runs times. prepare(i) sets it up, untimed;
    /// act(i) is the user's input; the clock starts just before act, or at
    /// the dialog's answer when fromDialog is set.
    CommandTimes Measure(const std::string& name, const std::function<void(int)>& prepare,
                         const std::function<void(int)>& act, bool fromDialog = false) {
        CommandTimes times;
        times.name = name;
        const int total = options_.warmup + options_.runs;
        for (int i = 0; i < total; ++i) {
            prepare(i);
            Settle();
            rusage usageBefore{};
            getrusage(RUSAGE_THREAD, &usageBefore);
            const double cpuBefore = ThreadCpuMs();
            const Clock::time_point before = Clock::now();
            act(i);
            const Clock::time_point handled = Clock::now();
            Settle();
            const Clock::time_point painted = Clock::now();
            const double cpuAfter = ThreadCpuMs();
            rusage usageAfter{};
            getrusage(RUSAGE_THREAD, &usageAfter);

            if (!errors_.messages.isEmpty()) {
                throw std::runtime_error(name +
                                         " reported: " + errors_.messages.join("; ").toStdString());
            }
            if (fromDialog && (dialog_.answeredAt < before || dialog_.answeredAt > handled)) {
                throw std::runtime_error(name + ": the dialog was not asked");
            }
            if (i < options_.warmup) {
                continue;
            }
            const Clock::time_point start = fromDialog ? dialog_.answeredAt : before;
            const double cpu = cpuAfter - (fromDialog ? dialog_.answeredCpuMs : cpuBefore);
            times.handlerMs.push_back(MsBetween(start, handled));
            times.paintedMs.push_back(MsBetween(start, painted));
            times.paintedCpuMs.push_back(cpu);
            if (trace_) {
                std::fprintf(trace_.get(), "%s\t%d\t%.4f\t%.4f\t%.4f\t%ld\t%ld\n", name.c_str(),
                             i - options_.warmup, times.handlerMs.back(), times.paintedMs.back(),
                             cpu, usageAfter.ru_nvcsw - usageBefore.ru_nvcsw,
                             usageAfter.ru_nivcsw - usageBefore.ru_nivcsw);
            }
        }
        return times;
    }

    static void Click(QWidget* control) {
        if (!control->isEnabled() || !control->isVisible()) {
            throw std::runtime_error(control->objectName().toStdString() + " is not available");
        }
        QTest::mouseClick(control, Qt::LeftButton);
    }

    static void DoubleClick(QWidget* control) { QTest::mouseDClick(control, Qt::LeftButton); }

private:
    /// Lets Qt deliver what the command posted, its repaint included.
    static void Settle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    AnsweringDialog& dialog_;
    RecordingErrorDisplay& errors_;
    const CommandOptions& options_;
    std::unique_ptr<std::FILE, CloseFile> trace_;
};

int LevelOf(int i) {
    return 1 + i % 32;
}

/// A control by the object name the form gives it.
template <typename T> T* Control(const QWidget& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    if (!found) {
        throw std::runtime_error("the window has no " + name.toStdString());
    }
    return found;
}

QPushButton* Button(const QWidget& window, const char* name) {
    return Control<QPushButton>(window, name);
}

ImageControl* Slot(const QWidget& window, int slot) {
    return Control<ImageControl>(window, QString("Image%1").arg(slot));
}

ImageControl* Swatch(const QWidget& window, int swatch) {
    return Control<ImageControl>(window, QString("Color%1").arg(swatch));
}

} // namespace

std::vector<CommandTimes> MeasureCommands(const CommandOptions& options, std::string& romNote) {
    testutil::TempDir folder("skyreef-bench");
    const std::string romPath = folder.File("Skyreef (JU) [!].nes");
    const std::vector<std::uint8_t> original = MakeDemoRom();
    testutil::WriteFile(romPath, original);

    AnsweringDialog dialog(QString::fromStdString(romPath));
    RecordingErrorDisplay errors;
    IdleLauncher launcher;
    Platform platform;
    platform.errorDisplay = &errors;
    platform.openDialog = &dialog;
    platform.launcher = &launcher;
    platform.startFolder = QString::fromStdString(options.picturesFolder);

    std::vector<CommandTimes> all;
    {
        MainWindow form(platform);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) {
            throw std::runtime_error("the window was never exposed");
        }
        if (!errors.messages.isEmpty()) {
            throw std::runtime_error("the window reported: " +
                                     errors.messages.join("; ").toStdString());
        }
        Driver d(dialog, errors, options);
        auto nothing = [](int) {};
        auto setLevel = [&form](int i) {
            Control<QLineEdit>(form, "Level")->setText(QString::number(LevelOf(i)));
        };

        // The first open of an image makes its backup; a later one copies it again.
        all.push_back(d.Measure(
            "Open ROM, first time", [&](int) { ::unlink(BackupPath(romPath).c_str()); },
            [&](int) { d.Click(Button(form, "Button3")); }, true));
        all.push_back(d.Measure(
            "Open ROM, again", nothing, [&](int) { d.Click(Button(form, "Button3")); }, true));
        all.push_back(
            d.Measure("Load level", setLevel, [&](int) { d.Click(Button(form, "Button1")); }));
        all.push_back(d.Measure(
            "Save level",
            [&](int i) {
                setLevel(i);
                d.Click(Button(form, "Button1"));
            },
            [&](int) { d.Click(Button(form, "Button2")); }));
        // Restore ROM after an edit, so there is something to put back: the
        // bottom tile stepped and the level saved.
        all.push_back(d.Measure(
            "Restore ROM, after an edit",
            [&](int i) {
                setLevel(i);
                d.Click(Button(form, "Button1"));
                d.DoubleClick(Slot(form, 1));
                d.Click(Button(form, "Button2"));
            },
            [&](int) { d.Click(Button(form, "Button4")); }));
        all.push_back(
            d.Measure("Restore level", setLevel, [&](int) { d.Click(Button(form, "Button9")); }));
        all.push_back(
            d.Measure("Load palette", nothing, [&](int) { d.Click(Button(form, "Loadpalette")); }));
        all.push_back(
            d.Measure("Save palette", nothing, [&](int) { d.Click(Button(form, "Savepalette")); }));
        all.push_back(d.Measure("Restore palette", nothing,
                                [&](int) { d.Click(Button(form, "Restorepalette")); }));
        // Last, as these change the window's codes and counters without saving them.
        all.push_back(d.Measure("Tile double-click", nothing,
                                [&](int i) { d.DoubleClick(Slot(form, i % 8 + 1)); }));
        all.push_back(
            d.Measure("Swatch click", nothing, [&](int i) { d.Click(Swatch(form, i % 64 + 1)); }));

        // With the level map shown, Open ROM of an image whose every tile
        // differs from the one before: all 256 cells are drawn anew.
        std::vector<std::uint8_t> other = original;
        for (int level = 1; level <= LevelCount; ++level) {
            for (int k = 0; k < StripLength; ++k) {
                auto& code = other[StripOffset(level) + k];
                code = static_cast<std::uint8_t>((code + 1) % 0x17);
            }
        }
        const std::string otherPath = folder.File("other.nes");
        testutil::WriteFile(otherPath, other);
        Control<QAction>(form, "LevelMap1")->trigger();
        all.push_back(d.Measure(
            "Open ROM, level map of 256 new cells",
            [&](int i) { dialog.SetPath(QString::fromStdString(i % 2 ? romPath : otherPath)); },
            [&](int) { d.Click(Button(form, "Button3")); }, true));

        // The map's own edits, at the zoom it opened with: fitted to the screen.
        LevelMapWindow* map = form.levelMap();
        if (!map || !QTest::qWaitForWindowExposed(map)) {
            throw std::runtime_error("the level map was never exposed");
        }
        CommandTimes redraw =
            d.Measure("Level map, every cell redrawn", nothing, [&](int) { map->repaint(); });
        redraw.targetP95Ms = 8;
        all.push_back(redraw);

        // A drag with the brush: the time from the pointer reaching the next
        // cell to that cell painted. The press (and its own cell) is untimed.
        MapCell* pressed = nullptr;
        MapCell* reached = nullptr;
        auto release = [&] {
            if (!pressed) {
                return;
            }
            QTest::mouseRelease(pressed, Qt::LeftButton);
            // The figures are a paint's only if the cell reached was painted.
            if (reached->state().code != map->brush()) {
                throw std::runtime_error("the dragged brush did not paint the cell it reached");
            }
            pressed = reached = nullptr;
        };
        CommandTimes drag = d.Measure(
            "Level map, a dragged brush paints the cell reached",
            [&](int i) {
                release();
                map->setBrush(static_cast<std::uint8_t>(i % 2 ? 0x0A : 0x0B));
                pressed = map->cell(1 + i % (LevelCount - 1), 2);
                reached = map->cell(2 + i % (LevelCount - 1), 2);
                QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->rect().center());
            },
            [&](int) {
                QTest::mouseMove(pressed, pressed->mapFromGlobal(
                                              reached->mapToGlobal(reached->rect().center())));
            });
        release();
        map->setBrush(std::nullopt);
        drag.targetP95Ms = 16;
        all.push_back(drag);

        // Ctrl+V of a whole map's block, every cell new: until it is drawn.
        MapBlock blocks[2] = {MapBlock(LevelCount, StripLength), MapBlock(LevelCount, StripLength)};
        for (std::size_t k = 0; k < blocks[0].codes.size(); ++k) {
            blocks[0].codes[k] = static_cast<std::uint8_t>(k % 0x17);
            blocks[1].codes[k] = static_cast<std::uint8_t>((k + 1) % 0x17);
        }
        CommandTimes paste = d.Measure(
            "Level map, a 32 x 8 block pasted and drawn",
            [&](int i) {
                QGuiApplication::clipboard()->setText(
                    QString::fromStdString(MapBlockText(blocks[i % 2])));
                map->moveCursorTo(1, 1);
            },
            [&](int) { QTest::keyClick(map->cursorCell(), Qt::Key_V, Qt::ControlModifier); });
        paste.targetP95Ms = 1000.0 / 60; // one frame
        all.push_back(paste);
    }

    // Every save wrote back what was loaded or was undone by Restore ROM, so
    // the image must be as it was made.
    const bool unchanged = testutil::ReadFile(romPath) == original;
    romNote = Format("%zu-byte image, %s after the runs", original.size(),
                     unchanged ? "unchanged" : "CHANGED");
    return all;
}

} // namespace skyreef::bench
