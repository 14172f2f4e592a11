// The map picture: its size, each slot's thumbnail at its place, the labels.
#include "commands.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <sstream>

namespace {

// The documented geometry: 32 columns of 64 px, no gaps; a 16 px label row;
// 8 thumbnails of 60 px per column, slot 1 at the bottom.
constexpr int kColumn = 64;
constexpr int kThumb = 60;
constexpr int kHeader = 16;

std::size_t TileAt(int level, int slot) {
    return 1107 + level * 8 + (slot - 1);
}

// Real tile codes only (00..16), so neighbouring slots show different pictures.
int CodeFor(int level, int slot) {
    return (level * 3 + slot * 5) % 23;
}

QImage Picture(int code) {
    char name[16];
    std::snprintf(name, sizeof name, "/small/s%02X.bmp", code);
    return QImage(QString(SKYREEF_PICTURES_DIR) + name).convertToFormat(QImage::Format_RGB32);
}

int RunMapCli(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::ostringstream out, errors;
    int code = skyreef::cli::Run(args, out, errors);
    if (err) {
        *err = errors.str();
    }
    return code;
}

class CliMapTest : public ::testing::Test {
protected:
    testutil::TempDir dir{"skyreef-map"};
    std::string rom = dir.File("game.nes");
    std::string png = dir.File("map.png");

    void SetUp() override {
        auto bytes = testutil::PatternBytes(24576, 11);
        for (int level = 1; level <= 32; ++level) {
            for (int slot = 1; slot <= 8; ++slot) {
                bytes[TileAt(level, slot)] = static_cast<std::uint8_t>(CodeFor(level, slot));
            }
        }
        testutil::WriteFile(rom, bytes);
    }
};

} // namespace

TEST_F(CliMapTest, EachSlotShowsItsPictureWithSlotOneAtTheBottom) {
    std::string err;
    ASSERT_EQ(RunMapCli({"map", rom, png, "--pictures", SKYREEF_PICTURES_DIR}, &err), 0) << err;
    QImage map = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(map.isNull());
    EXPECT_EQ(map.width(), 32 * kColumn);
    EXPECT_EQ(map.height(), kHeader + 8 * kThumb);

    struct Sample {
        int level;
        int slot;
    };
    for (Sample s : {Sample{1, 1}, Sample{1, 8}, Sample{17, 4}, Sample{32, 1}, Sample{32, 8}}) {
        SCOPED_TRACE("level " + std::to_string(s.level) + " slot " + std::to_string(s.slot));
        QImage picture = Picture(CodeFor(s.level, s.slot));
        ASSERT_EQ(picture.size(), QSize(kColumn, kThumb));
        int x0 = (s.level - 1) * kColumn;
        int y0 = kHeader + (8 - s.slot) * kThumb;
        int wrong = 0;
        for (int y = 0; y < kThumb; ++y) {
            for (int x = 0; x < kColumn; ++x) {
                wrong += map.pixel(x0 + x, y0 + y) != picture.pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(CliMapTest, EveryColumnCarriesItsOwnLabel) {
    ASSERT_EQ(RunMapCli({"map", rom, png, "--pictures", SKYREEF_PICTURES_DIR}), 0);
    QImage map = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(map.isNull());
    std::vector<QImage> labels;
    for (int level = 1; level <= 32; ++level) {
        QImage label = map.copy((level - 1) * kColumn, 0, kColumn, kHeader);
        QRgb background = label.pixel(0, 0);
        int ink = 0;
        for (int y = 0; y < kHeader; ++y) {
            for (int x = 0; x < kColumn; ++x) {
                ink += label.pixel(x, y) != background;
            }
        }
        EXPECT_GT(ink, 0) << "level " << level << " has no label";
        for (std::size_t k = 0; k < labels.size(); ++k) {
            EXPECT_NE(label, labels[k]) << "levels " << k + 1 << " and " << level;
        }
        labels.push_back(label);
    }
}

TEST_F(CliMapTest, RefusesWithoutPicturesOrOverAnExistingFile) {
    std::string err;
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", dir.File("nowhere")}, &err), 1);
    EXPECT_NE(err.find("File not found"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(png));

    testutil::WriteFile(png, {7});
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", SKYREEF_PICTURES_DIR}), 1);
    EXPECT_EQ(testutil::ReadFile(png), std::vector<std::uint8_t>{7});
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", SKYREEF_PICTURES_DIR, "--force"}), 0);
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
}

TEST_F(CliMapTest, NamesAPictureItCannotUse) {
    // A pictures folder with every picture the image shows; then one of
    // them missing, or not a picture.
    const std::string pictures = dir.File("pictures");
    std::filesystem::create_directories(pictures + "/small");
    auto thumb = [](const std::string& folder, int code) {
        char name[16];
        std::snprintf(name, sizeof name, "/small/s%02X.bmp", code);
        return folder + name;
    };
    for (int code = 0; code < 23; ++code) {
        std::filesystem::copy_file(thumb(SKYREEF_PICTURES_DIR, code), thumb(pictures, code));
    }
    const std::string spoilt = thumb(pictures, CodeFor(5, 2));
    std::string err;
    ASSERT_EQ(RunMapCli({"map", rom, png, "--pictures", pictures}, &err), 0) << err;
    std::filesystem::remove(png);

    std::filesystem::remove(spoilt);
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", pictures}, &err), 1);
    EXPECT_EQ(err, "skyreef-cli: File not found: " + spoilt + "\n");
    EXPECT_FALSE(std::filesystem::exists(png));

    testutil::WriteFile(spoilt, {'B', 'M', 0, 0});
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", pictures}, &err), 1);
    EXPECT_EQ(err, "skyreef-cli: Cannot read picture: " + spoilt + "\n");
    EXPECT_FALSE(std::filesystem::exists(png));
}
