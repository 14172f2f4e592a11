#include "levelview.h"

#include "editsession.h"
#include "imagecontrol.h"
#include "picturenames.h"
#include "platform.h"

#include <QGroupBox>
#include <QLineEdit>

namespace skyreef {

LevelView::LevelView(const EditSession& session, QWidget* client)
    : QObject(client), session_(session) {
    // Each control keeps the object name the form gives it ("GroupBox1",
    // "logo", "Warning", "Level", "Image1" .. "Image8"): tests and
    // accessibility tools find controls by these names, and they map the
    // form to the code.
    mainScreen_ = new QGroupBox("Main screen: ", client);
    mainScreen_->setObjectName("GroupBox1");
    mainScreen_->setAccessibleName("Main screen");
    mainScreen_->setGeometry(7, 2, 271, 285);
    screen_ = new ImageControl(mainScreen_);
    screen_->setObjectName("logo");
    screen_->setAccessibleName("logo");
    screen_->setGeometry(7, 14, 256, 240);
    warningLine_ =
        makeValueBox("Warning", mainScreen_, {7, 258, 258, 21}, "", QColor(255, 128, 128), 12);
    levelBox_ = makeValueBox("Level", client, {56, 314, 40, 21}, "1", Qt::white, 12);

    for (int k = 1; k <= 8; ++k) {
        auto* control = new ImageControl(client);
        control->setObjectName(QString("Image%1").arg(k));
        control->setAccessibleName(control->objectName());
        control->setGeometry(283, 8 + 61 * (8 - k), 64, 60);
        connect(control, &ImageControl::clicked, this, [this, k] { emit slotClicked(k); });
        connect(control, &ImageControl::doubleClicked, this,
                [this, k] { emit slotDoubleClicked(k); });
        connect(control, &ImageControl::contextMenuAsked, this,
                [this, k](const QPoint& at) { emit slotMenuAsked(k, at); });
        slots_[k - 1] = control;
    }
}

void LevelView::showLogo() {
    screen_->loadFromFile(session_, QString::fromStdString(LogoPicture()));
}

void LevelView::showTile(std::uint8_t code) {
    screen_->loadFromFile(session_, QString::fromStdString(TilePicture(code)));
}

void LevelView::showThumbnails() {
    // From the top slot down, so a missing picture stops at the same slot.
    for (int k = 8; k >= 1; --k) {
        showThumbnail(k);
    }
}

void LevelView::showThumbnail(int slot) {
    slots_[slot - 1]->loadFromFile(
        session_, QString::fromStdString(ThumbnailPicture(session_.Slots()[slot - 1])));
}

void LevelView::refresh() {
    levelBox_->setText(QString::number(session_.Level()));
    warningLine_->setText(QString::fromStdString(session_.Warning()));
}

} // namespace skyreef
