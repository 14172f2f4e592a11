// Draws the program's icon (the same picture as app/skyreef-level-editor.svg:
// a reef island in the sea, a gull, two palette squares) into a Windows .ico
// file with 16, 32 and 48 pixel images, for the Windows program's resources.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

struct Rgba {
    double r, g, b, a;
};

// Unpacks 0xRRGGBB into channels with alpha 1; for example 0x00b800 gives r 0, g 184, b 0.
constexpr Rgba Hex(std::uint32_t rgb) {
    return {double((rgb >> 16) & 0xFF), double((rgb >> 8) & 0xFF), double(rgb & 0xFF), 1.0};
}

// Clamping the point into [8, 56] finds the nearest corner-circle centre, so only points in the
// four corner zones can lie beyond the radius; (1, 1) is about 9.9 from (8, 8) and is outside.
bool InRoundedSquare(double x, double y) {
    constexpr double size = 64, radius = 8;
    if (x < 0 || y < 0 || x >= size || y >= size) {
        return false;
    }
    const double cx = std::clamp(x, radius, size - radius);
    const double cy = std::clamp(y, radius, size - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Even-odd test: each edge that a ray running right from the point crosses flips the result.
// Requiring yi and yj on opposite sides of y skips horizontal edges, so the division never divides
// by zero. j starts at the last point so the closing edge is tested, and an empty list runs no
// edge and gives false.
bool InPolygon(double x, double y, const std::vector<std::array<double, 2>>& points) {
    bool inside = false;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const auto [xi, yi] = points[i];
        const auto [xj, yj] = points[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

// The colour of one point of the 64-unit picture; alpha 0 outside it.
Rgba Sample(double x, double y) {
    if (!InRoundedSquare(x, y)) {
        return {0, 0, 0, 0};
    }
    // Static, so the outline is built on the first call only.
    static const std::vector<std::array<double, 2>> gull = {
        {40, 8},  {46, 26}, {58, 30}, {46, 32}, {44, 40},
        {40, 36}, {36, 40}, {34, 32}, {22, 30}, {34, 26},
    };
    // The order of the tests sets the stacking: palette squares, gull, then the two ellipses, then
    // the sea, so an earlier shape wins where they overlap.
    if (x >= 4 && x < 16 && y >= 4 && y < 16) {
        return Hex(0xfc3800);
    }
    if (x >= 4 && x < 16 && y >= 18 && y < 30) {
        return Hex(0x00b800);
    }
    if (InPolygon(x, y, gull)) {
        return Hex(0xf0f0f0);
    }
    if (InEllipse(x, y, 22, 46, 8, 3)) {
        return Hex(0x3c9646);
    }
    if (InEllipse(x, y, 22, 48, 14, 6)) {
        return Hex(0xe6c86e);
    }
    // A sine with period 64 units across the picture: at x 16 the wave top is 41, at x 48 it is
    // 47.
    const double waveTop = 44 - 3 * std::sin(3.14159265358979 * x / 32);
    if (y >= waveTop) {
        return Hex(0x1e78c8);
    }
    return Hex(0x145aaa);
}

// One square image as 32-bit BGRA rows, bottom row first (as an icon stores
// them), each pixel the average of 4 x 4 samples.
std::vector<std::uint8_t> Draw(int size) {
    std::vector<std::uint8_t> bgra(std::size_t(size) * size * 4);
    // Picture units per pixel: 4 for the 16-pixel image, 1.333 for 48.
    const double unit = 64.0 / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples the centres of a 4 x 4 grid inside the pixel, offsets 0.125, 0.375,
                    // 0.625 and 0.875.
                    const Rgba c =
                        Sample((px + (sx + 0.5) / 4) * unit, (py + (sy + 0.5) / 4) * unit);
                    // Colours are weighted by alpha so samples outside the rounded square add no
                    // colour to edge pixels.
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            }
            // py 0 is the picture's top but goes to the last row of the buffer.
            const std::size_t at = (std::size_t(size - 1 - py) * size + px) * 4;
            const double alpha = sum.a / 16;
            // Dividing by the summed alpha undoes the weighting, and a pixel with no sample inside
            // gets colour 0. With 4 of 16 samples inside, alpha is 0.25 and is stored as 64.
            const double scale = sum.a > 0 ? 1.0 / sum.a : 0;
            bgra[at + 0] = std::uint8_t(std::lround(sum.b * scale));
            bgra[at + 1] = std::uint8_t(std::lround(sum.g * scale));
            bgra[at + 2] = std::uint8_t(std::lround(sum.r * scale));
            bgra[at + 3] = std::uint8_t(std::lround(alpha * 255));
        }
    }
    return bgra;
}

// Little-endian, low byte first, as the icon format stores numbers.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: appicon OUTPUT.ico\n";
        return 2;
    }
    const std::array<int, 3> sizes = {16, 32, 48};
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : sizes) {
        // A BMP header with the height doubled (colour rows, then the mask's),
        // the colours, and an all-clear mask: the alpha channel decides.
        std::vector<std::uint8_t> image;
        // Header size 40, width, doubled height, one plane, 32 bits per pixel, then six zero
        // fields.
        Put32(image, 40);
        Put32(image, std::uint32_t(size));
        Put32(image, std::uint32_t(size * 2));
        Put16(image, 1);
        Put16(image, 32);
        for (int i = 0; i < 6; ++i) {
            Put32(image, 0);
        }
        const auto pixels = Draw(size);
        image.insert(image.end(), pixels.begin(), pixels.end());
        // One bit per mask pixel, rows padded to 4 bytes: 4 bytes for 16 and 32, 8 bytes for 48.
        const std::size_t maskRow = std::size_t((size + 31) / 32) * 4;
        image.resize(image.size() + maskRow * size, 0);
        images.push_back(std::move(image));
    }
    std::vector<std::uint8_t> file;
    // Reserved 0, type 1 and the image count.
    Put16(file, 0);
    Put16(file, 1); // an icon
    Put16(file, unsigned(images.size()));
    // The 6-byte header plus one 16-byte entry per image; the first image starts at 54 for three
    // images.
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file.push_back(std::uint8_t(sizes[i]));
        file.push_back(std::uint8_t(sizes[i]));
        file.push_back(0); // no colour table
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, std::uint32_t(images[i].size()));
        Put32(file, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const auto& image : images) {
        file.insert(file.end(), image.begin(), image.end());
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.close();
    // Checked after close, so a failed open, write or flush all return 1.
    if (!out) {
        std::cerr << "appicon: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
