#include "colourpicker.h"

#include "palette.h"
#include "platform.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace skyreef {

namespace {

constexpr int kCellSize = 25; // as a swatch

QColor FromColorRef(ColorRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

QString TwoDigitHex(int code) {
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

/// One colour, painted as its swatch: the colour with its code in the
/// swatch's ink.
class ColourCell : public QAbstractButton {
public:
    ColourCell(int code, QWidget* parent) : QAbstractButton(parent), row_(ColourRowFor(code + 1)) {
        setText(TwoDigitHex(code));
        setAccessibleName("Colour " + text());
        setFocusPolicy(Qt::StrongFocus);
        setFont(EditorFont(11, true)); // the swatches' face
        setFixedSize(kCellSize, kCellSize);
    }

    QSize sizeHint() const override { return {kCellSize, kCellSize}; }

    void SetCurrent(bool current) {
        current_ = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor ink = FromColorRef(row_->text);
        painter.fillRect(rect(), FromColorRef(row_->display));
        painter.setPen(ink);
        painter.drawText(QRect(4, 5, width() - 4, height() - 5), Qt::AlignLeft | Qt::AlignTop,
                         text());
        if (current_) {
            // A corner mark keeps the swatch's present colour visible while
            // the focus frame moves elsewhere.
            const QPoint corner = rect().bottomRight();
            const QPoint mark[3] = {corner, corner - QPoint(6, 0), corner - QPoint(0, 6)};
            painter.setBrush(ink);
            painter.drawPolygon(mark, 3);
        }
        if (hasFocus()) {
            painter.setPen(QPen(ink, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        // The popup moves through the grid and chooses; a button alone would
        // only step through the focus chain.
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->ignore();
            return;
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }

private:
    const ColourRow* row_;
    bool current_ = false;
};

/// Where a grid key takes the focus; the same index at an edge.
int GridNeighbour(int index, int key, int count, int columns) {
    int target = index;
    switch (key) {
    case Qt::Key_Left:
        target = index - 1;
        break;
    case Qt::Key_Right:
        target = index + 1;
        break;
    case Qt::Key_Up:
        target = index - columns;
        break;
    case Qt::Key_Down:
        target = index + columns;
        break;
    default:
        break;
    }
    return target >= 0 && target < count ? target : index;
}

/// The top-left corner that keeps a popup of size on the screen under pos.
QPoint OnScreen(const QPoint& pos, const QSize& size) {
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return pos;
    }
    const QRect area = screen->availableGeometry();
    return {std::max(area.left(), std::min(pos.x(), area.right() + 1 - size.width())),
            std::max(area.top(), std::min(pos.y(), area.bottom() + 1 - size.height()))};
}

} // namespace

ColourPicker::ColourPicker(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setAccessibleName("Choose a colour");
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2); // the swatches' gap
    grid->setSizeConstraint(QLayout::SetFixedSize);
    for (int code = 0; code < ColourRowCount; ++code) {
        auto* cell = new ColourCell(code, this);
        connect(cell, &QAbstractButton::clicked, this, [this, code] { Choose(code); });
        grid->addWidget(cell, code / kColumns, code % kColumns);
        cells_.append(cell);
    }
}

void ColourPicker::Popup(const QPoint& globalPos, int currentCode) {
    const bool known = currentCode >= 0 && currentCode < ColourRowCount;
    for (int k = 0; k < cells_.size(); ++k) {
        static_cast<ColourCell*>(cells_[k])->SetCurrent(known && k == currentCode);
    }
    QAbstractButton* focus = cells_[known ? currentCode : 0];
    // Set before showing too: a popup gives the keyboard to its focus child.
    focus->setFocus(Qt::PopupFocusReason);
    adjustSize();
    move(OnScreen(globalPos, size()));
    show();
    focus->setFocus(Qt::PopupFocusReason);
}

void ColourPicker::keyPressEvent(QKeyEvent* event) {
    const int index = std::max<int>(0, static_cast<int>(cells_.indexOf(focusWidget())));
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Choose(index);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        cells_[GridNeighbour(index, event->key(), static_cast<int>(cells_.size()), kColumns)]
            ->setFocus(Qt::OtherFocusReason);
        break;
    default:
        QFrame::keyPressEvent(event);
    }
}

void ColourPicker::Choose(int code) {
    // Closed first, so a receiver that opens the popup again finds it free.
    close();
    emit colourChosen(code);
}

} // namespace skyreef
