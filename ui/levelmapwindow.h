#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace skyreef {

class EditSession;
class LevelMapWindow;

/// What one cell of the map shows: a tile code and its two marks.
struct MapCellState {
    std::optional<std::uint8_t> code; // none before anything is shown
    bool unsaved = false;             // edited and not in the file yet
    bool changed = false;             // differs from the clean original
    bool operator==(const MapCellState&) const = default;
};

/// One tile of one level in the map: its thumbnail, a frame when it is
/// unsaved, a dot when it differs from the original, and the cell cursor.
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
    /// The thumbnail as drawn, for tests.
    const QImage& thumbnail() const { return thumbnail_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int level_, slot_;
    LevelMapWindow* map_;
    MapCellState state_;
    QImage thumbnail_;
    bool cursor_ = false;
};

/// One level's column: its heading (a button named "Level L" that loads
/// the level) over its eight cells, slot 1 at the bottom.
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

/// The separate "Level map" window: every level of the document, edited in
/// place. It draws itself from the session and reports what the user does;
/// the main window runs the commands.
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

    /// 1.0 to 3.0 times the small pictures, in steps of a half.
    void setZoom(double zoom);
    double zoom() const { return zoom_; }

    /// The cell cursor: moved by a click or the arrow keys. Keys scroll
    /// the cell into view; a click does not, or the second click of a
    /// double-click would land on the cell scrolled under the pointer.
    void moveCursorTo(int level, int slot, bool scroll = true);
    MapCell* cursorCell() const { return cell(cursorLevel_, cursorSlot_); }

    LevelColumn* column(int level) const { return columns_[level - 1]; }
    MapCell* cell(int level, int slot) const { return column(level)->cell(slot); }
    QLabel* problem() const { return problem_; }

    // What the cells report; the main window connects to the signals.
    void onCellKey(MapCell* cell, QKeyEvent* event);
    void onCellClicked(MapCell* cell);
    void onCellStepped(MapCell* cell);
    void onCellMenu(MapCell* cell, const QPoint& globalPos);

signals:
    void levelClicked(int level);
    void cellStepped(int level, int slot);
    void cellMenuAsked(int level, int slot, const QPoint& globalPos);

private:
    /// The map's picture of a code, read once; raises when there is none.
    const QImage& thumbnailFor(std::uint8_t code);
    /// Shows a cell's state; raises what reading the thumbnail raises, after
    /// showing the cell's code and marks.
    void showCell(int level, int slot, const MapCellState& state);
    /// The line that warns of an image not laid out as the game; hidden
    /// when notice is empty.
    void showNotice(const QString& notice);
    void setCurrentLevel(int level);

    const EditSession& session_;
    QHash<int, QImage> thumbnails_; // by code
    std::array<LevelColumn*, 32> columns_{};
    QLabel* problem_ = nullptr;
    QLabel* notice_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    double zoom_ = 1.0;
    int cursorLevel_ = 1, cursorSlot_ = 1;
};

} // namespace skyreef
