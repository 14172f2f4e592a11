/*
 * A popup grid of focusable cells that the picker classes build on. A subclass adds cells with
 * addCell and opens the popup with showAt. A PickerCell ignores the arrow keys, Return and Enter,
 * so these reach PickerGrid::keyPressEvent, which moves the focus with GridNeighbour or chooses.
 * Clicks, Return and Enter all go through choose, which closes the popup before it calls the
 * subclass's chosen.
 */
#include "pickergrid.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace skyreef {

namespace {

/// Where a grid key takes the focus; the same index at an edge.
int GridNeighbour(int index, int key, int count, int columns) {
    int target = index;
    switch (key) {
    case Qt::Key_Left:
        target = index - 1;
        break;
    case Qt::Key_Right:
        target = index + 1;
        break;
    case Qt::Key_Up:
        target = index - columns;
        break;
    case Qt::Key_Down:
        target = index + columns;
        break;
    default:
        break;
    }
    // Only the ends of the whole list stop a move. With 8 columns, Left from index 8 goes to 7,
    // the end of the row above.
    return target >= 0 && target < count ? target : index;
}

/// The top-left corner that keeps a popup of size on the screen under pos.
QPoint OnScreen(const QPoint& pos, const QSize& size) {
    // The screen under pos is used first, then the primary screen; with no screen at all, pos is
    // kept as it is.
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return pos;
    }
    const QRect area = screen->availableGeometry();
    // The upper bound is applied first, so a popup larger than the area keeps its left and top
    // edges on the area.
    return {std::max(area.left(), std::min(pos.x(), area.right() + 1 - size.width())),
            std::max(area.top(), std::min(pos.y(), area.bottom() + 1 - size.height()))};
}

bool IsGridKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

void PickerCell::setCurrent(bool current) {
    current_ = current;
    update();
}

void PickerCell::keyPressEvent(QKeyEvent* event) {
    // The popup moves through the grid and chooses; a button alone would
    // only step through the focus chain.
    if (IsGridKey(event->key()) || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // An ignored key event passes on to the parent, the PickerGrid.
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

PickerGrid::PickerGrid(int columns, QWidget* parent)
    : QFrame(parent, Qt::Popup), columns_(columns), grid_(new QGridLayout(this)) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    grid_->setContentsMargins(4, 4, 4, 4);
    grid_->setSpacing(2);
    // With a fixed size constraint, the frame takes the layout's size, so adjustSize in showAt
    // gives the grid's real size.
    grid_->setSizeConstraint(QLayout::SetFixedSize);
}

void PickerGrid::addCell(PickerCell* cell) {
    // The cell's index is the list's size before the append; the click handler keeps this value.
    const int index = static_cast<int>(cells_.size());
    cell->setFocusPolicy(Qt::StrongFocus);
    connect(cell, &QAbstractButton::clicked, this, [this, index] { choose(index); });
    // Cells fill the grid row by row.
    grid_->addWidget(cell, index / columns_, index % columns_);
    cells_.append(cell);
}

void PickerGrid::showAt(const QPoint& globalPos, int current) {
    for (int k = 0; k < cells_.size(); ++k) {
        static_cast<PickerCell*>(cells_[k])->setCurrent(k == current);
    }
    // For -1, no cell matches k in the loop above, so nothing is marked and the focus goes to the
    // first cell.
    QAbstractButton* focus = cells_[current < 0 ? 0 : current];
    // Set before showing too: a popup gives the keyboard to its focus child.
    focus->setFocus(Qt::PopupFocusReason);
    // The size must be known before the move, because OnScreen needs it to keep the popup on the
    // screen.
    adjustSize();
    move(OnScreen(globalPos, size()));
    show();
    focus->setFocus(Qt::PopupFocusReason);
}

void PickerGrid::keyPressEvent(QKeyEvent* event) {
    // When the focus widget is not a cell, indexOf gives -1, which becomes cell 0.
    const int index = std::max<int>(0, static_cast<int>(cells_.indexOf(focusWidget())));
    if (event->key() == Qt::Key_Escape) {
        close();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose(index);
    } else if (IsGridKey(event->key())) {
        cells_[GridNeighbour(index, event->key(), static_cast<int>(cells_.size()), columns_)]
            ->setFocus(Qt::OtherFocusReason);
    } else {
        QFrame::keyPressEvent(event);
    }
}

void PickerGrid::choose(int index) {
    // Closing first lets a receiver of chosen open the popup again.
    close();
    chosen(index);
}

} // namespace skyreef
