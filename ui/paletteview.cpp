// The palette view's handlers: swatch painting and stepping, and the three
// palette commands.
#include "mainwindow.h"

#include "fileops.h"
#include "imagecontrol.h"
#include "tilecodes.h"

#include <QPainter>

namespace skyreef {

namespace {

QColor FromColorRef(ColorRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

} // namespace

void MainWindow::PaintSwatch(int swatch, std::int32_t counter) {
    ImageControl* control = Color[swatch - 1];
    QImage& picture = control->Picture();
    if (counter == 0) {
        // No code yet: blank, as at start-up (an undone first change gets here).
        picture.fill(Qt::white);
        control->PictureChanged();
        return;
    }
    QPainter painter(&picture);
    painter.setFont(EditorFont(11, true)); // 8 points at 96 dpi, on any screen
    const QRect textBox(4, 5, picture.width() - 4, picture.height() - 5);
    if (const ColourRow* row = ColourRowFor(counter)) {
        painter.fillRect(picture.rect(), FromColorRef(row->display));
        painter.setPen(FromColorRef(row->text));
        painter.drawText(
            textBox, Qt::AlignLeft | Qt::AlignTop,
            QString::fromStdString(ByteToHexText(static_cast<std::uint8_t>(row->code))));
    } else {
        // A byte that is no colour code: hatched grey with a red frame, showing
        // the byte as it stands in the file so nothing is hidden from the user.
        painter.fillRect(picture.rect(), QColor(200, 200, 200));
        painter.fillRect(picture.rect(), QBrush(QColor(150, 150, 150), Qt::BDiagPattern));
        painter.setPen(QColor(220, 0, 0));
        painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(ByteToHexText(CounterToByte(counter))));
    }
    painter.end();
    control->PictureChanged();
}

void MainWindow::ShowSwatch(int swatch) {
    PaintSwatch(swatch, session_.Counters()[swatch - 1]);
}

void MainWindow::ColorClick(int swatch) {
    session_.SwatchClick(swatch, *this);
}

void MainWindow::LoadpaletteClick() {
    WaitCursor wait;
    SetCurrentDir(romDir_);
    session_.LoadPalette(*this);
}

void MainWindow::SavepaletteClick() {
    WaitCursor wait;
    RomLock lock(State().RomPath());
    SetCurrentDir(romDir_);
    session_.SavePalette(*this);
}

void MainWindow::RestorepaletteClick() {
    WaitCursor wait;
    SetCurrentDir(romDir_);
    session_.RestorePalette(*this);
}

} // namespace skyreef
