// The core's level map, drawn from known values: every slot's picture at
// its documented place, the labels, pictures of other sizes, and the
// pictures it cannot use.
#include "levelmap.h"
#include "testutil.h"
#include "levelmapimage.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

using namespace skyreef;

namespace {

// The documented geometry: 32 columns of 64 px, no gaps; a 16 px label row;
// 8 thumbnails of 60 px per column, slot 1 at the bottom.
constexpr int kColumn = 64;
// Thumbnails are as wide as a column (64 px), so kColumn also serves as the thumbnail width in the
// comparisons below.
constexpr int kThumb = 60;
constexpr int kHeader = 16;
// Label pixels are compared as whole 32-bit values, so these include the opaque alpha byte that a
// converted QImage also returns.
constexpr std::uint32_t kBackground = 0xFFF0F0F0;
constexpr std::uint32_t kInk = 0xFF000000;

// Two uppercase hex digits, so code 0x2A gives "small/s2A.bmp". That is 13 characters plus the
// terminator, which fits in 16 for any code up to 0xFF.
std::string ThumbName(int code) {
    char name[16];
    std::snprintf(name, sizeof name, "small/s%02X.bmp", code);
    return name;
}

// Converting to RGB32 makes pixel() return 0xFFRRGGBB whatever the file's own format is, so the
// values compare directly with the map's pixels.
QImage QtPicture(const std::string& path) {
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// Pixels of the map's block at (x0, y0) that differ from picture.
int Differing(const RgbImage& map, int x0, int y0, const QImage& picture) {
    // Only the picture's own area is checked. The caller must pick (x0, y0) so that the block lies
    // inside the map.
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            wrong += map.Pixel(x0 + x, y0 + y) != picture.pixel(x, y);
        }
    }
    return wrong;
}

// Every code once: level L slot K holds (L - 1) * 8 + K - 1.
RomValues AllCodes() {
    RomValues values;
    for (int level = 1; level <= 32; ++level) {
        for (int slot = 1; slot <= 8; ++slot) {
            values.strips[level - 1][slot - 1] =
                static_cast<std::uint8_t>((level - 1) * 8 + slot - 1);
        }
    }
    return values;
}

// The label font as documented: 5x7 digits drawn at twice the size (14 px
// high), 2 px apart, the number centred in its column's label row.
constexpr const char* kFont[10][7] = {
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

// Each digit is 5 cells of 2 px, so 10 px, plus a 2 px gap, which makes 12 px per digit. For "32"
// the width is 22 and left is (64 - 22) / 2 = 21. A pixel at x = 31 or 32 lands in the gap, since
// (x - left) % 12 >= 10. The top is (16 - 14) / 2 = 1.
bool InkInLabel(int number, int x, int y) {
    const std::string text = std::to_string(number);
    const int width = static_cast<int>(text.size()) * 12 - 2;
    const int left = (kColumn - width) / 2;
    const int top = (kHeader - 14) / 2;
    if (x < left || x >= left + width || y < top || y >= top + 14 || (x - left) % 12 >= 10) {
        return false;
    }
    const char digit = text[static_cast<std::size_t>((x - left) / 12)];
    // The font row is (y - top) / 2 and the cell is ((x - left) % 12) / 2, because each font cell
    // is drawn as 2 x 2 pixels.
    return kFont[digit - '0'][(y - top) / 2][(x - left) % 12 / 2] == '#';
}

class LevelMapTest : public ::testing::Test {
protected:
    // dir is declared before pictures, so it is built first and pictures can take its path from
    // dir.File.
    testutil::TempDir dir{"skyreef-levelmap"};
    std::string pictures = dir.File("pictures");

    void SetUp() override { std::filesystem::create_directories(pictures + "/small"); }

    std::string Thumb(int code) const { return pictures + "/" + ThumbName(code); }

    // Copies one generated thumbnail from the build's picture folder into this test's folder, so
    // the slots with that code draw without error.
    void CopyGenerated(int code) const {
        std::filesystem::copy_file(std::string(SKYREEF_PICTURES_DIR) + "/" + ThumbName(code),
                                   Thumb(code));
    }
};

} // namespace

TEST(CliLevelMapGeometry, EveryColumnBelongsToItsLevel) {
    EXPECT_EQ(MapWidth, 32 * kColumn);
    EXPECT_EQ(MapHeight, kHeader + 8 * kThumb);
    // The columns follow one another from the left edge to the right one,
    // with no gap and no overlap.
    EXPECT_EQ(MapSlotX(1), 0);
    for (int level = 2; level <= 32; ++level) {
        EXPECT_EQ(MapSlotX(level), MapSlotX(level - 1) + kColumn) << level;
    }
    // The last column plus one thumbnail width ends exactly at the map's right edge, which means
    // the thumbnail is as wide as a column.
    EXPECT_EQ(MapSlotX(32) + MapThumbWidth, MapWidth);
    for (int slot = 1; slot <= 8; ++slot) {
        // Slot 1 is at the bottom: its y is 16 + 7 * 60 = 436, and 436 + 60 = 496, the map's
        // height.
        EXPECT_EQ(MapSlotY(slot), kHeader + (8 - slot) * kThumb) << slot;
    }
}

TEST(CliLevelMap, EverySlotShowsItsGeneratedPicture) {
    const RgbImage map = RenderLevelMap(AllCodes(), SKYREEF_PICTURES_DIR);
    ASSERT_EQ(map.width, 32 * kColumn);
    ASSERT_EQ(map.height, kHeader + 8 * kThumb);
    ASSERT_EQ(map.pixels.size(), static_cast<std::size_t>(map.width * map.height));
    for (int level = 1; level <= 32; ++level) {
        for (int slot = 1; slot <= 8; ++slot) {
            const QImage picture = QtPicture(std::string(SKYREEF_PICTURES_DIR) + "/" +
                                             ThumbName((level - 1) * 8 + slot - 1));
            // Stops here if a generated picture is not 64 x 60, because Differing would then
            // compare the wrong area.
            ASSERT_EQ(picture.size(), QSize(kColumn, kThumb));
            EXPECT_EQ(Differing(map, (level - 1) * kColumn, kHeader + (8 - slot) * kThumb, picture),
                      0)
                << "level " << level << " slot " << slot;
        }
    }
}

TEST(CliLevelMap, EachColumnIsLabelledWithItsNumber) {
    const RgbImage map = RenderLevelMap(AllCodes(), SKYREEF_PICTURES_DIR);
    for (int level = 1; level <= 32; ++level) {
        // The expected label is worked out pixel by pixel from kFont, so any shift of the font or
        // a glyph drawn wrong is counted.
        int wrong = 0;
        for (int y = 0; y < kHeader; ++y) {
            for (int x = 0; x < kColumn; ++x) {
                const std::uint32_t want = InkInLabel(level, x, y) ? kInk : kBackground;
                wrong += map.Pixel((level - 1) * kColumn + x, y) != want;
            }
        }
        EXPECT_EQ(wrong, 0) << "level " << level;
    }
    // Spot checks of the font's placement: "1" (10 px wide, from x = 27,
    // y = 1) has its stem two cells in.
    EXPECT_EQ(map.Pixel(31, 1), kInk);
    // x = 29 is cell 1 of the top row "..#..", so it is background.
    EXPECT_EQ(map.Pixel(29, 1), kBackground);
    // y = 14 is in font row (14 - 1) / 2 = 6, ".###.", whose middle cell is ink.
    EXPECT_EQ(map.Pixel(31, 14), kInk);
    // y = 15 lies below the 14 px glyph that starts at y = 1.
    EXPECT_EQ(map.Pixel(31, 15), kBackground);
    EXPECT_EQ(map.Pixel(0, 0), kBackground);
}

TEST_F(LevelMapTest, PicturesOfOtherSizesAreScaledAsQtScalesThem) {
    struct Size {
        int width;
        int height;
    };
    // The sizes cover larger ones, smaller ones, odd ratios, 1 x 1, and one pixel too wide and too
    // short, all scaled to 64 x 60.
    const Size sizes[] = {{128, 120}, {256, 240}, {32, 30}, {33, 17}, {100, 7}, {1, 1}, {65, 59}};
    // Level k + 1 shows code k, drawn here at sizes[k]; the other levels a
    // generated thumbnail.
    const int filler = static_cast<int>(std::size(sizes));
    CopyGenerated(filler);
    RomValues values;
    for (auto& strip : values.strips) {
        strip.fill(static_cast<std::uint8_t>(filler));
    }
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    for (int k = 0; k < filler; ++k) {
        QImage noise(sizes[k].width, sizes[k].height, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                // Alpha is set opaque so the saved BMP compares with RGB32 pixels.
                noise.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFF));
            }
        }
        ASSERT_TRUE(noise.save(QString::fromStdString(Thumb(k)), "BMP"));
        values.strips[k].fill(static_cast<std::uint8_t>(k));
    }

    const RgbImage map = RenderLevelMap(values, pictures);
    for (int k = 0; k < filler; ++k) {
        SCOPED_TRACE(std::to_string(sizes[k].width) + "x" + std::to_string(sizes[k].height));
        // scaled() with no other arguments ignores the aspect ratio and uses fast scaling, so the
        // map must match that exact resampling.
        const QImage scaled = QtPicture(Thumb(k)).scaled(kColumn, kThumb);
        for (int slot = 1; slot <= 8; ++slot) {
            EXPECT_EQ(Differing(map, k * kColumn, kHeader + (8 - slot) * kThumb, scaled), 0)
                << "slot " << slot;
        }
    }
}

TEST_F(LevelMapTest, APictureItCannotUseIsNamedWithTheReason) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* reason;
        const char* detail;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "File not found", "File not found"},
        {"a link to nothing",
         [](const std::string& path) { std::filesystem::create_symlink("nowhere.bmp", path); },
         "Cannot read picture", "File not found"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "Cannot read picture", "Not a regular file"},
        {"not a picture",
         [](const std::string& path) {
             testutil::WriteFile(path, {'h', 'i'});
         },
         "Cannot read picture", "not a BMP picture"},
        {"cut short",
         [](const std::string& path) {
             auto bytes =
                 testutil::ReadFile(std::string(SKYREEF_PICTURES_DIR) + "/" + ThumbName(5));
             bytes.resize(bytes.size() / 2);
             testutil::WriteFile(path, bytes);
         },
         "Cannot read picture", "damaged BMP: the file ends inside its pixels"},
    };
    // Every other slot holds code 0, so copying its picture leaves slot 5 as the only one that can
    // fail.
    CopyGenerated(0x00);
    RomValues values;            // every slot 00 ...
    values.strips[20][3] = 0x05; // ... but level 21 slot 4
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the last case left there: a file, a folder or a link. The link is removed,
        // not what it points to.
        std::filesystem::remove_all(Thumb(5));
        c.make(Thumb(5));
        try {
            RenderLevelMap(values, pictures);
            // Reached only if the render did not throw.
            ADD_FAILURE() << "drawn";
        } catch (const IoError& e) {
            // Located() is the reason and the path joined by ": ", while what() holds the reason
            // alone.
            EXPECT_EQ(e.Located(), std::string(c.reason) + ": " + Thumb(5));
            EXPECT_EQ(std::string(e.what()), c.reason);
            EXPECT_EQ(e.Path(), Thumb(5));
            // rfind(detail, 0) == 0 checks only that Detail() starts with the expected text, so
            // further text after it is allowed.
            EXPECT_EQ(e.Detail().rfind(c.detail, 0), 0u) << e.Detail();
        }
    }
}
