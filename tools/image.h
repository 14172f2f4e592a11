// In-memory RGB picture used by the tile picture generator.
#pragma once

#include <cstdint>
#include <vector>

namespace tileart {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Top-down rows of packed R, G, B bytes.
class Image {
public:
    Image(int width, int height, Rgb fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    Rgb pixel(int x, int y) const;
    // Out-of-range writes are dropped so drawing code can overhang the edges freely.
    void setPixel(int x, int y, Rgb c);
    // Mixes c over the existing pixel; alpha 0 keeps it, 1 replaces it.
    void blendPixel(int x, int y, Rgb c, double alpha);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace tileart
