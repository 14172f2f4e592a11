// Checks the picture files tilegen writes, reading them back with a BMP reader of our own so a
// writer mistake cannot cancel itself out.
#include "tileart.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A decoded picture with three bytes per pixel, in red, green, blue order.
struct Bmp {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // top-down rows

    // The pixel's bytes start at (y × width + x) × 3; for width 64, pixel (1, 2) starts at byte
    // 387.
    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Opening at the end lets tellg give the file's size. A file that cannot be opened gives no bytes,
// which parseBmp then rejects at its first size check.
std::vector<std::uint8_t> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Little-endian, with the low byte first; le32 joins two such halves the same way.
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// Accepts only what the editor relies on: an uncompressed 24-bit bottom-up BMP with a
// BITMAPINFOHEADER whose size fields agree with the file.
void parseBmp(const std::vector<std::uint8_t>& bytes, Bmp& out) {
    // 54 bytes are the 14-byte file header plus the 40-byte info header, both of which must be
    // present before any field is read.
    ASSERT_GE(bytes.size(), 54u);
    ASSERT_EQ(bytes[0], 'B');
    ASSERT_EQ(bytes[1], 'M');
    ASSERT_EQ(le32(bytes, 2), bytes.size()) << "file size field";
    const std::uint32_t offset = le32(bytes, 10);
    ASSERT_GE(offset, 54u);
    ASSERT_EQ(le32(bytes, 14), 40u) << "info header size";
    const auto width = static_cast<std::int32_t>(le32(bytes, 18));
    const auto height = static_cast<std::int32_t>(le32(bytes, 22));
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0) << "rows must be stored bottom-up";
    ASSERT_EQ(le16(bytes, 26), 1u) << "planes";
    ASSERT_EQ(le16(bytes, 28), 24u) << "bits per pixel";
    ASSERT_EQ(le32(bytes, 30), 0u) << "compression";
    // Each row is padded to a multiple of 4 bytes; width 5 gives 15 bytes, padded to 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t pixelBytes = stride * height;
    ASSERT_EQ(bytes.size(), offset + pixelBytes) << "pixel data does not fill the file";
    const std::uint32_t imageSize = le32(bytes, 34);
    // A size of 0 is allowed here, as for uncompressed pictures.
    EXPECT_TRUE(imageSize == 0 || imageSize == pixelBytes) << imageSize;
    for (std::size_t field : {38u, 42u}) {
        const std::uint32_t resolution = le32(bytes, field);
        EXPECT_TRUE(resolution == 0 || resolution == 2835) << "resolution " << resolution;
    }
    EXPECT_EQ(le32(bytes, 46), 0u) << "a 24-bit picture has no palette";

    out.width = width;
    out.height = height;
    out.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    // The file's last stored row is the picture's top row, and each pixel is stored blue, green,
    // red, so rows and channels are both reversed here.
    for (int row = 0; row < height; ++row) {
        const std::size_t src = offset + static_cast<std::size_t>(height - 1 - row) * stride;
        for (int x = 0; x < width; ++x) {
            const std::size_t dst = (static_cast<std::size_t>(row) * width + x) * 3;
            out.rgb[dst] = bytes[src + x * 3 + 2];
            out.rgb[dst + 1] = bytes[src + x * 3 + 1];
            out.rgb[dst + 2] = bytes[src + x * 3];
        }
    }
}

// Callers check the size of what comes back; a malformed file leaves it empty.
Bmp loadBmp(const fs::path& file) {
    SCOPED_TRACE(file.string());
    Bmp bmp;
    parseBmp(readFile(file), bmp);
    return bmp;
}

std::string hex(int code) {
    char text[3];
    // The mask and %02X give two uppercase digits, so 0x0C becomes "0C", matching names such as
    // s0C.bmp.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(code) & 0xFFu);
    return text;
}

fs::path bigFile(const fs::path& dir, int code) {
    return dir / "big" / (hex(code) + ".bmp");
}
fs::path smallFile(const fs::path& dir, int code) {
    return dir / "small" / ("s" + hex(code) + ".bmp");
}

// Codes 00 to 16 are the ring the game cycles through.
bool isCycleCode(int code) {
    return code <= 0x16;
}

int runTool(const fs::path& outDir) {
    // The quotes keep a path that contains spaces as one argument; system returns the command's
    // status, 0 when the tool succeeds.
    const std::string command = std::string("\"") + TILEGEN_EXE + "\" \"" + outDir.string() + "\"";
    return std::system(command.c_str());
}

// The set written by the real tool, shared by the tests of the suite because drawing takes a
// moment.
class TilegenOutput : public ::testing::Test {
protected:
    // A random folder name keeps separate runs apart, and remove_all clears anything left over.
    // The tool's status is kept rather than asserted here, so each test checks it first and fails
    // by itself.
    static void SetUpTestSuite() {
        root_ = fs::path(::testing::TempDir()) /
                ("tilegen_test_" + std::to_string(std::random_device{}()));
        fs::remove_all(root_);
        toolRun_ = runTool(dir());
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    static fs::path dir() { return root_ / "tool"; }

    static inline fs::path root_;
    static inline int toolRun_ = -1;
};

TEST_F(TilegenOutput, FilesAreWellFormedBmpsOfTheRightSize) {
    // The pictures are only checked when the tool finished with status 0.
    ASSERT_EQ(toolRun_, 0);
    struct Case {
        const char* file;
        int width;
        int height;
    };
    // Big pictures are 256 × 240 and thumbnails 64 × 60. The sample codes lie both inside the ring
    // (00, 16) and outside it.
    const Case cases[] = {
        {"big/logo.bmp", 256, 240}, {"big/00.bmp", 256, 240},  {"big/16.bmp", 256, 240},
        {"big/17.bmp", 256, 240},   {"big/AB.bmp", 256, 240},  {"big/FF.bmp", 256, 240},
        {"small/s00.bmp", 64, 60},  {"small/s0C.bmp", 64, 60}, {"small/s17.bmp", 64, 60},
        {"small/sE9.bmp", 64, 60},  {"small/sFF.bmp", 64, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bmp bmp;
        // The ASSERTs in parseBmp leave only parseBmp; wrapping the call stops this case as soon
        // as one of them fails.
        ASSERT_NO_FATAL_FAILURE(parseBmp(readFile(dir() / c.file), bmp));
        EXPECT_EQ(bmp.width, c.width);
        EXPECT_EQ(bmp.height, c.height);
    }
}

TEST_F(TilegenOutput, ThumbnailsDifferInBackgroundNotJustLabel) {
    ASSERT_EQ(toolRun_, 0);
    std::vector<Bmp> thumbs;
    for (int code = 0; code <= 0xFF; ++code) {
        thumbs.push_back(loadBmp(smallFile(dir(), code)));
        // 64 × 60 × 3 is 11,520 bytes; a malformed file loads empty and stops the test here.
        ASSERT_EQ(thumbs.back().rgb.size(), 64u * 60u * 3u) << hex(code);
    }
    // The code label covers well under a fifth of a thumbnail, so a smaller difference would
    // mean two codes share their background.
    const std::size_t pixels = 64 * 60;
    for (int a = 0; a <= 0xFF; ++a) {
        for (int b = a + 1; b <= 0xFF; ++b) {
            std::size_t differing = 0;
            for (std::size_t i = 0; i < thumbs[a].rgb.size(); i += 3) {
                if (thumbs[a].rgb[i] != thumbs[b].rgb[i] ||
                    thumbs[a].rgb[i + 1] != thumbs[b].rgb[i + 1] ||
                    thumbs[a].rgb[i + 2] != thumbs[b].rgb[i + 2])
                    ++differing;
            }
            // With 3,840 pixels, two thumbnails must differ in more than 768 of them.
            EXPECT_GT(differing * 5, pixels) << hex(a) << " vs " << hex(b);
        }
    }
}

TEST_F(TilegenOutput, BigPicturesAreAllDistinct) {
    ASSERT_EQ(toolRun_, 0);
    auto pixels = [](const Bmp& bmp) { return std::string(bmp.rgb.begin(), bmp.rgb.end()); };
    // The logo starts the set, so no code's picture may equal it either.
    std::set<std::string> seen{pixels(loadBmp(dir() / "big" / "logo.bmp"))};
    for (int code = 0; code <= 0xFF; ++code) {
        const Bmp bmp = loadBmp(bigFile(dir(), code));
        ASSERT_EQ(bmp.width * bmp.height, 256 * 240) << hex(code);
        // insert returns false as its second value when the same pixels are already in the set.
        EXPECT_TRUE(seen.insert(pixels(bmp)).second) << hex(code) << " repeats an earlier picture";
    }
}

// Codes the game never cycles through are framed in red; real tiles show terrain to the edge.
TEST_F(TilegenOutput, OnlyCodesOutsideTheCycleAreFramedInRed) {
    ASSERT_EQ(toolRun_, 0);
    // A pixel counts as red when red is above 150 and more than twice both green and blue.
    auto isRed = [](std::array<std::uint8_t, 3> c) {
        return c[0] > 150 && c[0] > 2 * c[1] && c[0] > 2 * c[2];
    };
    for (int code = 0; code <= 0xFF; ++code) {
        for (const fs::path& file : {bigFile(dir(), code), smallFile(dir(), code)}) {
            SCOPED_TRACE(file.string());
            const Bmp bmp = loadBmp(file);
            ASSERT_GT(bmp.width, 0);
            // The top and bottom rows are taken whole and the side columns without their corners,
            // so each border pixel is counted once: for 64 × 60, 128 + 116 = 244 pixels.
            std::vector<std::array<std::uint8_t, 3>> ring;
            for (int x = 0; x < bmp.width; ++x) {
                ring.push_back(bmp.at(x, 0));
                ring.push_back(bmp.at(x, bmp.height - 1));
            }
            for (int y = 1; y + 1 < bmp.height; ++y) {
                ring.push_back(bmp.at(0, y));
                ring.push_back(bmp.at(bmp.width - 1, y));
            }
            std::size_t red = 0;
            for (const auto& c : ring)
                red += isRed(c);
            if (isCycleCode(code)) {
                // A ring code's border may be partly red by chance, but less than half of it.
                EXPECT_LT(red * 2, ring.size());
            } else {
                EXPECT_EQ(red, ring.size());
                // Every border pixel must be red and all of one colour, so a frame that is red
                // only in places still fails.
                EXPECT_EQ(std::set(ring.begin(), ring.end()).size(), 1u) << "uneven frame";
            }
        }
    }
}

// The tool ran in a fresh process; this one draws a few pictures before writing the set, so
// identical bytes show nothing depends on addresses, time or state left by earlier drawing.
TEST_F(TilegenOutput, OutputIsTheSameEveryRun) {
    ASSERT_EQ(toolRun_, 0);
    for (std::uint8_t code : {0x00, 0x0B, 0x42})
        tileart::renderBig(code);
    tileart::renderLogo();
    tileart::writeAll(root_ / "lib");
    std::set<fs::path> toolFiles, libFiles;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "tool"))
        toolFiles.insert(fs::relative(e.path(), root_ / "tool"));
    for (const auto& e : fs::recursive_directory_iterator(root_ / "lib"))
        libFiles.insert(fs::relative(e.path(), root_ / "lib"));
    EXPECT_EQ(toolFiles, libFiles);
    // Two folders, the logo and two pictures for each of 256 codes make 515 entries.
    EXPECT_EQ(toolFiles.size(), 2u + 1u + 2u * 256u) << "two folders, the logo and two per code";
    for (const fs::path& rel : toolFiles) {
        // Folders appear in both sets but have no bytes to compare, so only regular files are
        // read.
        if (fs::is_regular_file(root_ / "tool" / rel)) {
            EXPECT_EQ(readFile(root_ / "tool" / rel), readFile(root_ / "lib" / rel)) << rel;
        }
    }
}

TEST(TilegenErrors, FolderThatCannotBeCreatedIsReported) {
    const fs::path blocker = fs::path(::testing::TempDir()) /
                             ("tilegen_blocker_" + std::to_string(std::random_device{}()));
    // A plain file stands where the parent folder would go, so neither the library nor the tool
    // can create the output folder.
    std::ofstream(blocker) << "a file where a folder should go";
    EXPECT_THROW(tileart::writeAll(blocker / "pictures"), std::runtime_error);
    EXPECT_NE(runTool(blocker / "pictures"), 0) << "the build must not carry on silently";
    fs::remove(blocker);
}

// Widths 1..4 cover every amount of row padding.
TEST(BmpEncoding, PixelsSurviveRowPaddingAndBottomUpOrder) {
    // Widths 1 to 5 give rows of 3, 6, 9, 12 and 15 bytes, padded with 1, 2, 3, 0 and 1 bytes.
    for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE(width);
        tileart::Image img(width, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y,
                             {static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(100 + y),
                              static_cast<std::uint8_t>(200 + x + y)});
        }
        Bmp bmp;
        ASSERT_NO_FATAL_FAILURE(parseBmp(tileart::encodeBmp(img), bmp));
        ASSERT_EQ(bmp.width, width);
        ASSERT_EQ(bmp.height, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                const tileart::Rgb c = img.pixel(x, y);
                EXPECT_EQ(bmp.at(x, y), (std::array<std::uint8_t, 3>{c.r, c.g, c.b}))
                    << x << "," << y;
            }
        }
    }
}

} // namespace
