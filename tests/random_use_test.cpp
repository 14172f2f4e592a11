// Random use of the whole window: random ROM files, random commands through
// real mouse and key events, outside interference with the files between
// commands and failing system calls during them. After every step the window
// and the files are compared with a small model of the editor's rules.
//
// SKYREEF_RANDOM_STEPS (default 6000) and SKYREEF_RANDOM_SEED choose the run;
// a failure names the seed and step, and rerunning with them repeats it.

#include "colourpicker.h"
#include "imagecontrol.h"
#include "model_editor.h"
#include "model_faults.h"
#include "palette.h"
#include "tilecodes.h"
#include "tilepicker.h"
#include "uitestutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>

#ifdef _WIN32
// On Windows the whole run is replaced by a skip with the reason.
TEST(RandomUse, WindowAndFilesFollowTheRulesUnderRandomUseAndInterference) {
    GTEST_SKIP() << "POSIX only: the run makes files unreadable or write-only by their modes "
                    "and goes on as an unprivileged user, which Windows has no match for";
}
#else

namespace fs = std::filesystem;
using model::Bytes;
using model::Node;
using uitest::Box;
using uitest::Button;
using uitest::Command;
using uitest::LogView;
using uitest::Screen;
using uitest::Slot;
using uitest::Swatch;

namespace {

// Totals kept across every session and printed in the report; byMessage counts each exact error
// text shown.
struct Figures {
    long steps = 0, sessions = 0, files = 0;
    long interference = 0, callFaults = 0, interrupts = 0;
    long errorsShown = 0, outsideLayout = 0, staleSlotPictures = 0;
    long tilesChosen = 0, coloursChosen = 0, pickersEscaped = 0;
    long undoPresses = 0, undos = 0, redoPresses = 0, redos = 0;
    std::map<std::string, long> byMessage;
};

// Lengths that RandomRom picks from half of the time. Interfere takes the first ten of them,
// modulo the file's size, as lengths to cut a ROM to.
const std::vector<std::size_t> kBoundaryLengths = {0,     1,     1115,  1116,  1122,  1123,
                                                   1371,  10112, 10113, 10175, 10176, 14318,
                                                   14319, 22625, 22626, 40976};

// Every message an error may carry.
const QRegularExpression
    kKnownMessage("^(File not found|Invalid filename|Too many open files|File access denied|"
                  "Read beyond end of file|Disk full|Write beyond end of file|"
                  "Not a regular file \\(a folder\\)|I/O error [0-9]+|"
                  ".+ has changed since Restore ROM; it was not undone|"
                  ".+ has changed since Restore ROM was undone; it was not redone)$");

// What lstat and a read found at a path. readable and writable come from the owner's bits alone,
// the same bits the model sets.
struct RealNode {
    Node::Kind kind = Node::Kind::Missing;
    Bytes bytes;
    bool readable = false, writable = false;
};

// lstat does not follow a link. A missing path keeps the default Missing kind, and a folder is
// returned without bytes.
RealNode ReadReal(const std::string& path) {
    RealNode out;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return out;
    }
    if (S_ISDIR(info.st_mode)) {
        out.kind = Node::Kind::Folder;
        return out;
    }
    out.kind = Node::Kind::File;
    out.readable = info.st_mode & S_IRUSR;
    out.writable = info.st_mode & S_IWUSR;
    // The test owns every file, so it may look into one it made unreadable.
    if (!out.readable) {
        ::chmod(path.c_str(), info.st_mode | S_IRUSR);
    }
    // When the owner's read bit was off, it is added just for this read; the chmod after it
    // restores the old mode. Masking with 07777 drops the file-type bits that chmod does not take.
    out.bytes = testutil::ReadFile(path);
    if (!out.readable) {
        ::chmod(path.c_str(), info.st_mode & 07777);
    }
    return out;
}

// Uses the error_code overload, so removing a missing path throws nothing.
void RemoveReal(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Removes whatever was there first, so a file can become a folder and back. Readable maps to 0444
// and writable to 0200: a readable, writable file gets 0644, and one that is neither gets 0. A
// Missing node is only removed.
void WriteReal(const std::string& path, const Node& node) {
    RemoveReal(path);
    if (node.kind == Node::Kind::Folder) {
        fs::create_directory(path);
    } else if (node.kind == Node::Kind::File) {
        testutil::WriteFile(path, node.bytes);
        ::chmod(path.c_str(), (node.readable ? 0444 : 0) | (node.writable ? 0200 : 0));
    }
}

std::string KindName(Node::Kind k) {
    return k == Node::Kind::Missing ? "missing" : k == Node::Kind::File ? "file" : "folder";
}

/// Closes the About box once it is up; gives up after a while if it never comes.
void CloseModalBoxSoon(int triesLeft = 200) {
    // A zero-delay timer fires inside the modal box's own event loop. If no box is up yet, the
    // timer posts itself again, up to 200 more times, and then gives up.
    QTimer::singleShot(0, [triesLeft] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
        } else if (triesLeft > 0) {
            CloseModalBoxSoon(triesLeft - 1);
        }
    });
}

class RandomUse {
public:
    // Three ROM names: one plain, one with a UTF-8 ü and one with a space. Each gets Missing model
    // entries for itself, its backup and its original. throughFile_ treats a ROM file as if it
    // were a folder. tooLong_ has a single 300-character name, longer than most file systems
    // allow.
    RandomUse(std::uint64_t seed, long steps, std::string progressPath)
        : rng_(seed), seed_(seed), stepsWanted_(steps), progressPath_(std::move(progressPath)) {
        const std::string base = pool_.Path().string();
        roms_ = {base + "/a.nes", base + "/jeu \xC3\xBC.nes", base + "/b c.nes"};
        for (const auto& rom : roms_) {
            disk_.nodes[rom] = {};
            disk_.nodes[rom + "_backup"] = {};
            disk_.nodes[rom + "_original"] = {};
        }
        throughFile_ = roms_[0] + "/inner.nes";
        tooLong_ = base + "/" + std::string(300, 'x') + ".nes";
    }

    /// Runs the steps; returns "" or what went wrong, with the trace to repeat it.
    std::string Run(Figures& figures) {
        WarmUpToolkit();
        faults::Injector injector;
        injector_ = &injector;
        figures_ = &figures;
        // Sessions of 30 to 400 steps, each cut to the steps still wanted, run until the total is
        // reached or a failure is recorded.
        while (figures.steps < stepsWanted_ && failure_.empty()) {
            RunSession(std::min<long>(stepsWanted_ - figures.steps, Pick(30, 400)));
        }
        // The injector lives on this frame, so the pointer is cleared before the injector goes
        // away.
        injector_ = nullptr;
        return failure_;
    }

private:
    // Both ends are included: Pick(0, 99) has 100 outcomes, so Chance(p) is true for p of them.
    long Pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng_); }
    bool Chance(int percent) { return Pick(0, 99) < percent; }

    // Overwrites the progress file first, so a crash still leaves the seed and session behind. The
    // model, the reader files and the trace are reset so that a failure lists only this session's
    // steps. CheckShutdown runs while the window still exists. CheckDescriptors runs after the
    // window is destroyed.
    void RunSession(long steps) {
        ++figures_->sessions;
        // Where to start looking should the process die.
        std::ofstream(progressPath_) << "seed " << seed_ << ", session " << figures_->sessions
                                     << " from step " << figures_->steps + 1 << "\n";
        model_.Reset();
        levelReaderFile_.reset();
        paletteReaderFile_.reset();
        w_ = std::make_unique<uitest::WindowFixture>();
        trace_.clear();
        CheckWindow("start-up");
        for (long i = 0; i < steps && failure_.empty(); ++i) {
            Step();
        }
        if (failure_.empty()) {
            CheckShutdown();
        }
        w_.reset();
        if (failure_.empty()) {
            CheckDescriptors();
        }
    }

    /// The toolkit keeps a few descriptors of its own from the first message
    /// box on, for the rest of the process. One box before the first session
    /// keeps them from counting as a session's leak.
    static void WarmUpToolkit() {
        uitest::WindowFixture w;
        CloseModalBoxSoon();
        // Triggering About opens a modal box, which CloseModalBoxSoon closes from inside its loop.
        Command(w.Window(), "N5")->trigger();
    }

    // Counts the entries of /proc/self/fd. The first session's count becomes the baseline, and any
    // later session that ends above it fails. The iterator's own descriptor is in every count, so
    // it cancels out.
    void CheckDescriptors() {
        long open =
            std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
        if (descriptorsAfterFirstSession_ < 0) {
            descriptorsAfterFirstSession_ = open;
        } else if (open > descriptorsAfterFirstSession_) {
            Fail("descriptors left open after the window closed: " + std::to_string(open) + " > " +
                 std::to_string(descriptorsAfterFirstSession_));
        }
    }

    // ---- files -------------------------------------------------------------

    Bytes RandomRom() {
        // Half of the time a listed length, otherwise any length from 0 to 41000. Each byte is the
        // low byte of one draw from the generator.
        std::size_t length = Chance(50) ? kBoundaryLengths[Pick(0, kBoundaryLengths.size() - 1)]
                                        : static_cast<std::size_t>(Pick(0, 41000));
        Bytes bytes(length);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(rng_());
        }
        // Mostly codes the editor steps through, some it leaves alone.
        for (int level = 1; level <= 32; ++level) {
            for (int k = 0; k < 8; ++k) {
                std::size_t at = model::StripAt(level) + k;
                if (at < length) {
                    bytes[at] =
                        static_cast<std::uint8_t>(Chance(80) ? Pick(0, 0x16) : Pick(0, 255));
                }
            }
        }
        // In 30% of files the lives or rolls byte is set to 0, 1, 254 or 255, so the up and down
        // buttons meet the ends of 0..255.
        for (std::int64_t at : {model::kLives, model::kRolls}) {
            if (at < static_cast<std::int64_t>(length) && Chance(30)) {
                bytes[at] = static_cast<std::uint8_t>(Chance(50) ? Pick(0, 1) : Pick(254, 255));
            }
        }
        // The 64 palette bytes are mostly colour codes from 0 to 0x3F; 15% are bytes above the
        // codes.
        for (std::size_t at = model::kPalette; at < model::kPalette + 64 && at < length; ++at) {
            bytes[at] = static_cast<std::uint8_t>(Chance(85) ? Pick(0, 0x3F) : Pick(0x40, 0xFF));
        }
        return bytes;
    }

    // Every outside change goes through here, so the model's disk and the real folder stay in
    // step.
    void Put(const std::string& path, const Node& node) {
        disk_.nodes[path] = node;
        WriteReal(path, node);
    }

    void NewRomFile(const std::string& path) {
        Node node;
        node.kind = Node::Kind::File;
        node.bytes = RandomRom();
        Put(path, node);
        ++figures_->files;
    }

    // Only an existing file changes mode; the bits follow WriteReal's formula.
    void SetMode(const std::string& path, bool readable, bool writable) {
        Node& node = disk_.nodes[path];
        if (node.kind != Node::Kind::File) {
            return;
        }
        node.readable = readable;
        node.writable = writable;
        ::chmod(path.c_str(), (readable ? 0444 : 0) | (writable ? 0200 : 0));
    }

    /// Someone else at work on the files between two commands.
    void Interfere() {
        // The file worked on is the open ROM 70% of the time while the model has it, otherwise any
        // of the three. romNode and backupNode stay valid through the Put calls because std::map
        // keeps references across inserts and assignments.
        ++figures_->interference;
        const std::string rom =
            (!model_.romPath.empty() && disk_.Find(model_.romPath) && Chance(70))
                ? model_.romPath
                : roms_[Pick(0, roms_.size() - 1)];
        const std::string backup = rom + "_backup";
        Node& romNode = disk_.nodes[rom];
        Node& backupNode = disk_.nodes[backup];
        switch (Pick(0, 11)) {
        case 0:
            Note("another writer replaces " + model::FileNameOnly(rom));
            NewRomFile(rom);
            break;
        case 1:
            if (romNode.kind == Node::Kind::File && !romNode.bytes.empty()) {
                Note("another writer changes bytes of " + model::FileNameOnly(rom));
                Node changed = romNode;
                // 1 to 20 bytes change, half at random offsets and half at some level's strip
                // start, held to the last byte of a short file.
                for (long n = Pick(1, 20); n > 0; --n) {
                    std::size_t at = Chance(50)
                                         ? Pick(0, changed.bytes.size() - 1)
                                         : std::min<std::size_t>(changed.bytes.size() - 1,
                                                                 model::StripAt(Pick(1, 32)));
                    changed.bytes[at] = static_cast<std::uint8_t>(rng_());
                }
                Put(rom, changed);
            }
            break;
        case 2:
            if (romNode.kind == Node::Kind::File && !romNode.bytes.empty()) {
                Node shorter = romNode;
                // The modulo keeps a listed length below the size. Example: for a 2000-byte file,
                // 1371 stays 1371 and 10112 becomes 112.
                shorter.bytes.resize(Chance(50)
                                         ? kBoundaryLengths[Pick(0, 9)] % shorter.bytes.size()
                                         : Pick(0, shorter.bytes.size() - 1));
                Note("ROM shortened to " + std::to_string(shorter.bytes.size()));
                Put(rom, shorter);
            }
            break;
        case 3:
            Note("ROM deleted");
            // An empty node is Missing, so the ROM is removed.
            Put(rom, {});
            break;
        case 4:
            Note("ROM made read-only or writable again");
            SetMode(rom, true, !romNode.writable);
            break;
        case 5:
            Note("ROM replaced by a folder");
            Put(rom, {Node::Kind::Folder, {}, true, true});
            break;
        case 6:
            Note("backup deleted");
            Put(backup, {});
            break;
        case 7:
            Note("backup replaced by a folder");
            Put(backup, {Node::Kind::Folder, {}, true, true});
            break;
        case 8:
            Note("backup made unreadable or readable again");
            SetMode(backup, !backupNode.readable, backupNode.writable);
            break;
        case 9:
            Note("backup made read-only or writable again");
            SetMode(backup, backupNode.readable, !backupNode.writable);
            break;
        case 10:
            Note("another writer replaces the backup");
            NewRomFile(backup);
            break;
        default:
            if (backupNode.kind == Node::Kind::File && !backupNode.bytes.empty()) {
                Node shorter = backupNode;
                shorter.bytes.resize(Pick(0, shorter.bytes.size() - 1));
                Note("backup shortened to " + std::to_string(shorter.bytes.size()));
                Put(backup, shorter);
            }
            break;
        }
    }

    // The plan's own seed comes from the run's generator, so the injector's choices repeat with
    // the run's seed. 15% of plans interrupt calls at 40 percent, and 75% return with no failing
    // call. The rest fail the first open, or the 1st to 12th read or write, with a listed errno.
    faults::Plan RandomFaults() {
        faults::Plan plan;
        plan.seed = static_cast<std::uint32_t>(rng_());
        if (Chance(15)) {
            plan.interruptPercent = 40;
        }
        if (Chance(75)) {
            return plan;
        }
        static const int kOpenErrors[] = {EMFILE, ENFILE, EACCES, ENOENT};
        static const int kReadErrors[] = {EIO, ESTALE};
        static const int kWriteErrors[] = {ENOSPC, EDQUOT, 0, EIO, EFBIG};
        switch (Pick(0, 2)) {
        case 0:
            plan.open = {1, kOpenErrors[Pick(0, 3)]};
            break;
        case 1:
            plan.read = {static_cast<int>(Pick(1, 12)), kReadErrors[Pick(0, 1)]};
            break;
        default:
            plan.write = {static_cast<int>(Pick(1, 12)), kWriteErrors[Pick(0, 4)]};
            break;
        }
        std::ostringstream text;
        text << "calls fail: open@" << plan.open.at << " read@" << plan.read.at << " write@"
             << plan.write.at << " errno " << plan.open.err + plan.read.err + plan.write.err;
        Note(text.str());
        return plan;
    }

    // ---- the user ----------------------------------------------------------

    skyreef::MainWindow& F() { return w_->Window(); }

    /// Opens the menu holding action from the menu bar and clicks the item.
    void ClickMenuItem(QAction* action) {
        // Finds the top-level menu that holds the action, clicks that menu's title in the bar,
        // then clicks the centre of the item's rectangle.
        QMenuBar* bar = F().menuBar();
        for (QAction* top : bar->actions()) {
            QMenu* menu = top->menu();
            if (!menu || !menu->actions().contains(action)) {
                continue;
            }
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
            if (!menu->isVisible()) {
                Fail("menu " + top->text().toStdString() + " did not open");
                return;
            }
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            if (QWidget* popup = QApplication::activePopupWidget()) {
                // A disabled item leaves its menu open, which would swallow the next step's
                // clicks.
                popup->close(); // a disabled item leaves its menu open
            }
            return;
        }
        Fail("no menu holds " + action->objectName().toStdString());
    }

    /// A command with a button and a menu item: either face, as a user may.
    void Press(QPushButton* button, QAction* action, const char* name) {
        // When the command has a menu item, it is used 25% of the time; otherwise the button is
        // clicked.
        if (action && Chance(25)) {
            Note(std::string(name) + " (menu)");
            ClickMenuItem(action);
        } else {
            Note(name);
            w_->Click(button);
        }
    }

    // What Act learns about a step, for the checks after it. romBefore is the ROM before the step,
    // for CountOutsideLayout. slotRedrawn is positive when that slot's picture must be redrawn and
    // negative after a single click, where only the preview is checked.
    struct StepContext {
        std::string rom;
        Bytes romBefore;
        bool romWasFile = false;
        int level = 1;
        bool restoresRom = false;
        bool redrawsStrip = false;
        int slotRedrawn = 0;
        bool previewShown = false;
        std::set<int> slotsRedrawn; // by undo and redo
        bool touchesNoFile = false;
    };

    // The order matters. Interference happens before the faults are armed, and the same plan goes
    // to the injector and to the model, so the model predicts each failure. The error count and
    // the ROM's bytes are taken before the action. The injector is disarmed before CheckStep, so
    // the checks' own reads cannot fail.
    void Step() {
        ++figures_->steps;
        if (Chance(12)) {
            Interfere();
        }
        faults::Plan plan = RandomFaults();
        injector_->Arm(plan);
        model_.ArmFaults(plan);
        model_.errors.clear();
        errorsBefore_ = w_->errors.messages.size();

        StepContext step;
        step.rom = model_.romPath;
        step.level = model_.level;
        if (Node* node = disk_.Find(step.rom); node && node->kind == Node::Kind::File) {
            step.romWasFile = true;
            step.romBefore = node->bytes;
        }
        Act(step);
        if (injector_->GetCounts().strayCloses > 0) {
            Fail("a descriptor was closed twice");
        }
        if (const auto& calls = injector_->GetCounts();
            step.touchesNoFile && calls.opens + calls.reads + calls.writes > 0) {
            Fail("a step that only edits values opened, read or wrote a file");
        }
        figures_->callFaults += injector_->GetCounts().fired;
        figures_->interrupts += injector_->GetCounts().interrupts;
        injector_->Arm({});
        if (failure_.empty()) {
            CheckStep(step);
        }
    }

    void Act(StepContext& step) {
        auto& f = F();
        // 118 outcomes: 100 to 117 go to the values and history, and below 100 the width of each
        // band sets how often a file command runs.
        const long choice = Pick(0, 117);
        if (choice >= 100) {
            ActOnValues(choice - 100, step);
            return;
        }
        if (choice < 10) {
            std::optional<std::string> path;
            const long which = Pick(0, 19);
            // 0 to 13 pick a ROM by index modulo 3, giving 5, 5 and 4 chances. 14 and 15 pick the
            // path through a file, 16 picks the too-long name, and 17 to 19 leave the path empty
            // for a cancelled dialog.
            if (which < 14) {
                path = roms_[which % roms_.size()];
                if (Chance(40) || disk_.nodes[*path].kind != Node::Kind::File) {
                    NewRomFile(*path);
                    if (*path == step.rom) {
                        // The ROM was replaced before the open, so the new bytes are the baseline
                        // and the replacement is not counted as a change.
                        step.romBefore = disk_.nodes[*path].bytes; // a new file, not a change
                    }
                }
            } else if (which < 16) {
                path = throughFile_;
            } else if (which < 17) {
                path = tooLong_;
            }
            Note("open " +
                 (path ? model::FileNameOnly(*path).substr(0, 20) : std::string("(cancel)")));
            // The window's file dialog takes its answers from this queue; nullopt stands for
            // cancelling.
            w_->dialog.answers.push_back(
                path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt);
            Press(Button(f, "Button3"), Command(f, "N2"), "Open ROM");
            model_.Open(path);
            step.redrawsStrip = path.has_value();
        } else if (choice < 16) {
            Press(Button(f, "Left"), nullptr, "- level");
            model_.LevelDown();
        } else if (choice < 24) {
            Press(Button(f, "Right"), nullptr, "+ level");
            model_.LevelUp();
        } else if (choice < 31) {
            Press(Button(f, "Button1"), nullptr, "Load level");
            // Read before the model runs the command, from whether Load level was enabled before
            // the step.
            step.redrawsStrip = model_.enabled.loadLevel;
            model_.LoadLevel();
        } else if (choice < 38) {
            Press(Button(f, "Button2"), Command(f, "N3"), "Save level");
            model_.SaveLevel();
        } else if (choice < 46) {
            // 0 and 1 pick lives, 2 and 3 rolls; even means down, odd means up. Up to 300 clicks
            // cross either end of 0..255.
            const long which = Pick(0, 3);
            const int by = which % 2 == 0 ? -1 : 1;
            // Runs of clicks reach the ends of 0..255 now and then.
            const long times = Chance(15) ? Pick(2, 300) : 1;
            QPushButton* button = which < 2
                                      ? (by < 0 ? Button(f, "Button5") : Button(f, "Button6"))
                                      : (by < 0 ? Button(f, "Button7") : Button(f, "Button8"));
            Note(button->text().trimmed().toStdString() + " x" + std::to_string(times));
            for (long k = 0; k < times; ++k) {
                w_->Click(button);
                if (which < 2) {
                    model_.StepLife(by);
                } else {
                    model_.StepRoll(by);
                }
            }
        } else if (choice < 52) {
            const int slot = static_cast<int>(Pick(1, 8));
            Note("click tile " + std::to_string(slot));
            w_->Click(Slot(f, slot));
            model_.TileClick(slot);
            step.previewShown = true;
            // A single click shows the preview but redraws no slot, hence the negative slot
            // number.
            step.slotRedrawn = -slot;
        } else if (choice < 62) {
            const int slot = static_cast<int>(Pick(1, 8));
            Note("double-click tile " + std::to_string(slot));
            w_->DoubleClick(Slot(f, slot));
            model_.TileDoubleClick(slot);
            step.previewShown = true;
            step.slotRedrawn = slot;
        } else if (choice < 67) {
            Press(Button(f, "Loadpalette"), Command(f, "Loadpalette1"), "Load palette");
            model_.LoadPalette();
        } else if (choice < 72) {
            Press(Button(f, "Savepalette"), Command(f, "Savepalette1"), "Save palette");
            model_.SavePalette();
        } else if (choice < 76) {
            // Whether Restore palette runs is read before the model changes its state.
            const bool runs = model_.enabled.restorePalette;
            Press(Button(f, "Restorepalette"), Command(f, "Restorepalette1"), "Restore palette");
            model_.RestorePalette();
            if (runs) {
                // Records which backup the palette reader holds now, for CheckShutdown.
                NoteReaderFile(paletteReaderFile_, model_.paletteReaderOpen);
            }
        } else if (choice < 86) {
            const int swatch = static_cast<int>(Pick(1, 64));
            const long times = Chance(20) ? Pick(2, 70) : 1;
            Note("click swatch " + std::to_string(swatch) + " x" + std::to_string(times));
            for (long k = 0; k < times; ++k) {
                w_->Click(Swatch(f, swatch));
                model_.SwatchClick(swatch);
            }
        } else if (choice < 91) {
            Press(Button(f, "Button4"), Command(f, "RestoreRom1"), "Restore ROM");
            // A restored ROM is a copy of the backup, so the step is left out of
            // CountOutsideLayout.
            step.restoresRom = model_.enabled.restoreRom;
            step.redrawsStrip = model_.enabled.restoreRom;
            model_.RestoreRom();
        } else if (choice < 96) {
            const bool runs = model_.enabled.restoreLevel;
            Press(Button(f, "Button9"), Command(f, "Restorelevel1"), "Restore level");
            step.redrawsStrip = runs;
            model_.RestoreLevel();
            if (runs) {
                NoteReaderFile(levelReaderFile_, model_.levelReaderOpen);
            }
        } else if (choice < 98) {
            Note("Help");
            if (Chance(50)) {
                ClickMenuItem(Command(f, "Help1"));
            } else {
                Command(f, "Help1")->trigger();
            }
            model_.Help();
        } else {
            Note("About");
            // The timer is set before the click because the About box is modal and the click
            // returns only once the box closes.
            CloseModalBoxSoon();
            ClickMenuItem(Command(f, "N5"));
        }
    }

    /// The pickers and the history: nothing here may reach a file.
    void ActOnValues(long choice, StepContext& step) {
        step.touchesNoFile = true;
        if (choice < 6) {
            PickTile(step);
        } else if (choice < 10) {
            PickColour();
        } else {
            UndoAndRedo(step);
        }
    }

    // Looks a picker cell up by its accessible name; null when no cell has that name.
    static QAbstractButton* CellNamed(const QList<QAbstractButton*>& cells, const QString& name) {
        for (QAbstractButton* cell : cells) {
            if (cell->accessibleName() == name) {
                return cell;
            }
        }
        return nullptr;
    }

    /// Walks the open popup's focus with random arrow keys from start, as
    /// the model's grid says they go; the cell it lands on.
    int WalkWithArrows(QWidget* picker, int start, int count, int columns, std::string& keys) {
        // Sends 0 to 8 random arrow keys to the focused cell. After each key, model::GridStep
        // gives the cell the focus should have moved to.
        static const std::pair<char, Qt::Key> kArrows[] = {
            {'L', Qt::Key_Left}, {'R', Qt::Key_Right}, {'U', Qt::Key_Up}, {'D', Qt::Key_Down}};
        int at = start;
        for (long n = Pick(0, 8); n > 0; --n) {
            const auto& [letter, key] = kArrows[Pick(0, 3)];
            keys += letter;
            QTest::keyClick(KeyTarget(picker), key);
            at = model::GridStep(at, letter, count, columns);
        }
        return at;
    }

    /// Where a key typed now goes: the focused widget of window.
    static QWidget* KeyTarget(QWidget* window) {
        QWidget* focus = window->focusWidget();
        return focus ? focus : window;
    }

    /// Escape, a click on a random cell, or arrows and Return or Enter, in
    /// a popup of count cells named name(0..count-1) whose focus starts on
    /// start; the cell chosen, -1 for none.
    template <typename Picker>
    int Choose(Picker* picker, int count, int start, int columns,
               const std::function<QString(int)>& name, std::string& how) {
        const auto& cells = picker->cells();
        // 0 and 1 press Escape (20%), 2 to 5 click a cell (40%), and 6 to 9 walk with arrows and
        // confirm (40%).
        const long way = Pick(0, 9);
        if (way < 2) {
            how = "Escape";
            QTest::keyClick(KeyTarget(picker), Qt::Key_Escape);
            return -1;
        }
        if (way < 6) {
            const int index = static_cast<int>(Pick(0, count - 1));
            how = "click " + name(index).toStdString();
            QAbstractButton* cell = CellNamed(cells, name(index));
            if (!cell) {
                Fail("the picker has no cell " + name(index).toStdString());
                return -1;
            }
            w_->Click(cell);
            return index;
        }
        std::string keys;
        const int index = WalkWithArrows(picker, start, count, columns, keys);
        const bool enter = Chance(50);
        how = "keys " + keys + (enter ? " Enter" : " Return");
        QWidget* focus = picker->focusWidget();
        // The focus must sit on the cell the model predicts before Return or Enter confirms it.
        Same("picker focus", focus ? focus->accessibleName().toStdString() : std::string(),
             name(index).toStdString());
        QTest::keyClick(KeyTarget(picker), enter ? Qt::Key_Enter : Qt::Key_Return);
        return index;
    }

    void PickTile(StepContext& step) {
        auto& f = F();
        const int slot = static_cast<int>(Pick(1, 8));
        Note("right-click tile " + std::to_string(slot));
        QTest::mouseClick(Slot(f, slot), Qt::RightButton);
        auto* picker = f.findChild<skyreef::TilePicker*>("TilePicker");
        if (!picker || !picker->isVisible()) {
            Fail("no tile picker after a right-click");
            return;
        }
        const std::vector<std::string> ring = model::TileRing();
        // The focus starts on the slot's code, on the first tile for a code
        // off the ring.
        const auto here = std::find(ring.begin(), ring.end(), model_.codes[slot - 1]);
        // A slot code that is not on the ring starts the focus at index 0.
        const int start = here == ring.end() ? 0 : static_cast<int>(here - ring.begin());
        std::string how;
        const int index = Choose(
            picker, static_cast<int>(ring.size()), start, skyreef::TilePicker::kColumns,
            [&](int k) { return "Tile " + QString::fromStdString(ring.at(k)); }, how);
        Note("  " + how);
        // The picker must close whichever way the choice ended.
        if (picker->isVisible()) {
            Fail("the tile picker stayed open");
        }
        if (index < 0) {
            ++figures_->pickersEscaped;
            return;
        }
        ++figures_->tilesChosen;
        model_.ChooseTile(slot, ring.at(index));
        step.previewShown = true;
        step.slotRedrawn = slot;
    }

    void PickColour() {
        auto& f = F();
        const int swatch = static_cast<int>(Pick(1, 64));
        Note("right-click swatch " + std::to_string(swatch));
        QTest::mouseClick(Swatch(f, swatch), Qt::RightButton);
        auto* picker = f.findChild<skyreef::ColourPicker*>("ColourPicker");
        if (!picker || !picker->isVisible()) {
            Fail("no colour picker after a right-click");
            return;
        }
        // The focus starts on the swatch's colour, on 00 for a byte that is none.
        const std::int32_t counter = model_.counters[swatch - 1];
        // A counter of 1 to 64 stands for colour byte counter - 1. A counter of 0, or one above
        // 64, starts the focus on the first cell.
        const int start = counter >= 1 && counter <= 64 ? counter - 1 : 0;
        std::string how;
        const int code = Choose(
            picker, 64, start, skyreef::ColourPicker::kColumns,
            [](int k) {
                return "Colour " +
                       QString::fromStdString(model::CodeOf(static_cast<std::uint8_t>(k)));
            },
            how);
        Note("  " + how);
        if (picker->isVisible()) {
            Fail("the colour picker stayed open");
        }
        if (code < 0) {
            ++figures_->pickersEscaped;
            return;
        }
        ++figures_->coloursChosen;
        model_.ChooseColour(swatch, code);
    }

    /// Ctrl+Z; Ctrl+Y or Ctrl+Shift+Z. Shortcuts reach only the active window.
    void PressShortcut(bool undo) {
        // Shortcuts reach only the active window. Processing events once usually activates it, and
        // a wait of up to 2000 ms is the fallback before the step fails.
        if (!F().isActiveWindow()) {
            F().activateWindow();
            QApplication::processEvents(); // mostly all it takes, far sooner than a wait
            if (!F().isActiveWindow() && !QTest::qWaitForWindowActive(&F(), 2000)) {
                Fail("the window does not become active for a shortcut");
                return;
            }
        }
        // Only Redo has two key forms, Ctrl+Y and Ctrl+Shift+Z; Undo is always Ctrl+Z.
        const bool shifted = !undo && Chance(50);
        QTest::keyClick(KeyTarget(&F()), undo || shifted ? Qt::Key_Z : Qt::Key_Y,
                        shifted ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    }

    /// Undo and Redo pressed in a random order, each by its menu item, its
    /// keys or the menu bar; runs now and then go far back and forth.
    void UndoAndRedo(StepContext& step) {
        // 30% of the time a run of 2 to 30 presses, each an undo 55% of the time.
        const long presses = Chance(30) ? Pick(2, 30) : 1;
        std::string trace;
        for (long k = 0; k < presses && failure_.empty(); ++k) {
            const bool undo = Chance(55);
            const long way = Pick(0, 2);
            // Asked before the press, so the faults are cleared before the window acts.
            if (model_.NextStepWritesImage(undo)) {
                // Restore ROM's step writes the image back: a file step, taken
                // whole, its calls not counted against the rules.
                injector_->Arm({});
                model_.ArmFaults({});
                step.touchesNoFile = false;
                step.restoresRom = true;
            }
            trace += std::string(k > 0 ? " " : "") + (undo ? "Undo" : "Redo") +
                     (way == 0   ? "(item)"
                      : way == 1 ? "(keys)"
                                 : "(menu)");
            if (way == 0) {
                (undo ? Command(F(), "Undo1") : Command(F(), "Redo1"))->trigger();
            } else if (way == 1) {
                PressShortcut(undo);
            } else {
                ClickMenuItem(undo ? Command(F(), "Undo1") : Command(F(), "Redo1"));
            }
            ++(undo ? figures_->undoPresses : figures_->redoPresses);
            const auto codesBefore = model_.codes;
            const std::optional<model::Step> taken = undo ? model_.Undo() : model_.Redo();
            // With nothing to undo or redo, only the press is counted.
            if (!taken) {
                continue;
            }
            ++(undo ? figures_->undos : figures_->redos);
            if (taken->kind != model::Step::Kind::Change) {
                // The slots show the values it put back; the main screen
                // stays as it was.
                if (model_.codes != codesBefore) {
                    step.redrawsStrip = true;
                    step.previewShown = false;
                }
                continue;
            }
            // Another level's tile is not on screen: nothing is drawn.
            const model::Change* change = &taken->change;
            // Only a slot change on the level the slots show is drawn; other levels' tiles are off
            // screen.
            if (change->of == model::Change::Of::Slot && change->level == model_.slotsLevel) {
                step.slotsRedrawn.insert(change->index);
                step.previewShown = true;
                step.slotRedrawn = change->index;
            }
        }
        Note(trace);
    }

    // ---- checks ------------------------------------------------------------

    void Note(const std::string& what) {
        // Keeps the last 40 lines, the trace a failure prints.
        trace_.push_back(std::to_string(figures_->steps) + ": " + what);
        if (trace_.size() > 40) {
            trace_.pop_front();
        }
    }

    void Fail(const std::string& what) {
        // Only the first failure is kept, so the report names where things first went wrong.
        if (!failure_.empty()) {
            return;
        }
        std::ostringstream text;
        text << "seed " << seed_ << ", step " << figures_->steps << ": " << what
             << "\nlast steps:\n";
        for (const auto& line : trace_) {
            text << "  " << line << "\n";
        }
        failure_ = text.str();
    }

    template <typename T> void Same(const char* what, const T& real, const T& expected) {
        if (!(real == expected)) {
            std::ostringstream text;
            text << what << " is " << Show(real) << ", the rules say " << Show(expected);
            Fail(text.str());
        }
    }

    // Strings are quoted and numbers printed as they are. Containers are listed element by element
    // inside brackets, each element followed by a space.
    template <typename T> static std::string Show(const T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            return "\"" + value + "\"";
        } else if constexpr (std::is_arithmetic_v<T>) {
            return std::to_string(value);
        } else {
            std::string out = "[";
            for (const auto& v : value) {
                out += Show(v) + " ";
            }
            return out + "]";
        }
    }

    void CheckStep(const StepContext& step) {
        CheckErrors();
        CheckWindow("after the step");
        CheckPictures(step);
        CheckFiles();
        CountOutsideLayout(step);
    }

    void CheckErrors() {
        // Only messages shown since the step began; the model cleared its own list at the same
        // point.
        QStringList shown = w_->errors.messages.mid(errorsBefore_);
        figures_->errorsShown += shown.size();
        std::vector<std::string> real;
        for (const QString& m : shown) {
            if (!kKnownMessage.match(m).hasMatch()) {
                Fail("error outside the table: \"" + m.toStdString() + "\"");
            }
            real.push_back(m.toStdString());
            ++figures_->byMessage[real.back()];
        }
        Same("errors shown", real, model_.errors);
    }

    void CheckWindow(const char* when) {
        auto& f = F();
        std::vector<std::string> slotCodes; // the model keeps the codes as the window shows them
        for (std::uint8_t code : f.session().Slots()) {
            slotCodes.push_back(skyreef::TileCodeText(code));
        }
        Same((std::string("slot codes ") + when).c_str(), slotCodes,
             std::vector<std::string>(model_.codes.begin(), model_.codes.end()));
        Same("level box", Box(f, "Level")->text().toStdString(), std::to_string(model_.level));
        Same("lives box", Box(f, "life")->text().toStdString(), std::to_string(model_.life));
        Same("rolls box", Box(f, "roll")->text().toStdString(), std::to_string(model_.roll));
        Same("warning line", Box(f, "Warning")->text().toStdString(), model_.warning);
        // Both aggregates are filled in the field order of model::Enabled, the same order the
        // flags lambda reads them in.
        model::Enabled shown{
            Button(f, "Button1")->isEnabled(),       Button(f, "Button2")->isEnabled(),
            Button(f, "Button4")->isEnabled(),       Button(f, "Button9")->isEnabled(),
            Button(f, "Loadpalette")->isEnabled(),   Button(f, "Savepalette")->isEnabled(),
            Button(f, "Restorepalette")->isEnabled()};
        model::Enabled menus{
            Command(f, "LoadLevelAction")->isEnabled(), Command(f, "N3")->isEnabled(),
            Command(f, "RestoreRom1")->isEnabled(),     Command(f, "Restorelevel1")->isEnabled(),
            Command(f, "Loadpalette1")->isEnabled(),    Command(f, "Savepalette1")->isEnabled(),
            Command(f, "Restorepalette1")->isEnabled()};
        auto flags = [](const model::Enabled& e) {
            return std::vector<int>{e.loadLevel,   e.saveLevel,   e.restoreRom,    e.restoreLevel,
                                    e.loadPalette, e.savePalette, e.restorePalette};
        };
        Same("enabled buttons", flags(shown), flags(model_.enabled));
        Same("enabled menu items", flags(menus), flags(model_.enabled));
        Same("Undo item",
             std::vector<std::string>{Command(f, "Undo1")->isEnabled() ? "on" : "off",
                                      Command(f, "Undo1")->text().toStdString()},
             std::vector<std::string>{model_.CanUndo() ? "on" : "off", model_.UndoText()});
        Same("Redo item",
             std::vector<std::string>{Command(f, "Redo1")->isEnabled() ? "on" : "off",
                                      Command(f, "Redo1")->text().toStdString()},
             std::vector<std::string>{model_.CanRedo() ? "on" : "off", model_.RedoText()});
        // These seven buttons must be enabled in every state.
        for (QWidget* always : std::initializer_list<QWidget*>{
                 Button(f, "Button3"), Button(f, "Left"), Button(f, "Right"), Button(f, "Button5"),
                 Button(f, "Button6"), Button(f, "Button7"), Button(f, "Button8")}) {
            if (!always->isEnabled()) {
                Fail(always->objectName().toStdString() + " is disabled");
            }
        }
        std::vector<std::string> log;
        for (const QString& line : LogView(f)->toPlainText().split('\n')) {
            log.push_back(line.toStdString());
        }
        Same("log", log, model_.log);
        Same(
            "swatch counters",
            [&] {
                std::vector<int> counters; // the model's: 0 for no colour, else byte + 1
                for (const auto& square : f.session().Squares()) {
                    counters.push_back(square ? *square + 1 : 0);
                }
                return counters;
            }(),
            std::vector<int>(model_.counters.begin(), model_.counters.end()));
        Same("viewer launches", static_cast<int>(w_->launcher.launches.size()), model_.launches);
        if (QApplication::overrideCursor() != nullptr) {
            Fail("the wait cursor stayed after the command");
        }
        for (int n = 1; n <= 64 && failure_.empty(); ++n) {
            const QColor corner = Swatch(f, n)->picture().pixelColor(0, 0);
            const std::int32_t counter = model_.counters[n - 1];
            // The red frame is the default. It stays for a counter above 64 and for a byte
            // ColourRowFor has no row for. A counter of 0 means white, and otherwise the row's
            // display colour is used.
            QColor expected(220, 0, 0); // the frame of a byte that is no colour code
            if (counter == 0) {
                expected = Qt::white;
            } else if (const auto* row = counter <= 64 ? skyreef::ColourRowFor(
                                                             static_cast<std::uint8_t>(counter - 1))
                                                       : nullptr) {
                expected = QColor(skyreef::RedOf(row->display), skyreef::GreenOf(row->display),
                                  skyreef::BlueOf(row->display));
            }
            if (corner != expected) {
                Fail("swatch " + std::to_string(n) + " is not painted for counter " +
                     std::to_string(counter) + ": its corner is " + corner.name().toStdString() +
                     ", not " + expected.name().toStdString());
            }
        }
    }

    void CheckPictures(const StepContext& step) {
        auto& f = F();
        auto shows = [&](int slot) {
            return Slot(f, slot)->loadedFrom().toStdString() ==
                   "small/s" + model_.codes[slot - 1] + ".bmp";
        };
        // After an error, stale slot pictures are counted once per step, not failed.
        if (!model_.errors.empty()) {
            // A strip read that fails part-way has changed codes the pictures
            // may not show yet; counted, see the report.
            for (int slot = 1; slot <= 8; ++slot) {
                if (!shows(slot)) {
                    ++figures_->staleSlotPictures;
                    break;
                }
            }
            return;
        }
        if (step.redrawsStrip) {
            for (int slot = 1; slot <= 8; ++slot) {
                if (!shows(slot)) {
                    Fail("slot " + std::to_string(slot) + " shows " +
                         Slot(f, slot)->loadedFrom().toStdString());
                }
            }
        }
        // Only a positive slotRedrawn checks a slot; a single click's negative value is left to
        // the preview check.
        if (step.slotRedrawn > 0 && !shows(step.slotRedrawn)) {
            Fail("double-clicked slot shows " +
                 Slot(f, step.slotRedrawn)->loadedFrom().toStdString());
        }
        for (int slot : step.slotsRedrawn) {
            if (!shows(slot)) {
                Fail("slot " + std::to_string(slot) + " shows " +
                     Slot(f, slot)->loadedFrom().toStdString() + " after undo or redo");
            }
        }
        if (step.previewShown) {
            // abs covers a single click, which stored the slot as a negative number.
            const int slot = std::abs(step.slotRedrawn);
            Same("preview", Screen(f)->loadedFrom().toStdString(),
                 "big/" + model_.codes[slot - 1] + ".bmp");
        }
    }

    // Each modelled path must match in kind, bytes and mode; the first wrong kind ends the check.
    // The folder must then list exactly the names of the paths that are not Missing, so a leftover
    // temporary file also fails.
    void CheckFiles() {
        std::set<std::string> expectedNames;
        for (const auto& [path, node] : disk_.nodes) {
            RealNode real = ReadReal(path);
            const std::string name = model::FileNameOnly(path);
            if (real.kind != node.kind) {
                Fail(name + " is a " + KindName(real.kind) + ", the rules say " +
                     KindName(node.kind));
                return;
            }
            if (node.kind == Node::Kind::Missing) {
                continue;
            }
            expectedNames.insert(name);
            if (node.kind != Node::Kind::File) {
                continue;
            }
            if (real.bytes != node.bytes) {
                auto diff = testutil::DiffOffsets(real.bytes, node.bytes);
                Fail(name + " differs from what the rules say at " + std::to_string(diff.size()) +
                     " offsets, first " + std::to_string(diff.front()) + " (length " +
                     std::to_string(real.bytes.size()) + ", expected " +
                     std::to_string(node.bytes.size()) + ")");
            }
            if (real.readable != node.readable || real.writable != node.writable) {
                Fail(name + " has other permissions than before");
            }
        }
        std::set<std::string> present;
        for (const auto& entry : fs::directory_iterator(pool_.Path())) {
            present.insert(entry.path().filename().string());
        }
        if (present != expectedNames) {
            std::string names;
            for (const auto& n : present) {
                names += " \"" + n + "\"";
            }
            Fail("the ROM folder holds" + names);
        }
    }

    /// After a restore ran: the backup its reader holds now, where the rules
    /// say it opened one. The file stays the reader's whatever later happens
    /// to the backup's name.
    void NoteReaderFile(std::optional<testutil::FileKey>& file, bool open) {
        // Cleared first, so a restore that opened nothing leaves no key behind.
        file.reset();
        if (open) {
            file = testutil::KeyOf(model_.romPath + "_backup");
            if (!file) {
                Fail("a reader opened the backup, yet there is none");
            }
        }
    }

    /// Closing the files at the session's end shows which reader the restore
    /// marker names: shut-down closes that one and leaves the other open.
    /// Each backup a reader holds is counted for every reader holding it.
    void CheckShutdown() {
        // Each reader with a backup is expected to have as many descriptors on that file as there
        // are readers holding it. After closeFiles, the reader the marker names no longer counts.
        // Example: both hold one backup and the marker is 3, so each shows 2 before and 1 after.
        struct Reader {
            const std::optional<testutil::FileKey>* file;
            int mark; // the marker's value that names it
        };
        const Reader readers[] = {{&levelReaderFile_, 3}, {&paletteReaderFile_, 2}};
        auto held = [&](bool closed) {
            std::vector<int> real, rules;
            for (const Reader& r : readers) {
                if (!*r.file) {
                    continue;
                }
                int open = 0;
                for (const Reader& other : readers) {
                    open += *other.file == *r.file && !(closed && model_.marker == other.mark);
                }
                real.push_back(testutil::OpenDescriptorsOn(**r.file));
                rules.push_back(open);
            }
            return std::make_pair(real, rules);
        };
        const auto [before, rulesBefore] = held(false);
        Same("descriptors on the backups the readers hold", before, rulesBefore);
        F().closeFiles();
        const auto [after, rulesAfter] = held(true);
        Same("descriptors the restore marker's shut-down leaves on those backups", after,
             rulesAfter);
    }

    /// The count the run is judged by: ROM bytes a command changed that no
    /// command may change. Restore ROM copies the backup and is left out.
    void CountOutsideLayout(const StepContext& step) {
        // Skipped when no ROM was open, when it was not a file, or when the step restored the ROM.
        if (step.rom.empty() || !step.romWasFile || step.restoresRom) {
            return;
        }
        RealNode after = ReadReal(step.rom);
        if (after.kind != Node::Kind::File) {
            return;
        }
        const Bytes& before = step.romBefore;
        long outside = 0;
        // Runs to the longer length and skips the level's layout offsets. A byte missing
        // afterwards was cut off. A byte past the old end is expected to be 0.
        for (std::size_t at = 0; at < std::max(before.size(), after.bytes.size()); ++at) {
            if (model::IsLayoutOffset(static_cast<std::int64_t>(at), step.level)) {
                continue;
            }
            if (at >= after.bytes.size()) {
                ++outside; // cut short
            } else if (at < before.size() ? after.bytes[at] != before[at] : after.bytes[at] != 0) {
                ++outside;
            }
        }
        if (outside > 0) {
            figures_->outsideLayout += outside;
            Fail(std::to_string(outside) + " bytes outside the layout changed");
        }
    }

    // Declared first so the folder exists when the constructor body builds paths in it.
    testutil::TempDir pool_{"skyreef random"};
    std::mt19937_64 rng_;
    std::uint64_t seed_;
    long stepsWanted_;
    std::string progressPath_;
    model::Disk disk_;
    // Built with a reference to disk_, which is why disk_ is declared above it.
    model::Editor model_{disk_};
    std::vector<std::string> roms_;
    std::string throughFile_, tooLong_;
    std::unique_ptr<uitest::WindowFixture> w_;
    faults::Injector* injector_ = nullptr;
    Figures* figures_ = nullptr;
    qsizetype errorsBefore_ = 0;
    long descriptorsAfterFirstSession_ = -1;
    // The backups Restore level's and Restore palette's readers hold, as the
    // rules say they opened them.
    std::optional<testutil::FileKey> levelReaderFile_, paletteReaderFile_;
    std::deque<std::string> trace_;
    std::string failure_;
};

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform has no window manager; its notes on menus say nothing
// about the editor.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Drops the offscreen platform's notes and passes every other message on to the handler that
    // was there before.
    if (message.startsWith("This plugin does not support")) {
        return;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    // An unset or empty variable gives the fallback; text that is not a number gives 0 from
    // strtol.
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(RandomUse, WindowAndFilesFollowTheRulesUnderRandomUseAndInterference) {
    const long steps = EnvNumber("SKYREEF_RANDOM_STEPS", 6000);
    const auto seed = static_cast<std::uint64_t>(EnvNumber("SKYREEF_RANDOM_SEED", 20260611));

    // As root the run goes on as an unprivileged user, so a file's mode
    // binds the editor as it binds any user.
    testutil::TempDir out("skyreef-random-report");
    ::chmod(out.Path().c_str(), 01777);
    const std::string reportPath = out.File("report.txt");
    const std::string progressPath = out.File("progress.txt");
    g_previousHandler = qInstallMessageHandler(&QuietHandler);
    const auto started = std::chrono::steady_clock::now();
    // The report is written inside the run. If the run dies before writing it, the report reads as
    // empty and the test reports an early end.
    int exitCode = testutil::RunUnprivileged([&] {
        Figures figures;
        std::string failure;
        {
            RandomUse run(seed, steps, progressPath);
            failure = run.Run(figures);
        }
        std::ofstream report(reportPath);
        report << "steps " << figures.steps << ", sessions " << figures.sessions << ", ROM files "
               << figures.files << "\nfaults injected: " << figures.interference
               << " outside changes to the files, " << figures.callFaults << " failing calls, "
               << figures.interrupts << " interrupted calls\nerrors shown " << figures.errorsShown
               << ", slot pictures behind their codes after a failed read: "
               << figures.staleSlotPictures << "\ntiles chosen " << figures.tilesChosen
               << ", colours chosen " << figures.coloursChosen << ", pickers closed unused "
               << figures.pickersEscaped << "; undos " << figures.undos << " of "
               << figures.undoPresses << " presses, redos " << figures.redos << " of "
               << figures.redoPresses << "\nerrors by message:";
        for (const auto& [message, count] : figures.byMessage) {
            report << " " << message << " " << count << ";";
        }
        report << "\nbytes changed outside the layout: " << figures.outsideLayout << "\n"
               << failure;
        // The exit status tells the test whether the run recorded a failure.
        return failure.empty() ? 0 : 1;
    });
    // The earlier handler is put back once the run is over.
    qInstallMessageHandler(g_previousHandler);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string report = ReadText(reportPath);
    const bool finished = !report.empty();
    std::cout << "[ random   ] seed " << seed << "\n"
              << report << "crashes: " << (finished ? 0 : 1) << ", " << seconds << " s\n";
    // Stops here with the progress file's contents, which name the seed, session and step the run
    // reached.
    ASSERT_TRUE(finished) << "the run ended early (exit status " << exitCode
                          << "), a crash or a sanitizer report; it had reached "
                          << ReadText(progressPath);
    EXPECT_EQ(exitCode, 0) << report;
}

#endif // _WIN32
