// The map picture: its size, each slot's thumbnail at its place, the labels.
#include "clitestutil.h"
#include "commands.h"
#include "levelmap.h"
#include "mapimage.h"
#include "romvalues.h"
#include "testutil.h"
#include "levelmapimage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

namespace {

// The documented geometry: 32 columns of 64 px, no gaps; a 16 px label row;
// 8 thumbnails of 60 px per column, slot 1 at the bottom.
constexpr int kColumn = 64;
// Thumbnails are 60 px tall, so eight of them under the 16 px label row make a 496 px map, and 32
// columns of 64 px make it 2048 px wide.
constexpr int kThumb = 60;
constexpr int kHeader = 16;

// Real tile codes only (00..16), so neighbouring slots show different pictures.
int CodeFor(int level, int slot) {
    // Maps each level and slot to a code from 0 to 22. For example, level 1 slot 1 gives (3 + 5) %
    // 23 = 8, and level 17 slot 4 gives (51 + 20) % 23 = 2. Moving one slot or one level always
    // changes the code, because neither 5 nor 3 is a multiple of 23.
    return (level * 3 + slot * 5) % 23;
}

// Loads the thumbnail for a code from the "small" subfolder, named with two upper-case hex digits
// (code 21 gives s15.bmp). It converts the picture to RGB32 so its pixels compare directly with
// the map's.
QImage Picture(int code) {
    char name[16];
    std::snprintf(name, sizeof name, "/small/s%02X.bmp", code);
    return QImage(QString(SKYREEF_PICTURES_DIR) + name).convertToFormat(QImage::Format_RGB32);
}

// Runs the command in this process and throws standard output away. The error text is handed back
// only when the caller asks for it.
int RunMapCli(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::ostringstream out, errors;
    int code = skyreef::cli::Run(args, out, errors);
    if (err) {
        *err = errors.str();
    }
    return code;
}

class CliMapTest : public clitest::RomTest {
protected:
    // Gives each of the 32 × 8 tile bytes of original its own CodeFor value, so every thumbnail on
    // the map can be checked against one known picture.
    CliMapTest() : RomTest("skyreef-map", "game.nes", 11) {
        for (int level = 1; level <= 32; ++level) {
            for (int slot = 1; slot <= 8; ++slot) {
                original[clitest::TileAt(level, slot)] =
                    static_cast<std::uint8_t>(CodeFor(level, slot));
            }
        }
    }
    // The map's output path inside the test's own folder.
    std::string png = dir.File("map.png");
};

} // namespace

// Checks the map's size, then compares five thumbnails pixel by pixel: both ends of the first and
// last columns, and one in the middle.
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
    // Level 1 and level 32 test the left and right edges; slots 1 and 8 test the bottom and top
    // rows.
    for (Sample s : {Sample{1, 1}, Sample{1, 8}, Sample{17, 4}, Sample{32, 1}, Sample{32, 8}}) {
        SCOPED_TRACE("level " + std::to_string(s.level) + " slot " + std::to_string(s.slot));
        QImage picture = Picture(CodeFor(s.level, s.slot));
        // Each thumbnail must fill its cell exactly, or the offsets below would not line up.
        ASSERT_EQ(picture.size(), QSize(kColumn, kThumb));
        // Column of the thumbnail: level 17 starts at x = 16 × 64 = 1024.
        int x0 = (s.level - 1) * kColumn;
        // Row counted from the bottom: slot 1 gives y0 = 16 + 7 × 60 = 436, the last row, and slot
        // 8 gives y0 = 16, just under the labels.
        int y0 = kHeader + (8 - s.slot) * kThumb;
        int wrong = 0;
        for (int y = 0; y < kThumb; ++y) {
            for (int x = 0; x < kColumn; ++x) {
                // Counts the mismatched pixels instead of asserting each one, so a misplaced
                // thumbnail fails once with a count rather than 3840 times.
                wrong += map.pixel(x0 + x, y0 + y) != picture.pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Each column's 64 × 16 label strip must have some ink, be at least 12 px tall, and differ from
// every other column's strip.
TEST_F(CliMapTest, EveryColumnCarriesItsOwnLabel) {
    ASSERT_EQ(RunMapCli({"map", rom, png, "--pictures", SKYREEF_PICTURES_DIR}), 0);
    QImage map = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(map.isNull());
    std::vector<QImage> labels;
    for (int level = 1; level <= 32; ++level) {
        QImage label = map.copy((level - 1) * kColumn, 0, kColumn, kHeader);
        // The top-left pixel counts as the background; any pixel of another colour counts as ink.
        QRgb background = label.pixel(0, 0);
        int ink = 0;
        for (int y = 0; y < kHeader; ++y) {
            for (int x = 0; x < kColumn; ++x) {
                ink += label.pixel(x, y) != background;
            }
        }
        EXPECT_GT(ink, 0) << "level " << level << " has no label";
        // Tall enough to read at a glance: 12 px at the least.
        int top = kHeader, bottom = -1;
        // Finds the first and last rows holding ink. With no ink, top stays 16 and bottom stays
        // -1, so the height check below fails as well.
        for (int y = 0; y < kHeader; ++y) {
            for (int x = 0; x < kColumn; ++x) {
                if (label.pixel(x, y) != background) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        EXPECT_GE(bottom - top + 1, 12) << "level " << level;
        // Compares the label with every earlier one, 496 pairs across the 32 columns, so no two
        // levels can share the same label.
        for (std::size_t k = 0; k < labels.size(); ++k) {
            EXPECT_NE(label, labels[k]) << "levels " << k + 1 << " and " << level;
        }
        labels.push_back(label);
    }
}

// Marks must appear exactly on the tiles whose code differs from the original kept next to the
// image, and nowhere else. The test covers four cases: no original, a full original, one cut
// short, and one too large to read.
TEST_F(CliMapTest, MarksTheTilesThatDifferFromTheOriginal) {
    // Thumbnails of one colour each, so a mark shows against a known ground.
    const std::string pictures = dir.File("plain");
    std::filesystem::create_directories(pictures + "/small");
    // Index code − 1 gives the colour of that code's plain thumbnail.
    const QRgb colours[] = {qRgb(32, 128, 64), qRgb(192, 160, 96)}; // codes 01 and 02
    for (int code = 1; code <= 2; ++code) {
        QImage thumb(kColumn, kThumb, QImage::Format_RGB32);
        thumb.fill(colours[code - 1]);
        char name[32];
        std::snprintf(name, sizeof name, "/small/s%02X.bmp", code);
        // Each thumbnail is written as BMP into the private folder under the name the map looks
        // for.
        ASSERT_TRUE(thumb.save(QString::fromStdString(pictures + name), "BMP"));
    }
    // Every tile 01; the image has 02 at level 1 slot 8 and level 32 slot 1,
    // the original 02 at level 7 slot 4.
    auto image = original;
    for (int level = 1; level <= 32; ++level) {
        for (int slot = 1; slot <= 8; ++slot) {
            image[clitest::TileAt(level, slot)] = 1;
        }
    }
    // kept starts out equal to image, so the only differences are the three tiles set to 02 just
    // below.
    auto kept = image;
    image[clitest::TileAt(1, 8)] = 2;
    image[clitest::TileAt(32, 1)] = 2;
    kept[clitest::TileAt(7, 4)] = 2;
    testutil::WriteFile(rom, image);
    // The tool's original for rom is looked for at this path, and the expected reports and warning
    // name it.
    const std::string keptPath = rom + "_original";

    using Tiles = std::set<std::pair<int, int>>;
    // The three tiles where image and kept differ: (1,8) and (32,1) are 02 in the image only, and
    // (7,4) is 02 in the original only.
    const Tiles all = {{1, 8}, {7, 4}, {32, 1}};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> original; // empty: none
        Tiles marked;
        std::string report;
        std::string warning;
    };
    // Over the limit for files read whole, yet costing no disk space.
    std::vector<std::uint8_t> huge;
    // The short original stops at level 32 slot 1's offset, so only the two earlier differences
    // are marked. Tiles beyond its end are not compared.
    const Case cases[] = {
        {"no original", {}, {}, "no original to mark changes against", ""},
        {"an original", kept, all, "3 tiles marked as changed from " + keptPath, ""},
        {"an original that ends before level 32's strip",
         std::vector<std::uint8_t>(
             kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(clitest::TileAt(32, 1))),
         {{1, 8}, {7, 4}},
         "2 tiles marked as changed from " + keptPath, ""},
        {"an original it cannot read",
         huge,
         {},
         "no tile marked",
         "skyreef-cli: warning: no tile is marked: File too large (over 64 MiB): " + keptPath +
             "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared every round so one case's original never carries over into the next.
        std::filesystem::remove(keptPath);
        if (!c.original.empty()) {
            testutil::WriteFile(keptPath, c.original);
        } else if (!c.warning.empty()) {
            // An empty file then grown to 64 MiB + 1 = 67108865 bytes. Resizing adds no written
            // data, and the size alone triggers the too-large warning.
            testutil::WriteFile(keptPath, {});
            std::filesystem::resize_file(keptPath, (64u << 20) + 1);
        }
        std::ostringstream out, err;
        // --force is needed because the previous round's map is already on disk.
        ASSERT_EQ(skyreef::cli::Run({"map", rom, png, "--pictures", pictures, "--force"}, out, err),
                  0)
            << err.str();
        // The reported size, 2048x496, follows from the column, thumbnail and label geometry
        // above.
        EXPECT_EQ(out.str(), "Map: " + png + " (2048x496, pictures from " + pictures + "; " +
                                 c.report + ")\n");
        EXPECT_EQ(err.str(), c.warning);
        const QImage map =
            QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(map.isNull());
        for (int level = 1; level <= 32; ++level) {
            for (int slot = 1; slot <= 8; ++slot) {
                SCOPED_TRACE("level " + std::to_string(level) + " slot " + std::to_string(slot));
                const int x0 = (level - 1) * kColumn;
                const int y0 = kHeader + (8 - slot) * kThumb;
                // The colour the tile should show: its code in image is 1 or 2, mapped through
                // colours.
                const QRgb ground = colours[image[clitest::TileAt(level, slot)] - 1];
                const bool marked = c.marked.count({level, slot}) > 0;
                // The mark: a blue dot ringed in white, centred 9 px in from
                // the top right corner, within an 11 px square.
                int others = 0;
                for (int y = 0; y < kThumb; ++y) {
                    for (int x = 0; x < kColumn; ++x) {
                        // The mark's box runs from x 50 to 60 and y 4 to 14, an 11 px square
                        // centred at (55, 9). That is 9 px below the top and 64 − 55 = 9 px in
                        // from the right edge. Every pixel outside the box must be the ground
                        // colour.
                        const bool inMark = marked && x >= 50 && x <= 60 && y >= 4 && y <= 14;
                        others += !inMark && map.pixel(x0 + x, y0 + y) != ground;
                    }
                }
                EXPECT_EQ(others, 0);
                if (marked) {
                    // The centre and points 4 px left of it and 4 px below it are blue. The next
                    // two checks, 5 px out to the right and to the top, fall on the white ring.
                    EXPECT_EQ(map.pixel(x0 + 55, y0 + 9), qRgb(0, 150, 255));
                    EXPECT_EQ(map.pixel(x0 + 51, y0 + 9), qRgb(0, 150, 255));
                    EXPECT_EQ(map.pixel(x0 + 55, y0 + 13), qRgb(0, 150, 255));
                    EXPECT_EQ(map.pixel(x0 + 60, y0 + 9), qRgb(255, 255, 255));
                    EXPECT_EQ(map.pixel(x0 + 55, y0 + 4), qRgb(255, 255, 255));
                    // The box's own corner is still ground, which proves the mark is round.
                    EXPECT_EQ(map.pixel(x0 + 50, y0 + 4), ground); // a dot, not a square
                }
            }
        }
    }
}

// A missing pictures folder fails with "File not found" and leaves no map. An existing output file
// is kept byte for byte unless --force is given.
TEST_F(CliMapTest, RefusesWithoutPicturesOrOverAnExistingFile) {
    std::string err;
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", dir.File("nowhere")}, &err), 1);
    EXPECT_NE(err.find("File not found"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(png));

    // A one-byte placeholder, so the tool has to refuse to overwrite it and the file must still
    // hold the single 7 afterwards.
    testutil::WriteFile(png, {7});
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", SKYREEF_PICTURES_DIR}), 1);
    EXPECT_EQ(testutil::ReadFile(png), std::vector<std::uint8_t>{7});
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", SKYREEF_PICTURES_DIR, "--force"}), 0);
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
}

// Every failure to load a thumbnail must end the command with code 1, name the file, give the
// reader's reason, and leave no map behind.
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
    // Codes 0 to 22 are every value CodeFor can return, so the copied folder is complete.
    for (int code = 0; code < 23; ++code) {
        std::filesystem::copy_file(thumb(SKYREEF_PICTURES_DIR, code), thumb(pictures, code));
    }
    // CodeFor(5, 2) = (15 + 10) % 23 = 2, so s02.bmp is the picture that gets removed or damaged.
    const std::string spoilt = thumb(pictures, CodeFor(5, 2));
    std::string err;
    // The first run proves the copied folder works. Its map is then deleted so the later "no map"
    // checks mean something.
    ASSERT_EQ(RunMapCli({"map", rom, png, "--pictures", pictures}, &err), 0) << err;
    std::filesystem::remove(png);

    std::filesystem::remove(spoilt);
    EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", pictures}, &err), 1);
    EXPECT_EQ(err, "skyreef-cli: File not found: " + spoilt + "\n");
    EXPECT_FALSE(std::filesystem::exists(png));

    // A picture it cannot read is named with the reader's reason.
    auto header = [](int width, int bits, int compression) {
        std::vector<std::uint8_t> b(54, 0);
        // Writes v little-endian into size bytes starting at at.
        auto put = [&b](std::size_t at, std::uint32_t v, int size) {
            for (int i = 0; i < size; ++i) {
                b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        };
        b[0] = 'B';
        b[1] = 'M';
        // The pixel data offset 54 and the info header size 40, followed by the fields the
        // spoilers vary.
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, static_cast<std::uint32_t>(width), 4);
        put(22, 60, 4);
        put(26, 1, 2);
        put(28, static_cast<std::uint32_t>(bits), 2);
        put(30, static_cast<std::uint32_t>(compression), 4);
        return b;
    };
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string reason;
    } spoilers[] = {
        {{'B', 'M', 0, 0}, "damaged BMP: the file ends inside its header"},
        {header(64, 8, 0), "unsupported BMP: 8 bits per pixel (only 24 and 32 are read)"},
        {header(64, 8, 1), "unsupported BMP: compressed or masked pixels (compression 1)"},
        {header(64, 24, 0), "damaged BMP: the file ends inside its pixels (0 of 11520 bytes)"},
        {header(100000, 24, 0), "unsupported BMP: a picture of 100000x60 pixels"},
    };
    // Each damaged picture replaces the same file, and every run must fail naming it with the
    // reader's exact reason.
    for (const auto& spoiler : spoilers) {
        SCOPED_TRACE(spoiler.reason);
        testutil::WriteFile(spoilt, spoiler.bytes);
        EXPECT_EQ(RunMapCli({"map", rom, png, "--pictures", pictures}, &err), 1);
        EXPECT_EQ(err, "skyreef-cli: Cannot read picture: " + spoilt + " (" + spoiler.reason +
                           ")\n");
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}

namespace {

/// The picture as Qt reads it from PNG bytes, as 0xAARRGGBB pixels.
skyreef::RgbImage QtDecoded(const std::vector<std::uint8_t>& png) {
    // Decodes with Qt and converts to RGB32, so each QImage pixel becomes the 0xAARRGGBB value the
    // tool's image type holds.
    QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG")
                       .convertToFormat(QImage::Format_RGB32);
    skyreef::RgbImage out(image.width(), image.height(), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            out.SetPixel(x, y, image.pixel(x, y));
        }
    }
    return out;
}

/// The picture encoded by Qt, as the tool wrote it before it had its own
/// encoder.
std::vector<std::uint8_t> QtEncoded(const skyreef::RgbImage& image) {
    // Wraps the tool's pixel buffer as a QImage with a 4-byte-per-pixel stride and no copy, then
    // encodes it as PNG into memory.
    const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width,
                      image.height, image.width * 4, QImage::Format_RGB32);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(view.save(&buffer, "PNG"));
    return {data.begin(), data.end()};
}

// Same size and the same colour in every pixel; any difference in the alpha byte is ignored.
void ExpectSamePixels(const skyreef::RgbImage& got, const skyreef::RgbImage& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    int wrong = 0;
    for (std::size_t i = 0; i < want.pixels.size(); ++i) {
        // Opaque pictures: the alpha byte carries nothing.
        wrong += (got.pixels[i] | 0xFF000000u) != (want.pixels[i] | 0xFF000000u);
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace

// The written PNG must decode to exactly the map rendered in this process from the same ROM bytes,
// and to the same pixels as Qt's own encoding of that render.
TEST_F(CliMapTest, ThePngHoldsTheRenderedMapPixelForPixel) {
    ASSERT_EQ(RunMapCli({"map", rom, png, "--pictures", SKYREEF_PICTURES_DIR}), 0);
    const skyreef::RgbImage rendered = skyreef::RenderLevelMap(
        skyreef::RomValuesFromBytes(testutil::ReadFile(rom)), SKYREEF_PICTURES_DIR);
    const skyreef::RgbImage written = QtDecoded(testutil::ReadFile(png));
    ExpectSamePixels(written, rendered);
    // The same picture as the one Qt's encoder made of it.
    ExpectSamePixels(written, QtDecoded(QtEncoded(rendered)));
}

// The sizes cover a single pixel, odd dimensions, a row wider than 256 pixels, a square, and one
// large enough to need several IDAT chunks. Random colours leave the compressor little to exploit.
TEST(CliMapImage, EncodesEveryColourAndShape) {
    std::mt19937 rng(3);
    // 160x160 random pixels barely compress: their stream spans several IDAT chunks.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 7}, std::pair{257, 2}, std::pair{64, 64},
                        std::pair{160, 160}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        skyreef::RgbImage image(w, h, 0);
        for (auto& pixel : image.pixels) {
            pixel = 0xFF000000u | (rng() & 0xFFFFFFu);
        }
        ExpectSamePixels(QtDecoded(skyreef::cli::EncodePng(image)), image);
    }
}

// Asks the system loader, through ldd, which shared libraries the built tool pulls in, and fails
// on any Qt library or on any name outside the list below.
TEST(CliMapImage, TheToolLinksNoQt) {
    // Start-up time: the tool loads no toolkit, directly or through a library.
    // Nor any library beyond zlib and the C and C++ runtimes (and the
    // sanitizers' in a checked build), so it builds wherever zlib does.
    std::string command = std::string("ldd '") + SKYREEF_CLI_EXE + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) {
        listing += buf;
    }
    // A non-zero exit from ldd means the listing cannot be trusted, so the test stops there.
    ASSERT_EQ(pclose(pipe), 0) << listing;
    EXPECT_EQ(listing.find("libQt"), std::string::npos) << listing;
    const std::set<std::string> allowed = {"linux-vdso", "ld-linux", "libc",    "libm",
                                           "libstdc++",  "libgcc_s", "libz",    "libpthread",
                                           "libdl",      "librt",    "libasan", "libubsan"};
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::string name;
        std::istringstream(line) >> name;
        // Keeps only the base name of the first token. For "libz.so.1 => /lib/libz.so.1" there is
        // no slash in "libz.so.1", rfind returns npos, and npos + 1 wraps to 0, so the whole token
        // is kept.
        name = name.substr(name.rfind('/') + 1);
        // The loader's name carries the machine: ld-linux-x86-64, ld-linux-aarch64.
        name = name.starts_with("ld-linux") ? "ld-linux" : name.substr(0, name.find(".so"));
        EXPECT_TRUE(allowed.count(name)) << line;
    }
}

// Walks the PNG chunk by chunk. It checks the signature, each chunk's bounds and CRC, and the
// order IHDR, IDAT…, IEND, as well as the header fields and IEND's empty data.
TEST(CliMapImage, WritesWellFormedChunks) {
    // Random pixels barely compress: the stream fills more than one IDAT chunk.
    std::mt19937 rng(5);
    skyreef::RgbImage image(160, 160, 0);
    for (auto& pixel : image.pixels) {
        pixel = 0xFF000000u | (rng() & 0xFFFFFFu);
    }
    const std::vector<std::uint8_t> png = skyreef::cli::EncodePng(image);
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GT(png.size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));

    // Reads a big-endian 32-bit value, the byte order of PNG lengths and CRCs.
    auto u32 = [&png](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
               std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    std::vector<std::string> types;
    std::vector<std::uint8_t> header;
    // Starts non-zero so the final check fails if no IEND chunk is ever found.
    std::uint32_t endLength = 1;
    for (std::size_t at = signature.size(); at < png.size();) {
        // Each chunk needs at least 12 bytes: a 4-byte length, a 4-byte type and a 4-byte CRC
        // around its data.
        ASSERT_LE(at + 12, png.size());
        const std::uint32_t length = u32(at);
        ASSERT_LE(at + 12 + length, png.size());
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        // The CRC covers the type and the data.
        EXPECT_EQ(u32(at + 8 + length), crc32(0, png.data() + at + 4, 4 + length)) << type;
        if (type == "IHDR") {
            header.assign(png.begin() + at + 8, png.begin() + at + 8 + length);
        } else if (type == "IEND") {
            endLength = length;
        }
        types.push_back(type);
        at += 12 + length;
    }
    // IHDR, at least two IDAT chunks for this incompressible stream, and IEND make four chunks at
    // the least.
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (std::size_t k = 1; k + 1 < types.size(); ++k) {
        EXPECT_EQ(types[k], "IDAT") << k;
    }
    // 160x160, 8 bits a channel, RGB, deflate, adaptive filters, no interlace.
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0, 0, 0, 160, 0, 0, 0, 160, 8, 2, 0, 0, 0}));
    EXPECT_EQ(endLength, 0u);
}
