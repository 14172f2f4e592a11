#include "tilepicker.h"

#include "editsession.h"
#include "picturenames.h"
#include "platform.h"
#include "tilecodes.h"
#include "toolkitvalues.h"

#include <QPainter>

namespace skyreef {

namespace {

constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 60;
constexpr int kMargin = 2; // room for the focus frame around the picture
constexpr int kTextHeight = 16;

/// One tile: its thumbnail with the code below. A thumbnail that could not
/// be read leaves the code alone.
class TileCell : public PickerCell {
public:
    TileCell(const QString& code, QWidget* parent) : PickerCell(parent) {
        setText(code);
        setAccessibleName("Tile " + code);
        setFont(editorFont(11, true));
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override {
        return {kPictureWidth + 2 * kMargin, kPictureHeight + kMargin + kTextHeight};
    }

    void SetPicture(const QImage& picture) {
        picture_ = picture;
        update();
    }

    /// Marks the tile as one that would not work in the level ("" for none).
    void SetWarning(const QString& warning) {
        if (warning_ != warning) {
            warning_ = warning;
            setAccessibleDescription(warning);
            setToolTip(warning);
            update();
        }
    }
    bool Warns() const { return !warning_.isEmpty(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        if (!picture_.isNull()) {
            painter.drawImage(QPoint(kMargin, kMargin), picture_,
                              QRect(0, 0, kPictureWidth, kPictureHeight));
        }
        const QRect textBox(0, kMargin + kPictureHeight, width(), kTextHeight);
        if (isCurrent()) {
            // The tile the slot holds now stays marked while the focus moves.
            painter.fillRect(textBox, palette().highlight());
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(QPalette::WindowText));
        }
        painter.drawText(textBox, Qt::AlignCenter, text());
        if (!warning_.isEmpty()) {
            // The map's mark: a red corner at the picture's bottom left.
            constexpr int r = 12;
            const int bottom = kMargin + kPictureHeight;
            const QPoint corner[] = {QPoint(kMargin, bottom), QPoint(kMargin + r, bottom),
                                     QPoint(kMargin, bottom - r)};
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(QColor(220, 0, 0));
            painter.drawPolygon(corner, 3);
        }
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), kMargin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    }

private:
    QImage picture_;
    QString warning_;
};

} // namespace

TilePicker::TilePicker(const EditSession& session, QWidget* parent)
    : PickerGrid(kColumns, parent), session_(session) {
    setAccessibleName("Choose a tile");
    // The ring is walked with the core's own step, so the picker lists
    // exactly the codes a double-click goes through.
    std::uint8_t code = 0x00;
    do {
        addCell(new TileCell(QString::fromStdString(TileCodeText(code)), this));
        codes_.append(code);
        code = NextTileCode(code);
    } while (code != 0x00);
}

void TilePicker::loadPictures() {
    if (picturesLoaded_) {
        return;
    }
    picturesLoaded_ = true;
    for (int k = 0; k < cells().size(); ++k) {
        try {
            static_cast<TileCell*>(cells()[k])
                ->SetPicture(toQImage(session_.Picture(ThumbnailPicture(codes_[k])))
                                 .convertToFormat(QImage::Format_RGB32));
        } catch (const IoError&) {
            // An unreadable thumbnail leaves the cell showing its code alone.
        }
    }
}

void TilePicker::popup(const QPoint& globalPos, std::uint8_t currentCode, int level) {
    loadPictures();
    for (int k = 0; k < cells().size(); ++k) {
        const std::string warning = level > 0 ? TileWarning(level, codes_[k]) : std::string();
        static_cast<TileCell*>(cells()[k])
            ->SetWarning(warning.empty() ? QString()
                                         : QStringLiteral("Would not work in level %1").arg(level));
    }
    showAt(globalPos, static_cast<int>(codes_.indexOf(currentCode)));
}

bool TilePicker::warns(int index) const {
    return static_cast<const TileCell*>(cells()[index])->Warns();
}

void TilePicker::chosen(int index) {
    emit tileChosen(codes_[index]);
}

} // namespace skyreef
