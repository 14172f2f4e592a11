#pragma once

#include "mapblock.h"

#include <QHash>
#include <QImage>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;

namespace skyreef {

class EditSession;
class LevelMapWindow;

/// What one cell of the map shows: a tile code and its marks.
struct MapCellState {
    std::optional<std::uint8_t> code; // none before anything is shown
    bool unsaved = false;             // edited and not in the file yet
    bool changed = false;             // differs from the clean original
    bool warns = false;               // the tile would not work in its level
    bool operator==(const MapCellState&) const = default;
};

/// One tile of one level in the map: its thumbnail, a frame when it is
/// unsaved, a dot when it differs from the original, a corner mark when the
/// tile would not work in its level, the selection and the cell cursor.
class MapCell : public QWidget {
    Q_OBJECT
public:
    MapCell(int level, int slot, LevelMapWindow* map, QWidget* parent);
    int level() const { return level_; }
    int slot() const { return slot_; }
    const MapCellState& state() const { return state_; }
    /// Takes the state; repaints only when something changed.
    void setState(const MapCellState& state, const QImage& thumbnail);
    void setCursor(bool on);
    void setSelected(bool on);
    bool selected() const { return selected_; }
    /// The thumbnail as drawn, for tests.
    const QImage& thumbnail() const { return thumbnail_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int level_, slot_;
    LevelMapWindow* map_;
    MapCellState state_;
    QImage thumbnail_;
    bool cursor_ = false;
    bool selected_ = false;
};

/// One level's column: its heading (a button named "Level L" that loads
/// the level, with a menu to move it) over its eight cells, slot 1 at the
/// bottom.
class LevelColumn : public QWidget {
    Q_OBJECT
public:
    LevelColumn(int level, LevelMapWindow* map, QWidget* parent);
    QPushButton* heading() const { return heading_; }
    MapCell* cell(int slot) const { return cells_[slot - 1]; }
    void setHighlighted(bool on);
    bool highlighted() const { return highlighted_; }
    void setZoom(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* heading_;
    std::array<MapCell*, 8> cells_{};
    bool highlighted_ = false;
};

/// A tile of the brush palette: Left and Right (Up and Down a row) move
/// along the palette, Space or Return chooses.
class BrushButton : public QToolButton {
    Q_OBJECT
public:
    BrushButton(std::uint8_t code, LevelMapWindow* map, QWidget* parent);
    std::uint8_t code() const { return code_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    std::uint8_t code_;
    LevelMapWindow* map_;
};

/// The separate "Level map" window: every level of the document, edited in
/// place. It draws itself from the session and reports what the user does;
/// the main window runs the commands. The brush, the selection, the cursor
/// and the zoom are the window's own; the codes are the session's.
class LevelMapWindow : public QWidget {
    Q_OBJECT
public:
    explicit LevelMapWindow(const EditSession& session, QWidget* parent = nullptr);

    /// Redraws from the session while shown: the notice, the current level
    /// and every cell, unsaved edits included. A cell repaints only when
    /// what it shows changed; one whose picture fails still shows its code
    /// and marks, and the first failure is told in the problem line.
    void refresh();
    QLabel* notice() const { return notice_; }
    /// The line that says why a paste changed nothing.
    QLabel* message() const { return message_; }

    /// One of kMapZoomSteps (the nearest to the zoom asked for).
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    void zoomIn();
    void zoomOut();
    /// The largest step at which every level fits the window as it is now;
    /// the smallest when none does.
    void zoomToFit();
    /// Opens beside the main window, whose frame is given, or across the
    /// screen, at the largest step that fits (see fitLevelMap).
    void placeFitted(const QRect& mainFrame);
    /// A place, size and zoom kept from before, moved onto the screen and
    /// no larger than it.
    void restorePlace(const QRect& geometry, double zoom);
    /// What the window shows besides the levels, for fitting them.
    QSize chrome() const;

    /// The cell cursor: moved by a click or the arrow keys. Keys scroll
    /// the cell into view; a click does not, or the second click of a
    /// double-click would land on the cell scrolled under the pointer.
    /// A plain move drops the selection.
    void moveCursorTo(int level, int slot, bool scroll = true);
    MapCell* cursorCell() const { return cell(cursorLevel_, cursorSlot_); }

    /// The selection: the rectangle between its anchor and the cursor,
    /// as levels (x) and slots (y); empty when there is none.
    QRect selection() const;
    void clearSelection();

    /// The brush: the code a click paints, none when a click only moves the cursor.
    std::optional<std::uint8_t> brush() const { return brush_; }
    void setBrush(std::optional<std::uint8_t> code);
    BrushButton* brushButton(std::uint8_t code) const { return brushButtons_.at(code); }
    QLineEdit* brushCodeBox() const { return brushCode_; }
    QPushButton* fillButton() const { return fillButton_; }

    /// The selection (or the cursor's cell) to the clipboard as text.
    void copySelection();
    /// The clipboard's block at the cursor; text that is no block is refused
    /// in the message line.
    void pasteClipboard();
    /// The brush over the selection (or the cursor's cell).
    void fillSelection();

    LevelColumn* column(int level) const { return columns_[level - 1]; }
    MapCell* cell(int level, int slot) const { return column(level)->cell(slot); }
    QLabel* problem() const { return problem_; }

    // What the cells and the palette report; the main window connects to the signals.
    void onCellKey(MapCell* cell, QKeyEvent* event);
    void onCellPressed(MapCell* cell, Qt::KeyboardModifiers modifiers, const QPoint& globalPos);
    void onCellDragged(const QPoint& globalPos);
    void onCellReleased();
    void onCellStepped(MapCell* cell);
    void onCellMenu(MapCell* cell, const QPoint& globalPos);
    void onBrushKey(BrushButton* button, QKeyEvent* event);
    void onBrushFocused(BrushButton* button);
    void onHeadingMenu(int level, const QPoint& globalPos);

signals:
    void levelClicked(int level);
    void cellStepped(int level, int slot);
    void cellMenuAsked(int level, int slot, const QPoint& globalPos);
    /// A press or a key starts a stroke of the brush on a cell.
    void strokeStarted(int level, int slot, std::uint8_t code);
    /// A drag went on to another cell of the same stroke.
    void strokeEntered(int level, int slot, std::uint8_t code);
    void fillAsked(int level, int slot, int otherLevel, int otherSlot, std::uint8_t code);
    void pasteAsked(const skyreef::MapBlock& block, int level, int slot);
    void levelMoveAsked(int level, int direction);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// The map's picture of a code, read once; raises when there is none.
    const QImage& thumbnailFor(std::uint8_t code);
    /// Shows a cell's state; raises what reading the thumbnail raises, after
    /// showing the cell's code and marks.
    void showCell(int level, int slot, const MapCellState& state);
    /// The line that warns of an image not laid out as the game; hidden
    /// when notice is empty.
    void showNotice(const QString& notice);
    void showMessage(const QString& text);
    void setCurrentLevel(int level);
    void showSelection();
    void showBrush();
    /// The palette's pictures, once the session can give them.
    void loadBrushPictures();
    /// Moves the cursor keeping (or starting) the selection's anchor.
    void extendSelectionTo(int level, int slot);
    /// The cell under a point of the screen, if one is shown there.
    MapCell* cellAt(const QPoint& globalPos) const;
    void moveLevel(int level, int direction);
    void takeBrushFrom(MapCell* cell);
    void paintAt(MapCell* cell);

    const EditSession& session_;
    QHash<int, QImage> thumbnails_; // by code
    std::array<LevelColumn*, 32> columns_{};
    std::array<BrushButton*, 23> brushButtons_{};
    QLabel* problem_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* brushLabel_ = nullptr;
    QLineEdit* brushCode_ = nullptr;
    QPushButton* fillButton_ = nullptr;
    QWidget* palette_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QMenu* headingMenu_ = nullptr;
    double zoom_ = 1.0;
    int cursorLevel_ = 1, cursorSlot_ = 1;
    std::optional<std::pair<int, int>> anchor_; // the selection's other corner
    std::optional<std::uint8_t> brush_;
    bool brushPictures_ = false;
    // A stroke of the brush under way: the last cell it painted and where
    // the pointer was, so that a fast drag paints every cell it crossed.
    MapCell* strokeCell_ = nullptr;
    QPoint strokePos_;
};

} // namespace skyreef
