// The level view: the main screen, the tile slots, level stepping, Load and
// Save level, the lives and rolls buttons, and the two restores that redraw
// the strip.
#include "mainwindow.h"

#include "fileops.h"
#include "imagecontrol.h"
#include "levelmapwindow.h"
#include "picturenames.h"
#include "romvalues.h"

namespace skyreef {

namespace {
QString Picture(const std::string& name) {
    return QString::fromStdString(name);
}
} // namespace

void MainWindow::ShowLogo() {
    SetCurrentDir(startDir_);
    logo->LoadFromFile(Picture(LogoPicture()));
}

void MainWindow::ShowTile(const std::string& code) {
    SetCurrentDir(startDir_);
    logo->LoadFromFile(Picture(TilePicture(code)));
}

void MainWindow::ShowThumbnails() {
    SetCurrentDir(startDir_);
    for (int k = 8; k >= 1; --k) {
        Image[k - 1]->LoadFromFile(Picture(ThumbnailPicture(session_.Slots()[k - 1])));
    }
}

void MainWindow::ShowThumbnailsKeepingFolder() {
    const QString current = CurrentDir();
    ShowThumbnails();
    SetCurrentDir(current);
}

void MainWindow::ShowThumbnail(int slot) {
    SetCurrentDir(startDir_);
    Image[slot - 1]->LoadFromFile(Picture(ThumbnailPicture(session_.Slots()[slot - 1])));
}

void MainWindow::ImageClick(int slot) {
    session_.TileClick(slot, *this);
}

void MainWindow::ImageDblClick(int slot) {
    session_.TileDoubleClick(slot, *this);
}

void MainWindow::RightClick() {
    session_.LevelUp();
}

void MainWindow::LeftClick() {
    session_.LevelDown();
}

void MainWindow::Button1Click() {
    mapStale_ = true;
    SetCurrentDir(romDir_);
    session_.LoadLevel(*this);
}

void MainWindow::Button2Click() {
    mapStale_ = true;
    WaitCursor wait;
    RomLock lock(State().RomPath());
    SetCurrentDir(romDir_);
    session_.SaveLevel(*this);
}

void MainWindow::Button5Click() {
    session_.LivesDown();
}
void MainWindow::Button6Click() {
    session_.LivesUp();
}
void MainWindow::Button7Click() {
    session_.RollsDown();
}
void MainWindow::Button8Click() {
    session_.RollsUp();
}

void MainWindow::Button4Click() {
    mapStale_ = true;
    WaitCursor wait;
    RomLock lock(State().RomPath());
    SetCurrentDir(romDir_);
    session_.RestoreRom(*this);
}

void MainWindow::Button9Click() {
    mapStale_ = true;
    WaitCursor wait;
    SetCurrentDir(romDir_);
    session_.RestoreLevel(*this);
}

void MainWindow::LevelMapClick() {
    if (!levelMap_) {
        levelMap_ = new LevelMapWindow(this);
        connect(levelMap_, &LevelMapWindow::levelClicked, this,
                [this](int level) { Run([this, level] { GoToLevel(level); }); });
    }
    mapStale_ = true;
    levelMap_->show();
    levelMap_->raise();
    levelMap_->activateWindow();
}

void MainWindow::RedrawLevelMap() {
    if (!levelMap_ || !levelMap_->isVisible()) {
        return;
    }
    levelMap_->SetCurrentLevel(session_.Level());
    if (!mapStale_) {
        return;
    }
    mapStale_ = false;
    // The image as it is on disk, never the window's unsaved values.
    try {
        levelMap_->ShowLevels(RomValuesFromBytes(ReadWholeFile(State().RomPath())), startDir_);
    } catch (const std::exception& e) {
        levelMap_->ShowFailure(QString::fromStdString(e.what()));
    }
}

void MainWindow::GoToLevel(int level) {
    while (session_.Level() < level) {
        RightClick();
    }
    while (session_.Level() > level) {
        LeftClick();
    }
    Button1Click();
}

} // namespace skyreef
