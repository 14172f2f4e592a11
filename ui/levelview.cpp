// The level view: the main screen, the tile slots, level stepping, Load and
// Save level, the lives and rolls buttons, and the two restores that redraw
// the strip.
#include "Unit1.h"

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

void TForm1::ShowLogo() {
    SetCurrentDir(startDir_);
    logo->LoadFromFile(Picture(LogoPicture()));
}

void TForm1::ShowTile(const std::string& code) {
    SetCurrentDir(startDir_);
    logo->LoadFromFile(Picture(TilePicture(code)));
}

void TForm1::ShowThumbnails() {
    SetCurrentDir(startDir_);
    for (int k = 8; k >= 1; --k) {
        Image[k - 1]->LoadFromFile(Picture(ThumbnailPicture(session_.Slots()[k - 1])));
    }
}

void TForm1::ShowThumbnailsKeepingFolder() {
    const QString current = CurrentDir();
    ShowThumbnails();
    SetCurrentDir(current);
}

void TForm1::ShowThumbnail(int slot) {
    SetCurrentDir(startDir_);
    Image[slot - 1]->LoadFromFile(Picture(ThumbnailPicture(session_.Slots()[slot - 1])));
}

void TForm1::ImageClick(int slot) {
    session_.TileClick(slot, *this);
}

void TForm1::ImageDblClick(int slot) {
    session_.TileDoubleClick(slot, *this);
}

void TForm1::RightClick() {
    session_.LevelUp();
}

void TForm1::LeftClick() {
    session_.LevelDown();
}

void TForm1::Button1Click() {
    mapStale_ = true;
    SetCurrentDir(romDir_);
    session_.LoadLevel(*this);
}

void TForm1::Button2Click() {
    mapStale_ = true;
    WaitCursor wait;
    RomLock lock(State().RomPath());
    SetCurrentDir(romDir_);
    session_.SaveLevel(*this);
}

void TForm1::Button5Click() {
    session_.LivesDown();
}
void TForm1::Button6Click() {
    session_.LivesUp();
}
void TForm1::Button7Click() {
    session_.RollsDown();
}
void TForm1::Button8Click() {
    session_.RollsUp();
}

void TForm1::Button4Click() {
    mapStale_ = true;
    WaitCursor wait;
    RomLock lock(State().RomPath());
    SetCurrentDir(romDir_);
    session_.RestoreRom(*this);
}

void TForm1::Button9Click() {
    mapStale_ = true;
    WaitCursor wait;
    SetCurrentDir(romDir_);
    session_.RestoreLevel(*this);
}

void TForm1::LevelMapClick() {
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

void TForm1::RedrawLevelMap() {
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

void TForm1::GoToLevel(int level) {
    while (session_.Level() < level) {
        RightClick();
    }
    while (session_.Level() > level) {
        LeftClick();
    }
    Button1Click();
}

} // namespace skyreef
