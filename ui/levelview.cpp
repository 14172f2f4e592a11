// The level view's handlers: tile slots, level stepping, Load and Save level,
// the lives and rolls buttons, and the two restores that redraw the strip.
#include "Unit1.h"

#include "fileops.h"
#include "imagecontrol.h"
#include "livesrolls.h"
#include "tilecodes.h"

#include <QAction>
#include <QLineEdit>

namespace skyreef {

namespace {
QString Code(const std::string& code) {
    return QString::fromStdString(code);
}
} // namespace

void TForm1::ImageClick(int slot) {
    SetCurrentDir(startDir_);
    Warning->clear();
    logo->LoadFromFile("big/" + Code(slotCodes_[slot - 1]) + ".bmp");
    Warning->setText(QString::fromStdString(TileWarning(LevelNumber(), slotCodes_[slot - 1])));
}

void TForm1::ImageDblClick(int slot) {
    SetCurrentDir(startDir_);
    Warning->clear();
    slotCodes_[slot - 1] = NextTileCode(slotCodes_[slot - 1]);
    Image[slot - 1]->LoadFromFile("small/s" + Code(slotCodes_[slot - 1]) + ".bmp");
    logo->LoadFromFile("big/" + Code(slotCodes_[slot - 1]) + ".bmp");
    Warning->setText(QString::fromStdString(TileWarning(LevelNumber(), slotCodes_[slot - 1])));
}

void TForm1::RightClick() {
    if (Level->text() != "32") {
        Level->setText(QString::number(LevelNumber() + 1));
    }
    N3->setEnabled(false);
}

void TForm1::LeftClick() {
    if (Level->text() != "1") {
        Level->setText(QString::number(LevelNumber() - 1));
    }
    N3->setEnabled(false);
}

void TForm1::Button1Click() {
    SetCurrentDir(romDir_);
    ReadIntoSlots([this](const StripSlotSink& sink) { state_.LoadLevel(LevelNumber(), sink); });
    LoadThumbnails();
    N3->setEnabled(true);
    AppendLog("Level " + Level->text() + " loaded!");
}

void TForm1::Button2Click() {
    WaitCursor wait;
    RomLock lock(state_.RomPath());
    SetCurrentDir(romDir_);
    state_.SaveLevel(LevelNumber(), slotCodes_, life->text().toInt(), roll->text().toInt());
    AppendLog("Level " + Level->text() + " saved! L=" + life->text() + "; R=" + roll->text() + ".");
}

void TForm1::SetStepped(QLineEdit* box, std::string (*step)(const std::string&)) {
    box->setText(QString::fromStdString(step(box->text().toStdString())));
}

void TForm1::Button5Click() {
    SetStepped(life, &StepDown);
}
void TForm1::Button6Click() {
    SetStepped(life, &StepUp);
}
void TForm1::Button7Click() {
    SetStepped(roll, &StepDown);
}
void TForm1::Button8Click() {
    SetStepped(roll, &StepUp);
}

void TForm1::Button4Click() {
    WaitCursor wait;
    RomLock lock(state_.RomPath());
    SetCurrentDir(romDir_);
    AppendLog(state_.RestoreRomFile() ? "Original ROM is restored!"
                                      : "Original ROM is not restored!");
    ReadIntoSlots([this](const StripSlotSink& sink) { state_.LoadLevel(LevelNumber(), sink); });
    LoadThumbnails();
    Warning->clear();
    LoadLogo();
}

void TForm1::Button9Click() {
    WaitCursor wait;
    SetCurrentDir(romDir_);
    ReadIntoSlots([this](const StripSlotSink& sink) { state_.RestoreLevel(LevelNumber(), sink); });
    LoadThumbnails();
    Warning->clear();
    LoadLogo();
    AppendLog("Level " + Level->text() + " is restored!");
}

} // namespace skyreef
