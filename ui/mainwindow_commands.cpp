// The window's commands: each calls the session, which does the steps, and
// run() then redraws from it.
#include "mainwindow.h"

#include "levelmapwindow.h"
#include "romvalues.h"

#include "emulator.h"

#include <QAction>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace skyreef {

// A cancelled dialog still reaches the session, with no path, so the session's own steps for an
// open without a file run. Otherwise the chosen file's folder is entered first, so the next dialog
// starts where this one ended.
void MainWindow::openRom() {
    OpenFileDialog& dialog = *platform_.openDialog;
    if (dialog.execute(this, " Please open file: Skyreef_(JU)_[!].nes", "Nes file (*.nes)",
                       QString::fromStdString(session_.DialogFolder()))) {
        // The chosen file's folder is entered, as by a dialog that makes it current.
        session_.EnterFolder(QFileInfo(dialog.fileName()).absolutePath().toStdString());
        openChosen(dialog.fileName());
    } else {
        session_.OpenRom(std::nullopt, *this);
    }
}

// The disk notice is hidden after the open because it spoke of the image that was open before. The
// recent list takes the session's RomPath made absolute, not the path passed in. If OpenRom
// throws, the recent list is not touched. If the open leaves RomPath empty, nothing is added
// either.
void MainWindow::openChosen(const QString& path) {
    WaitCursor wait;
    session_.OpenRom(path.toStdString(), *this);
    hideDiskNotice();
    if (!session_.RomPath().empty()) {
        platform_.settings->addRecentImage(
            QFileInfo(QString::fromStdString(session_.RomPath())).absoluteFilePath());
        fillRecentMenu();
    }
}

// Both the folder and the dialog's preselection are set, so a later Open ROM starts at this file,
// just as if the dialog had chosen it. The path is made absolute before the session sees it.
void MainWindow::openNamed(const QString& path) {
    const QFileInfo file(path);
    // As the dialog leaves it.
    session_.EnterFolder(file.absolutePath().toStdString());
    platform_.openDialog->preselect(file.absoluteFilePath());
    openChosen(file.absoluteFilePath());
}

// Through run(), any IoError or PictureError from the open is reported, and the window is redrawn
// whatever the outcome.
void MainWindow::openRomFile(const QString& path) {
    run([this, path] { openNamed(path); });
}

// If the user cancels the unsaved-edits question, the current image stays open and untouched.
void MainWindow::openRecent(const QString& path) {
    // Opening another image replaces every level's values, as a drop does.
    if (!maybeSaveAll()) {
        return;
    }
    // Any failure is rethrown for run() to report. Only an entry whose file no longer exists is
    // dropped; a file that exists but fails to open keeps its place.
    try {
        openNamed(path);
    } catch (...) {
        if (!QFileInfo::exists(path)) {
            platform_.settings->removeRecentImage(path);
            fillRecentMenu();
        }
        throw;
    }
}

void MainWindow::clearRecent() {
    platform_.settings->clearRecentImages();
    fillRecentMenu();
}

// The menu is rebuilt from scratch from the settings each time, so entries never pile up. The
// entries are numbered from 1 with a mnemonic: the third path becomes "&3 path", with object name
// Recent3. Each entry's lambda holds its own copy of the path. Clear list is disabled when the
// list is empty.
void MainWindow::fillRecentMenu() {
    recentMenu_->clear();
    const QStringList paths = platform_.settings->recentImages();
    int number = 0;
    for (const QString& path : paths) {
        ++number;
        QAction* entry = recentMenu_->addAction(
            QStringLiteral("&%1 %2").arg(number).arg(QDir::toNativeSeparators(path)));
        entry->setObjectName(QStringLiteral("Recent%1").arg(number));
        connect(entry, &QAction::triggered, this,
                [this, path] { run([this, path] { openRecent(path); }); });
    }
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(QStringLiteral("Clear list"));
    clear->setObjectName("ClearRecent1");
    clear->setEnabled(!paths.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { run([this] { clearRecent(); }); });
}

// These step handlers only forward to the session. run() then redraws the boxes and the command
// states from it.
void MainWindow::stepLevelDown() {
    session_.LevelDown();
}

void MainWindow::stepLevelUp() {
    session_.LevelUp();
}

void MainWindow::loadLevel() {
    session_.LoadLevel(*this);
}

// The wait cursor is held for the whole write and goes away when the handler returns, even when it
// throws.
void MainWindow::saveLevel() {
    WaitCursor wait;
    session_.SaveLevel(*this);
}

void MainWindow::saveAll() {
    WaitCursor wait;
    session_.SaveAll(*this);
}

void MainWindow::stepLivesDown() {
    session_.LivesDown();
}

void MainWindow::stepLivesUp() {
    session_.LivesUp();
}

void MainWindow::stepRollsDown() {
    session_.RollsDown();
}

void MainWindow::stepRollsUp() {
    session_.RollsUp();
}

void MainWindow::showSlotTile(int slot) {
    session_.TileClick(slot, *this);
}

void MainWindow::stepSlotTile(int slot) {
    session_.TileDoubleClick(slot, *this);
}

void MainWindow::restoreRom() {
    WaitCursor wait;
    session_.RestoreRom(*this);
}

void MainWindow::restoreLevel() {
    WaitCursor wait;
    session_.RestoreLevel(*this);
}

void MainWindow::stepSwatchColour(int swatch) {
    session_.SwatchClick(swatch, *this);
}

void MainWindow::loadPalette() {
    WaitCursor wait;
    session_.LoadPalette(*this);
}

void MainWindow::savePalette() {
    WaitCursor wait;
    session_.SavePalette(*this);
}

void MainWindow::restorePalette() {
    WaitCursor wait;
    session_.RestorePalette(*this);
}

void MainWindow::undo() {
    session_.Undo(*this);
}

void MainWindow::redo() {
    session_.Redo(*this);
}

// The dialog starts filled from the session. noteBase starts equal to base.
void MainWindow::exportPatch() {
    const ExportStart prefill = session_.ExportPrefill();
    PatchRequest request;
    request.base = QString::fromStdString(prefill.base);
    request.baseNote = QString::fromStdString(prefill.baseNote);
    request.format = prefill.format;
    request.patch = QString::fromStdString(prefill.patch);
    request.folder = QString::fromStdString(session_.DialogFolder());
    request.noteBase = request.base;
    ExportPlan plan;
    QString patch;
    // The same request object goes back to the dialog each round, so what was typed survives a
    // refused Replace. Answer index 0 is Replace. A cancelled export dialog leaves with nothing
    // written.
    for (;;) {
        if (!platform_.exportAsker->ask(this, request)) {
            return;
        }
        plan = session_.PlanExport(request.base.toStdString(), request.patch.toStdString());
        patch = QString::fromStdString(plan.patch);
        if (!plan.replaces ||
            platform_.questions->ask(
                this, fileNameOnly(patch) + QStringLiteral(" already exists. Replace it?"),
                {QStringLiteral("Replace"), QStringLiteral("Cancel")}) == 0) {
            break;
        }
        // Not replacing: back to the dialog, with what was typed, for another name.
    }
    WaitCursor wait;
    // From the image as it is on disk, not the window's unsaved values.
    const std::size_t size = session_.ExportPatch(plan, request.format);
    // The log names the file and the size that ExportPatch returned, for example "Patch written:
    // name (5120 bytes)".
    ShowLog("Patch written: " + fileNameOnly(patch).toStdString() + " (" + std::to_string(size) +
            " bytes)");
}

// When an emulator command is set, it is parsed once with an empty file name. That parse is only a
// check: a bad command or an unusable program throws before any copy is written or any emulator is
// ended. With no command, the desktop opener is checked instead.
void MainWindow::playtest() {
    const QString command = platform_.settings->emulatorCommand();
    std::optional<EmulatorLaunch> launch;
    if (!command.trimmed().isEmpty()) {
        // Checked before anything is written or ended.
        launch = emulatorLaunch(command, QString());
        if (!launch) {
            throw std::runtime_error("No emulator is set: choose one in Edit > Preferences\u2026");
        }
        const QString problem = programProblem(launch->program);
        if (!problem.isEmpty()) {
            throw std::runtime_error(
                QStringLiteral("Cannot start %1: %2").arg(launch->program, problem).toStdString());
        }
    } else {
        // Opening the copy with this editor would only bring up another window.
        const QString problem = playTestHandlerProblem(*platform_.launcher);
        if (!problem.isEmpty()) {
            ShowLog(problem.toStdString()); // in the log too: nothing fails in silence
            throw std::runtime_error(problem.toStdString());
        }
    }
    // The last emulator is ended only if the preference asks for it, an id was kept, and the
    // launcher still sees it running.
    if (platform_.settings->closeEmulatorBeforePlaying() && emulator_ != 0 &&
        platform_.launcher->isRunning(emulator_)) {
        platform_.launcher->end(emulator_);
    }
    // emulator_ is cleared before the new start, so a failed start leaves no stale id to end next
    // time.
    emulator_ = 0;
    WaitCursor wait;
    const PlayCopy copy = session_.WritePlayCopy(*this);
    const QString file = QDir::toNativeSeparators(QString::fromStdString(copy.path));
    if (launch) {
        // The command is parsed a second time, now with the real copy's path as the file. A start
        // that returns 0 counts as a failure.
        launch = emulatorLaunch(command, file);
        emulator_ = platform_.launcher->start(launch->program, launch->arguments);
        if (emulator_ == 0) {
            throw std::runtime_error("Cannot start " + launch->program.toStdString());
        }
    } else if (!platform_.launcher->openWithDesktop(file)) {
        throw std::runtime_error("Cannot start " + systemOpener().toStdString());
    }
    // The log notes when the copy includes edits that are not yet saved in the image.
    ShowLog("Play-test: " + fileNameOnly(QString::fromStdString(session_.RomPath())).toStdString() +
            (copy.withEdits ? " (with unsaved edits)" : ""));
}

// The settings change only when the dialog is accepted; a cancel leaves both values as they were.
void MainWindow::showPreferences() {
    Preferences preferences;
    preferences.emulatorCommand = platform_.settings->emulatorCommand();
    preferences.closeEmulatorBeforePlaying = platform_.settings->closeEmulatorBeforePlaying();
    preferences.known = knownEmulators(desktopDataFolders());
    if (!platform_.preferencesAsker->ask(this, preferences)) {
        return;
    }
    platform_.settings->setEmulatorCommand(preferences.emulatorCommand);
    platform_.settings->setCloseEmulatorBeforePlaying(preferences.closeEmulatorBeforePlaying);
}

void MainWindow::saveCopyAs() {
    const QString path =
        platform_.saveDialog->execute(this, QStringLiteral("Save a copy as"),
                                      QStringLiteral("Nes file (*.nes)"),
                                      QString::fromStdString(session_.DialogFolder()));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    // The session is told whether the user agreed to replace an existing file. Any answer other
    // than 0, which is Replace, ends the command with nothing written.
    const bool replace = session_.CopyWouldReplace(path.toStdString());
    if (replace &&
        platform_.questions->ask(this, fileNameOnly(path) + QStringLiteral(" already exists. Replace it?"),
                                 {QStringLiteral("Replace"), QStringLiteral("Cancel")}) != 0) {
        return;
    }
    WaitCursor wait;
    session_.SaveCopyAs(path.toStdString(), replace, *this);
    ShowLog("Copy saved: " + fileNameOnly(path).toStdString());
}

// A hidden map's place is left alone. The event filter below already kept it when the map closed
// or hid.
void MainWindow::keepLevelMapPlace() {
    if (levelMap_ && levelMap_->isVisible()) {
        platform_.settings->setMapPlace({levelMap_->geometry(), levelMap_->zoom()});
    }
}

// The map's geometry and zoom are saved as it closes or hides. The event is still passed on, so
// the filter never swallows it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == levelMap_ && levelMap_ &&
        (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        // Its geometry is still the one the user left it at.
        platform_.settings->setMapPlace({levelMap_->geometry(), levelMap_->zoom()});
    }
    return QMainWindow::eventFilter(watched, event);
}

// Every watched path is dropped when no image is open or a different one is open. The path is
// added only if the file exists.
void MainWindow::watchImage() {
    const QString path = QString::fromStdString(session_.RomPath());
    const QStringList watched = imageWatcher_->files();
    if (!watched.isEmpty() && (path.isEmpty() || watched.first() != path)) {
        imageWatcher_->removePaths(watched);
    }
    // A program that saves by replacing the file ends the watch of the old
    // one; the new file is watched again.
    if (!path.isEmpty() && !imageWatcher_->files().contains(path) && QFileInfo::exists(path)) {
        imageWatcher_->addPath(path);
    }
}

// Once closeFiles has run, no notice is shown and no watch is renewed.
void MainWindow::checkDisk() {
    if (filesClosed_) {
        return;
    }
    watchImage();
    const QString name = fileNameOnly(QString::fromStdString(session_.RomPath()));
    switch (session_.ImageChangedOnDisk()) {
    case DiskChange::None:
        hideDiskNotice();
        break;
    case DiskChange::Changed:
        showDiskNotice(name + QStringLiteral(" was changed by another program."), true);
        break;
    case DiskChange::Gone:
        showDiskNotice(name + QStringLiteral(" was deleted or moved by another program."), false);
        break;
    }
}

// The window grows below its fixed client area to make room for the notice. For example, with a
// 22-pixel menu bar and a 26-pixel hint, top is 524, height is max(30, 26) = 30, and the window
// becomes 472 by 554. Reload is hidden when the file is gone.
void MainWindow::showDiskNotice(const QString& text, bool canReload) {
    diskNoticeText_->setText(text);
    reloadButton_->setVisible(canReload);
    const int top = menuBar()->sizeHint().height() + kClientHeight;
    const int height = std::max(30, diskNotice_->sizeHint().height());
    setFixedSize(kClientWidth, top + height);
    diskNotice_->setGeometry(0, top, kClientWidth, height);
    diskNotice_->show();
    diskNotice_->raise();
}

// Returning early on an already hidden notice avoids a needless resize. Hiding it restores 472 by
// (502 plus the menu bar height).
void MainWindow::hideDiskNotice() {
    if (diskNotice_->isHidden()) {
        return;
    }
    diskNotice_->hide();
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

void MainWindow::ignoreDiskChange() {
    session_.IgnoreDiskChange();
    hideDiskNotice();
}

// Swatches are numbered 1 to 64 here.
void MainWindow::reloadImage() {
    WaitCursor wait;
    session_.Reload(*this);
    hideDiskNotice();
    // Every value may have changed: the slots, the palette; run() then
    // draws the boxes and the map.
    ShowThumbnails();
    for (int swatch = 1; swatch <= 64; ++swatch) {
        ShowSwatch(swatch);
    }
}

// The map is made once, as a child of this window. Every one of its signals goes through run(), so
// its errors are reported and the window redraws. A place kept in the settings is restored;
// without one, the map is fitted to this window's frame.
void MainWindow::showLevelMap() {
    if (!levelMap_) {
        levelMap_ = new LevelMapWindow(session_, this);
        connect(levelMap_, &LevelMapWindow::levelClicked, this,
                [this](int level) { run([this, level] { goToLevel(level); }); });
        connect(levelMap_, &LevelMapWindow::cellStepped, this, [this](int level, int slot) {
            run([this, level, slot] { session_.MapStep(level, slot, *this); });
        });
        connect(levelMap_, &LevelMapWindow::cellMenuAsked, this,
                [this](int level, int slot, const QPoint& at) {
                    run([this, level, slot, at] { chooseMapTile(level, slot, at); });
                });
        connect(levelMap_, &LevelMapWindow::strokeStarted, this,
                [this](int level, int slot, std::uint8_t code) {
                    run([this, level, slot, code] {
                        session_.BeginStroke();
                        session_.StrokeCell({level, slot}, code, *this);
                    });
                });
        connect(
            levelMap_, &LevelMapWindow::strokeEntered, this,
            [this](int level, int slot, std::uint8_t code) {
                run([this, level, slot, code] { session_.StrokeCell({level, slot}, code, *this); });
            });
        connect(levelMap_, &LevelMapWindow::fillAsked, this,
                [this](int level, int slot, int otherLevel, int otherSlot, std::uint8_t code) {
                    run([=, this] {
                        session_.Fill({level, slot}, {otherLevel, otherSlot}, code, *this);
                    });
                });
        // run() calls the handler before the slot returns, so the block taken by reference is
        // still alive when Paste reads it.
        connect(
            levelMap_, &LevelMapWindow::pasteAsked, this,
            [this](const MapBlock& block, int level, int slot) {
                run([this, &block, level, slot] { session_.Paste(block, {level, slot}, *this); });
            });
        connect(levelMap_, &LevelMapWindow::levelMoveAsked, this, [this](int level, int direction) {
            run([this, level, direction] { session_.MoveLevel(level, direction, *this); });
        });
        // Their keys work in the map too: one history, one Save all.
        levelMap_->addActions({undoAction_, redoAction_, saveAllAction_});
        if (const auto place = platform_.settings->mapPlace()) {
            levelMap_->restorePlace(place->geometry, place->zoom);
        } else {
            levelMap_->placeFitted(frameGeometry());
        }
        // This event filter is what saves the map's place as it closes or hides.
        levelMap_->installEventFilter(this);
    }
    // Brought back from wherever it was: minimised, or behind another window.
    if (levelMap_->isMinimized()) {
        levelMap_->setWindowState(levelMap_->windowState() & ~Qt::WindowMinimized);
    }
    levelMap_->show();
    levelMap_->raise();
    levelMap_->activateWindow();
    levelMap_->cursorCell()->setFocus(Qt::OtherFocusReason); // the keys work at once
}

void MainWindow::redrawLevelMap() {
    if (levelMap_) {
        levelMap_->refresh();
    }
}

// The question is asked only when the clicked level itself has unsaved edits.
void MainWindow::goToLevel(int level) {
    // Loading a level replaces its values: unsaved edits of it are asked about.
    if (session_.LevelUnsaved(level) && !maybeSaveAll()) {
        return;
    }
    session_.GoToLevel(level, *this);
}

} // namespace skyreef
