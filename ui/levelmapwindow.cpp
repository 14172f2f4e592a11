#include "levelmapwindow.h"

#include "levelmap.h"
#include "platform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyreef {

namespace {

QImage ToQImage(const RgbImage& image) {
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                  image.width * 4, QImage::Format_ARGB32)
        .copy(); // the buffer goes with the RgbImage
}

constexpr int kFrame = 3; // the highlight's width, drawn inside the column

} // namespace

LevelColumn::LevelColumn(int level, QWidget* parent) : QWidget(parent), level_(level) {
    setObjectName(QString("Level%1").arg(level));
    setAccessibleName(QString("Level %1").arg(level));
    setFixedSize(MapThumbWidth, MapHeight);
    setCursor(Qt::PointingHandCursor);
}

void LevelColumn::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void LevelColumn::SetHighlighted(bool on) {
    if (highlighted_ != on) {
        highlighted_ = on;
        update();
    }
}

void LevelColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.drawImage(QPoint(0, 0), picture_);
    if (highlighted_) {
        painter.setPen(QPen(QColor(255, 200, 0), kFrame));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void LevelColumn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked(level_);
    }
}

LevelMapWindow::LevelMapWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("LevelMap");
    setWindowTitle(QStringLiteral("Level map"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    problem_ = new QLabel(this);
    problem_->setObjectName("LevelMapProblem");
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);

    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int level = 1; level <= LevelCount; ++level) {
        auto* column = new LevelColumn(level, strip);
        connect(column, &LevelColumn::clicked, this, &LevelMapWindow::levelClicked);
        row->addWidget(column);
        columns_[level - 1] = column;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(strip);
    scroll->setWidgetResizable(false);
    layout->addWidget(scroll);
    // A screen's width of levels at a time; the rest scrolls.
    resize(16 * MapThumbWidth + 40, MapHeight + 60);
}

void LevelMapWindow::ShowLevels(const RomValues& values, const QString& picturesFolder) {
    const QImage map = ToQImage(RenderLevelMap(values, picturesFolder.toStdString()));
    for (int level = 1; level <= LevelCount; ++level) {
        columns_[level - 1]->SetPicture(map.copy(MapSlotX(level), 0, MapThumbWidth, MapHeight));
    }
    problem_->hide();
}

void LevelMapWindow::ShowFailure(const QString& message) {
    problem_->setText(QStringLiteral("The map cannot show this image: ") + message);
    problem_->show();
    for (LevelColumn* column : columns_) {
        column->SetPicture(QImage());
    }
}

void LevelMapWindow::SetCurrentLevel(int level) {
    for (int k = 1; k <= LevelCount; ++k) {
        columns_[k - 1]->SetHighlighted(k == level);
    }
}

} // namespace skyreef
