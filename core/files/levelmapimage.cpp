#include "levelmapimage.h"

#include "fileops.h"
#include "ioerror.h"
#include "picturefile.h"
#include "picturenames.h"
#include "tilecodes.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

namespace skyreef {

namespace {

// Digits drawn from a 5x7 font of our own at twice its size, 14 px high,
// so no font files are needed and the numbers read at a glance.
constexpr const char* kDigits[10][7] = {
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
};
constexpr int kDigitScale = 2;
constexpr int kDigitWidth = 5 * kDigitScale;
constexpr int kDigitHeight = 7 * kDigitScale;
constexpr int kDigitGap = 2;
constexpr std::uint32_t kHeaderBackground = 0xFFF0F0F0;
constexpr std::uint32_t kInk = 0xFF000000;

// A tile changed from the original: the window's mark, a blue dot ringed in
// white in the thumbnail's top right corner, where the pictures show sky.
constexpr int kMarkX = MapThumbWidth - 9; // the dot's centre in the thumbnail
constexpr int kMarkY = 9;
constexpr int kMarkRadius2 = 16; // squared: the dot
constexpr int kRingRadius2 = 26; // squared: the dot with its ring
constexpr std::uint32_t kMarkColour = 0xFF0096FF;
constexpr std::uint32_t kRingColour = 0xFFFFFFFF;

void DrawNumber(RgbImage& image, int number, int columnX) {
    std::string text = std::to_string(number);
    int width = static_cast<int>(text.size()) * (kDigitWidth + kDigitGap) - kDigitGap;
    int x0 = columnX + (MapThumbWidth - width) / 2;
    int y0 = (MapHeaderHeight - kDigitHeight) / 2;
    for (char c : text) {
        const auto& glyph = kDigits[c - '0'];
        for (int y = 0; y < kDigitHeight; ++y) {
            for (int x = 0; x < kDigitWidth; ++x) {
                if (glyph[y / kDigitScale][x / kDigitScale] == '#') {
                    image.SetPixel(x0 + x, y0 + y, kInk);
                }
            }
        }
        x0 += kDigitWidth + kDigitGap;
    }
}

// The source pixel for each target pixel along one side, stepping in 16.16
// fixed point from half a step in, less one unit: a centre exactly between
// two source pixels takes the first. Maps of pictures of other sizes keep
// the pixels they had when the toolkit did this scaling.
std::vector<int> Samples(int target, int source) {
    const double scale = static_cast<double>(target) / source;
    const auto step = static_cast<std::int64_t>(65536 / scale);
    std::vector<int> samples(static_cast<std::size_t>(target));
    for (int i = 0; i < target; ++i) {
        samples[static_cast<std::size_t>(i)] =
            static_cast<int>(((step + 1) / 2 - 1 + i * step) >> 16);
    }
    return samples;
}

RgbImage Scale(const RgbImage& source, int width, int height) {
    const std::vector<int> xs = Samples(width, source.width);
    const std::vector<int> ys = Samples(height, source.height);
    RgbImage out(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.SetPixel(
                x, y,
                source.Pixel(xs[static_cast<std::size_t>(x)], ys[static_cast<std::size_t>(y)]));
        }
    }
    return out;
}

} // namespace

RgbImage MapThumbnail(const std::string& picturesDir, std::uint8_t code) {
    const std::string path = PicturePath(picturesDir, ThumbnailPicture(code));
    FileStat info{};
    if (Calls().lstat(path.c_str(), &info) != 0) {
        const IoError missing = IoError::FromCode(iocode::FileNotFound);
        throw missing.About(path, missing.what());
    }
    RgbImage picture;
    try {
        picture = ReadBmpFile(path);
    } catch (const IoError& e) {
        // The file's own failure or its content's, kept as the detail.
        throw IoError(e.Code(), "Cannot read picture", e.SystemError()).About(path, e.what());
    }
    if (picture.width != MapThumbWidth || picture.height != MapThumbHeight) {
        picture = Scale(picture, MapThumbWidth, MapThumbHeight);
    }
    return picture;
}

namespace {

void Blit(RgbImage& target, const RgbImage& thumb, int x, int y) {
    for (int row = 0; row < thumb.height; ++row) {
        const auto from = thumb.pixels.begin() + static_cast<std::ptrdiff_t>(row) * thumb.width;
        std::copy(from, from + thumb.width,
                  target.pixels.begin() + static_cast<std::ptrdiff_t>(y + row) * target.width + x);
    }
}

/// The mark of a changed tile on the thumbnail whose top left is (x, y).
void DrawMark(RgbImage& image, int x, int y) {
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            const int d2 = dx * dx + dy * dy;
            if (d2 <= kRingRadius2) {
                image.SetPixel(x + kMarkX + dx, y + kMarkY + dy,
                               d2 <= kMarkRadius2 ? kMarkColour : kRingColour);
            }
        }
    }
}

} // namespace

RgbImage RenderLevelMap(const RomValues& values, const std::string& picturesDir,
                        const MapMarks& marks) {
    RgbImage image(MapWidth, MapHeight, kHeaderBackground);
    // Each picture is read once, however many slots show it.
    std::map<std::uint8_t, RgbImage> thumbs;
    for (int level = 1; level <= LevelCount; ++level) {
        DrawNumber(image, level, MapSlotX(level));
        for (int slot = 1; slot <= StripLength; ++slot) {
            std::uint8_t code = values.strips[level - 1][slot - 1];
            auto it = thumbs.find(code);
            if (it == thumbs.end()) {
                it = thumbs.emplace(code, MapThumbnail(picturesDir, code)).first;
            }
            Blit(image, it->second, MapSlotX(level), MapSlotY(slot));
            if (marks[level - 1][slot - 1]) {
                DrawMark(image, MapSlotX(level), MapSlotY(slot));
            }
        }
    }
    return image;
}

} // namespace skyreef
