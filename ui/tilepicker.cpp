#include "tilepicker.h"

#include "picturenames.h"
#include "platform.h"
#include "tilecodes.h"

#include <QAbstractButton>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace skyreef {

namespace {

constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 60;
constexpr int kMargin = 2; // room for the focus frame around the picture
constexpr int kTextHeight = 16;

/// One tile: its thumbnail with the code below. A thumbnail that could not
/// be read leaves the code alone.
class TileCell : public QAbstractButton {
public:
    TileCell(const QString& code, QWidget* parent) : QAbstractButton(parent) {
        setText(code);
        setAccessibleName("Tile " + code);
        setFocusPolicy(Qt::StrongFocus);
        setFont(EditorFont(11, true));
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override {
        return {kPictureWidth + 2 * kMargin, kPictureHeight + kMargin + kTextHeight};
    }

    void SetPicture(const QImage& picture) {
        picture_ = picture;
        update();
    }
    void SetCurrent(bool current) {
        current_ = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        if (!picture_.isNull()) {
            painter.drawImage(QPoint(kMargin, kMargin), picture_,
                              QRect(0, 0, kPictureWidth, kPictureHeight));
        }
        const QRect textBox(0, kMargin + kPictureHeight, width(), kTextHeight);
        if (current_) {
            // The tile the slot holds now stays marked while the focus moves.
            painter.fillRect(textBox, palette().highlight());
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(QPalette::WindowText));
        }
        painter.drawText(textBox, Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), kMargin));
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
    QImage picture_;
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

TilePicker::TilePicker(const QString& picturesFolder, QWidget* parent)
    : QFrame(parent, Qt::Popup), picturesFolder_(picturesFolder) {
    setAccessibleName("Choose a tile");
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // The ring is walked with the core's own step, so the picker lists
    // exactly the codes a double-click goes through.
    std::string code = TileCodeFromByte(0);
    do {
        const QString text = QString::fromStdString(code);
        auto* cell = new TileCell(text, this);
        const int index = static_cast<int>(cells_.size());
        connect(cell, &QAbstractButton::clicked, this, [this, index] { Choose(index); });
        grid->addWidget(cell, index / kColumns, index % kColumns);
        codes_.append(text);
        cells_.append(cell);
        code = NextTileCode(code);
    } while (code != TileCodeFromByte(0));
}

void TilePicker::LoadPictures() {
    if (picturesLoaded_) {
        return;
    }
    picturesLoaded_ = true;
    const QDir folder(picturesFolder_);
    for (int k = 0; k < cells_.size(); ++k) {
        QImage picture;
        // An unreadable thumbnail leaves a null picture: the cell shows its code.
        if (picture.load(
                folder.filePath(QString::fromStdString(ThumbnailPicture(codes_[k].toStdString()))),
                "BMP")) {
            static_cast<TileCell*>(cells_[k])->SetPicture(
                picture.convertToFormat(QImage::Format_RGB32));
        }
    }
}

void TilePicker::Popup(const QPoint& globalPos, const std::string& currentCode) {
    LoadPictures();
    const int current = static_cast<int>(codes_.indexOf(QString::fromStdString(currentCode)));
    for (int k = 0; k < cells_.size(); ++k) {
        static_cast<TileCell*>(cells_[k])->SetCurrent(k == current);
    }
    QAbstractButton* focus = cells_[current < 0 ? 0 : current];
    // Set before showing too: a popup gives the keyboard to its focus child.
    focus->setFocus(Qt::PopupFocusReason);
    adjustSize();
    move(OnScreen(globalPos, size()));
    show();
    focus->setFocus(Qt::PopupFocusReason);
}

void TilePicker::keyPressEvent(QKeyEvent* event) {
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

void TilePicker::Choose(int index) {
    // Closed first, so a receiver that opens the popup again finds it free.
    close();
    emit tileChosen(codes_[index]);
}

} // namespace skyreef
