#pragma once

// The core's colours and pictures as the toolkit's, made here at the
// window's edge and nowhere else.
#include "editsession.h"
#include "palette.h"

#include <QColor>
#include <QImage>

namespace skyreef {

inline QColor toQColor(ColorRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

inline QImage toQImage(const RgbImage& image) {
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                  image.width * 4, QImage::Format_ARGB32)
        .copy(); // the buffer goes with the RgbImage
}

} // namespace skyreef
