#pragma once

// The core's colours and pictures as the toolkit's, made here at the
// window's edge and nowhere else.
#include "editsession.h"
#include "palette.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace skyreef {

inline QColor toQColor(ColorRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

/// Takes the picture's pixels over rather than copying them: a tile picture
/// is drawn at every click, and each copy of a buffer this size costs fresh
/// pages. An opaque picture (every decoded one) comes out as RGB32, the
/// format the window draws, so no conversion follows.
inline QImage toQImage(PicturePixels image) {
    const bool opaque = std::all_of(image.pixels.begin(), image.pixels.end(),
                                    [](std::uint32_t p) { return (p >> 24) == 0xFF; });
    auto* pixels = new std::vector<std::uint32_t>(std::move(image.pixels));
    return QImage(
        reinterpret_cast<uchar*>(pixels->data()), image.width, image.height, image.width * 4,
        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32,
        [](void* owned) { delete static_cast<std::vector<std::uint32_t>*>(owned); }, pixels);
}

} // namespace skyreef
