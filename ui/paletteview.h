#pragma once

#include "palette.h"

#include <QObject>

#include <array>
#include <cstdint>

class QPoint;
class QWidget;

namespace skyreef {

class EditSession;
class ImageControl;

/// The palette view: 64 swatches in four columns of 16, swatch 1 at the top
/// of the first. Each is painted from the session's square for it: blank
/// before any code, the colour with its code, or a marked byte that is no
/// colour code.
class PaletteView : public QObject {
    Q_OBJECT
public:
    /// Makes the swatches on the window's client area, at their places, blank.
    PaletteView(const EditSession& session, QWidget* client);

    void showSwatch(int swatch);

    /// Swatch 1..64.
    ImageControl* swatch(int swatch) const { return swatches_[swatch - 1]; }

signals:
    void swatchClicked(int swatch);
    /// A right-click on a swatch, at its point on the screen.
    void swatchMenuAsked(int swatch, const QPoint& globalPos);

private:
    void paint(int swatch, PaletteSquare square);

    const EditSession& session_;
    std::array<ImageControl*, 64> swatches_{};
};

} // namespace skyreef
