#include "levelmapwindow.h"

#include "editsession.h"
#include "levelmap.h"
#include "romvalues.h"
#include "tilecodes.h"
#include "toolkitvalues.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace skyreef {

namespace {

constexpr int kHeadingHeight = 22;
constexpr int kFrame = 3; // the level box's highlight, around the column
const QColor kUnsavedColour(255, 120, 0);
const QColor kChangedColour(0, 150, 255);
const QColor kLevelColour(255, 200, 0);

QString CodeText(const MapCellState& state) {
    return state.code ? QString::fromStdString(TileCodeText(*state.code)) : QString();
}

QString CellName(int level, int slot, const MapCellState& state) {
    QString name = QStringLiteral("Level %1 slot %2: %3").arg(level).arg(slot).arg(CodeText(state));
    if (state.unsaved) {
        name += QStringLiteral(", unsaved");
    }
    if (state.changed) {
        name += QStringLiteral(", changed from the original");
    }
    return name;
}

} // namespace

// ---- cells ----

MapCell::MapCell(int level, int slot, LevelMapWindow* map, QWidget* parent)
    : QWidget(parent), level_(level), slot_(slot), map_(map) {
    setObjectName(QStringLiteral("MapCell%1_%2").arg(level).arg(slot));
    setAccessibleName(QStringLiteral("Level %1 slot %2").arg(level).arg(slot));
    setFocusPolicy(Qt::ClickFocus);
}

void MapCell::setState(const MapCellState& state, const QImage& thumbnail) {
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

void MapCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (thumbnail_.isNull()) {
        painter.fillRect(rect(), Qt::darkGray);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, CodeText(state_));
    } else {
        painter.drawImage(rect(), thumbnail_);
    }
    if (state_.unsaved) {
        painter.setPen(QPen(kUnsavedColour, kFrame));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    if (state_.changed) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(kChangedColour);
        const int r = std::max(3, width() / 14);
        painter.drawEllipse(QPoint(width() - r - 5, r + 5), r, r);
    }
    if (cursor_) {
        painter.setPen(QPen(hasFocus() ? Qt::white : Qt::gray, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}

void MapCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        map_->onCellClicked(this);
    }
    QWidget::mousePressEvent(event);
}

void MapCell::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        map_->onCellStepped(this);
    }
}

void MapCell::keyPressEvent(QKeyEvent* event) {
    map_->onCellKey(this, event);
}

void MapCell::contextMenuEvent(QContextMenuEvent* event) {
    map_->onCellClicked(this);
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
    heading_->setFixedHeight(kHeadingHeight);
    connect(heading_, &QPushButton::clicked, map, [map, level] { emit map->levelClicked(level); });
    layout->addWidget(heading_);
    for (int slot = StripLength; slot >= 1; --slot) {
        cells_[slot - 1] = new MapCell(level, slot, map, this);
        layout->addWidget(cells_[slot - 1]);
    }
    setZoom(1.0);
}

void LevelColumn::setZoom(double zoom) {
    const QSize cell(qRound(MapThumbWidth * zoom), qRound(MapThumbHeight * zoom));
    for (MapCell* c : cells_) {
        c->setFixedSize(cell);
    }
    heading_->setFixedWidth(cell.width());
    setFixedSize(cell.width(), kHeadingHeight + StripLength * cell.height());
}

void LevelColumn::setHighlighted(bool on) {
    if (highlighted_ != on) {
        highlighted_ = on;
        update(0, 0, width(), kHeadingHeight); // the frame is around the heading only
        heading_->setStyleSheet(on ? QStringLiteral("font-weight: bold") : QString());
    }
}

void LevelColumn::paintEvent(QPaintEvent*) {
    if (highlighted_) {
        // Around the heading, where the cells leave room for it.
        QPainter painter(this);
        painter.setPen(QPen(kLevelColour, kFrame));
        painter.drawRect(QRect(0, 0, width(), kHeadingHeight).adjusted(1, 1, -2, -2));
    }
}

// ---- the window ----

LevelMapWindow::LevelMapWindow(const EditSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session) {
    setObjectName("LevelMap");
    setWindowTitle(QStringLiteral("Level map"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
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
    layout->addWidget(scroll_);

    auto addZoom = [this](const QList<QKeySequence>& keys, const std::function<void()>& f) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, f);
        addAction(action);
    };
    addZoom({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
            [this] { setZoom(zoom_ + 0.5); });
    addZoom({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { setZoom(zoom_ - 0.5); });
    addZoom({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { setZoom(1.0); });

    cell(1, 1)->setCursor(true);
    // A screen's width of levels at a time; the rest scrolls.
    resize(16 * MapThumbWidth + 40, MapHeight + 120);
}

const QImage& LevelMapWindow::thumbnailFor(std::uint8_t code) {
    auto it = thumbnails_.find(code);
    if (it == thumbnails_.end()) {
        it = thumbnails_.insert(code, toQImage(session_.MapThumbnail(code)));
    }
    return *it;
}

void LevelMapWindow::showCell(int level, int slot, const MapCellState& state) {
    try {
        cell(level, slot)->setState(state, thumbnailFor(state.code.value_or(0)));
    } catch (...) {
        // Without its picture the cell still shows its code and marks.
        cell(level, slot)->setState(state, QImage());
        throw;
    }
}

void LevelMapWindow::refresh() {
    if (!isVisible()) {
        return;
    }
    showNotice(QString::fromStdString(session_.ImageNotice()));
    setCurrentLevel(session_.Level());
    // Every other cell is drawn past a failing picture; the first failure is told.
    QString failure;
    for (int level = 1; level <= LevelCount; ++level) {
        for (int slot = 1; slot <= StripLength; ++slot) {
            const ValueId id = ValueId::Tile(level, slot);
            try {
                showCell(level, slot,
                         {session_.TileCode(level, slot), session_.IsUnsaved(id),
                          session_.DiffersFromOriginal(id)});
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

void LevelMapWindow::showNotice(const QString& notice) {
    if (notice_->text() != notice) {
        notice_->setText(notice);
    }
    notice_->setVisible(!notice.isEmpty());
}

void LevelMapWindow::setCurrentLevel(int level) {
    for (int k = 1; k <= LevelCount; ++k) {
        columns_[k - 1]->setHighlighted(k == level);
    }
}

void LevelMapWindow::setZoom(double zoom) {
    zoom = std::clamp(zoom, 1.0, 3.0);
    if (zoom == zoom_) {
        return;
    }
    zoom_ = zoom;
    for (LevelColumn* column : columns_) {
        column->setZoom(zoom_);
    }
    scroll_->widget()->adjustSize();
    scroll_->ensureWidgetVisible(cursorCell());
}

void LevelMapWindow::moveCursorTo(int level, int slot, bool scroll) {
    level = std::clamp(level, 1, LevelCount);
    slot = std::clamp(slot, 1, StripLength);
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

void LevelMapWindow::onCellClicked(MapCell* cell) {
    moveCursorTo(cell->level(), cell->slot(), false);
}

void LevelMapWindow::onCellStepped(MapCell* cell) {
    // The cell stepped is where the cursor stands, whatever the first click did.
    moveCursorTo(cell->level(), cell->slot(), false);
    emit cellStepped(cell->level(), cell->slot());
}

void LevelMapWindow::onCellMenu(MapCell* cell, const QPoint& globalPos) {
    emit cellMenuAsked(cell->level(), cell->slot(), globalPos);
}

void LevelMapWindow::onCellKey(MapCell* cell, QKeyEvent* event) {
    const int level = cell->level();
    const int slot = cell->slot();
    switch (event->key()) {
    case Qt::Key_Left:
        moveCursorTo(level - 1, slot);
        break;
    case Qt::Key_Right:
        moveCursorTo(level + 1, slot);
        break;
    case Qt::Key_Up: // slot 1 is at the bottom
        moveCursorTo(level, slot + 1);
        break;
    case Qt::Key_Down:
        moveCursorTo(level, slot - 1);
        break;
    case Qt::Key_Space:
        emit cellStepped(level, slot);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Menu:
        emit cellMenuAsked(level, slot, cell->mapToGlobal(cell->rect().center()));
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace skyreef
