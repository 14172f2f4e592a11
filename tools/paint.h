// Small drawing toolbox shared by the tile painters: colours, noise and shapes.
#pragma once

#include "image.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tileart {

// Colour helpers.
Rgb mix(Rgb a, Rgb b, double t);
Rgb scale(Rgb c, double factor);
Rgb fromHsv(double hueDegrees, double saturation, double value);

// Deterministic pseudo-random values; no global state, so output never varies between runs.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed);
double hashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed); // in [0, 1)
double valueNoise(double x, double y, std::uint32_t seed);           // smooth, in [0, 1)
double fbm(double x, double y, std::uint32_t seed, int octaves = 4); // roughly [0, 1)

// Shapes; all clip to the image.
void fillRect(Image& img, int x, int y, int w, int h, Rgb c);
void blendRect(Image& img, int x, int y, int w, int h, Rgb c, double alpha);
void fillEllipse(Image& img, double cx, double cy, double rx, double ry, Rgb c);
void blendEllipse(Image& img, double cx, double cy, double rx, double ry, Rgb c, double alpha);
// Ball lit from the upper left: a cheap way to give bushes, stones and crowns some volume.
void shadedBall(Image& img, double cx, double cy, double rx, double ry, Rgb c);

struct Point {
    double x;
    double y;
};
void fillPolygon(Image& img, const std::vector<Point>& pts, Rgb c);
void thickLine(Image& img, Point a, Point b, double width, Rgb c);

// 5x7 pixel font: upper-case letters, digits, '?', '-' and space.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
bool glyphBit(char ch, int col, int row);
int textWidth(std::string_view text, int scale);
void drawText(Image& img, int x, int y, std::string_view text, int scale, Rgb c);
// Text with a rim of rimWidth pixels all round, for reading over busy backgrounds.
void drawOutlinedText(Image& img, int x, int y, std::string_view text, int scale, Rgb c, Rgb rim,
                      int rimWidth);

} // namespace tileart
