#include "imagecontrol.h"

#include "editsession.h"
#include "platform.h"
#include "toolkitvalues.h"

#include <QMouseEvent>
#include <QPainter>

namespace skyreef {

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {
    // The right button is handled at its press below; the system's own
    // context-menu event would report it a second time.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void ImageControl::loadFromFile(const EditSession& session, const QString& name) {
    QImage image;
    try {
        image = toQImage(session.Picture(name.toStdString()));
    } catch (const IoError&) {
        // The window's own words, which name the picture as under the folder.
        throw PictureError(name);
    }
    picture_ = image.convertToFormat(QImage::Format_RGB32);
    loadedFrom_ = name;
    update();
}

void ImageControl::setBlankPicture(int width, int height, const QColor& fill) {
    picture_ = QImage(width, height, QImage::Format_RGB32);
    picture_.fill(fill);
    loadedFrom_.clear();
    update();
}

void ImageControl::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

// A click is reported on release, as desktop controls do; the second press of
// a double-click reports the double-click instead of another click.
void ImageControl::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    if (event->button() == Qt::RightButton) {
        emit contextMenuAsked(event->globalPosition().toPoint());
    }
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
    bool wasPressed = pressed_;
    pressed_ = false;
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void ImageControl::mouseDoubleClickEvent(QMouseEvent* event) {
    pressed_ = false;
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

} // namespace skyreef
