// The window's commands: each calls the session, which does the steps, and
// run() then redraws from it.
#include "mainwindow.h"

#include "levelmapwindow.h"
#include "romvalues.h"

#include <QDir>
#include <QFileInfo>

namespace skyreef {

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

void MainWindow::openChosen(const QString& path) {
    WaitCursor wait;
    session_.OpenRom(path.toStdString(), *this);
}

void MainWindow::openRomFile(const QString& path) {
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    const QString absolute = file.absoluteFilePath();
    run([this, folder, absolute] {
        // As the dialog leaves it.
        session_.EnterFolder(folder.toStdString());
        platform_.openDialog->preselect(absolute);
        openChosen(absolute);
    });
}

void MainWindow::stepLevelDown() {
    session_.LevelDown();
}

void MainWindow::stepLevelUp() {
    session_.LevelUp();
}

void MainWindow::loadLevel() {
    session_.LoadLevel(*this);
}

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
    ShowLog("Patch written: " + fileNameOnly(patch).toStdString() + " (" + std::to_string(size) +
            " bytes)");
}

void MainWindow::playtest() {
    // A failed save raises its error here, and nothing is started.
    if (!maybeSaveAll(QStringLiteral("Play without saving"),
                      QStringLiteral(" Save all before play-testing?"))) {
        return;
    }
    const QString rom = QString::fromStdString(session_.RomPath());
    // Opening the image would only bring up another editor window.
    const QString problem = playTestHandlerProblem(*platform_.launcher);
    if (!problem.isEmpty()) {
        ShowLog(problem.toStdString());
        return;
    }
    if (!platform_.launcher->openWithDesktop(rom)) {
        throw std::runtime_error("Cannot start " + systemOpener().toStdString());
    }
    ShowLog("Play-test: " + fileNameOnly(rom).toStdString());
}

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
        levelMap_->placeFitted(frameGeometry());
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

void MainWindow::goToLevel(int level) {
    // Loading a level replaces its values: unsaved edits of it are asked about.
    if (session_.LevelUnsaved(level) && !maybeSaveAll()) {
        return;
    }
    session_.GoToLevel(level, *this);
}

} // namespace skyreef
