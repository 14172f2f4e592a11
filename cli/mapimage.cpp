#include "mapimage.h"

#include "fileio.h"
#include "picturenames.h"
#include "tilecodes.h"

#include <QBuffer>
#include <QByteArray>

#include <cstring>
#include <map>

namespace skyreef::cli {

namespace {

// Digits drawn from a 3x5 font of our own, so no font files (and no
// application object) are needed.
constexpr const char* kDigits[10][5] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"},
    {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"},
};
constexpr int kDigitScale = 2;
constexpr int kDigitWidth = 3 * kDigitScale;
constexpr int kDigitHeight = 5 * kDigitScale;
constexpr int kDigitGap = 2;
constexpr QRgb kHeaderBackground = 0xFFF0F0F0;
constexpr QRgb kInk = 0xFF000000;

void DrawNumber(QImage& image, int number, int columnX) {
    std::string text = std::to_string(number);
    int width = static_cast<int>(text.size()) * (kDigitWidth + kDigitGap) - kDigitGap;
    int x0 = columnX + (MapThumbWidth - width) / 2;
    int y0 = (MapHeaderHeight - kDigitHeight) / 2;
    for (char c : text) {
        const auto& glyph = kDigits[c - '0'];
        for (int y = 0; y < kDigitHeight; ++y) {
            for (int x = 0; x < kDigitWidth; ++x) {
                if (glyph[y / kDigitScale][x / kDigitScale] == '#') {
                    image.setPixel(x0 + x, y0 + y, kInk);
                }
            }
        }
        x0 += kDigitWidth + kDigitGap;
    }
}

QImage LoadThumb(const std::string& picturesDir, std::uint8_t code) {
    std::string path = picturesDir + "/" + ThumbnailPicture(TileCodeFromByte(code));
    if (!PathExists(path)) {
        throw FileError("File not found", path);
    }
    QImage picture(QString::fromStdString(path));
    if (picture.isNull()) {
        throw FileError("Cannot read picture", path);
    }
    if (picture.width() != MapThumbWidth || picture.height() != MapThumbHeight) {
        picture = picture.scaled(MapThumbWidth, MapThumbHeight);
    }
    return picture.convertToFormat(QImage::Format_RGB32);
}

void Blit(QImage& target, const QImage& thumb, int x, int y) {
    for (int row = 0; row < MapThumbHeight; ++row) {
        std::memcpy(target.scanLine(y + row) + x * 4, thumb.constScanLine(row), MapThumbWidth * 4);
    }
}

} // namespace

std::string ThumbnailFolder() {
    const std::string any = ThumbnailPicture("00");
    return any.substr(0, any.find_last_of('/'));
}

QImage RenderMap(const RomValues& layout, const std::string& picturesDir) {
    QImage image(MapWidth, MapHeight, QImage::Format_RGB32);
    image.fill(kHeaderBackground);
    std::map<std::uint8_t, QImage> thumbs;
    for (int level = 1; level <= LevelCount; ++level) {
        DrawNumber(image, level, MapSlotX(level));
        for (int slot = 1; slot <= StripLength; ++slot) {
            std::uint8_t code = layout.strips[level - 1][slot - 1];
            auto it = thumbs.find(code);
            if (it == thumbs.end()) {
                it = thumbs.emplace(code, LoadThumb(picturesDir, code)).first;
            }
            Blit(image, it->second, MapSlotX(level), MapSlotY(slot));
        }
    }
    return image;
}

std::vector<std::uint8_t> EncodePng(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error("cannot encode the map as PNG");
    }
    return {data.begin(), data.end()};
}

} // namespace skyreef::cli
