/*
 * Shows every level's tile strip as a scrollable grid of cells, one column per level with slot 1
 * at the bottom, beside a palette of brush tiles, and turns clicks, drags and keys into requests.
 * MapCell, LevelColumn and BrushButton hold only display state and pass their input to
 * LevelMapWindow, which keeps the cursor, the selection anchor, the brush and the drag stroke. The
 * window reads tile codes and marks from the EditSession it holds and emits signals for painting,
 * stepping, filling, pasting and moving levels rather than changing tiles itself. Cells show the
 * session's current state only after refresh runs while the window is visible. moveCursorTo drops
 * any selection, so code that keeps one sets the anchor after calling it.
 */
#include "levelmapwindow.h"

#include "editsession.h"
#include "levelmap.h"
#include "mapfit.h"
#include "romvalues.h"
#include "tilecodes.h"
#include "toolkitvalues.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace skyreef {

namespace {

// Pen width, in pixels, of both the unsaved frame on a cell and the highlight around the current
// level's heading.
constexpr int kFrame = 3;         // the level box's highlight, around the column
// Twelve per row puts the 23 brush codes into two grid rows: codes 0 to 11 on the first and 12 to
// 22 on the second. onBrushKey steps by this for Up and Down.
constexpr int kBrushColumns = 12; // the palette's tiles per row
// Hex 00 to 16 is codes 0 to 22; a brush code at or above this count has no button and shows in
// the Other field instead.
constexpr int kBrushCodes = 23;   // 00 .. 16, the codes of the double-click ring
const QColor kUnsavedColour(255, 120, 0);
const QColor kChangedColour(0, 150, 255);
const QColor kLevelColour(255, 200, 0);
const QColor kWarningColour(220, 0, 0);
// Translucent, so the tile under a selected cell still shows through the tint.
const QColor kSelectionColour(40, 120, 255, 90);

// Empty text for a state that carries no code.
QString CodeText(const MapCellState& state) {
    return state.code ? QString::fromStdString(TileCodeText(*state.code)) : QString();
}

// Used both as the accessible name and as the tooltip's first line, so the marks drawn in colour
// are also spoken.
QString CellName(int level, int slot, const MapCellState& state) {
    QString name = QStringLiteral("Level %1 slot %2: %3").arg(level).arg(slot).arg(CodeText(state));
    if (state.unsaved) {
        name += QStringLiteral(", unsaved");
    }
    if (state.changed) {
        name += QStringLiteral(", changed from the original");
    }
    if (state.warns) {
        name += QStringLiteral(", would not work in this level");
    }
    return name;
}

QString CodeName(std::uint8_t code) {
    return QString::fromStdString(TileCodeText(code));
}

} // namespace

// ---- cells ----

MapCell::MapCell(int level, int slot, LevelMapWindow* map, QWidget* parent)
    : QWidget(parent), level_(level), slot_(slot), map_(map) {
    setObjectName(QStringLiteral("MapCell%1_%2").arg(level).arg(slot));
    setAccessibleName(QStringLiteral("Level %1 slot %2").arg(level).arg(slot));
    // Click focus until setCursor makes this cell the grid's one tab stop.
    setFocusPolicy(Qt::ClickFocus);
}

void MapCell::setState(const MapCellState& state, const QImage& thumbnail) {
    // refresh sets every cell at once; an equal state with the same image data (cached thumbnails
    // share a cache key) skips the text updates and the repaint.
    if (state == state_ && thumbnail.cacheKey() == thumbnail_.cacheKey()) {
        return;
    }
    state_ = state;
    thumbnail_ = thumbnail;
    setAccessibleName(CellName(level_, slot_, state_));
    setToolTip(CellName(level_, slot_, state_) +
               QStringLiteral("\nOrange frame: not saved yet. Blue dot: differs from the "
                              "original.\nDouble-click or Space: next tile. Right-click or "
                              "Return: choose a tile."));
    update(); // this cell only
}

void MapCell::setCursor(bool on) {
    if (cursor_ != on) {
        cursor_ = on;
        // Only the cursor's cell is a tab stop: Tab reaches the grid once,
        // the arrows move within it.
        setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
        update();
    }
}

void MapCell::setSelected(bool on) {
    if (selected_ != on) {
        selected_ = on;
        update();
    }
}

// Layers from the bottom up: the picture or, without one, a grey box with the code; then the
// selection tint, the orange frame, the blue dot at the top right, the red corner at the bottom
// left, and the dashed cursor innermost.
void MapCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (thumbnail_.isNull()) {
        painter.fillRect(rect(), Qt::darkGray);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, CodeText(state_));
    } else {
        painter.drawImage(rect(), thumbnail_);
    }
    if (selected_) {
        painter.fillRect(rect(), kSelectionColour);
    }
    if (state_.unsaved) {
        painter.setPen(QPen(kUnsavedColour, kFrame));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    if (state_.changed) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(kChangedColour);
        // The radius grows with the cell: a cell 70 pixels wide gives 70 / 14 = 5, centred 10
        // pixels in from the top right corner. Narrow cells keep 3.
        const int r = std::max(3, width() / 14);
        painter.drawEllipse(QPoint(width() - r - 5, r + 5), r, r);
    }
    if (state_.warns) {
        // A red corner at the bottom left, clear of the other marks.
        const int r = std::max(6, width() / 5);
        // A right-angled triangle with legs r long: at width 70, r is 14. Below 30 pixels wide,
        // the 6 pixel minimum holds.
        const QPoint corner[] = {QPoint(0, height()), QPoint(r, height()), QPoint(0, height() - r)};
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(kWarningColour);
        painter.drawPolygon(corner, 3);
    }
    if (cursor_) {
        // White when the cell has focus and grey otherwise, so the cursor stays visible while
        // focus is elsewhere.
        painter.setPen(QPen(hasFocus() ? Qt::white : Qt::gray, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}

void MapCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A global position, so the window can follow the stroke across cells whichever cell
        // receives the events.
        map_->onCellPressed(this, event->modifiers(), event->globalPosition().toPoint());
    }
    QWidget::mousePressEvent(event);
}

void MapCell::mouseMoveEvent(QMouseEvent* event) {
    // The cell pressed keeps the pointer while the button is down.
    if (event->buttons() & Qt::LeftButton) {
        // A global position, since the pressed cell's own coordinates do not say which cell is
        // under the pointer now.
        map_->onCellDragged(event->globalPosition().toPoint());
    }
}

void MapCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Ends the stroke; later moves emit nothing until the next press with a brush.
        map_->onCellReleased();
    }
}

void MapCell::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The second press of a Ctrl or Shift double-click does what its first did.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Shift+double-click, for example, extends the selection to the same cell again, which
        // leaves it as the first press did.
        map_->onCellPressed(this, event->modifiers(), event->globalPosition().toPoint());
    } else {
        // A plain double-click has already been a press, so with a brush the cell is painted a
        // second time.
        map_->onCellStepped(this);
    }
}

void MapCell::keyPressEvent(QKeyEvent* event) {
    // Every key goes to the window, which accepts it or ignores it.
    map_->onCellKey(this, event);
}

void MapCell::contextMenuEvent(QContextMenuEvent* event) {
    // Moving the cursor drops any selection before the menu for this cell is asked for.
    map_->moveCursorTo(level_, slot_, false);
    map_->onCellMenu(this, event->globalPos());
}

// ---- columns ----

LevelColumn::LevelColumn(int level, LevelMapWindow* map, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Level%1").arg(level));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    heading_ = new QPushButton(QString::number(level), this);
    heading_->setObjectName(QStringLiteral("LevelHeading%1").arg(level));
    // The heading alone carries the level's name: it is what loads the level.
    heading_->setAccessibleName(QStringLiteral("Level %1").arg(level));
    heading_->setToolTip(QStringLiteral("Load level %1 into the slots").arg(level));
    heading_->setFlat(true);
    heading_->setFixedHeight(kMapHeadingHeight);
    heading_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The heading only emits levelClicked; the highlight follows the session's level when refresh
    // next runs.
    connect(heading_, &QPushButton::clicked, map, [map, level] { emit map->levelClicked(level); });
    connect(heading_, &QWidget::customContextMenuRequested, map,
            [this, map, level](const QPoint& at) {
                map->onHeadingMenu(level, heading_->mapToGlobal(at));
            });
    layout->addWidget(heading_);
    // Added from the top down, starting at StripLength, so slot 1 ends up at the bottom; cells_ is
    // still indexed by slot - 1.
    for (int slot = StripLength; slot >= 1; --slot) {
        cells_[slot - 1] = new MapCell(level, slot, map, this);
        layout->addWidget(cells_[slot - 1]);
    }
    // Gives the column a size at zoom 1; LevelMapWindow::setZoom resizes it when the zoom changes.
    setZoom(1.0);
}

void LevelColumn::setZoom(double zoom) {
    const QSize cell = mapCellSize(zoom);
    for (MapCell* c : cells_) {
        c->setFixedSize(cell);
    }
    heading_->setFixedWidth(cell.width());
    // Narrow columns keep their two digits in view; wider ones the column's font.
    QFont font = this->font();
    // Below 40 pixels wide the heading uses a 9 pixel font; otherwise the column's font is set
    // back, undoing a smaller one left from an earlier zoom.
    if (cell.width() < 40) {
        font.setPixelSize(9);
    }
    heading_->setFont(font);
    // Fixed, so that the strip's fixed-size row adds up exactly: the heading plus StripLength
    // cells.
    setFixedSize(cell.width(), kMapHeadingHeight + StripLength * cell.height());
}

void LevelColumn::setHighlighted(bool on) {
    if (highlighted_ != on) {
        highlighted_ = on;
        // Only the heading strip is repainted, because the cells cover the rest of the column.
        update(0, 0, width(), kMapHeadingHeight); // the frame is around the heading only
        heading_->setStyleSheet(on ? QStringLiteral("font-weight: bold") : QString());
    }
}

void LevelColumn::paintEvent(QPaintEvent*) {
    if (highlighted_) {
        // Around the heading, where the cells leave room for it.
        QPainter painter(this);
        painter.setPen(QPen(kLevelColour, kFrame));
        // Inset by 1 and 2 pixels so that the 3 pixel pen stays inside the heading's area.
        painter.drawRect(QRect(0, 0, width(), kMapHeadingHeight).adjusted(1, 1, -2, -2));
    }
}

// ---- the brush palette ----

BrushButton::BrushButton(std::uint8_t code, LevelMapWindow* map, QWidget* parent)
    : QToolButton(parent), code_(code), map_(map) {
    // The code's text names the button, its accessible name and its label alike.
    const QString text = CodeName(code);
    setObjectName(QStringLiteral("Brush") + text);
    setAccessibleName(QStringLiteral("Tile ") + text);
    setToolTip(QStringLiteral("Tile %1: paint with it. Click it again or press Escape: no brush.")
                   .arg(text));
    setText(text);
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(mapCellSize(0.375));
    // Sized for its picture before the picture is read: the map is fitted
    // to the screen before it first draws.
    QPixmap blank(iconSize());
    blank.fill(Qt::transparent);
    setIcon(blank);
    QFont small = font();
    small.setPixelSize(9);
    setFont(small);
    // Only tile 00 is a tab stop at first; onBrushFocused moves the stop to whichever button last
    // had focus.
    setFocusPolicy(code == 0 ? Qt::StrongFocus : Qt::ClickFocus);
}

void BrushButton::keyPressEvent(QKeyEvent* event) {
    // The window handles arrows and Return and ignores everything else, which then reaches the
    // button itself, so Space still clicks it.
    map_->onBrushKey(this, event);
    if (!event->isAccepted()) {
        QToolButton::keyPressEvent(event);
    }
}

void BrushButton::focusInEvent(QFocusEvent* event) {
    map_->onBrushFocused(this);
    QToolButton::focusInEvent(event);
}

// ---- the window ----

LevelMapWindow::LevelMapWindow(const EditSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session) {
    setObjectName("LevelMap");
    setWindowTitle(QStringLiteral("Level map"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    // Colours come from the same constants the cells draw with, so the legend matches the marks.
    auto* legend = new QLabel(
        QStringLiteral("<span style='color:%1'>&#9632;</span> frame: not saved yet &nbsp; "
                       "<span style='color:%2'>&#9679;</span> dot: differs from the original "
                       "&nbsp; Double-click: next tile, right-click: choose, number: load the "
                       "level. Ctrl++ / Ctrl+- zoom.")
            .arg(kUnsavedColour.name(), kChangedColour.name()),
        this);
    legend->setObjectName("LevelMapLegend");
    legend->setWordWrap(true);
    layout->addWidget(legend);

    // The palette: the ring's tiles, any other code, and Fill.
    palette_ = new QWidget(this);
    palette_->setObjectName("BrushPalette");
    auto* paletteRow = new QHBoxLayout(palette_);
    paletteRow->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    for (int code = 0; code < kBrushCodes; ++code) {
        auto* button = new BrushButton(static_cast<std::uint8_t>(code), this, palette_);
        brushButtons_[code] = button;
        connect(button, &QToolButton::clicked, this, [this, code] {
            // Clicking the current brush clears it. The button toggles its own check first;
            // showBrush then sets every button's check from brush_, so they agree.
            setBrush(brush_ == code ? std::nullopt : std::optional<std::uint8_t>(code));
        });
        grid->addWidget(button, code / kBrushColumns, code % kBrushColumns);
    }
    paletteRow->addLayout(grid);
    auto* side = new QVBoxLayout;
    auto* otherLabel = new QLabel(QStringLiteral("Other:"), palette_);
    brushCode_ = new QLineEdit(palette_);
    brushCode_->setObjectName("BrushCode");
    brushCode_->setAccessibleName(QStringLiteral("Other tile code"));
    brushCode_->setToolTip(QStringLiteral("Two hex digits, then Return: paint with that code"));
    // Allows one or two hex digits, and also an empty field while the user types.
    brushCode_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{1,2}")), brushCode_));
    brushCode_->setMaximumWidth(36);
    otherLabel->setBuddy(brushCode_);
    connect(brushCode_, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        // Parsed as hex, so 1F gives 31; an empty field fails and leaves the brush as it was.
        const int code = brushCode_->text().toInt(&ok, 16);
        if (ok) {
            // Any code from 0 to 255 can become the brush; one of the 23 palette codes also checks
            // its button.
            setBrush(static_cast<std::uint8_t>(code));
        }
    });
    fillButton_ = new QPushButton(QStringLiteral("Fill"), palette_);
    fillButton_->setObjectName("FillButton");
    fillButton_->setToolTip(QStringLiteral("Fill the selection with the brush (Ctrl+Return)"));
    connect(fillButton_, &QPushButton::clicked, this, &LevelMapWindow::fillSelection);
    brushLabel_ = new QLabel(palette_);
    brushLabel_->setObjectName("BrushLabel");
    // Wide enough for the longest brush text, so the row does not jump as the brush changes.
    brushLabel_->setMinimumWidth(brushLabel_->fontMetrics().horizontalAdvance("Brush: 00") + 4);
    auto* other = new QHBoxLayout;
    other->addWidget(otherLabel);
    other->addWidget(brushCode_);
    other->addStretch(1);
    auto* fill = new QHBoxLayout;
    fill->addWidget(fillButton_);
    fill->addWidget(brushLabel_);
    fill->addStretch(1);
    side->addLayout(other);
    side->addLayout(fill);
    paletteRow->addSpacing(8);
    paletteRow->addLayout(side);
    paletteRow->addStretch(1);
    layout->addWidget(palette_);
    auto* help = new QLabel(
        QStringLiteral("With a tile chosen: click or drag paints, Ctrl+click or I takes a "
                       "cell's tile. Shift+click or Shift+arrows select; Ctrl+C / Ctrl+V copy "
                       "and paste; Alt+Left / Alt+Right move a level. Ctrl+0 fits the window."),
        this);
    help->setObjectName("LevelMapBrushHelp");
    help->setWordWrap(true);
    layout->addWidget(help);

    notice_ = new QLabel(this);
    notice_->setObjectName("LevelMapNotice");
    notice_->setWordWrap(true);
    notice_->hide();
    layout->addWidget(notice_);
    problem_ = new QLabel(this);
    problem_->setObjectName("LevelMapProblem");
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);
    message_ = new QLabel(this);
    message_->setObjectName("LevelMapMessage");
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);

    // Parentless until setWidget takes it. Its row is fixed-size, so the strip is exactly as wide
    // as its columns, and the scroll area, which does not resize it, scrolls over it.
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setSizeConstraint(QLayout::SetFixedSize);
    for (int level = 1; level <= LevelCount; ++level) {
        columns_[level - 1] = new LevelColumn(level, this, strip);
        row->addWidget(columns_[level - 1]);
    }
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(strip);
    scroll_->setWidgetResizable(false);
    layout->addWidget(scroll_, 1);

    // Each shortcut is an action on this window with window context, so it works while any widget
    // in the window has focus, without a cell passing the key on.
    auto addKeys = [this](const QList<QKeySequence>& keys, const std::function<void()>& f) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, f);
        addAction(action);
    };
    // Ctrl+= also zooms in, because on many layouts + needs Shift on that key.
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
            [this] { zoomIn(); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoomOut(); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { zoomToFit(); });
    // This window's own: the main window's text boxes keep theirs.
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_C)}, [this] { copySelection(); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_V)}, [this] { pasteClipboard(); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
            [this] { fillSelection(); });

    // The first cursor cell becomes the grid's tab stop, through which Tab reaches the cells.
    cell(1, 1)->setCursor(true);
    showBrush();
    // A screen's width of levels at a time; the rest scrolls.
    resize(16 * MapThumbWidth + 40, MapHeight + 120);
}

// Thumbnails are cached per code and built from the session on first use. If building throws,
// nothing is cached, so a later refresh tries again. Each caller uses the returned reference at
// once.
const QImage& LevelMapWindow::thumbnailFor(std::uint8_t code) {
    auto it = thumbnails_.find(code);
    if (it == thumbnails_.end()) {
        it = thumbnails_.insert(code, toQImage(session_.MapThumbnail(code)));
    }
    return *it;
}

void LevelMapWindow::showCell(int level, int slot, const MapCellState& state) {
    try {
        // A cell without a code is drawn with code 0's picture, though its text stays empty.
        cell(level, slot)->setState(state, thumbnailFor(state.code.value_or(0)));
    } catch (...) {
        // Without its picture the cell still shows its code and marks.
        cell(level, slot)->setState(state, QImage());
        // Rethrown so that refresh can report the failure after this cell is drawn without a
        // picture.
        throw;
    }
}

void LevelMapWindow::refresh() {
    // A hidden window is not updated; a later refresh while it is visible brings every cell up to
    // date.
    if (!isVisible()) {
        return;
    }
    showNotice(QString::fromStdString(session_.ImageNotice()));
    setCurrentLevel(session_.Level());
    loadBrushPictures();
    // Every other cell is drawn past a failing picture; the first failure is told.
    QString failure;
    for (int level = 1; level <= LevelCount; ++level) {
        for (int slot = 1; slot <= StripLength; ++slot) {
            const ValueId id = ValueId::Tile(level, slot);
            const std::uint8_t code = session_.TileCode(level, slot);
            try {
                // The fourth mark is set when TileWarning returns any text for this code in this
                // level.
                showCell(level, slot,
                         {code, session_.IsUnsaved(id), session_.DiffersFromOriginal(id),
                          !TileWarning(level, code).empty()});
            } catch (const std::exception& e) {
                if (failure.isEmpty()) {
                    failure = QString::fromStdString(ErrorText(e));
                }
            }
        }
    }
    if (failure.isEmpty()) {
        problem_->hide();
    } else {
        problem_->setText(QStringLiteral("The map cannot show this image: ") + failure);
        problem_->show();
    }
}

void LevelMapWindow::loadBrushPictures() {
    if (brushPictures_) {
        return;
    }
    // Set before loading, so a picture that fails is not tried again on later refreshes, and its
    // button keeps the blank icon.
    brushPictures_ = true;
    for (BrushButton* button : brushButtons_) {
        try {
            button->setIcon(QIcon(QPixmap::fromImage(thumbnailFor(button->code()))));
        } catch (const std::exception&) {
            // The button keeps its code alone; the cells tell of the picture.
        }
    }
}

void LevelMapWindow::showNotice(const QString& notice) {
    // Text is set only when it differs, so an unchanged notice does not relayout the word-wrapped
    // label on every refresh.
    if (notice_->text() != notice) {
        notice_->setText(notice);
    }
    notice_->setVisible(!notice.isEmpty());
}

void LevelMapWindow::showMessage(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void LevelMapWindow::setCurrentLevel(int level) {
    // Exactly the column of the given level is highlighted; a level out of range highlights none.
    for (int k = 1; k <= LevelCount; ++k) {
        columns_[k - 1]->setHighlighted(k == level);
    }
}

// ---- zoom and place ----

void LevelMapWindow::setZoom(double zoom) {
    // The request is first snapped with nearestMapZoom; the same step again changes nothing.
    zoom = nearestMapZoom(zoom);
    if (zoom == zoom_) {
        return;
    }
    zoom_ = zoom;
    for (LevelColumn* column : columns_) {
        column->setZoom(zoom_);
    }
    // The strip's fixed-size layout is resized to the new columns before the view scrolls to keep
    // the cursor cell in sight.
    scroll_->widget()->adjustSize();
    scroll_->ensureWidgetVisible(cursorCell());
}

void LevelMapWindow::zoomIn() {
    // The first step strictly above the current zoom; at the top step there is none, and the zoom
    // stays.
    const auto next = std::upper_bound(kMapZoomSteps.begin(), kMapZoomSteps.end(), zoom_);
    if (next != kMapZoomSteps.end()) {
        setZoom(*next);
    }
}

void LevelMapWindow::zoomOut() {
    // The first step not below the current zoom; the one before it is the largest step below. At
    // the smallest step nothing happens.
    const auto at = std::lower_bound(kMapZoomSteps.begin(), kMapZoomSteps.end(), zoom_);
    if (at != kMapZoomSteps.begin()) {
        setZoom(*(at - 1));
    }
}

QSize LevelMapWindow::chrome() const {
    // Measured at the narrowest width the levels take, where the word-wrapped
    // lines are tallest, so that what fits here fits at any wider one.
    const int narrowest = mapGridSize(kMapZoomSteps.front()).width();
    const QMargins margins = layout()->contentsMargins();
    // The scroll area's frame on both sides, plus two pixels.
    const int frame = 2 * scroll_->frameWidth() + 2;
    QSize size(margins.left() + margins.right() + frame, margins.top() + margins.bottom() + frame);
    // Adds every visible widget except the scroll area, each with the layout's spacing after it.
    // For example, a wrapped label 20 pixels high at the narrowest width, with spacing 6, adds 26.
    for (int k = 0; k < layout()->count(); ++k) {
        QWidget* widget = layout()->itemAt(k)->widget();
        if (!widget || widget == scroll_ || widget->isHidden()) {
            continue;
        }
        size.rheight() += (widget->hasHeightForWidth() ? widget->heightForWidth(narrowest)
                                                       : widget->sizeHint().height()) +
                          layout()->spacing();
    }
    return size;
}

void LevelMapWindow::zoomToFit() {
    // Falls back to the smallest step when no zoom fits the current window size.
    setZoom(largestFittingZoom(size(), chrome()).value_or(kMapZoomSteps.front()));
}

namespace {

/// The decoration around a window: its own once shown, else its owner's.
QMargins FrameMargins(const QWidget& window) {
    const QWidget* shown = &window;
    // Before this window is shown its frame is not known, so the owner window's decoration stands
    // for it.
    if (!window.isVisible() && window.parentWidget()) {
        shown = window.parentWidget()->window();
    }
    const QRect frame = shown->frameGeometry();
    const QRect inner = shown->geometry();
    // The thickness of each side's decoration: the inner edge minus the outer one.
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QRect AvailableAround(const QPoint& point) {
    // A point off every screen falls back to the primary screen; with no screen at all, the empty
    // rectangle tells callers to skip fitting.
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void LevelMapWindow::placeFitted(const QRect& mainFrame) {
    const QRect screen = AvailableAround(mainFrame.center());
    if (screen.isEmpty()) {
        return; // no screen to fit: the window system places it
    }
    // Shown before chrome() is measured, since chrome counts only widgets that are not hidden.
    showNotice(QString::fromStdString(session_.ImageNotice())); // its line takes room too
    const MapPlace place = fitLevelMap(screen, mainFrame, chrome(), FrameMargins(*this));
    // Zoom first, then geometry, both taken from the one fit.
    setZoom(place.zoom);
    setGeometry(place.geometry);
}

void LevelMapWindow::restorePlace(const QRect& geometry, double zoom) {
    const QRect screen = AvailableAround(geometry.center());
    // The zoom is set before the minimum size hint is read for the geometry.
    setZoom(zoom);
    // Kept on the screen at the size it will really have: no smaller than
    // its controls need, which differs between systems' fonts.
    QRect wanted = geometry;
    // Each dimension grows separately: a saved 300 x 200 with a minimum of 400 x 150 becomes 400 x
    // 200.
    wanted.setSize(geometry.size().expandedTo(minimumSizeHint()));
    setGeometry(screen.isEmpty() ? wanted : keepOnScreen(wanted, screen, FrameMargins(*this)));
}

// ---- cursor and selection ----

void LevelMapWindow::moveCursorTo(int level, int slot, bool scroll) {
    // Moves out of range are clamped, so Left at level 1 stays on level 1.
    level = std::clamp(level, 1, LevelCount);
    slot = std::clamp(slot, 1, StripLength);
    // Any move drops the selection; extendSelectionTo puts its anchor back after calling this.
    if (anchor_) {
        anchor_.reset();
        showSelection();
    }
    // The old cell gives up the tab stop before the new one takes it.
    cursorCell()->setCursor(false);
    cursorLevel_ = level;
    cursorSlot_ = slot;
    MapCell* cell = cursorCell();
    cell->setCursor(true);
    cell->setFocus(Qt::OtherFocusReason);
    if (scroll) {
        scroll_->ensureWidgetVisible(cell);
    }
}

void LevelMapWindow::extendSelectionTo(int level, int slot) {
    // The first Shift move anchors where the cursor stood, and later ones keep that anchor. For
    // example, with the cursor at level 3 slot 5, Shift+Right anchors (3, 5), moves the cursor to
    // (4, 5) and selects both cells.
    const auto anchor = anchor_.value_or(std::pair{cursorLevel_, cursorSlot_});
    moveCursorTo(level, slot);
    anchor_ = anchor;
    showSelection();
}

// Levels run on the x axis and slots on the y axis, with both corners inclusive. Without an anchor
// the rectangle is empty and contains no cell.
QRect LevelMapWindow::selection() const {
    if (!anchor_) {
        return {};
    }
    return QRect(
        QPoint(std::min(anchor_->first, cursorLevel_), std::min(anchor_->second, cursorSlot_)),
        QPoint(std::max(anchor_->first, cursorLevel_), std::max(anchor_->second, cursorSlot_)));
}

void LevelMapWindow::clearSelection() {
    anchor_.reset();
    showSelection();
}

void LevelMapWindow::showSelection() {
    const QRect selected = selection();
    for (int level = 1; level <= LevelCount; ++level) {
        for (int slot = 1; slot <= StripLength; ++slot) {
            // Every cell is set, but setSelected repaints only the cells whose mark changes.
            cell(level, slot)->setSelected(selected.contains(level, slot));
        }
    }
}

// ---- the brush ----

void LevelMapWindow::setBrush(std::optional<std::uint8_t> code) {
    brush_ = code;
    showBrush();
}

// A code from 0 to 22 checks its button, and a larger code shows in the Other field. For a palette
// code, the field is cleared unless the user is typing in it.
void LevelMapWindow::showBrush() {
    for (BrushButton* button : brushButtons_) {
        button->setChecked(brush_ == button->code());
    }
    const bool other = brush_ && *brush_ >= kBrushCodes;
    if (other) {
        brushCode_->setText(CodeName(*brush_));
    } else if (!brushCode_->hasFocus()) {
        brushCode_->clear();
    }
    brushLabel_->setText(brush_ ? QStringLiteral("Brush: ") + CodeName(*brush_)
                                : QStringLiteral("No brush"));
    // Fill needs a brush.
    fillButton_->setEnabled(brush_.has_value());
}

void LevelMapWindow::onBrushFocused(BrushButton* focused) {
    // The palette is one tab stop, where the focus last was in it.
    for (BrushButton* button : brushButtons_) {
        // Exactly one button is a tab stop at a time, so Tab leaves the palette instead of walking
        // all 23 buttons.
        button->setFocusPolicy(button == focused ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Arrows move focus through the grid by code. Right from 11 goes to 12, at the start of the next
// row, and Down from 5 goes to 17. Down from 15 would be 27, past the last code, so focus stays,
// though the key is still accepted.
void LevelMapWindow::onBrushKey(BrushButton* button, QKeyEvent* event) {
    int code = button->code();
    switch (event->key()) {
    case Qt::Key_Left:
        --code;
        break;
    case Qt::Key_Right:
        ++code;
        break;
    case Qt::Key_Up:
        code -= kBrushColumns;
        break;
    case Qt::Key_Down:
        code += kBrushColumns;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return toggles the brush as a click would.
        button->click();
        event->accept();
        return;
    default:
        event->ignore(); // Space is the button's own; Escape goes to the window
        return;
    }
    if (code >= 0 && code < kBrushCodes) {
        brushButtons_[code]->setFocus(Qt::TabFocusReason);
    }
    event->accept();
}

void LevelMapWindow::takeBrushFrom(MapCell* cell) {
    // Sets the brush to whatever code the session holds there, including codes outside the
    // palette.
    setBrush(session_.TileCode(cell->level(), cell->slot()));
}

void LevelMapWindow::paintAt(MapCell* cell) {
    // Callers check brush_ first. The window changes no tile itself; the cells show the result
    // when refresh reads the session again.
    emit strokeStarted(cell->level(), cell->slot(), *brush_);
}

// ---- what the cells report ----

MapCell* LevelMapWindow::cellAt(const QPoint& globalPos) const {
    // Cells scrolled out of view are not under the pointer, whatever lies there.
    QWidget* view = scroll_->viewport();
    // Positions outside the viewport give no cell, even where the strip extends beneath them.
    if (!view->rect().contains(view->mapFromGlobal(globalPos))) {
        return nullptr;
    }
    QWidget* strip = scroll_->widget();
    // childAt can also return a heading or a column; only a MapCell counts.
    return qobject_cast<MapCell*>(strip->childAt(strip->mapFromGlobal(globalPos)));
}

void LevelMapWindow::onCellPressed(MapCell* cell, Qt::KeyboardModifiers modifiers,
                                   const QPoint& globalPos) {
    // Shift only moves the selection's end; it neither paints nor takes a brush.
    if (modifiers & Qt::ShiftModifier) {
        extendSelectionTo(cell->level(), cell->slot());
        return;
    }
    // Moving the cursor drops any selection before Ctrl takes a tile or the brush paints.
    moveCursorTo(cell->level(), cell->slot(), false);
    if (modifiers & Qt::ControlModifier) {
        takeBrushFrom(cell);
        return;
    }
    if (brush_) {
        // The stroke starts here, and onCellDragged continues it until the release.
        strokeCell_ = cell;
        strokePos_ = globalPos;
        paintAt(cell);
    }
}

void LevelMapWindow::onCellDragged(const QPoint& globalPos) {
    if (!strokeCell_ || !brush_) {
        return;
    }
    // Every cell on the way, however fast the pointer went.
    const QPoint from = strokePos_;
    const QPoint step = globalPos - from;
    // One point is sampled per third of the smaller cell side, at least one pixel apart. For
    // example, 60 x 45 cells give 15; a jump of 100 right and 20 down, Manhattan length 120, is
    // checked at 8 points about 12.5 by 2.5 pixels apart, rounded.
    const int spacing = std::max(1, std::min(cursorCell()->width(), cursorCell()->height()) / 3);
    const int samples = std::max(1, step.manhattanLength() / spacing);
    for (int k = 1; k <= samples; ++k) {
        MapCell* cell = cellAt(from + step * k / samples);
        // Only a change of cell emits, so moving within one cell emits nothing; a cell can be
        // entered again after the stroke has passed through another.
        if (cell && cell != strokeCell_) {
            strokeCell_ = cell;
            emit strokeEntered(cell->level(), cell->slot(), *brush_);
        }
    }
    // The next drag samples onward from here.
    strokePos_ = globalPos;
}

void LevelMapWindow::onCellReleased() {
    strokeCell_ = nullptr;
}

void LevelMapWindow::onCellStepped(MapCell* cell) {
    // The cell stepped is where the cursor stands, whatever the first click did.
    moveCursorTo(cell->level(), cell->slot(), false);
    if (brush_) {
        paintAt(cell); // a double-click paints as a click does
    } else {
        emit cellStepped(cell->level(), cell->slot());
    }
}

void LevelMapWindow::onCellMenu(MapCell* cell, const QPoint& globalPos) {
    emit cellMenuAsked(cell->level(), cell->slot(), globalPos);
}

void LevelMapWindow::onCellKey(MapCell* cell, QKeyEvent* event) {
    const int level = cell->level();
    const int slot = cell->slot();
    // Keypad arrows and keypad Enter count as the plain keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // With Shift, each move extends the selection instead of dropping it.
    auto go = [&](int toLevel, int toSlot) {
        if (shift) {
            extendSelectionTo(toLevel, toSlot);
        } else {
            moveCursorTo(toLevel, toSlot);
        }
    };
    switch (event->key()) {
    case Qt::Key_Left:
        if (alt) {
            moveLevel(level, -1);
        } else {
            go(level - 1, slot);
        }
        break;
    case Qt::Key_Right:
        if (alt) {
            moveLevel(level, +1);
        } else {
            go(level + 1, slot);
        }
        break;
    case Qt::Key_Up: // slot 1 is at the bottom
        go(level, slot + 1);
        break;
    case Qt::Key_Down:
        go(level, slot - 1);
        break;
    // Space does what a plain double-click does: paint with a brush, or else step the tile.
    case Qt::Key_Space:
        if (brush_) {
            paintAt(cell);
        } else {
            emit cellStepped(level, slot);
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Return fills; plain Return opens the tile menu, as the Menu key does.
        if (modifiers & Qt::ControlModifier) {
            fillSelection();
            break;
        }
        [[fallthrough]];
    case Qt::Key_Menu:
        // The menu is placed at the cell's centre, since a key gives no pointer position.
        emit cellMenuAsked(level, slot, cell->mapToGlobal(cell->rect().center()));
        break;
    case Qt::Key_I:
        if (modifiers == Qt::NoModifier) {
            takeBrushFrom(cell);
            break;
        }
        [[fallthrough]];
    default:
        // Ignored keys pass up to the parent widgets, so Escape reaches the window's
        // keyPressEvent.
        event->ignore();
        return;
    }
    event->accept();
}

void LevelMapWindow::keyPressEvent(QKeyEvent* event) {
    // Each Escape does one thing: the first press clears a selection and the next clears the
    // brush. With neither, the key goes to the base handler.
    if (event->key() == Qt::Key_Escape && (anchor_ || brush_)) {
        // The selection goes first, then the brush.
        if (anchor_) {
            clearSelection();
        } else {
            setBrush(std::nullopt);
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- clipboard, fill and levels ----

void LevelMapWindow::copySelection() {
    // Without a selection only the cursor cell is copied, as a 1 x 1 rectangle whose right and
    // bottom equal its left and top.
    const QRect area = anchor_ ? selection() : QRect(cursorLevel_, cursorSlot_, 1, 1);
    const MapBlock block =
        session_.CopyBlock({area.left(), area.top()}, {area.right(), area.bottom()});
    QGuiApplication::clipboard()->setText(QString::fromStdString(MapBlockText(block)));
    // A successful copy clears any earlier message.
    showMessage(QString());
}

void LevelMapWindow::pasteClipboard() {
    const MapBlockRead read = ReadMapBlockText(QGuiApplication::clipboard()->text().toStdString());
    // A refused read shows the reader's reason and emits nothing.
    if (!read.block) {
        showMessage(QString::fromStdString(read.refusal));
        return;
    }
    showMessage(QString());
    const int level = cursorLevel_;
    const int slot = cursorSlot_;
    // The cursor cell is the paste's lowest level and lowest slot.
    emit pasteAsked(*read.block, level, slot);
    // What was pasted stays selected, clipped as the paste was.
    moveCursorTo(level, slot, false);
    if (read.block->columns > 1 || read.block->rows > 1) {
        // The far corner is clipped to the grid: 3 columns by 2 rows pasted at level LevelCount -
        // 1, slot 4, anchor at level LevelCount, slot 5.
        anchor_ = std::pair{std::min(LevelCount, level + read.block->columns - 1),
                            std::min(StripLength, slot + read.block->rows - 1)};
        showSelection();
    }
}

void LevelMapWindow::fillSelection() {
    if (!brush_) {
        showMessage(QStringLiteral("Nothing filled: choose a tile to fill with first."));
        return;
    }
    showMessage(QString());
    const QRect area = anchor_ ? selection() : QRect(cursorLevel_, cursorSlot_, 1, 1);
    // Both corners are inclusive: a single cell sends the same level and slot twice.
    emit fillAsked(area.left(), area.top(), area.right(), area.bottom(), *brush_);
}

void LevelMapWindow::moveLevel(int level, int direction) {
    const int other = level + direction;
    // Moving level 1 left, or the last level right, does nothing.
    if (other < 1 || other > LevelCount) {
        return;
    }
    emit levelMoveAsked(level, direction);
    if (cursorLevel_ == level) {
        // moveCursorTo also drops any selection.
        moveCursorTo(other, cursorSlot_); // the cursor goes with its level
    }
}

void LevelMapWindow::onHeadingMenu(int level, const QPoint& globalPos) {
    // The menu is created once and reused for every heading.
    if (!headingMenu_) {
        headingMenu_ = new QMenu(this);
        headingMenu_->setObjectName("LevelHeadingMenu");
    }
    // clear() deletes the menu's own actions, and their connections with them, so each opening
    // holds only this level's two.
    headingMenu_->clear();
    QAction* left = headingMenu_->addAction(QStringLiteral("Move left"));
    left->setEnabled(level > 1);
    connect(left, &QAction::triggered, this, [this, level] { moveLevel(level, -1); });
    QAction* right = headingMenu_->addAction(QStringLiteral("Move right"));
    right->setEnabled(level < LevelCount);
    connect(right, &QAction::triggered, this, [this, level] { moveLevel(level, +1); });
    headingMenu_->popup(globalPos);
}

} // namespace skyreef
