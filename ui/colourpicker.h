#pragma once

#include "pickergrid.h"

namespace skyreef {

/// A popup with the console's 64 colours in 4 rows of 16 (row r holds codes
/// r * 16 .. r * 16 + 15), each cell painted as a swatch shows that code.
/// Arrow keys move, Return or Enter (or a click) chooses; Escape or a click
/// outside closes it without a choice.
class ColourPicker : public PickerGrid {
    Q_OBJECT
public:
    explicit ColourPicker(QWidget* parent = nullptr);

    /// Shows the popup with its top-left corner at globalPos (kept on the
    /// screen) and the focus on currentCode, or on code 00 when currentCode
    /// is -1 or no colour code.
    void popup(const QPoint& globalPos, int currentCode);

    // cells(): one per colour code, code 00 first.

    static constexpr int kColumns = 16;

signals:
    void colourChosen(int code);

protected:
    void chosen(int code) override;
};

} // namespace skyreef
