#pragma once

#include <QImage>
#include <QWidget>

#include <array>

class QLabel;

namespace skyreef {

struct RomValues;

/// One level's column in the map: its number over its eight thumbnails,
/// slot 1 at the bottom. A click asks for that level.
class LevelColumn : public QWidget {
    Q_OBJECT
public:
    LevelColumn(int level, QWidget* parent);
    void SetPicture(const QImage& picture);
    void SetHighlighted(bool on);
    bool Highlighted() const { return highlighted_; }
    const QImage& Picture() const { return picture_; }

signals:
    void clicked(int level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int level_;
    QImage picture_;
    bool highlighted_ = false;
};

/// The separate "Level map" window: all 32 levels of the ROM image as it is
/// on disk, the level in the level box highlighted.
class LevelMapWindow : public QWidget {
    Q_OBJECT
public:
    explicit LevelMapWindow(QWidget* parent = nullptr);

    /// Draws the levels from the image's values with the thumbnails in
    /// picturesFolder; a failure is shown in the window instead.
    void ShowLevels(const RomValues& values, const QString& picturesFolder);
    void ShowFailure(const QString& message);
    void SetCurrentLevel(int level);

    LevelColumn* Column(int level) const { return columns_[level - 1]; }
    QLabel* Problem() const { return problem_; }

signals:
    void levelClicked(int level);

private:
    std::array<LevelColumn*, 32> columns_{};
    QLabel* problem_ = nullptr;
};

} // namespace skyreef
