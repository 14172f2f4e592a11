#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>

class QGridLayout;

namespace skyreef {

/// A cell of a picker: a button that leaves the grid's keys to its picker
/// and can be marked as the value the control holds now.
class PickerCell : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    void setCurrent(bool current);

protected:
    bool isCurrent() const { return current_; }
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool current_ = false;
};

/// A popup grid of cells: the arrow keys move the focus, Return, Enter or a
/// click chooses, Escape or a click outside closes it with no choice.
class PickerGrid : public QFrame {
public:
    /// The cells in the order they were added, row by row.
    const QList<QAbstractButton*>& cells() const { return cells_; }

protected:
    PickerGrid(int columns, QWidget* parent);
    void addCell(PickerCell* cell);
    /// Shows the popup at globalPos, kept on the screen, with the mark and
    /// the focus on the cell at current (the first cell's focus for -1).
    void showAt(const QPoint& globalPos, int current);
    /// The cell at index was chosen; the popup is closed already, so a
    /// receiver may open it again.
    virtual void chosen(int index) = 0;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);

    int columns_;
    QGridLayout* grid_;
    QList<QAbstractButton*> cells_;
};

} // namespace skyreef
