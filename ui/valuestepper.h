#pragma once

#include <QObject>

class QAbstractButton;
class QWidget;

namespace skyreef {

/// Makes a "-"/"+" pair of buttons repeat while held, and the mouse wheel
/// over their value box click them: a notch up (120 eighths of a degree,
/// gathered from a fine wheel's smaller steps) is one click of "+", a notch
/// down one of "-". A click is the button's own, so a disabled button takes
/// no step and each step is undone as a click is.
class ValueStepper : public QObject {
    Q_OBJECT
public:
    ValueStepper(QAbstractButton* down, QAbstractButton* up, QWidget* box);

    /// Before the first repeat, and between repeats, in milliseconds.
    static constexpr int kRepeatDelay = 400;
    static constexpr int kRepeatInterval = 80;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* down_;
    QAbstractButton* up_;
    int gathered_ = 0; // eighths of a degree not yet stepped
};

} // namespace skyreef
