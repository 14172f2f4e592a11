#include "tileart.h"

#include "paint.h"
#include "picturenames.h"
#include "terrain.h"

#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tileart {

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kNotATileRed{214, 24, 24};

// Sizes of the overlays, per output size; everything else is drawn at big size and shrunk.
struct Overlay {
    // Glyph scale of the code text on the plate; at 4 or more the text also gets a drop shadow.
    int digitScale;
    // Gap in pixels between the code text and the edge of its dark plate.
    int platePad;
    // Thickness of the plate's frame.
    int outline;
    // Thickness of the red frame around a picture whose code is outside the cycle.
    int border;
    int markScale;
};
constexpr Overlay kBigOverlay{8, 10, 2, 8, 3};
// Roughly a quarter of the big values, matching the shrink factor of 4 (256 / 64), with each size
// kept at 1 or more.
constexpr Overlay kSmallOverlay{2, 3, 1, 2, 1};

// Codes outside the cycle get a tinted grey hatch. The high digit picks the tint (eight hues,
// light or dark) and the low digit the stripe direction, pitch and width, so two such codes
// never share a background.
void paintNotATile(Image& img, std::uint8_t code) {
    // Worked example, code 0x3A: high is 3, so the hue step is 3*3%8 = 1, giving 45 degrees, with
    // the light tint since bit 8 is clear. Low is 10, so the pitch index is 5&3 = 1 (pitch 24),
    // bit 8 gives the narrow stripe 24/4 = 6, and the clear bit 0 picks the x - y diagonal.
    const int high = code >> 4;
    const int low = code & 0xF;
    // Stepping three eighths of the wheel keeps neighbouring rows of codes far apart in hue.
    const double hue = ((high & 7) * 3 % 8) * 45.0;
    const bool darkTint = high & 8;
    const Rgb light = fromHsv(hue, 0.3, darkTint ? 0.6 : 0.84);
    const Rgb dark = fromHsv(hue, 0.36, darkTint ? 0.3 : 0.48);
    // Bits 1 and 2 of the low digit pick one of these four pitches.
    static constexpr std::array<int, 4> kPitch{16, 24, 32, 40};
    const int pitch = kPitch[(low >> 1) & 3];
    const int stripe = (low & 8) ? pitch / 4 : pitch / 2;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Bit 0 picks the diagonal. The added 4*pitch*100 (at least 6400) keeps x - y above
            // zero for any y up to 239, so % yields 0..pitch-1.
            const int t = (low & 1) ? x + y : x - y + 4 * pitch * 100;
            img.setPixel(x, y, t % pitch < stripe ? dark : light);
        }
    }
}

// Bytes below kCycleLength get the game's terrain, and every other byte gets the hatch.
void paintBackground(Image& img, std::uint8_t code) {
    if (isCycleTile(code))
        paintTerrain(img, code);
    else
        paintNotATile(img, code);
}

// Averages each factor x factor block of src into one pixel. The output size is truncated, so with
// 256 x 240 and factor 4 the result is exactly 64 x 60.
Image shrink(const Image& src, int factor) {
    Image out(src.width() / factor, src.height() / factor);
    const int n = factor * factor;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const Rgb c = src.pixel(x * factor + dx, y * factor + dy);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            // Adding n/2 rounds to the nearest value. With n = 16 and a channel sum of 200, (200 +
            // 8) / 16 = 13. The sum is at most 255*n, so the quotient fits in a byte.
            out.setPixel(x, y,
                         {static_cast<std::uint8_t>((r + n / 2) / n),
                          static_cast<std::uint8_t>((g + n / 2) / n),
                          static_cast<std::uint8_t>((b + n / 2) / n)});
        }
    }
    return out;
}

// Four bands of the given thickness drawn inward from the rectangle's edges, so the frame stays
// inside x, y, w, h.
void frame(Image& img, int x, int y, int w, int h, int thickness, Rgb c) {
    fillRect(img, x, y, w, thickness, c);
    fillRect(img, x, y + h - thickness, w, thickness, c);
    fillRect(img, x, y, thickness, h, c);
    fillRect(img, x + w - thickness, y, thickness, h, c);
}

void drawOverlay(Image& img, std::uint8_t code, const Overlay& o) {
    const bool real = isCycleTile(code);
    if (!real) {
        frame(img, 0, 0, img.width(), img.height(), o.border, kNotATileRed);
        const int pad = o.markScale;
        // Puts the mark's box inside the red border with a gap of markScale. For the big overlay
        // this is 8 + 3 = 11.
        const int at = o.border + o.markScale;
        fillRect(img, at, at, textWidth("??", o.markScale) + 2 * pad,
                 kGlyphHeight * o.markScale + 2 * pad, {250, 246, 236});
        drawText(img, at + pad, at + pad, "??", o.markScale, kNotATileRed);
    }

    const std::string text = skyreef::TileCodeText(code);
    const int textW = textWidth(text, o.digitScale);
    const int textH = kGlyphHeight * o.digitScale;
    const int plateW = textW + 2 * o.platePad;
    const int plateH = textH + 2 * o.platePad;
    // Integer division centres the plate, with an odd leftover pixel going to the right and
    // bottom.
    const int px = (img.width() - plateW) / 2;
    const int py = (img.height() - plateH) / 2;
    // Dark plate blended at 0.72, so the terrain still shows faintly behind the code.
    blendRect(img, px, py, plateW, plateH, {16, 20, 28}, 0.72);
    frame(img, px, py, plateW, plateH, o.outline, real ? Rgb{240, 240, 240} : kNotATileRed);
    // Only the big overlay (scale 8) passes this check. It gets a black copy offset by 4 pixels,
    // and the small overlay at scale 2 has none.
    if (o.digitScale >= 4) {
        const int drop = o.digitScale / 2;
        drawText(img, px + o.platePad + drop, py + o.platePad + drop, text, o.digitScale, kBlack);
    }
    drawText(img, px + o.platePad, py + o.platePad, text, o.digitScale, kWhite);
}

// Both sizes of one code's picture, made from a single background render.
struct TilePictures {
    Image big;
    Image small;
};

// shrink must run before the big overlay is drawn, or the big plate would be averaged into the
// thumbnail. The background then receives its overlay in place and becomes the big picture.
TilePictures renderTile(std::uint8_t code) {
    Image background(kBigWidth, kBigHeight);
    paintBackground(background, code);
    // The factor is 256 / 64 = 4, which also maps the height 240 to 60.
    Image small = shrink(background, kBigWidth / kSmallWidth);
    drawOverlay(background, code, kBigOverlay);
    drawOverlay(small, code, kSmallOverlay);
    return {std::move(background), std::move(small)};
}

// Four elliptical puffs with offsets and radii given as fractions of w. Every shadow puff (offset
// +2, +3) is drawn before any white puff, so no shadow falls on another puff's white.
void drawCloud(Image& img, double cx, double cy, double w) {
    struct Puff {
        double dx, dy, rx, ry;
    };
    static constexpr std::array<Puff, 4> kPuffs{{{0, 0, 0.5, 0.22},
                                                 {-0.25, 0.03, 0.3, 0.18},
                                                 {0.28, 0.04, 0.3, 0.16},
                                                 {-0.04, -0.12, 0.25, 0.2}}};
    for (const Puff& p : kPuffs)
        fillEllipse(img, cx + p.dx * w + 2, cy + p.dy * w + 3, p.rx * w, p.ry * w, {184, 204, 228});
    for (const Puff& p : kPuffs)
        fillEllipse(img, cx + p.dx * w, cy + p.dy * w, p.rx * w, p.ry * w, {250, 252, 255});
}

// Title letters shade from pale at the top to orange at the bottom, one step per font row.
void drawTitleText(Image& img, int x, int y, std::string_view text, int s) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each glyph advances by its width plus one blank column, scaled by s.
        const int left = x + static_cast<int>(i) * (kGlyphWidth + 1) * s;
        for (int row = 0; row < kGlyphHeight; ++row) {
            // t = row / 6, so row 0 is the pale colour and row 3 lies halfway to orange.
            const Rgb c = mix({255, 250, 214}, {255, 160, 40}, row / 6.0);
            for (int col = 0; col < kGlyphWidth; ++col) {
                if (glyphBit(text[i], col, row))
                    fillRect(img, left + col * s, y + row * s, s, s, c);
            }
        }
    }
}

} // namespace

// Sky gradient above row 150, sea gradient below it, then sparkles, sun, clouds, island, jet and
// title, in painting order, so later items cover earlier ones.
Image renderLogo() {
    Image img(kBigWidth, kBigHeight);
    constexpr int horizon = 150;
    for (int y = 0; y < img.height(); ++y) {
        // Example: at y = 75 the sky is halfway between its top and horizon colours. The sea
        // starts lighter and darkens to the bottom row.
        const Rgb row = y < horizon ? mix({34, 84, 170}, {150, 202, 240}, y / double(horizon))
                                    : mix({44, 124, 192}, {14, 46, 116},
                                          (y - horizon) / double(img.height() - horizon));
        fillRect(img, 0, y, img.width(), 1, row);
    }
    // Sparkles on the sea get longer towards the viewer.
    for (int y = horizon + 4; y < img.height(); y += 7) {
        // Rows run 154, 161, ... 238, so len grows from 4 + 4/8 = 4 up to 4 + 88/8 = 15.
        const int len = 4 + (y - horizon) / 8;
        for (int i = 0; i < 6; ++i) {
            // Six sparkles per row, with x from hashUnit keyed on i and the row, scaled to the
            // width.
            const int x = static_cast<int>(hashUnit(i, y, 0x106) * img.width());
            fillRect(img, x, y, len, 1, {120, 180, 230});
        }
    }

    // A 30% halo of radius 30 behind a solid sun of radius 16 at the same centre.
    blendEllipse(img, 214, 34, 30, 30, {255, 240, 180}, 0.3);
    fillEllipse(img, 214, 34, 16, 16, {255, 224, 96});
    drawCloud(img, 46, 22, 64);
    drawCloud(img, 128, 12, 40);
    drawCloud(img, 226, 134, 46);
    drawCloud(img, 28, 136, 36);

    // A little reef island with a palm.
    fillEllipse(img, 58, 200, 54, 20, {52, 170, 186});
    // Nine coral balls spaced 0.7 rad apart (up to 5.6 rad), on an ellipse of radii 46 x 14 around
    // the island, cycling through three colours.
    for (int i = 0; i < 9; ++i) {
        static constexpr std::array<Rgb, 3> kCoral{
            {{242, 112, 124}, {246, 150, 70}, {158, 92, 186}}};
        const double a = i * 0.7;
        shadedBall(img, 58 + std::cos(a) * 46, 202 + std::sin(a) * 14, 3, 3, kCoral[i % 3]);
    }
    // Sand goes over the inner coral, then the bush, trunk, fronds and coconut are layered on top.
    fillEllipse(img, 58, 198, 38, 11, {232, 210, 150});
    shadedBall(img, 52, 194, 22, 7, {60, 140, 56});
    thickLine(img, {62, 194}, {70, 162}, 4, {124, 86, 50});
    for (int i = 0; i < 5; ++i) {
        // Angles 3.4..6.0 rad have negative sines, so each frond tip rises above the treetop at
        // (70,162).
        const double a = 3.4 + i * 0.65;
        thickLine(img, {70, 162}, {70 + std::cos(a) * 18, 164 + std::sin(a) * 10 + 6}, 3,
                  {40, 140, 60});
    }
    shadedBall(img, 70, 165, 3, 3, {110, 70, 40});

    drawJet(img, 196, 196, 44, {190, 200, 215}, {40, 70, 120});
    // Two exhaust flames below the jet at 196,196.
    fillEllipse(img, 192, 222, 2, 5, {255, 170, 40});
    fillEllipse(img, 200, 222, 2, 5, {255, 170, 40});

    constexpr std::string_view title = "SKYREEF";
    constexpr int titleScale = 5;
    // Centred horizontally. Integer division drops an odd pixel.
    const int titleX = (img.width() - textWidth(title, titleScale)) / 2;
    constexpr int titleY = 42;
    // A shadow offset by 4, then 25 copies shifted by -2..2 in each direction form a 2-pixel
    // outline, and drawTitleText paints the shaded letters over both.
    drawText(img, titleX + 4, titleY + 4, title, titleScale, {10, 30, 70});
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx)
            drawText(img, titleX + dx, titleY + dy, title, titleScale, {14, 24, 60});
    }
    drawTitleText(img, titleX, titleY, title, titleScale);

    constexpr std::string_view subtitle = "LEVEL EDITOR";
    const int subX = (img.width() - textWidth(subtitle, 3)) / 2;
    drawOutlinedText(img, subX, 98, subtitle, 3, kWhite, {14, 24, 60}, 2);
    return img;
}

// Renders both sizes and keeps only the big one.
Image renderBig(std::uint8_t code) {
    return renderTile(code).big;
}

// Renders both sizes and keeps only the thumbnail.
Image renderSmall(std::uint8_t code) {
    return renderTile(code).small;
}

std::vector<std::uint8_t> encodeBmp(const Image& img) {
    // Each BMP row is padded to a multiple of 4 bytes. Width 64 gives 192 bytes, already aligned,
    // and width 5 would give 15, padded to 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(img.width()) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(img.height());
    // A 14-byte file header followed by the 40-byte info header.
    constexpr std::uint32_t headerBytes = 14 + 40;
    constexpr std::int32_t pixelsPerMetre = 2835; // 72 dpi

    std::vector<std::uint8_t> out;
    out.reserve(headerBytes + pixelBytes);
    // BMP fields are little-endian: low byte first.
    auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFFu);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(headerBytes + pixelBytes);
    u32(0); // reserved
    u32(headerBytes);
    // Size of the info header, which identifies it as BITMAPINFOHEADER.
    u32(40);
    u32(static_cast<std::uint32_t>(img.width()));
    u32(static_cast<std::uint32_t>(img.height())); // positive: rows stored bottom-up
    u16(1);                                        // planes
    u16(24);                                       // bits per pixel
    u32(0);                                        // no compression
    u32(pixelBytes);
    u32(pixelsPerMetre);
    u32(pixelsPerMetre);
    u32(0); // palette size
    u32(0); // important colours

    // Bottom row first, to match the positive height written above.
    for (int y = img.height() - 1; y >= 0; --y) {
        for (int x = 0; x < img.width(); ++x) {
            const Rgb c = img.pixel(x, y);
            // BMP stores each pixel as blue, green, red.
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (std::uint32_t i = static_cast<std::uint32_t>(img.width()) * 3; i < stride; ++i)
            out.push_back(0);
    }
    return out;
}

// close() flushes before the check, so errors while flushing also throw. A file that failed to
// open leaves the stream failed, so the write does nothing and the check throws.
void writeBmp(const std::filesystem::path& file, const Image& img) {
    const std::vector<std::uint8_t> bytes = encodeBmp(img);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

void writeAll(const std::filesystem::path& outDir) {
    // The folders come from the names the editor reads, so the two cannot drift apart.
    for (const std::string& name :
         {skyreef::LogoPicture(), skyreef::TilePicture(0x00), skyreef::ThumbnailPicture(0x00)}) {
        // Only the folders holding the logo and code 0x00's big picture and thumbnail are created.
        const std::filesystem::path dir = (outDir / name).parent_path();
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // The is_directory check also fails when the path exists but is not a folder.
        if (ec || !std::filesystem::is_directory(dir))
            throw std::runtime_error("cannot create folder " + dir.string() +
                                     (ec ? ": " + ec.message() : std::string()));
    }
    writeBmp(outDir / skyreef::LogoPicture(), renderLogo());
    // An int counter, so the loop can end after 0xFF; a uint8_t counter would wrap to 0 and never
    // stop.
    for (int code = 0; code <= 0xFF; ++code) {
        const TilePictures pictures = renderTile(static_cast<std::uint8_t>(code));
        writeBmp(outDir / skyreef::TilePicture(static_cast<std::uint8_t>(code)), pictures.big);
        writeBmp(outDir / skyreef::ThumbnailPicture(static_cast<std::uint8_t>(code)),
                 pictures.small);
    }
}

} // namespace tileart
