#include "paletteview.h"

#include "editsession.h"
#include "imagecontrol.h"
#include "platform.h"
#include "tilecodes.h"
#include "toolkitvalues.h"

#include <QPainter>

namespace skyreef {

namespace {

/// The swatches' tooltips: what the game draws in a colour, where known.
const char* const kHints[64] = {"Sea",
                                "Sea foam",
                                "Sand",
                                "Stones on sand",
                                nullptr,
                                "Sand on grass (and boss)",
                                "Grass (and boss)",
                                "Stones on grass (and boss)",
                                nullptr,
                                "Grass near bushes",
                                "Bushes",
                                "Shadows of the bushes",
                                nullptr,
                                "Strips on deck",
                                "Deck of the aircraft carrier",
                                "Shadows of aircraft carrier",
                                nullptr,
                                "Booth of the enemy fighter",
                                "Colour of the enemy fighter",
                                "Shadows of the enemy fighter",
                                nullptr,
                                "Booths of 5 bonus fighters",
                                "Colour of 5 bonus fighters",
                                "Shadows of 5 bonus fighters",
                                nullptr,
                                "Booth of the enemy big plane",
                                "Colour of the enemy big planer",
                                "Shadows of the enemy big planer",
                                nullptr,
                                "Booth of our fighter",
                                "Colour of our fighter",
                                "Shadows of our fighter"};

} // namespace

PaletteView::PaletteView(const EditSession& session, QWidget* client)
    : QObject(client), session_(session) {
    // Each swatch keeps the object name the form gives it ("Color1" ..
    // "Color64"): tests and accessibility tools find controls by these
    // names, and they map the form to the code.
    for (int n = 1; n <= 64; ++n) {
        auto* control = new ImageControl(client);
        control->setObjectName(QString("Color%1").arg(n));
        control->setAccessibleName(control->objectName());
        control->setGeometry(352 + 27 * ((n - 1) / 16), 8 + 26 * ((n - 1) % 16), 25, 25);
        if (kHints[n - 1]) {
            control->setToolTip(kHints[n - 1]);
            control->setAccessibleDescription(kHints[n - 1]);
        }
        control->setBlankPicture(25, 25, Qt::white);
        connect(control, &ImageControl::clicked, this, [this, n] { emit swatchClicked(n); });
        connect(control, &ImageControl::contextMenuAsked, this,
                [this, n](const QPoint& at) { emit swatchMenuAsked(n, at); });
        swatches_[n - 1] = control;
    }
}

void PaletteView::showSwatch(int swatch) {
    paint(swatch, session_.Squares()[swatch - 1]);
}

void PaletteView::paint(int swatch, PaletteSquare square) {
    ImageControl* control = swatches_[swatch - 1];
    QImage& picture = control->picture();
    if (!square) {
        // No code yet: blank, as at start-up (an undone first change gets here).
        picture.fill(Qt::white);
        control->pictureChanged();
        return;
    }
    QPainter painter(&picture);
    painter.setFont(editorFont(11, true)); // 8 points at 96 dpi, on any screen
    const QRect textBox(4, 5, picture.width() - 4, picture.height() - 5);
    if (const ColourRow* row = ColourRowFor(square)) {
        painter.fillRect(picture.rect(), toQColor(row->display));
        painter.setPen(toQColor(row->text));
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
                         QString::fromStdString(ByteToHexText(*square)));
    }
    painter.end();
    control->pictureChanged();
}

} // namespace skyreef
