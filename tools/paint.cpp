/*
 * Implements the drawing toolbox the tile painters build on: colour arithmetic, coordinate hashing
 * turned into value noise and fractal noise, clipped rectangles, ellipses, polygons and thick
 * lines, and a small bitmap font. Every shape ends in Image::setPixel or Image::blendPixel, and
 * the loops are bounded to the picture first. Ellipses and polygons test each pixel centre (x +
 * 0.5, y + 0.5) for coverage. Noise uses no stored state, so the same coordinates and seed always
 * give the same value.
 */
#include "paint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tileart {

namespace {

// Clamps before rounding, so results that fall outside 0..255 saturate instead of wrapping in the
// cast: 300 becomes 255, -4 becomes 0.
std::uint8_t toByte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

double smooth(double t) {
    return t * t * (3.0 - 2.0 * t);
}

// Each of the kGlyphHeight row strings spans kGlyphWidth columns, with '#' for a lit pixel.
struct Glyph {
    char ch;
    std::array<const char*, kGlyphHeight> rows;
};

// Our own 5x7 face. Zero carries a slash and D has a straight back so the hex digits 0, D and O
// never get confused on a thumbnail.
constexpr Glyph kGlyphs[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
};

// Linear search through the table; any character it lacks falls back to the '?' glyph, and because
// '?' is in the table the fallback returns after one more search.
const Glyph& findGlyph(char ch) {
    for (const Glyph& g : kGlyphs) {
        if (g.ch == ch)
            return g;
    }
    return findGlyph('?');
}

} // namespace

// Linear interpolation per channel; t 0 gives a, t 1 gives b, and t outside that range
// extrapolates but is clamped to 0..255 by toByte.
Rgb mix(Rgb a, Rgb b, double t) {
    return {toByte(a.r + (b.r - a.r) * t), toByte(a.g + (b.g - a.g) * t),
            toByte(a.b + (b.b - a.b) * t)};
}

// Factors above 1 brighten but saturate per channel: {200, 100, 50} scaled by 1.5 gives {255, 150,
// 75}.
Rgb scale(Rgb c, double factor) {
    return {toByte(c.r * factor), toByte(c.g * factor), toByte(c.b * factor)};
}

Rgb fromHsv(double hueDegrees, double saturation, double value) {
    // The double fmod wraps negative hues as well (-30 becomes 330), then division by 60 puts the
    // sector number 0..5 in the integer part.
    const double h = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0) / 60.0;
    const double c = value * saturation;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    const double m = value - c;
    double r = 0, g = 0, b = 0;
    // Each sector sets the two non-zero channels; sector 5 falls to default. Example: hue 120,
    // saturation 1, value 1 gives h 2, c 1, x 0, so only green is set and the result is {0, 255,
    // 0}.
    switch (static_cast<int>(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return {toByte((r + m) * 255.0), toByte((g + m) * 255.0), toByte((b + m) * 255.0)};
}

// Multiplies the seed and each coordinate by different odd constants, rotates, then runs xor-shift
// and multiply rounds so every input bit affects every output bit; the result depends only on the
// three arguments.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double hashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // Keeps the top 24 bits and divides by 2^24, so the largest result is (2^24 - 1) / 2^24, just
    // below 1.
    return (hash(x, y, seed) >> 8) / 16777216.0;
}

// Bilinear blend of the hashed values at the four integer lattice corners around (x, y), weighted
// by the smooth curve so there are no creases along lattice lines. Since the weights sum to 1 the
// result stays in [0, 1); floor rather than truncation keeps negative coordinates on the corner
// below.
double valueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iy = static_cast<std::int32_t>(fy);
    const double tx = smooth(x - fx);
    const double ty = smooth(y - fy);
    const double top = hashUnit(ix, iy, seed) * (1 - tx) + hashUnit(ix + 1, iy, seed) * tx;
    const double bottom =
        hashUnit(ix, iy + 1, seed) * (1 - tx) + hashUnit(ix + 1, iy + 1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Sums octaves of value noise, each at twice the frequency and half the weight of the one before
// and with its seed offset by 977 per octave, then divides by the total weight (1.875 for 4
// octaves) so the result stays in [0, 1). The division needs octaves of at least 1.
double fbm(double x, double y, std::uint32_t seed, int octaves) {
    double sum = 0, amplitude = 1, total = 0, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += valueNoise(x * frequency, y * frequency, seed + 977u * i) * amplitude;
        total += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return sum / total;
}

void fillRect(Image& img, int x, int y, int w, int h, Rgb c) {
    // The loop bounds already clip to the picture, so zero or negative w and h draw nothing and no
    // out-of-range pixel is visited.
    for (int yy = std::max(y, 0); yy < std::min(y + h, img.height()); ++yy) {
        for (int xx = std::max(x, 0); xx < std::min(x + w, img.width()); ++xx)
            img.setPixel(xx, yy, c);
    }
}

void blendRect(Image& img, int x, int y, int w, int h, Rgb c, double alpha) {
    for (int yy = std::max(y, 0); yy < std::min(y + h, img.height()); ++yy) {
        for (int xx = std::max(x, 0); xx < std::min(x + w, img.width()); ++xx)
            img.blendPixel(xx, yy, c, alpha);
    }
}

namespace {

// Calls f(x, y, nx, ny) for every pixel centre inside the ellipse, with nx, ny in [-1, 1].
template <typename F> void forEllipse(Image& img, double cx, double cy, double rx, double ry, F f) {
    // Zero or negative radii draw nothing, which also keeps the normalising divisions below from
    // dividing by zero.
    if (rx <= 0 || ry <= 0)
        return;
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - rx)));
    const int x1 = std::min(img.width() - 1, static_cast<int>(std::ceil(cx + rx)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - ry)));
    const int y1 = std::min(img.height() - 1, static_cast<int>(std::ceil(cy + ry)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Offsets are measured from the pixel centre, so an ellipse centred on (10, 10) with
            // radius 1 covers just the four pixels whose centres lie 0.5 away in each axis.
            const double nx = (x + 0.5 - cx) / rx;
            const double ny = (y + 0.5 - cy) / ry;
            if (nx * nx + ny * ny <= 1.0)
                f(x, y, nx, ny);
        }
    }
}

} // namespace

void fillEllipse(Image& img, double cx, double cy, double rx, double ry, Rgb c) {
    forEllipse(img, cx, cy, rx, ry, [&](int x, int y, double, double) { img.setPixel(x, y, c); });
}

void blendEllipse(Image& img, double cx, double cy, double rx, double ry, Rgb c, double alpha) {
    forEllipse(img, cx, cy, rx, ry,
               [&](int x, int y, double, double) { img.blendPixel(x, y, c, alpha); });
}

// Treats the ellipse as a hemisphere facing the viewer: (nx, ny, nz) is the surface normal, and
// the brightness factor runs from 0.5 where the surface faces away from the light up to 1.2 where
// it faces the light head-on.
void shadedBall(Image& img, double cx, double cy, double rx, double ry, Rgb c) {
    // Light comes from the upper left and a little above.
    const double lx = -0.5, ly = -0.6, lz = 0.62;
    const double len = std::sqrt(lx * lx + ly * ly + lz * lz);
    forEllipse(img, cx, cy, rx, ry, [&](int x, int y, double nx, double ny) {
        const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
        const double lambert = std::max(0.0, (lx * nx + ly * ny + lz * nz) / len);
        img.setPixel(x, y, scale(c, 0.5 + 0.7 * lambert));
    });
}

// Even-odd fill: for each pixel centre, counts the polygon edges crossed by a ray going right, and
// odd means inside. Fewer than three points draw nothing.
void fillPolygon(Image& img, const std::vector<Point>& pts, Rgb c) {
    if (pts.size() < 3)
        return;
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const Point& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int x1 = std::min(img.width() - 1, static_cast<int>(std::ceil(maxX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(img.height() - 1, static_cast<int>(std::ceil(maxY)));
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5;
            bool inside = false;
            for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                const Point& a = pts[i];
                const Point& b = pts[j];
                // The half-open test counts a vertex lying exactly on the ray for only one of its
                // two edges and never passes a horizontal edge, so the division by b.y - a.y is
                // never by zero.
                if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
                    inside = !inside;
            }
            if (inside)
                img.setPixel(x, y, c);
        }
    }
}

// Builds the rectangle that runs width / 2 to each side of the segment along its unit
// perpendicular and fills it; the ends are square, and a zero-length segment draws nothing.
void thickLine(Image& img, Point a, Point b, double width, Rgb c) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0)
        return;
    const double ox = -dy / len * width / 2, oy = dx / len * width / 2;
    fillPolygon(
        img,
        {{a.x + ox, a.y + oy}, {b.x + ox, b.y + oy}, {b.x - ox, b.y - oy}, {a.x - ox, a.y - oy}},
        c);
}

// Coordinates outside the glyph cell read as unlit, so callers can probe around a glyph without
// range checks.
bool glyphBit(char ch, int col, int row) {
    if (col < 0 || row < 0 || col >= kGlyphWidth || row >= kGlyphHeight)
        return false;
    return findGlyph(ch).rows[row][col] == '#';
}

// Each glyph takes kGlyphWidth columns plus a one-column gap, all times scale, and the trailing
// gap is dropped: "AB" at scale 2 is 2 * 6 * 2 - 2 = 22 pixels.
int textWidth(std::string_view text, int scale) {
    if (text.empty())
        return 0;
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

// Each lit font pixel becomes a scale by scale square, and glyphs advance by a fixed (kGlyphWidth
// + 1) * scale; the cell is fixed, so spaces and unknown characters take the same width.
void drawText(Image& img, int x, int y, std::string_view text, int scale, Rgb c) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int left = x + static_cast<int>(i) * (kGlyphWidth + 1) * scale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int col = 0; col < kGlyphWidth; ++col) {
                if (glyphBit(text[i], col, row))
                    fillRect(img, left + col * scale, y + row * scale, scale, scale, c);
            }
        }
    }
}

void drawOutlinedText(Image& img, int x, int y, std::string_view text, int scale, Rgb c, Rgb rim,
                      int rimWidth) {
    // Stamps the text in the rim colour at every offset in the square of half-width rimWidth,
    // leaving out the centre (8 passes for rimWidth 1); the fill is drawn last so it covers the
    // middle of each stroke.
    for (int dy = -rimWidth; dy <= rimWidth; ++dy) {
        for (int dx = -rimWidth; dx <= rimWidth; ++dx) {
            if (dx != 0 || dy != 0)
                drawText(img, x + dx, y + dy, text, scale, rim);
        }
    }
    drawText(img, x, y, text, scale, c);
}

} // namespace tileart
