/*
 * Stores a picture as one flat vector of 3 bytes per pixel, row after row, and offers per-pixel
 * read, write and blend that ignore coordinates outside the picture.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tileart {

// Negative sizes clamp to 0, giving an empty picture that every access falls outside; width_ and
// height_ are declared before bytes_, so they are already clamped when the vector is sized from
// them.
Image::Image(int width, int height, Rgb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      bytes_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) {
    for (std::size_t i = 0; i < bytes_.size(); i += 3) {
        bytes_[i] = fill.r;
        bytes_[i + 1] = fill.g;
        bytes_[i + 2] = fill.b;
    }
}

Rgb Image::pixel(int x, int y) const {
    if (!contains(x, y))
        return {};
    // Row-major offset: in a picture 4 wide, pixel (2, 1) starts at (1 * 4 + 2) * 3 = 18.
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {bytes_[i], bytes_[i + 1], bytes_[i + 2]};
}

void Image::setPixel(int x, int y, Rgb c) {
    if (!contains(x, y))
        return;
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    bytes_[i] = c.r;
    bytes_[i + 1] = c.g;
    bytes_[i + 2] = c.b;
}

void Image::blendPixel(int x, int y, Rgb c, double alpha) {
    if (!contains(x, y))
        return;
    const double a = std::clamp(alpha, 0.0, 1.0);
    const Rgb old = pixel(x, y);
    auto channel = [a](std::uint8_t from, std::uint8_t to) {
        // Moves each channel from the old value toward c by a and rounds: old 100, c 200, a 0.25
        // gives 125.
        return static_cast<std::uint8_t>(std::lround(from + (to - from) * a));
    };
    setPixel(x, y, {channel(old.r, c.r), channel(old.g, c.g), channel(old.b, c.b)});
}

} // namespace tileart
