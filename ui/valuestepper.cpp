#include "valuestepper.h"

#include <QAbstractButton>
#include <QWheelEvent>
#include <QWidget>

namespace skyreef {

namespace {
constexpr int kNotch = 120; // eighths of a degree in one notch of a wheel
}

ValueStepper::ValueStepper(QAbstractButton* down, QAbstractButton* up, QWidget* box)
    : QObject(box), down_(down), up_(up) {
    for (QAbstractButton* button : {down, up}) {
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(kRepeatDelay);
        button->setAutoRepeatInterval(kRepeatInterval);
    }
    box->installEventFilter(this);
}

bool ValueStepper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) {
        return QObject::eventFilter(watched, event);
    }
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y();
    // A turn the other way starts afresh rather than paying back the rest.
    if ((delta > 0 && gathered_ < 0) || (delta < 0 && gathered_ > 0)) {
        gathered_ = 0;
    }
    gathered_ += delta;
    while (gathered_ >= kNotch) {
        gathered_ -= kNotch;
        up_->click();
    }
    while (gathered_ <= -kNotch) {
        gathered_ += kNotch;
        down_->click();
    }
    return true;
}

} // namespace skyreef
