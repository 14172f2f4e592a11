// The window's commands: each calls the session, which does the steps, and
// run() then redraws from it.
#include "mainwindow.h"

#include "backup.h"
#include "fileops.h"
#include "levelmapwindow.h"
#include "patch.h"
#include "romvalues.h"

#include <QDir>
#include <QFileInfo>

namespace skyreef {

// Cancelling the dialog still calls OpenRom, with no path, leaving it to the session.
void MainWindow::openRom() {
    OpenFileDialog& dialog = *platform_.openDialog;
    if (dialog.Execute(this, " Please open file: Skyreef_(JU)_[!].nes", "Nes file (*.nes)",
                       QString::fromStdString(session_.DialogFolder()))) {
        // The chosen file's folder is entered, as by a dialog that makes it current.
        session_.EnterFolder(QFileInfo(dialog.FileName()).absolutePath().toStdString());
        openChosen(dialog.FileName());
    } else {
        session_.OpenRom(std::nullopt, *this);
    }
}

void MainWindow::openChosen(const QString& path) {
    // Marks the level map for a reread from disk at its next redraw.
    mapStale_ = true;
    WaitCursor wait;
    RomLock lock(path.toStdString()); // another program's command on this image finishes first
    session_.OpenRom(path.toStdString(), *this);
}

void MainWindow::openRomFile(const QString& path) {
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    const QString absolute = file.absoluteFilePath();
    // Runs through run() like the other commands. The dialog preselects the file, so it opens
    // there next time.
    run([this, folder, absolute] {
        // As the dialog leaves it.
        session_.EnterFolder(folder.toStdString());
        platform_.openDialog->Preselect(absolute);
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
    // Every command that can change the image on disk or the loaded level sets mapStale_.
    // redrawLevelMap rereads the image only after this.
    mapStale_ = true;
    session_.LoadLevel(*this);
}

void MainWindow::saveLevel() {
    mapStale_ = true;
    WaitCursor wait;
    // The lock is held for the whole save.
    RomLock lock(session_.Files().RomPath());
    session_.SaveLevel(*this);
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
    mapStale_ = true;
    WaitCursor wait;
    // Restoring rewrites the image, so it is held under the same lock as saving.
    RomLock lock(session_.Files().RomPath());
    session_.RestoreRom(*this);
}

void MainWindow::restoreLevel() {
    mapStale_ = true;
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
    RomLock lock(session_.Files().RomPath());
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
    const QString rom = QString::fromStdString(session_.Files().RomPath());
    PatchRequest request;
    // The base is the backup of the image; the default patch name follows the chosen format.
    request.base = QString::fromStdString(BackupPath(session_.Files().RomPath()));
    request.patch = PatchPathFor(rom, request.format);
    request.folder = QString::fromStdString(session_.DialogFolder());
    // A cancelled request writes nothing.
    if (!platform_.exportAsker->Ask(this, request)) {
        return;
    }
    if (request.patch.trimmed().isEmpty()) {
        throw std::runtime_error("No patch file given");
    }
    // A name without a folder goes beside the image.
    request.patch = QFileInfo(rom).dir().absoluteFilePath(request.patch);
    // A relative base name is also resolved against the image's folder. QDir::absoluteFilePath
    // leaves absolute paths as they are.
    request.base = QFileInfo(rom).dir().absoluteFilePath(request.base);
    WaitCursor wait;
    // From the image as it is on disk, not the window's unsaved values.
    const Bytes base = ReadWholeFile(request.base.toStdString());
    const Bytes target = ReadWholeFile(rom.toStdString());
    const Bytes patch = request.format == PatchRequest::Format::Bps ? CreateBps(base, target)
                                                                    : CreateIps(base, target);
    const std::string out = request.patch.toStdString();
    // Only an existing file triggers the question. Any answer except Replace (0) leaves it
    // untouched.
    if (LookAtReplaceTarget(out).exists) {
        if (platform_.questions->Ask(
                this, FileNameOnly(request.patch) + QStringLiteral(" already exists. Replace it?"),
                {QStringLiteral("Replace"), QStringLiteral("Cancel")}) != 0) {
            return;
        }
    }
    WriteWholeFile(out, patch);
    ShowLog("Patch written: " + FileNameOnly(request.patch).toStdString() + " (" +
            std::to_string(patch.size()) + " bytes)");
}

void MainWindow::playtest() {
    if (session_.LevelUnsaved() || session_.PaletteUnsaved()) {
        const int answer = platform_.questions->Ask(
            this, QStringLiteral("Save level and palette before play-testing?"),
            {QStringLiteral("Save"), QStringLiteral("Play without saving"),
             QStringLiteral("Cancel")});
        // 0 saves first and 1 plays as is; any other answer, a closed dialog included, cancels.
        if (answer != 0 && answer != 1) {
            return;
        }
        if (answer == 0) {
            // A failed save raises its error here, and nothing is started.
            if (session_.LevelUnsaved()) {
                // Throws before anything is saved or started when the level cannot be saved.
                if (!session_.Enabled().saveLevel) {
                    throw std::runtime_error(
                        "The level's changes cannot be saved: load the level in the level box "
                        "first");
                }
                // Each save takes its own wait cursor and lock, and the level is saved before the
                // palette.
                saveLevel();
            }
            if (session_.PaletteUnsaved()) {
                savePalette();
            }
        }
    }
    const QString rom = QString::fromStdString(session_.Files().RomPath());
    // Opening the image would only bring up another editor window.
    const QString problem = PlayTestHandlerProblem(*platform_.launcher);
    if (!problem.isEmpty()) {
        ShowLog(problem.toStdString());
        return;
    }
    // The image is handed to the desktop's opener. If that fails, the error names the opener.
    if (!platform_.launcher->OpenWithDesktop(rom)) {
        throw std::runtime_error("Cannot start " + SystemOpener().toStdString());
    }
    ShowLog("Play-test: " + FileNameOnly(rom).toStdString());
}

void MainWindow::showLevelMap() {
    // The window is built and connected once. Later calls only mark it stale and bring it forward.
    if (!levelMap_) {
        levelMap_ = new LevelMapWindow(this);
        // Clicks on a level go through run, like any other command.
        connect(levelMap_, &LevelMapWindow::levelClicked, this,
                [this](int level) { run([this, level] { goToLevel(level); }); });
    }
    mapStale_ = true;
    levelMap_->show();
    levelMap_->raise();
    levelMap_->activateWindow();
}

void MainWindow::redrawLevelMap() {
    if (!levelMap_ || !levelMap_->isVisible()) {
        return;
    }
    // The current level is updated on every redraw while the map is visible, even when the levels
    // are not reread.
    levelMap_->SetCurrentLevel(session_.Level());
    if (!mapStale_) {
        return;
    }
    // Cleared before the read, so a failed read is not retried until a command marks the map stale
    // again.
    mapStale_ = false;
    // The image as it is on disk, never the window's unsaved values.
    try {
        levelMap_->ShowLevels(RomValuesFromBytes(ReadWholeFile(session_.Files().RomPath())),
                              QString::fromStdString(session_.StartFolder()));
    } catch (const std::exception& e) {
        // A read or parse failure is shown inside the map window instead of reaching the caller.
        levelMap_->ShowFailure(QString::fromStdString(e.what()));
    }
}

// Steps one level at a time through the same commands as the level buttons, then loads. Example:
// from level 2 to level 5 takes three steps up, then a load.
void MainWindow::goToLevel(int level) {
    while (session_.Level() < level) {
        stepLevelUp();
    }
    while (session_.Level() > level) {
        stepLevelDown();
    }
    loadLevel();
}

} // namespace skyreef
