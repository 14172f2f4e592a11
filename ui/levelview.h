#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <string>

class QGroupBox;
class QLineEdit;
class QPoint;
class QWidget;

namespace skyreef {

class EditSession;
class ImageControl;

/// The level view: the main screen (the title picture or a tile full size,
/// with the warning line under it), the level box, and the eight tile slots
/// of the shown strip, slot 1 at the bottom. It draws from the session, with
/// the pictures under the session's start folder, and tells the window what
/// the user did to a slot.
class LevelView : public QObject {
    Q_OBJECT
public:
    /// Makes the controls on the window's client area, at their places.
    LevelView(const EditSession& session, QWidget* client);

    void showLogo();
    void showTile(std::uint8_t code);
    void showThumbnails();
    void showThumbnail(int slot);
    /// The level box and the warning line, from the session.
    void refresh();

    QGroupBox* mainScreen() const { return mainScreen_; }
    /// Slot 1..8.
    ImageControl* slot(int slot) const { return slots_[slot - 1]; }
    QLineEdit* levelBox() const { return levelBox_; }
    QLineEdit* warningLine() const { return warningLine_; }

signals:
    void slotClicked(int slot);
    void slotDoubleClicked(int slot);
    /// A right-click on a slot, at its point on the screen.
    void slotMenuAsked(int slot, const QPoint& globalPos);

private:
    const EditSession& session_;
    QGroupBox* mainScreen_ = nullptr;
    ImageControl* screen_ = nullptr;
    QLineEdit* warningLine_ = nullptr;
    QLineEdit* levelBox_ = nullptr;
    std::array<ImageControl*, 8> slots_{};
};

} // namespace skyreef
