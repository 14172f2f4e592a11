// Right-clicks on the slots and swatches: a tile or a colour chosen directly.
#include "mainwindow.h"

#include "colourpicker.h"
#include "tilepicker.h"

namespace skyreef {

void MainWindow::popupTilePicker(int level, int slot, const QPoint& globalPos,
                                 std::uint8_t current) {
    if (!tilePicker_) {
        tilePicker_ = new TilePicker(session_, this);
        tilePicker_->setObjectName("TilePicker");
        connect(tilePicker_, &TilePicker::tileChosen, this, [this](std::uint8_t code) {
            run([this, code] {
                if (pickedLevel_ == 0) {
                    session_.ChooseTile(pickedSlot_, code, *this);
                } else {
                    session_.MapChooseTile(pickedLevel_, pickedSlot_, code, *this);
                }
            });
        });
    }
    pickedLevel_ = level;
    pickedSlot_ = slot;
    // The slots' tiles are marked for the level in the box, a cell's for its own.
    tilePicker_->popup(globalPos, current, level == 0 ? session_.Level() : level);
}

void MainWindow::chooseSlotTile(int slot, const QPoint& globalPos) {
    popupTilePicker(0, slot, globalPos, session_.Slots()[slot - 1]);
}

void MainWindow::chooseMapTile(int level, int slot, const QPoint& globalPos) {
    popupTilePicker(level, slot, globalPos, session_.TileCode(level, slot));
}

void MainWindow::chooseSwatchColour(int swatch, const QPoint& globalPos) {
    if (!colourPicker_) {
        colourPicker_ = new ColourPicker(this);
        colourPicker_->setObjectName("ColourPicker");
        connect(colourPicker_, &ColourPicker::colourChosen, this, [this](int code) {
            run([this, code] { session_.ChooseColour(pickedSwatch_, code, *this); });
        });
    }
    pickedSwatch_ = swatch;
    const PaletteSquare square = session_.Squares()[swatch - 1];
    // A square with no colour code (none yet, a byte above 3F) has no cell to focus.
    colourPicker_->popup(globalPos, ColourRowFor(square) ? *square : -1);
}

} // namespace skyreef
