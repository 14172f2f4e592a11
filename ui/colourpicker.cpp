/*
 * Builds the colour popup. PickerGrid lays out one ColourCell per colour code in kColumns columns,
 * and each cell is painted with the display colour and ink of its code's palette row. popup
 * focuses the given code, or passes -1 to showAt when the code is out of range. A choice arrives
 * in chosen, which re-emits it as colourChosen.
 */
#include "colourpicker.h"

#include "palette.h"
#include "platform.h"
#include "toolkitvalues.h"

#include <QPainter>

namespace skyreef {

namespace {

constexpr int kCellSize = 25; // as a swatch

// Two uppercase hex digits, zero-padded: 10 gives "0A".
QString TwoDigitHex(int code) {
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

/// One colour, painted as its swatch: the colour with its code in the
/// swatch's ink.
class ColourCell : public PickerCell {
public:
    ColourCell(int code, QWidget* parent)
        : PickerCell(parent), row_(ColourRowFor(static_cast<std::uint8_t>(code))) {
        setText(TwoDigitHex(code));
        setAccessibleName("Colour " + text());
        setFont(editorFont(11, true)); // the swatches' face
        setFixedSize(kCellSize, kCellSize);
    }

    QSize sizeHint() const override { return {kCellSize, kCellSize}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The row's text colour is the ink for the code, the current-colour mark and the focus
        // frame.
        const QColor ink = toQColor(row_->text);
        painter.fillRect(rect(), toQColor(row_->display));
        painter.setPen(ink);
        painter.drawText(QRect(4, 5, width() - 4, height() - 5), Qt::AlignLeft | Qt::AlignTop,
                         text());
        if (isCurrent()) {
            // A corner mark keeps the swatch's present colour visible while
            // the focus frame moves elsewhere.
            const QPoint corner = rect().bottomRight();
            // A filled triangle with 6-pixel legs in the bottom-right corner.
            const QPoint mark[3] = {corner, corner - QPoint(6, 0), corner - QPoint(0, 6)};
            painter.setBrush(ink);
            painter.drawPolygon(mark, 3);
        }
        if (hasFocus()) {
            painter.setPen(QPen(ink, 2));
            painter.setBrush(Qt::NoBrush);
            // The 2-pixel pen, inset by 1, keeps the frame inside the cell.
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    }

private:
    const ColourRow* row_;
};

} // namespace

ColourPicker::ColourPicker(QWidget* parent) : PickerGrid(kColumns, parent) {
    setAccessibleName("Choose a colour");
    for (int code = 0; code < ColourRowCount; ++code) {
        addCell(new ColourCell(code, this));
    }
}

void ColourPicker::popup(const QPoint& globalPos, int currentCode) {
    // Any code outside 0..ColourRowCount-1 becomes -1.
    const bool known = currentCode >= 0 && currentCode < ColourRowCount;
    showAt(globalPos, known ? currentCode : -1);
}

void ColourPicker::chosen(int code) {
    emit colourChosen(code);
}

} // namespace skyreef
