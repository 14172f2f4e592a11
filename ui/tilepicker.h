#pragma once

#include "pickergrid.h"

#include <QImage>
#include <QList>

#include <cstdint>

namespace skyreef {

class EditSession;

/// A popup listing the tile codes of the double-click ring, each with its
/// thumbnail and its code, for choosing a slot's tile in one step. Arrow keys
/// move, Return or Enter (or a click) chooses; Escape or a click outside
/// closes it without a choice.
class TilePicker : public PickerGrid {
    Q_OBJECT
public:
    /// The thumbnails are the session's pictures, read on the first popup.
    explicit TilePicker(const EditSession& session, QWidget* parent = nullptr);

    /// Shows the popup with its top-left corner at globalPos (kept on the
    /// screen) and the focus on currentCode, or on the first tile when
    /// currentCode is not in the ring. With a level, the tiles that would
    /// not work in it are marked.
    void popup(const QPoint& globalPos, std::uint8_t currentCode, int level = 0);

    // cells(): one per code, in ring order (00 first).
    /// Whether a cell is marked as not working in the level last asked about.
    bool warns(int index) const;

    static constexpr int kColumns = 6;

signals:
    void tileChosen(std::uint8_t code);

protected:
    void chosen(int index) override;

private:
    void loadPictures();

    const EditSession& session_;
    bool picturesLoaded_ = false;
    QList<std::uint8_t> codes_;
};

} // namespace skyreef
